/*
 * Turns the bytes of a JPEG or an uncompressed bitmap into a QImage, and answers data it rejects
 * with a null image. The JPEG path hands the work to libjpeg, whose fatal errors jump back into
 * the decoder for clean-up. The bitmap path checks the header fields and the room for the pixel
 * rows before it allocates or copies anything.
 */
#include "jpeg.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace praatwiel {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return.
struct ErrorManager {
  // Must stay the first member: OnError casts libjpeg's pointer to it back to the whole
  // ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

// Replaces libjpeg's default, which prints its messages to stderr.
void OnMessage(j_common_ptr) {}

}  // namespace

QImage DecodeJpeg(QByteArrayView data) {
  if (data.isEmpty()) return {};
  // Zeroed, so that destroying it is harmless even if creating it fails.
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.output_message = OnMessage;

  // Nothing with a destructor lives between setjmp and the calls that may
  // jump; the one pointer set after setjmp is volatile so that it survives.
  QImage* volatile result = nullptr;
  if (setjmp(errors.jump) != 0) {
    delete result;
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  // Set after the header is read, which picks a default, and before decompression starts; it gives
  // the three bytes per pixel of Format_RGB888.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);

  result = new QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                      QImage::Format_RGB888);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = result->scanLine(static_cast<int>(info.output_scanline));
    // Advances output_scanline, which ends the loop.
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);

  QImage image = std::move(*result);
  delete result;
  return image;
}

namespace {

std::uint32_t Little(QByteArrayView data, qsizetype at, int bytes) {
  std::uint32_t value = 0;
  // From the last byte down: 36 00 00 00 (hex) gives 54. The cast keeps bytes from 0x80 up from
  // being sign-extended.
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(data[at + i]);
  return value;
}

}  // namespace

QImage DecodeBitmap(QByteArrayView data) {
  // The file header (14 bytes), then at least the 40-byte info header.
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return {};
  const std::uint32_t pixels_at = Little(data, 10, 4);
  const std::uint32_t header_size = Little(data, 14, 4);
  const auto width = static_cast<std::int32_t>(Little(data, 18, 4));
  const auto height = static_cast<std::int32_t>(Little(data, 22, 4));
  const std::uint32_t bits = Little(data, 28, 2);
  const std::uint32_t compression = Little(data, 30, 4);
  if (header_size < 40 || (bits != 24 && bits != 32) || compression != 0 || width <= 0 || height == 0 ||
      width > 0x4000 || height > 0x4000 || height < -0x4000) {
    return {};
  }
  // Rows run bottom-up unless the height is negative, each padded to 4 bytes.
  const bool bottom_up = height > 0;
  const int rows = bottom_up ? height : -height;
  // For example, 5 pixels of 24 bits take 15 bytes, padded to 16.
  const qsizetype stride = (static_cast<qsizetype>(width) * (bits / 8) + 3) / 4 * 4;
  // The offset is checked first, so the subtraction cannot go negative; each row, the last
  // included, needs its full stride.
  if (pixels_at > static_cast<std::uint32_t>(data.size()) || (data.size() - pixels_at) / stride < rows) return {};

  QImage image(width, rows, QImage::Format_RGB32);
  if (image.isNull()) return {};
  for (int y = 0; y < rows; ++y) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(data.data()) + pixels_at +
                     stride * (bottom_up ? rows - 1 - y : y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Pixels are stored blue, green, red; a fourth byte is skipped, and qRgb makes the pixel
    // opaque.
    for (int x = 0; x < width; ++x, in += bits / 8) out[x] = qRgb(in[2], in[1], in[0]);
  }
  return image;
}

}  // namespace praatwiel
