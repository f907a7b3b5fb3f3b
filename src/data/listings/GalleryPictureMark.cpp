#include "data/listings/GalleryPictureMark.h"

#include <QFileInfo>

namespace kivo {

namespace GalleryPictureMarkRules {

bool isJpeg(const QString &file) {
  const QString suffix = QFileInfo(file).suffix().toLower();
  return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

GalleryPictureIcon iconOf(const QString &file) {
  if (isJpeg(file))
    return GalleryPictureIcon::Jpeg;
  return QFileInfo(file).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0 ? GalleryPictureIcon::Bitmap
                                                                                          : GalleryPictureIcon::Other;
}

}  // namespace GalleryPictureMarkRules

TGalleryPictureMark GalleryPictureMark(int mode, int page, const QString &pictureFile, int pictureCount) {
  using namespace GalleryPictureMarkRules;
  TGalleryPictureMark mark;
  if (pictureFile.isEmpty())
    return mark;
  // The cell's text always shows beside the mark: the first column is where a row's reference
  // is read, and a mark alone does not say which listing the row is.
  switch (mode) {
  case 1: mark.Text = isJpeg(pictureFile) ? QStringLiteral("v") : QStringLiteral("^"); break;
  case 2:
    if (page == 0)
      mark.Icon = iconOf(pictureFile);
    else
      mark.Text = isJpeg(pictureFile) ? QStringLiteral("v") : QStringLiteral("^");
    break;
  case 3: mark.Text = QString::number(pictureCount); break;
  default: break;
  }
  return mark;
}

}  // namespace kivo
