// The program's pictures decoded by the program itself: the JPEG with libjpeg,
// so that the picture does not depend on which image plugins the Qt
// installation carries, and the uncompressed bitmaps directly, so that the
// main window's pictures can be decoded on another thread before the
// application object exists (Qt's image reader consults its plugins).
#pragma once

#include <QByteArrayView>
#include <QImage>

namespace praatwiel {

// A null image when the data is no JPEG that libjpeg can decode.
QImage DecodeJpeg(QByteArrayView data);

// A Windows bitmap of 24 or 32 bits per pixel without compression, as
// Format_RGB32; a null image for any other data.
QImage DecodeBitmap(QByteArrayView data);

}  // namespace praatwiel
