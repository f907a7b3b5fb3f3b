// A listing's photos and media folder: conversions, names, the list and the grid.
#include "data/listings/ListingMediaRules.h"

#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"
#include "imaging/Resample.h"
#include "imaging/uJPEGComment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace kivo {

namespace listingmediarules {

// The setting stores an index into this table, so reordering the entries would change what saved
// settings mean. The upper bound 4 in QuickConvertResolution goes with these five entries.
constexpr QSize kBoxes[] = {{480, 360}, {512, 384}, {640, 480}, {800, 600}, {1024, 768}};

}  // namespace listingmediarules

QSize QuickConvertResolution(const QString &setting) {
  bool ok = false;
  // toInt returns 0 for text that is not a number, so without the test of ok such a setting would
  // pick 480x360 instead of 640x480. " 3 " gives 800x600; "5" and "abc" give 640x480.
  const int index = setting.trimmed().toInt(&ok);
  if (!ok || index < 0 || index > 4)
    return listingmediarules::kBoxes[2];
  return listingmediarules::kBoxes[index];
}

QSize ReadQuickConvertResolution() {
  return QuickConvertResolution(kivoIni().readString(QStringLiteral("ListingEnquiry"),
                                                     QStringLiteral("QuickConvertResolution"), QStringLiteral("2")));
}

QImage QuickConvertImage(const QImage &picture, QSize box, bool whiteBorders) {
  // Shrinking comes before padding, so the aspect test sees the shrunk picture. A 3000x2000 photo
  // in a 640x480 box becomes about 640x427; its ratio of about 1.50 is more than 0.1 away from
  // 1.33, so white is added.
  const QImage scaled = ScaleBitmapXY(picture.convertToFormat(QImage::Format_RGB32), box.width(), box.height(),
                                      rfLanczos3, fmFitShrinkOnly);
  if (!whiteBorders)
    return scaled;
  QImage padded;
  AdjustAspect(scaled, padded, Qt::white, 0.1, 4.0 / 3.0);
  return padded;
}

QString PhotoFolder(const QString &picturesRoot, int n) {
  const QString root = CheckAppendBackSlash(picturesRoot);
  // Photo 1 lies in the root itself, photo 3 in "Pic3/" below it. An n below 1 would also give the
  // root, so QuickConvertPic checks the range before it calls this.
  return n > 1 ? root + QStringLiteral("Pic%1/").arg(n) : root;
}

