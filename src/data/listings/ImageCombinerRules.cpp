// The rules behind the image combining and e-mail image tools: see ImageCombinerRules.h.
#include "data/listings/ImageCombinerRules.h"

#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <exception>

namespace kivo {

// Turns mouse positions into overlay bounds, merges the overlays into the photo, and makes a
// listing's e-mail copies. The kind found by DragKindAt selects both the cursor in DragCursor and
// the edges that DraggedBounds moves. The resulting bounds go into CombineOverlays, whose picture
// SaveCombinedPicture writes over the photo file. The e-mail functions build target names from
// folder, reference and picture number, and CopyEmailImages gathers failures instead of stopping
// at the first. No state is kept between calls.
int DragKindAt(const QSize &size, const QPoint &at) {
  const int x = at.x(), y = at.y(), w = size.width(), h = size.height();
  if (x < 0 || y < 0 || x >= w || y >= h)
    return dkNone;
  // With a width of 100, columns 0 to 2 are near the left and 97 to 99 near the right.
  const bool nearLeft = x < kDragMargin, nearRight = w - 1 - x < kDragMargin;
  const bool nearTop = y < kDragMargin, nearBottom = h - 1 - y < kDragMargin;
  // Left is tested before right and top before bottom, so where the margins of a very small
  // overlay overlap, left and top win.
  if (nearLeft)
    return nearTop ? dkTopLeft : nearBottom ? dkBottomLeft : dkLeft;
  if (nearRight)
    return nearTop ? dkTopRight : nearBottom ? dkBottomRight : dkRight;
  if (nearTop)
    return dkTop;
  if (nearBottom)
    return dkBottom;
  return dkMove;
}

// Opposite corners and opposite edges share a cursor, as they resize along the same line. dkNone
// and unknown kinds get the plain arrow.
Qt::CursorShape DragCursor(int kind) {
  switch (kind) {
  case dkTopLeft:
  case dkBottomRight: return Qt::SizeFDiagCursor;
  case dkTop:
  case dkBottom: return Qt::SizeVerCursor;
  case dkTopRight:
  case dkBottomLeft: return Qt::SizeBDiagCursor;
  case dkRight:
  case dkLeft: return Qt::SizeHorCursor;
  case dkMove: return Qt::PointingHandCursor;
  default: return Qt::ArrowCursor;
  }
}

QRect DraggedBounds(const QRect &bounds, int kind, const QPoint &delta) {
  int left = bounds.left(), top = bounds.top();
  // Worked out from the width because QRect::right() is left + width - 1; exclusive edges let the
  // sizes below be plain differences.
  int right = left + bounds.width(), bottom = top + bounds.height();  // exclusive
  const int dx = delta.x(), dy = delta.y();
  // A move keeps the size, so it skips the minimum check.
  if (kind == dkMove)
    return bounds.translated(delta);
  // A corner kind matches one horizontal and one vertical test, so it moves two edges; a side kind
  // moves one.
  if (kind == dkTopLeft || kind == dkBottomLeft || kind == dkLeft)
    left += dx;
  if (kind == dkTopRight || kind == dkRight || kind == dkBottomRight)
    right += dx;
  if (kind == dkTopLeft || kind == dkTop || kind == dkTopRight)
    top += dy;
  if (kind == dkBottomRight || kind == dkBottom || kind == dkBottomLeft)
    bottom += dy;
  // From left 10 and width 50, dragging the left edge by 43 leaves 7 and is taken; by 44 leaves 6
  // and returns the old bounds. A corner drag that fails in one direction is refused in both.
  if (right - left > kDragMinSide && bottom - top > kDragMinSide)
    return QRect(left, top, right - left, bottom - top);
  return bounds;
}

QString DragStatusText(const QRect &bounds) {
  return QStringLiteral("X=%1, Y=%2, Width=%3, Height=%4")
      .arg(bounds.left())
      .arg(bounds.top())
      .arg(bounds.width())
      .arg(bounds.height());
}

QString CombineSaveQuestion(bool jpeg) {
  const QString overwrite = QStringLiteral(
      "This will overwrite your existing Image - make sure you have a backup copy of it (in Multi-Media perhaps)?");
  return jpeg ? QStringLiteral("Warning: Saving Jpeg image will result in quality loss\n") + overwrite : overwrite;
}

QImage CombineOverlays(const QImage &photo, const std::vector<CombineOverlay> &overlays) {
  // Works on a converted copy, so the caller's photo is unchanged. The conversion matters because
  // QPainter cannot paint on palette images.
  QImage result = photo.convertToFormat(QImage::Format_RGB32);
  QPainter painter(&result);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const CombineOverlay &overlay : overlays)
    painter.drawImage(overlay.bounds, overlay.picture);
  // Releases the image before it is returned.
  painter.end();
  return result;
}

