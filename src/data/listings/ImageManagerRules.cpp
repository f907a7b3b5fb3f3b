// The Image Manager's headless rules.
#include "data/listings/ImageManagerRules.h"

#include "imaging/BmpWriter.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kivo {

// Holds the Image Manager's choices on file names, formats and sizes, apart from any window.
// SaveAsKind turns a chosen name into a target and a kind for WriteManagerPicture; a Refused kind
// must stop there, with RefusedSaveAsMessage as the text to show. LoadManagerPicture returns a
// DepthImage, so a bitmap's own layout is still known when it is written back. The converter and
// resize functions are plain calculations that keep no state.
QString ImageManagerOpenFilter() {
  return QStringLiteral(
      "All (*.jpg *.jpeg *.bmp *.png);;JPEG Image File (*.jpg *.jpeg);;Bitmaps (*.bmp);;"
      "Portable Network Graphic (*.png)");
}

// Narrower than the open filter: ".jpeg" and ".png" can be opened, but SaveAsKind refuses them.
QString ImageManagerSaveFilter() {
  return QStringLiteral("All (*.jpg *.bmp);;JPEG Image File (*.jpg);;Bitmaps (*.bmp)");
}

ManagerFileKind SaveAsKind(const QString &chosen, QString &target) {
  // Set first, so a refused name comes back just as it was chosen.
  target = chosen;
  const QFileInfo info(chosen);
  // Refuses a path ending in a slash, which has no file name, and a bare ".jpg", which has nothing
  // before the extension.
  if (info.fileName().isEmpty() || info.completeBaseName().isEmpty())
    return ManagerFileKind::Refused;
  const QString suffix = info.suffix().toLower();
  // Looks for a dot, not for an empty suffix: "house" becomes "house.jpg", while "house." and
  // "house.front" fall through to the refusal.
  if (!info.fileName().contains(QLatin1Char('.'))) {
    target = chosen + QStringLiteral(".jpg");
    return ManagerFileKind::Jpeg;
  }
  if (suffix == QLatin1String("jpg"))
    return ManagerFileKind::Jpeg;
  if (suffix == QLatin1String("bmp"))
    return ManagerFileKind::Bmp;
  return ManagerFileKind::Refused;
}

QString RefusedSaveAsMessage(const QString &chosen) {
  return QStringLiteral("\"%1\" was not saved: pictures are saved as JPEG (.jpg) or bitmap (.bmp) files only.")
      .arg(QFileInfo(chosen).fileName());
}

// No separator is added between folder and name.
QString SaveTarget(const QString &folder, const QString &pictureName, bool bitmap) {
  return folder + pictureName + (bitmap ? QStringLiteral(".bmp") : QStringLiteral(".jpg"));
}

void WriteManagerPicture(const DepthImage &picture, const QString &target, ManagerFileKind kind,
                         const JpegOptions &options) {
  // Both writing cases return, so only a kind that cannot be written reaches the throw. The JPEG
  // options play no part for a bitmap.
  switch (kind) {
  case ManagerFileKind::Jpeg: WriteFileAtomically(target, EncodeJpeg(picture.image, options)); return;
  case ManagerFileKind::Bmp: WriteBmpFile(target, picture); return;
  case ManagerFileKind::Refused: break;
  }
  throw std::invalid_argument("WriteManagerPicture: no file kind to write");
}

DepthImage LoadManagerPicture(const QString &fileName, QString &error) {
  // Cleared first so that a message from an earlier load does not outlive a successful one.
  error.clear();
  const QString shown = QFileInfo(fileName).fileName();
  try {
    if (IsBmp(fileName)) {
      // Opened here, not by the decoder, so that the system's reason for a failed open can be
      // shown. Undecodable content is told apart by the null picture below.
      QFile file(fileName);
      if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read \"%1\": %2").arg(shown, file.errorString());
        return {};
      }
      DepthImage picture = DecodeBmp(file.readAll());
      if (picture.isNull())
        error = QStringLiteral("\"%1\" is not a bitmap that can be read.").arg(shown);
      return picture;
    }
    if (IsJpg(fileName))
      return ToDirectLayout(DecodeJpegFile(fileName), PixelLayout::Bgr24);
    if (IsPNG(fileName)) {
      QImage png;
      if (!png.load(fileName, "PNG")) {
        error = QStringLiteral("\"%1\" is not a PNG picture that can be read.").arg(shown);
        return {};
      }
      return ToDirectLayout(png, PixelLayout::Bgr24);
    }
  } catch (const EImageError &e) {
    // Only image errors become text; other exceptions pass on to the caller.
    error = QString::fromUtf8(e.what());
    return {};
  }
  // Reached only when the name is none of the three kinds.
  error =
      QStringLiteral("\"%1\" was not loaded: the Image Manager opens JPEG, bitmap and PNG pictures only.").arg(shown);
  return {};
}

namespace ImageManagerRules_cpp {
// Rows in the order of the converter's list.
const ConverterFormat kFormats[kConverterFormats] = {
    {"DIB 1bpp", PixelLayout::Indexed1, false, 2, "Colors: 2", true, true},
    {"DIB 4bpp", PixelLayout::Indexed4, true, 16, "", true, true},
    {"DIB 8bpp", PixelLayout::Indexed8, true, 256, "", true, true},
    {"DIB 16bpp 555", PixelLayout::Rgb555, false, 0, "Colors:", false, true},
    {"DIB 16bpp 565", PixelLayout::Rgb565, false, 0, "Colors:", false, true},
    {"DIB 24bpp BGR", PixelLayout::Bgr24, false, 0, "Colors:", false, false},
    {"DIB 32bpp BGRA", PixelLayout::Bgra32, false, 0, "Colors:", false, false},
};
}  // namespace ImageManagerRules_cpp

const ConverterFormat &ConverterFormatAt(int index) {
  // Index -1, as from a list with nothing selected, gives the first row and 9 the last. The table
  // is static, so the reference stays valid.
  return ImageManagerRules_cpp::kFormats[std::clamp(index, 0, kConverterFormats - 1)];
}

int KeptAspectSide(int changed, int oldChanged, int oldOther) {
  if (oldChanged == 0)
    return oldOther;
  // Halving a width of 800 to 400 takes a height of 600 to 300. The division is done in double, as
  // whole numbers would give 0 for any reduction.
  return static_cast<int>(std::lround(static_cast<double>(changed) / oldChanged * oldOther));
}

// Multiplied in 64 bits so a large side cannot overflow, then cut down: position 333 of 800 gives
// 266.
int TrackBarSide(int position, int oldSide) { return static_cast<int>(qint64(position) * oldSide / 1000); }

QString TrackBarPercent(int position) { return QString::asprintf("%0.1f%%", position / 10.0); }

int SizeEditValue(const QString &text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  // " 640 " gives 640; "", "12.5", "0" and "-5" all give 1, so a resize never gets a side below 1
  // from here.
  return ok && value >= 1 ? value : 1;
}

QStringList PictureFilesOf(const QString &folder, const QString &pictureName) {
  // An empty name would leave ".*" as the filter, which belongs to no picture.
  if (pictureName.isEmpty())
    return {};
  QDir dir(folder);
  dir.setFilter(QDir::Files);
  // The dot in the pattern keeps A0001 from matching "A00012.jpg", while "A0001.old.jpg" still
  // counts. The names returned carry no folder.
  dir.setNameFilters({pictureName + QStringLiteral(".*")});
  dir.setSorting(QDir::Name | QDir::IgnoreCase);
  return dir.entryList();  // name filters match without regard to case
}

}  // namespace kivo