// The name, number and folder are checked before the source is read, and the source is read before
// the overwrite question, so an unreadable file is reported without asking the user anything. An
// existing photo stays untouched until SavePicture.
QuickConvertOutcome QuickConvertPic(const QString &source, const QString &picturesRoot, const QString &ref, int n,
                                    QSize box, bool whiteBorders, QString *message) {
  auto fail = [message](const QString &why) {
    if (message)
      *message = why;
    return QuickConvertOutcome::Failed;
  };
  const QString problem = PictureNameProblem(ref.trimmed());
  // The trimmed reference becomes the file name below, so an empty one is stopped here even if
  // PictureNameProblem has nothing to say about it.
  if (ref.trimmed().isEmpty() || !problem.isEmpty())
    return fail(problem.isEmpty() ? QStringLiteral("The listing has no reference.") : problem);
  if (n < 1 || n > kMaxPictures || picturesRoot.isEmpty())
    return fail(QStringLiteral("No pictures folder for photo %1.").arg(n));
  const QString folder = PhotoFolder(picturesRoot, n);
  // mkpath creates missing parent folders too and succeeds when the folder is already there.
  if (!QDir().mkpath(folder))
    return fail(QStringLiteral("Could not create ") + folder);
  const QString target = folder + ref.trimmed() + QStringLiteral(".jpg");
  QImage picture;
  try {
    picture = LoadPicture(source);
  } catch (const std::exception &e) {
    return fail(QStringLiteral("Could not read ") + source + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
  // Keeping the old photo is not a failure, so `message` is left as it was.
  if (QFileInfo::exists(target) &&
      messageDlg(QStringLiteral("Overwrite existing image?"), MsgType::Confirmation, YesNoCancel) != Yes)
    return QuickConvertOutcome::Kept;
  // The conversion runs inside this try as well, so an exception while scaling or padding is also
  // reported as "Could not write".
  try {
    SavePicture(QuickConvertImage(picture, box, whiteBorders), target, SetJPGOpts());
  } catch (const std::exception &e) {
    return fail(QStringLiteral("Could not write ") + target + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }
  return QuickConvertOutcome::Written;
}

QString SendToName(const QString &photoFile, int n) {
  const QFileInfo info(photoFile);
  const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
  // completeBaseName stops at the last dot, so "A.12.jpg" with n = 3 gives "A.12_3.jpg". A file
  // without an extension gets no trailing dot.
  return info.completeBaseName() + (n != 1 ? QStringLiteral("_%1").arg(n) : QString()) + suffix;
}

QString MediaRenameProblem(const QString &folder, const QString &fileName, const QString &newBase) {
  const QString name = newBase.trimmed();
  static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
  if (name.isEmpty())
    return QStringLiteral("The new name is empty.");
  // Separators and ".." would let the name lead out of the folder. A leading dot is refused too,
  // as it would hide the file on Unix systems.
  if (name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")) || name.contains(control) ||
      name.startsWith(u'.'))
    return QStringLiteral("\"") + name + QStringLiteral("\" cannot be a file name.");
  const QFileInfo old(QDir(folder).filePath(fileName));
  const QString newName = name + (old.suffix().isEmpty() ? QString() : u'.' + old.suffix());
  // Folders, hidden and system entries are listed as well, because they also occupy a name.
  const QStringList existing =
      QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // The file itself is exempt, so "photo.jpg" may become "Photo.jpg", but another entry that
  // differs only in case blocks the rename.
  for (const QString &e : existing)
    if (e.compare(newName, Qt::CaseInsensitive) == 0 && e != fileName)
      return QStringLiteral("A file named ") + e + QStringLiteral(" already exists.");
  return QString();
}

bool RenameMediaFile(const QString &folder, const QString &fileName, const QString &newBase, QString *message) {
  const QString problem = MediaRenameProblem(folder, fileName, newBase);
  if (!problem.isEmpty()) {
    if (message)
      *message = problem;
    return false;
  }
  const QFileInfo old(QDir(folder).filePath(fileName));
  // This must build the name exactly as MediaRenameProblem does, or the name checked would not be
  // the name used.
  const QString target =
      QDir(folder).filePath(newBase.trimmed() + (old.suffix().isEmpty() ? QString() : u'.' + old.suffix()));
  // QFile::rename never replaces an existing file.
  QFile file(old.filePath());
  // The rename can still fail after a clean check, for instance when another program has taken the
  // name meanwhile or the folder is read-only.
  if (!file.rename(target)) {
    if (message)
      *message = QStringLiteral("Could not rename ") + fileName + QStringLiteral(": ") + file.errorString();
    return false;
  }
  return true;
}

QList<MediaItem> ListMediaFiles(const QString &folder) {
  QList<MediaItem> items;
  // QDir takes an empty path as the current directory, so without this test the list would show
  // the program's working folder.
  if (folder.isEmpty())
    return items;
  const QFileInfoList files =
      QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo &f : files) {
    MediaItem item;
    item.name = f.fileName();
    item.size = FormatFileSize(f.size());
    item.date = f.lastModified().toString(QStringLiteral("dd/MM/yyyy"));
    // The kind comes from the name, not the contents, so a file that merely has a JPEG name gets
    // as far as the reader below.
    item.jpeg = ImageKind(f.fileName()) == ikJpeg;
    if (item.jpeg) {
      int width = 0, height = 0;
      QString comment;
      // The try sits inside the loop so that one damaged JPEG gets "?" and the rest of the folder
      // is still listed.
      try {
        ReadCommentAndSize(f.filePath(), width, height, comment);
        item.resolution = QStringLiteral("%1x%2").arg(width).arg(height);
      } catch (const std::exception &) {
        item.resolution = QStringLiteral("?");
      }
    }
    items << item;
  }
  return items;
}

QSize MediaThumbCell(int clientWidth, int columns) {
  // A client width of 832 with 4 columns gives 800 / 4 = 200, so a cell of 200x150. The width
  // stays at least 1 even when the client is narrower than 32, and no columns cannot cause a
  // division by zero.
  const int width = columns > 0 ? qMax(1, (clientWidth - 32) / columns) : 1;
  return {width, width * 3 / 4};
}

// Adding columns - 1 rounds the division up: 10 thumbnails in 4 columns give 13 / 4 = 3 rows, and
// none give 0.
int MediaThumbRows(int thumbnails, int columns) { return columns > 0 ? (thumbnails + columns - 1) / columns : 0; }

// More columns mean smaller cells in MediaThumbCell, hence zooming out adds one. Together the two
// functions keep a count that starts within 3 to 10 inside that range.
int MediaZoomOut(int columns) { return qMin(columns + 1, 10); }
int MediaZoomIn(int columns) { return qMax(columns - 1, 3); }

bool MediaFileMayOpen(const QString &file) {
  const QFileInfo info(file);
  // isFile is false for folders and for paths that do not exist, so neither is handed on.
  if (!info.isFile() || info.isExecutable())
    return false;
  static const QStringList refused{QStringLiteral("desktop"),  QStringLiteral("sh"),  QStringLiteral("bash"),
                                   QStringLiteral("py"),       QStringLiteral("pl"),  QStringLiteral("rb"),
                                   QStringLiteral("exe"),      QStringLiteral("com"), QStringLiteral("bat"),
                                   QStringLiteral("cmd"),      QStringLiteral("jar"), QStringLiteral("run"),
                                   QStringLiteral("appimage"), QStringLiteral("msi"), QStringLiteral("vbs"),
                                   QStringLiteral("js"),       QStringLiteral("ps1"), QStringLiteral("lnk")};
  // Only the part after the last dot counts, in any case: "photo.jpg.SH" is refused as "sh".
  if (refused.contains(info.suffix().toLower()))
    return false;
  // A script without a telling name still starts with "#!".
  QFile f(file);
  if (f.open(QIODevice::ReadOnly) && f.peek(2) == "#!")
    return false;
  return true;
}

int Open2ViewCount(const QString &answer) {
  static const QRegularExpression whole(QStringLiteral("^\\s*[0-9]{1,2}\\s*$"));
  if (!whole.match(answer).hasMatch())
    return 0;
  const int n = answer.trimmed().toInt();
  // The pattern lets "0" and "00" through, so the lower bound is still needed. "07" gives 7; "100"
  // and "-3" already fail the pattern.
  return n >= 1 && n <= 99 ? n : 0;
}

void Open2ViewDownloads(const QString &host, const QString &number, int count, const QString &folder,
                        QStringList &sources, QStringList &targets) {
  sources.clear();
  targets.clear();
  QString h = host.trimmed();
  // Trailing slashes go first, so that the "/" added below is the only one between host and
  // number.
  while (h.endsWith(u'/'))
    h.chop(1);
  const QString dir = CheckAppendBackSlash(folder);
  for (int i = 1; i <= count; ++i) {
    // Percent-encoding turns a "/" inside the number into "%2F", which keeps the number a single
    // path segment. Each pass appends to both lists, so equal indexes belong together.
    sources << h + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(number.trimmed())) + u'/' + QString::number(i);
    // The photo number is padded to two digits: 7 gives "Open2View_07.jpg".
    targets << dir + QStringLiteral("Open2View_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
  }
}

// --- The Multi-Media page's file work ---

bool MediaJpegLargerThan(const QString &file, QSize box) {
  int width = 0, height = 0;
  QString comment;
  try {
    ReadCommentAndSize(file, width, height, comment);
  } catch (const std::exception &) {
    return false;
  }
  // One side over the limit is enough: for an 800x600 box, 900x500 counts as larger, while exactly
  // 800x600 does not.
  return width > box.width() || height > box.height();
}

QStringList ClipboardLocalFiles(const QMimeData *mime) {
  QStringList files;
  if (!mime || !mime->hasUrls())
    return files;
  // Web addresses in the same copy are skipped, so the result can be shorter than the list of
  // URLs.
  for (const QUrl &url : mime->urls())
    if (url.isLocalFile())
      files << url.toLocalFile();
  return files;
}

QString MediaPasteTarget(const QString &folder, const QString &typed, QString *problem) {
  auto refuse = [problem](const QString &why) {
    if (problem)
      *problem = why;
    return QString();
  };
  const QString name = typed.trimmed();
  static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
  if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QLatin1String("..")) ||
      name.contains(control) || name.startsWith(u'.'))
    return refuse(QStringLiteral("\"") + name + QStringLiteral("\" cannot be a file name."));
  // The extension is added whatever was typed, so "plan.v2" becomes "plan.v2.jpg".
  const QString fileName = name + QStringLiteral(".jpg");
  const QStringList existing =
      QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // Unlike a rename there is no file of its own to exempt, so any match blocks the name.
  for (const QString &e : existing)
    if (e.compare(fileName, Qt::CaseInsensitive) == 0)
      return refuse(QStringLiteral("File already exists"));
  return QDir(folder).filePath(fileName);
}

}  // namespace kivo

