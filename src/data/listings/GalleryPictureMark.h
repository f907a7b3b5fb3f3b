// What the first column of the Gallery's grids shows of a row's picture 1, by the setting
// [Gallery] ImagesCollumn:
//   0  nothing: the cell's own text
//   1  "v" for a JPEG picture, "^" for any other
//   2  the listing grid: an icon of the picture's kind over the whole cell; the sales grid as 1
//   3  the number of pictures of the row
// A row without picture 1 shows its own text in every mode; with one, the mark stands at the
// cell's left and the text (the listing's reference, the sale's) follows beside it.
#pragma once

#include <QString>

namespace kivo {

// The icon kinds of mode 2.
enum class GalleryPictureIcon { None = -1, Other = 0, Bitmap = 1, Jpeg = 2 };

struct TGalleryPictureMark {
  QString Text;                                        // drawn at the cell's top left; empty: none
  GalleryPictureIcon Icon = GalleryPictureIcon::None;  // stretched over the cell
  bool ShowCellText = true;

  friend bool operator==(const TGalleryPictureMark &, const TGalleryPictureMark &) = default;
};

// The mark of a row on a page (0 listings, 1 sales) whose picture 1 is `pictureFile` (empty: none)
// and which has `pictureCount` pictures.
TGalleryPictureMark GalleryPictureMark(int mode, int page, const QString &pictureFile, int pictureCount);

}  // namespace kivo
