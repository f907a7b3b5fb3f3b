// Picture files: the naming rule of every record's photos, picture kinds, BMP/JPEG conversion,
// scaling with a filter kernel, padding to an aspect ratio, JPEG under a byte limit, thumbnails.
#include "imaging/IProcessing.h"

#include "common/Global.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "imaging/Resample.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace kivo {

namespace {

// The folder of picture n under the root: the root itself for picture 1, else its "Pic<n>"
// sub-folder in whatever case it exists. `exists` tells whether that folder is there.
QString pictureFolder(const QString &root, int n, bool &exists) {
  // `root` must end in a slash, as CheckForPicIn makes sure, because the sub-folder name is
  // appended directly. With root "/pics/" and n = 3 a missing folder still comes back as
  // "/pics/Pic3/", so that the caller can create it.
  if (n == 1) {
    exists = QFileInfo(root).isDir();
    return root;
  }
  const QString sub = QStringLiteral("Pic%1").arg(n);
  const QString found = FindEntryNoCase(root, sub, true);
  exists = !found.isEmpty();
  return (exists ? found : root + sub) + u'/';
}

// The existing picture file of `name` in `folder` (".bmp" first); empty when none.
QString existingPicture(const QString &folder, const QString &name) {
  // The order decides which file wins when both exist: a leftover BMP hides a newer JPEG, which is
  // why DropPictureReplacedBy exists.
  for (const QLatin1String ext : {QLatin1String(".bmp"), QLatin1String(".jpg")}) {
    const QString found = FindEntryNoCase(folder, name + ext, false);
    if (!found.isEmpty())
      return found;
  }
  return QString();
}

// Tests for the start-of-image marker that opens a JPEG. The casts matter where char is signed:
// 0xFF would otherwise compare as -1.
bool isJpegData(const QByteArray &head) { return head.size() >= 2 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8; }

void ensureKnownPicture(const QImage &picture) {
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
    throw EImageError("There is no picture.");
}

}  // namespace

// Qt's image reader loads every image-format plugin (SVG, GIF, icons, JPEG...) to ask each of them,
// even with the format named, unless it is told not to detect the format: the first stand-in
// picture shown paid for four of them.
bool LoadImageData(QImage &image, const QByteArray &data) {
  const char *format = nullptr;
  if (data.startsWith("BM"))
    format = "BMP";
  else if (data.startsWith("\x89PNG\r\n\x1a\n"))
    format = "PNG";
  // A failure with the named format is not final: the data goes on to loadFromData below, where Qt
  // detects the format itself.
  if (format) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    if (reader.read(&image) && !image.isNull())
      return true;
  }
  return image.loadFromData(data) && !image.isNull();
}

// --- Picture names ---

QString PictureNameProblem(const QString &name) {
  if (name.isEmpty())
    return QString();
  // The name as the message shows it, made only for a name that is refused: the photo checks ask
  // this of every row.
  const auto shown = [&name] {
    // Control characters become "?" so that a refused name cannot break up the message that quotes
    // it.
    QString text = name;
    for (QChar &c : text) {
      if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        c = u'?';
    }
    return text;
  };
  if (name.contains(u'/') || name.contains(u'\\'))
    return QStringLiteral("The picture name \"%1\" holds a folder separator and cannot be used as a file name.")
        .arg(shown());
  // A lone "." is the folder it stands in: as a media folder it would be the whole media root.
  if (name == QLatin1String("."))
    return QStringLiteral("The picture name \".\" names the folder itself and cannot be used as a file name.");
  // Refused anywhere in the name, so "a..b" fails as well as "..".
  if (name.contains(QLatin1String("..")))
    return QStringLiteral("The picture name \"%1\" holds \"..\" and cannot be used as a file name.").arg(shown());
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      return QStringLiteral("The picture name \"%1\" holds a control character and cannot be used as a file name.")
          .arg(shown());
  }
  return QString();
}

QString PicturesRoot() {
  // Read as the settings store it ("c:\pics1\"), mapped to this machine's folder.
  const QString folder = AsFolder(ReadExeIniString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), QString()));
  // An unset root would put pictures at the top of the file system: there are none there.
  return IsUnsetFolder(folder) ? QString() : folder;
}

