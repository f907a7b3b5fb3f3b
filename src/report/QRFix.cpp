/*
 * Fits a picture to a report frame and paints it. The drawing call without settings reads them
 * from the ini file and hands over to the one that takes them, which has placeBitmap work out the
 * final rectangle and pixels before it draws. placeBitmap touches no painter, so placement can be
 * worked out apart from drawing.
 */
#include "report/QRFix.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "imaging/IProcessing.h"

#include <QPainter>

#include <cmath>

namespace kivo::report {

PrintBitmapSettings PrintBitmapSettings::fromSettingsFile() {
  // Opened by name each time, so a changed setting counts from the next picture on.
  const TKivoIni ini(KivoIniFileName());
  PrintBitmapSettings s;
  s.autoRescaleImage = ini.readBool(QStringLiteral("reports"), QStringLiteral("AutoRescaleImage"), false);
  s.correctAspectImages = ini.readInteger(QStringLiteral("reports"), QStringLiteral("CorrectAspectImages"), 1);
  return s;
}

PlacedBitmap placeBitmap(const QRect &rect, const QImage &graphic, const PrintBitmapSettings &settings) {
  PlacedBitmap out{rect, graphic};
  // Keeps the ratios below from dividing by zero; the inputs come back unchanged.
  if (graphic.isNull() || rect.width() <= 0 || rect.height() <= 0) {
    return out;
  }
  // Only the width is tested: a 700 by 5000 picture keeps its pixels.
  if (settings.autoRescaleImage && out.bitmap.width() > 720) {
    out.bitmap = ScaleBitmapXY(out.bitmap, 640, 480, 5, 2);
  }
  const double W = rect.width();
  const double H = rect.height();
  // Measured after the shrink, because the crop offsets count pixels of the bitmap returned.
  const double w = out.bitmap.width();
  const double h = out.bitmap.height();
  const double frameRatio = W / H;
  const double pictureRatio = w / h;
  // Halves go to the even neighbour (the rounding of the original routine), not away from zero.
  const auto toInt = [](double v) { return RoundHalfEven(v); };
  if (settings.correctAspectImages == 1) {
    if (pictureRatio < frameRatio) {
      // A 100 by 100 picture in a 400 by 200 frame gives (400 - 200) * 0.5 = 100 off each side.
      const int inset = toInt((W - H / h * w) * 0.5);
      out.rect.setLeft(rect.left() + inset);
      out.rect.setRight(rect.right() - inset);
    } else if (pictureRatio > frameRatio) {
      const int inset = toInt((H - W / w * h) * 0.5);
      out.rect.setTop(rect.top() + inset);
      out.rect.setBottom(rect.bottom() - inset);
    }
  } else if (settings.correctAspectImages == 2 && std::fabs(pictureRatio - frameRatio) > 0.05) {
    const int iw = out.bitmap.width();
    const int ih = out.bitmap.height();
    if (pictureRatio >= frameRatio) {
      // A 400 by 200 picture in a square frame loses 100 columns at each side.
      const int cut = (iw - toInt(frameRatio * h)) / 2;
      out.bitmap = GetSubBitmap(out.bitmap, QRect(cut, 0, iw - 2 * cut, ih));
    } else {
      const int cut = (ih - toInt(w / frameRatio)) / 2;
      out.bitmap = GetSubBitmap(out.bitmap, QRect(0, cut, iw, ih - 2 * cut));
    }
  }
  return out;
}

void VarskQRPrintBitmap(QPainter &canvas, const QRect &rect, const QImage &graphic) {
  VarskQRPrintBitmap(canvas, rect, graphic, PrintBitmapSettings::fromSettingsFile());
}

void VarskQRPrintBitmap(QPainter &canvas, const QRect &rect, const QImage &graphic,
                        const PrintBitmapSettings &settings) {
  if (graphic.isNull()) {
    return;
  }
  const PlacedBitmap placed = placeBitmap(rect, graphic, settings);
  canvas.save();
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  canvas.drawImage(QRectF(placed.rect), placed.bitmap);
  canvas.restore();
}

}  // namespace kivo::report
