// JPEG decoding and encoding straight through libjpeg-turbo, with decode-time scaling.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <stdexcept>

namespace kivo {

// A picture that cannot be read, decoded, encoded or written. The message says which file and why.
class EImageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What the encoder is asked for besides the pixels.
struct JpegOptions {
  int quality = 75;  // 1..100; values outside are clamped
  bool progressive = false;
};

// The decode scale (the denominator of 1/1, 1/2, 1/4 or 1/8) for a picture `ratio` times wider
// than where it will be shown: at most 2 full size, at most 4 one half, above 8 one eighth,
// otherwise one quarter. A ratio that is not a finite positive number gives full size.
int JpegScaleForRatio(double ratio);

// Width and height from the JPEG's header only (no pixels decoded); false for data that is not
// a JPEG or whose header is damaged.
bool ReadJpegSize(const QByteArray &data, QSize &size);

// Decodes JPEG data at 1/scale of its size (scale 1, 2, 4 or 8; any other value is taken as 1)
// into an RGB32 image. `fullSize`, when given, receives the undecoded size. Grey-scale and CMYK
// pictures come out as RGB. Raises EImageError for data that is not a decodable JPEG (an empty
// buffer, an HTML page, a damaged header); a file cut short decodes with its missing part grey,
// as every viewer shows it.
QImage DecodeJpeg(const QByteArray &data, int scale = 1, QSize *fullSize = nullptr);
// The same from a file; EImageError also when the file cannot be read.
QImage DecodeJpegFile(const QString &fileName, int scale = 1, QSize *fullSize = nullptr);

// Encodes the image (any format; alpha is dropped) as a baseline or progressive JPEG.
// EImageError for a null image.
QByteArray EncodeJpeg(const QImage &image, const JpegOptions &options);

// Writes bytes to a file through a temporary file renamed over it, so a failed write never leaves
// a half-written picture in place of a good one. EImageError on failure.
void WriteFileAtomically(const QString &fileName, const QByteArray &bytes);

}  // namespace kivo