// Finds a picture file or, with npBmp or npJpg, names the one to write. An existing file wins over
// the kind asked for: with "x.bmp" present, npJpg still returns the BMP path. Only the two writing
// kinds create the folder; any other kind just looks. `error` is set for a refused name or a
// folder that cannot be made and is otherwise left as it was, so an empty result without a message
// means nothing was found or asked for.
QString CheckForPicIn(const QString &name, const QString &root, int n, int kind, QString *error) {
  if (name.isEmpty() || n < 1 || root.isEmpty())
    return QString();
  const QString problem = PictureNameProblem(name);
  if (!problem.isEmpty()) {
    if (error)
      *error = problem;
    return QString();
  }
  const QString base = FolderWithSlash(root);
  bool exists = false;
  const QString folder = pictureFolder(base, n, exists);
  if (exists) {
    const QString found = existingPicture(folder, name);
    if (!found.isEmpty())
      return found;
  }
  if (kind != npBmp && kind != npJpg)
    return QString();
  if (!exists && !QDir().mkpath(folder)) {
    if (error)
      *error = QStringLiteral("The folder %1 could not be created.").arg(folder);
    return QString();
  }
  return folder + name + (kind == npBmp ? QStringLiteral(".bmp") : QStringLiteral(".jpg"));
}

QString CheckForPic(const QString &name, int n, int kind, QString *error) {
  if (name.isEmpty())
    return QString();
  return CheckForPicIn(name, PicturesRoot(), n, kind, error);
}

QString CheckForPicOther(const QString &name, const QString &root, int n) {
  return CheckForPicIn(name, root, n, npNone);
}

// Call it after the JPEG has been written: the BMP goes only once its replacement exists.
// completeBaseName cuts just the last suffix, so "a.b.jpg" is paired with "a.b.bmp". The result is
// true only when a file was really removed.
bool DropPictureReplacedBy(const QString &writtenJpg) {
  const QFileInfo jpg(writtenJpg);
  if (jpg.suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) != 0 || !jpg.exists())
    return false;
  const QString bmp = FindEntryNoCase(jpg.path(), jpg.completeBaseName() + QStringLiteral(".bmp"), false);
  return !bmp.isEmpty() && QFile::remove(bmp);
}

// Counts up to the first gap: pictures 1 and 3 without a 2 give 1. A refused name finds nothing
// and gives 0.
int CheckForPicNumberIn(const QString &name, const QString &root) {
  int count = 0;
  while (count < kMaxPictures && !CheckForPicIn(name, root, count + 1, npNone).isEmpty())
    ++count;
  return count;
}

int CheckForPicNumber(const QString &name) { return CheckForPicNumberIn(name, PicturesRoot()); }

QDateTime CheckForPicDate(const QString &name, int n) {
  const QString file = CheckForPic(name, n, npNone);
  return file.isEmpty() ? QDateTime() : QFileInfo(file).lastModified();
}

// Numbers are padded to make eight characters: prefix "AB" starts at "AB000001", while a prefix of
// eight or more gets the bare number. Only the folder of picture 1 is searched, and nothing is
// reserved, so a second call before a file is saved returns the same name. Without a root there is
// nothing to compare with and the first candidate is returned.
QString NewPictureName(const QString &prefix, const QString &folder) {
  if (!IsSafePictureName(prefix))
    return QString();
  const QString root = folder.isEmpty() ? PicturesRoot() : folder;
  const int digits = std::max(0, 8 - int(prefix.size()));
  for (qint64 n = 1;; ++n) {
    const QString candidate = prefix + QString::number(n).rightJustified(digits, u'0');
    if (root.isEmpty() || CheckForPicIn(candidate, root, 1, npNone).isEmpty())
      return candidate;
  }
}

// --- Kinds and conversions ---

bool IsBmp(const QString &fileName) { return fileName.endsWith(QLatin1String(".BMP"), Qt::CaseInsensitive); }
bool IsJpg(const QString &fileName) { return fileName.endsWith(QLatin1String(".JPG"), Qt::CaseInsensitive); }
bool IsPNG(const QString &fileName) { return fileName.endsWith(QLatin1String(".PNG"), Qt::CaseInsensitive); }

// Goes by the file name alone, unlike LoadPicture, which looks at the content first. A name ending
// in ".jpeg" counts as ikOther.
int ImageKind(const QString &fileName) {
  if (IsBmp(fileName))
    return ikBitmap;
  if (IsJpg(fileName))
    return ikJpeg;
  if (IsPNG(fileName))
    return ikPng;
  return ikOther;
}

JpegOptions SetJPGOpts() {
  JpegOptions options;
  options.quality = qBound(1, GetJPGQuality(), 100);
  options.progressive = GetJPGProgressive();
  return options;
}

