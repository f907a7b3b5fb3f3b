// Windows bitmaps of every depth the image tools make: 1, 4 and 8 bits with their palette,
// 16 bits as 555 (plain) or 565 (with the three channel masks), 24 and 32 bits. Qt's own writer
// knows neither 16 nor 32 bits, nor a 4-bit palette.
#pragma once

#include "imaging/ImageDepth.h"

#include <QByteArray>
#include <QString>

namespace kivo {

// The file bytes: file header, 40-byte info header (the three masks after it for 565), the
// palette (only the entries used, at most 2, 16 or 256), rows bottom-up padded to 4 bytes.
// std::invalid_argument for a null picture or a palette larger than its layout holds.
QByteArray EncodeBmp(const DepthImage &picture);

// Writes the bitmap through a temporary file renamed over `fileName`, so a failed write leaves
// any earlier file whole. EImageError (JpegCodec.h) when it cannot be written.
void WriteBmpFile(const QString &fileName, const DepthImage &picture);

// Reads a bitmap back with the depth its header gives (16 bits as 565 when its green mask is 6
// bits wide, else 555). A null picture for data that is not a bitmap Qt can read.
DepthImage DecodeBmp(const QByteArray &data);

}  // namespace kivo