void SaveCombinedPicture(const QImage &picture, const QString &fileName) {
  // Checked before anything is written, so a refused name leaves the existing file as it was.
  if (!IsBmp(fileName) && !IsJpg(fileName))
    throw EImageError(QStringLiteral("%1 is neither a JPEG nor a bitmap file.").arg(fileName).toStdString());
  JpegOptions options;
  options.quality = 90;
  options.progressive = false;
  SavePicture(picture, fileName, options);
}

QString ResolutionCaption(int choice) {
  // The range is checked while the value is still signed, since a negative choice cast to size_t
  // would become a huge index. Choice 4 gives "1024x768".
  if (choice < 0 || choice >= static_cast<int>(kPictureResolutions.size()))
    return QString();
  const PictureResolution &r = kPictureResolutions[static_cast<size_t>(choice)];
  return QStringLiteral("%1x%2").arg(r.width).arg(r.height);
}

QString EmailImageFolder(const QString &picturesRoot) {
  QString root = picturesRoot;
  // "pics" and "pics/" both give "pics/email/"; an empty root gives the relative "email/".
  if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
    root += QLatin1Char('/');
  return root + QStringLiteral("email/");
}

// The folder must already end in a slash, as the parts are simply joined. Reference A00012 gives
// "A00012.jpg" for picture 1 and "A00012_3.jpg" for picture 3.
QString EmailImageTarget(const QString &folder, const QString &ref, int n) {
  return folder + ref + (n > 1 ? QStringLiteral("_%1").arg(n) : QString()) + QStringLiteral(".jpg");
}

// An empty part still takes its line, so the later parts keep their places.
QString EmailClipboardText(const QString &ref, const QString &price, const QString &heading, const QString &text) {
  return QStringList{ref, price, heading, text}.join(QLatin1Char('\n'));
}

// Each number adds either one to copied or one line to failures, so the two together match the
// length of the list. A repeated number is copied and counted again.
EmailCopyResult CopyEmailImages(const QString &ref, const QString &picturesRoot, const QList<int> &numbers,
                                const QString &folder) {
  EmailCopyResult result;
  for (int n : numbers) {
    const QString source = CheckForPicIn(ref, picturesRoot, n, npNone);
    const QString target = EmailImageTarget(folder, ref, n);
    if (source.isEmpty()) {
      result.failures << QStringLiteral("%1: picture %2 does not exist").arg(QFileInfo(target).fileName()).arg(n);
      continue;
    }
    try {
      CopyAutoConv(source, target);
      // Returning without an exception is not enough to be counted: the target must be there as a
      // file.
      if (QFileInfo(target).isFile())
        ++result.copied;
      else
        result.failures << QStringLiteral("%1: %2 is neither a JPEG nor a bitmap")
                               .arg(QFileInfo(target).fileName(), QFileInfo(source).fileName());
    } catch (const std::exception &e) {
      result.failures << QStringLiteral("%1: %2").arg(QFileInfo(target).fileName(), QString::fromUtf8(e.what()));
    }
  }
  return result;
}

QString EmailCopiedMessage(int copied, const QString &folder) {
  return QStringLiteral("%1 image(s) have been copied to the directory %2").arg(copied).arg(folder);
}

}  // namespace kivo
