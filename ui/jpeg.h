// JPEG pictures decoded with libjpeg itself, so that the picture does not
// depend on which image plugins the Qt installation carries.
#pragma once

#include <QByteArrayView>
#include <QImage>

namespace praatwiel {

// A null image when the data is no JPEG that libjpeg can decode.
QImage DecodeJpeg(QByteArrayView data);

}  // namespace praatwiel