// --- The photo pages ---

namespace kivo {

bool AddWhiteBorders() {
  // Only "1" switches the borders on; values such as "true" or "yes" count as off.
  return kivoIni()
             .readString(QStringLiteral("reports"), QStringLiteral("AddWhiteBorders"), QStringLiteral("1"))
             .trimmed() == QLatin1String("1");
}

bool PhotoNeedsFourByThree(QSize size) {
  if (size.width() <= 0 || size.height() <= 0)
    return false;
  // 1500x1000 is 1.5, about 0.17 away, so it needs fixing; 1280x1024 is 1.25, about 0.08 away, so
  // it does not. The cast to double avoids an integer division.
  return std::abs(double(size.width()) / size.height() - 4.0 / 3.0) > 0.1;
}

PhotoMenuState PhotoMenuEnabling(const PhotoMenuFacts &facts) {
  PhotoMenuState s;
  s.copy = s.view = s.addToMedia = s.remove = s.sendTo = facts.exists;
  s.getFromWeb = !facts.exists;
  // Only the first copied file decides, so a JPEG further down the list does not enable Paste.
  s.paste = facts.clipboardImage || (!facts.clipboardFiles.isEmpty() && IsJpg(facts.clipboardFiles.first()));
  s.fixAspect = facts.exists && PhotoNeedsFourByThree(facts.size);
  s.other = !facts.sendToDesc.isEmpty();
  return s;
}

QString PhotoSwapProblem(const QString &a, const QString &b) {
  // Extensions are compared as text: "A.JPG" and "b.jpg" may swap, but "a.jpeg" and "b.jpg" may
  // not.
  if (QFileInfo(a).suffix().toLower() != QFileInfo(b).suffix().toLower())
    return QStringLiteral(
        "Sorry you can only swap files if they are the same type (i.e. Both JPG or Both BMP not one "
        "BMP and one JPG");
  return QString();
}

QString PhotoMediaName(const QString &photoFile, int n) {
  const QString suffix = QFileInfo(photoFile).suffix();
  return QStringLiteral("Picture%1").arg(n) + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

QImage FitPastedPhoto(const QImage &picture, QSize box) {
  // A picture that already fits is returned without resampling, as is any picture when the box has
  // no area.
  if (box.width() <= 0 || box.height() <= 0 || (picture.width() <= box.width() && picture.height() <= box.height()))
    return picture;
  return ScaleBitmapXY(picture, box.width(), box.height(), rfLanczos3, fmFitShrinkOnly);
}

QString SendMediaToFolder(QString *problem) {
  const QString value =
      kivoIni().readString(QStringLiteral("ListingEnquiry"), QStringLiteral("SendMediaTo"), QString()).trimmed();
  if (value.isEmpty())
    return QString();
  const QString folder = AsFolder(value);
  // The missing folder is still returned, so callers must look at `problem` too. It is not cleared
  // on success and should be empty on entry.
  if (!QFileInfo(folder).isDir() && problem)
    *problem = QStringLiteral("Could Not Find ") + folder;
  return folder;
}

bool SendPhotoTo(const QString &photoFile, int n, const QString &folder,
                 const std::function<bool(const QString &, const QString &)> &copy, QString *problem) {
  auto fail = [problem](const QString &why) {
    if (problem)
      *problem = why;
    return false;
  };
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    return fail(QStringLiteral("Could Not Find ") + folder);
  const QString target = CheckAppendBackSlash(folder) + SendToName(photoFile, n);
  // Canonical paths resolve links and "..", so the same file is recognised under another spelling.
  // Photo 1 keeps its name in SendToName, so sending it to its own folder would copy it onto
  // itself.
  if (QFileInfo(target).canonicalFilePath() == QFileInfo(photoFile).canonicalFilePath())
    return fail(QStringLiteral("The photo is already in ") + folder);
  // `copy` is called without a test, so it must be set.
  if (!copy(photoFile, target))
    return fail(QStringLiteral("Could not copy ") + photoFile + QStringLiteral(" to ") + target);
  return true;
}

bool AskFixAspect(const QString &file) {
  if (messageDlg(QStringLiteral("Do you want to fix the the aspect ratio of\n") + file +
                     QStringLiteral("\nWarning this may degrade the quality of the image"),
                 MsgType::Confirmation, YesNo) != Yes)
    return false;
  try {
    FixAspectRatio(file, 4.0 / 3.0);
  } catch (const EImageError &e) {
    messageDlg(QStringLiteral("Could not fix ") + file + QStringLiteral(": ") + QString::fromUtf8(e.what()),
               MsgType::Warning, Ok);
  }
  return true;
}

}  // namespace kivo
