// Printing pictures into a report's frames: the letter-box, crop or stretch of the [reports]
// settings, and the shrink of very wide pictures before they are printed.
#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace kivo::report {

struct PrintBitmapSettings {
  // Pictures wider than 720 pixels are shrunk to fit 640 by 480 first.
  bool autoRescaleImage = false;
  // 1: letter-box inside the frame; 2: crop to the frame's shape; anything else: stretch.
  int correctAspectImages = 1;
  // [reports] AutoRescaleImage and CorrectAspectImages of kivo.ini, read from the file now.
  static PrintBitmapSettings fromSettingsFile();
};

// Where a picture is drawn and which of its pixels: `rect` may be narrowed (letter-box) and the
// bitmap cropped or shrunk; the caller stretches `bitmap` into `rect` with plain copying.
struct PlacedBitmap {
  QRect rect;
  QImage bitmap;
};
PlacedBitmap placeBitmap(const QRect &rect, const QImage &graphic, const PrintBitmapSettings &settings);

// Draws `graphic` into `rect` of `canvas` by the settings file's rules as they are at this call,
// without smoothing. An empty picture draws nothing.
void VarskQRPrintBitmap(QPainter &canvas, const QRect &rect, const QImage &graphic);
void VarskQRPrintBitmap(QPainter &canvas, const QRect &rect, const QImage &graphic,
                        const PrintBitmapSettings &settings);

}  // namespace kivo::report