// `scale` affects JPEG data only; other pictures are decoded whole, so for them `fullSize` is
// simply the size of the result.
QImage LoadPicture(const QString &fileName, int scale, QSize *fullSize) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EImageError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  const QByteArray data = file.readAll();
  // By content, not by name: a ".ThumbNail" or a misnamed file still loads.
  if (isJpegData(data)) {
    // Rethrown only to put the file name in front of the decoder's message.
    try {
      return DecodeJpeg(data, scale, fullSize);
    } catch (const EImageError &e) {
      throw EImageError(QStringLiteral("%1: %2").arg(fileName, QString::fromUtf8(e.what())).toStdString());
    }
  }
  // A ".jpg" name with other content is refused here, before Qt's readers get to try it.
  if (IsJpg(fileName))
    throw EImageError(QStringLiteral("%1 is not a JPEG picture.").arg(fileName).toStdString());
  QImage image;
  if (!LoadImageData(image, data))
    throw EImageError(QStringLiteral("%1 is not a picture that can be read.").arg(fileName).toStdString());
  if (fullSize)
    *fullSize = image.size();
  return image;
}

// The picture is encoded completely in memory before the target is touched, so a failed encoding
// leaves an earlier file as it was. `options` matters only for a ".jpg" name.
void SavePicture(const QImage &picture, const QString &fileName, const JpegOptions &options) {
  ensureKnownPicture(picture);
  if (IsJpg(fileName)) {
    WriteFileAtomically(fileName, EncodeJpeg(picture, options));
    return;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Outside ".jpg" and ".bmp" the suffix itself names Qt's format, and a name without one is
  // written as BMP. Names ending in ".bmp" go through RGB888, which gives 24 bits and drops alpha.
  const QByteArray format = IsBmp(fileName) ? QByteArrayLiteral("BMP") : QFileInfo(fileName).suffix().toLatin1();
  const QImage out = IsBmp(fileName) ? picture.convertToFormat(QImage::Format_RGB888) : picture;
  if (!out.save(&buffer, format.isEmpty() ? "BMP" : format.constData()))
    throw EImageError(QStringLiteral("Cannot write %1 as a picture.").arg(fileName).toStdString());
  WriteFileAtomically(fileName, bytes);
}

// False means only that the source is missing; read, decode and write failures leave as
// exceptions. BmpToJpg works the same way.
bool JpgToBmp(const QString &source, const QString &target) {
  if (!QFileInfo::exists(source))
    return false;
  SavePicture(DecodeJpegFile(source), target, JpegOptions{});
  return true;
}

bool BmpToJpg(const QString &source, const QString &target) {
  if (!QFileInfo::exists(source))
    return false;
  SavePicture(LoadPicture(source), target, SetJPGOpts());
  return true;
}

void CopyAutoConv(const QString &source, const QString &target) {
  const int from = ImageKind(source), to = ImageKind(target);
  // Same kind means a byte-for-byte copy, so a JPEG loses no quality to a second encoding.
  if (from == to) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
      throw EImageError(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()).toStdString());
    WriteFileAtomically(target, in.readAll());
  } else if (from == ikBitmap && to == ikJpeg) {
    BmpToJpg(source, target);
  } else if (from == ikJpeg && to == ikBitmap) {
    JpgToBmp(source, target);
  }
}

// --- Geometry ---

QSize ScaledSize(const QSize &size, int width, int height, int fit, bool *copy) {
  const double w = size.width(), h = size.height();
  if (w <= 0 || h <= 0) {
    if (copy)
      *copy = true;
    return size;
  }
  double sx = 1.0, sy = 1.0;
  if (width > 0 && height > 0) {
    // Fitting keeps the smaller of the two factors. For 4000 x 3000 into 800 x 800, sx is 0.2 and
    // sy about 0.267; the width would overflow with sy, so both become 0.2 and the result is 800 x
    // 600. fmFitShrinkOnly then undoes any enlargement of a picture that already fits.
    sx = width / w;
    sy = height / h;
    if (fit == fmFit || fit == fmFitShrinkOnly) {
      if (h * sx > height)
        sx = sy;
      else if (w * sy > width)
        sy = sx;
      if (fit == fmFitShrinkOnly && w <= width && h <= height)
        sx = sy = 1.0;
    }
  } else if (width > 0) {
    // With one side zero or negative, the other sets both factors and the proportions stay. With
    // neither given the factors remain 1 and the size is reported as a copy.
    sx = sy = width / w;
  } else if (height > 0) {
    sx = sy = height / h;
  }
  const bool same = sx == 1.0 && sy == 1.0;
  if (copy)
    *copy = same;
  if (same)
    return size;
  // A very flat picture could round to nothing: 4000 x 1 at width 100 has a height of 0.025, which
  // is lifted to 1.
  return QSize(std::max(1, RoundHalfEven(w * sx)), std::max(1, RoundHalfEven(h * sy)));
}

