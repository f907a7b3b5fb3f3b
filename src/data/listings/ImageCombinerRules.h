// The rules behind "Add On Images", "Create Email Image" and "Select Resolution", without widgets:
// where a mouse press grabs an overlay, how a drag changes its bounds, how the overlays are laid
// onto the photo, the picture sizes offered, and the e-mail copies of a listing's pictures.
#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace kivo {

// What a drag on an overlay changes, by where the mouse was pressed.
enum TDragKind : int {
  dkNone = 0,
  dkTopLeft = 1,
  dkTop = 2,
  dkTopRight = 3,
  dkRight = 4,
  dkBottomRight = 5,
  dkBottom = 6,
  dkBottomLeft = 7,
  dkLeft = 8,
  dkMove = 9
};

// The grab margin: a point less than this many pixels from an edge is on it
// (columns 0..2 from the left, the last three from the right, likewise rows).
constexpr int kDragMargin = 3;
// Bounds are taken only when wider and taller than this, so an overlay can never be dragged out
// of reach.
constexpr int kDragMinSide = 6;

// The drag kind at `at` (in the overlay's own coordinates) on an overlay of `size`.
int DragKindAt(const QSize &size, const QPoint &at);
// The mouse cursor shown over a drag kind.
Qt::CursorShape DragCursor(int kind);
// The bounds after the mouse moved by `delta` during a drag of `kind`; the old bounds when the new
// ones would not be wider and taller than kDragMinSide.
QRect DraggedBounds(const QRect &bounds, int kind, const QPoint &delta);
// "X=%d, Y=%d, Width=%d, Height=%d" of the bounds.
QString DragStatusText(const QRect &bounds);

// The question asked before the photo file is overwritten: a JPEG's warns of the quality lost.
QString CombineSaveQuestion(bool jpeg);

struct CombineOverlay {
  QImage picture;
  QRect bounds;  // in the photo's coordinates
};
// The photo with every overlay stretched into its bounds, drawn in the order given (the order in
// which they were added: what is in front on the screen does not change the file).
QImage CombineOverlays(const QImage &photo, const std::vector<CombineOverlay> &overlays);
// Writes the combined picture over a ".bmp" or ".jpg" photo file (JPEG at quality 90), through a
// temporary file and a rename. EImageError for any other kind or a failed write.
void SaveCombinedPicture(const QImage &picture, const QString &fileName);

// --- Picture sizes for down-sampling media pictures

struct PictureResolution {
  int width;
  int height;
};
constexpr std::array<PictureResolution, 8> kPictureResolutions{
    {{320, 240}, {480, 360}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {2048, 1536}}};
constexpr int kDefaultResolutionChoice = 4;
// "%dx%d" of a choice.
QString ResolutionCaption(int choice);

// --- E-mail copies of a listing's pictures

// The pictures root + "email/".
QString EmailImageFolder(const QString &picturesRoot);
// "<folder><ref>.jpg" for picture 1, "<folder><ref>_<n>.jpg" for the others.
QString EmailImageTarget(const QString &folder, const QString &ref, int n);
// The listing's reference, display price, advert heading and advert text, one a line.
QString EmailClipboardText(const QString &ref, const QString &price, const QString &heading, const QString &text);

struct EmailCopyResult {
  int copied = 0;        // files really written
  QStringList failures;  // "<file>: <reason>" for each picture that could not be copied
};
// Copies pictures `numbers` of `ref` under `picturesRoot` into `folder` as JPEG (a bitmap converted
// at the workstation's JPEG settings, a JPEG copied unchanged), each failure named and not counted.
EmailCopyResult CopyEmailImages(const QString &ref, const QString &picturesRoot, const QList<int> &numbers,
                                const QString &folder);
// "%d image(s) have been copied to the directory %s".
QString EmailCopiedMessage(int copied, const QString &folder);

}  // namespace kivo