QImage ScaleBitmapXY(const QImage &picture, int width, int height, int filter, int fit) {
  bool copy = false;
  const QSize size = ScaledSize(picture.size(), width, height, fit, &copy);
  if (copy || picture.isNull())
    return picture.copy();
  return Stretch(picture, size.width(), size.height(), filter);
}

QByteArray ScaleGraphicXY(const QImage &picture, int width, int height, int filter, int fit) {
  return EncodeJpeg(ScaleBitmapXY(picture, width, height, filter, fit), JpegOptions{70, false});
}

// Bisects between 10 and 100 without trying either end, in six or seven encodings. If all of them
// fit, the trials are 55, 77, 88, 94, 97, 98 and 99, and 99 is returned.
int FindJpegQualityForLimit(const QImage &picture, qint64 limit, bool progressive, QByteArray *encoded, int *trials) {
  int low = 10, high = 100, bestQuality = 10;
  qint64 bestSize = 0;
  QByteArray best;
  int count = 0;
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    QByteArray trial = EncodeJpeg(picture, JpegOptions{mid, progressive});
    ++count;
    const qint64 size = trial.size();
    if (size < limit)
      low = mid;
    else
      high = mid;
    // Keeps the largest result within the limit, not merely the last one tried. A size equal to
    // the limit is kept as well, although the search then moves down.
    if (size <= limit && size > bestSize) {
      bestSize = size;
      bestQuality = mid;
      best = std::move(trial);
    }
  }
  if (trials)
    *trials = count;
  // When no trial fitted, the picture is encoded at quality 10, and that result may still exceed
  // the limit; the caller has to check if the limit is strict.
  if (encoded)
    *encoded = bestSize > 0 ? best : EncodeJpeg(picture, JpegOptions{bestQuality, progressive});
  return bestQuality;
}

int ConvJPGSpeicial(const QString &source, const QString &target, int width, int height, int filter, int fit,
                    qint64 byteLimit) {
  QImage scaled;
  if (IsJpg(source)) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
      throw EImageError(QStringLiteral("Cannot read %1: %2").arg(source, file.errorString()).toStdString());
    const QByteArray data = file.readAll();
    QSize full;
    if (!ReadJpegSize(data, full))
      throw EImageError(QStringLiteral("%1 is not a readable JPEG.").arg(source).toStdString());
    bool copy = false;
    const QSize want = ScaledSize(full, width, height, fit, &copy);
    // Decode at the smallest scale that still leaves at least the wanted size to resample from.
    const double ratio =
        copy ? 1.0 : std::min(double(full.width()) / want.width(), double(full.height()) / want.height());
    // For 4000 x 3000 scaled to 800 x 600 the ratio is 5. Taking the smaller of the two side
    // ratios keeps the more demanding side from being decoded too small. Stretch then brings the
    // picture to the exact size.
    const QImage decoded = DecodeJpeg(data, JpegScaleForRatio(ratio));
    scaled = copy ? decoded : Stretch(decoded, want.width(), want.height(), filter);
  } else if (IsBmp(source)) {
    scaled = ScaleBitmapXY(LoadPicture(source), width, height, filter, fit);
  } else {
    throw ERescaleProblem();
  }
  JpegOptions options = SetJPGOpts();
  QByteArray bytes;
  // A positive limit replaces the configured quality by the one found, and `bytes` already holds
  // that encoding. The returned value is the quality actually used.
  if (byteLimit > 0)
    options.quality = FindJpegQualityForLimit(scaled, byteLimit, options.progressive, &bytes);
  else
    bytes = EncodeJpeg(scaled, options);
  WriteFileAtomically(target, bytes);
  return options.quality;
}

bool AdjustAspect(const QImage &picture, QImage &holder, const QColor &fill, double tolerance, double ratio) {
  // The tolerance is an absolute difference of ratios: 1.40 passes for 1.33 with 0.1. `holder`
  // gets the picture in either case; the result only tells whether padding was added. Testing the
  // ratio here, NaN included, protects the division by it below.
  if (picture.isNull() || picture.height() <= 0 || !(ratio > 0.0) ||
      std::abs(double(picture.width()) / picture.height() - ratio) <= tolerance) {
    holder = picture;
    return false;
  }
  const int w = picture.width(), h = picture.height();
  QImage padded;
  QPoint at;
  // Too wide gains height, too narrow gains width, so nothing is cropped or scaled. At ratio 1,
  // 800 x 400 becomes 800 x 800 with the picture at y = 200, and 300 x 400 becomes 400 x 400 with
  // it at x = 50.
  if (double(w) / h >= ratio) {
    padded = QImage(w, std::max(1, RoundHalfEven(w / ratio)), QImage::Format_RGB32);
    at = QPoint(0, (padded.height() - h) / 2);
  } else {
    padded = QImage(std::max(1, RoundHalfEven(ratio * h)), h, QImage::Format_RGB32);
    at = QPoint((padded.width() - w) / 2, 0);
  }
  // Filled before drawing, so the colour also shows through transparent parts of the picture.
  padded.fill(fill);
  QPainter painter(&padded);
  painter.drawImage(at, picture);
  painter.end();
  holder = padded;
  return true;
}

bool FixAspectRatio(const QString &fileName, double ratio) {
  // Kinds other than ".bmp" and ".jpg" are left alone and still report true. A bitmap is saved
  // again even when unpadded.
  const int kind = ImageKind(fileName);
  if (kind != ikBitmap && kind != ikJpeg)
    return true;
  QImage padded;
  // An unpadded JPEG is left byte for byte as it was: saving it again would only lose quality.
  if (AdjustAspect(LoadPicture(fileName), padded, Qt::white, 0.1, ratio) || kind == ikBitmap)
    SavePicture(padded, fileName, SetJPGOpts());
  return true;
}

// 0.0 stands for an unreadable picture as well as for a zero height, so test for it before
// dividing by the result.
double GetAspecRatio(const QString &fileName) {
  try {
    int w = 0, h = 0;
    GetGraphicResolution(fileName, w, h);
    return h > 0 ? double(w) / h : 0.0;
  } catch (const std::exception &) {
    return 0.0;
  }
}

// A JPEG gives its size through ReadJpegSize, while other pictures are decoded in full just to be
// measured. The outputs are assigned last, so they keep their values when this throws.
void GetGraphicResolution(const QString &fileName, int &width, int &height) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EImageError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  const QByteArray data = file.readAll();
  QSize size;
  if (isJpegData(data)) {
    if (!ReadJpegSize(data, size))
      throw EImageError(QStringLiteral("%1 is not a readable JPEG.").arg(fileName).toStdString());
  } else {
    QImage image;
    if (!LoadImageData(image, data))
      throw EImageError(QStringLiteral("%1 is not a picture that can be read.").arg(fileName).toStdString());
    size = image.size();
  }
  width = size.width();
  height = size.height();
}

// Parts of the rectangle outside the picture come back as zero pixels, not cropped off.
QImage GetSubBitmap(const QImage &picture, const QRect &rect) { return picture.copy(rect); }

// A missing file gives a null image, while one that cannot be opened or is not a JPEG throws.
// Asking for 200 x 200 from 4000 x 3000 picks the decoding scale for ratio 20, fits the result to
// 200 x 150 and pads it to 200 x 200 with 25 white rows above and below.
QImage JpegSpeedRead(const QString &fileName, int width, int height) {
  if (!QFileInfo::exists(fileName))
    return QImage();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EImageError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()).toStdString());
  const QByteArray data = file.readAll();
  QSize full;
  if (!ReadJpegSize(data, full))
    throw EImageError(QStringLiteral("%1 is not a readable JPEG.").arg(fileName).toStdString());
  const int scale = width > 0 ? JpegScaleForRatio(double(full.width()) / width) : 1;
  const QImage decoded = DecodeJpeg(data, scale);
  const QImage fitted = ScaleBitmapXY(decoded, width, height, rfLanczos3, fmFit);
  // With only one side given there is no target ratio to pad to, and the division below needs a
  // height above zero.
  if (height <= 0 || width <= 0)
    return fitted;
  QImage padded;
  AdjustAspect(fitted, padded, Qt::white, 0.0001, double(width) / height);
  return padded;
}

}  // namespace kivo
