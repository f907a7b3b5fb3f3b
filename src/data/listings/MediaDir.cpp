// The media folder of a listing: its other files (plans, extra photos), found by reference.
#include "data/listings/MediaDir.h"

#include "common/Dialogs.h"
#include "common/FileCopyJob.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/DbError.h"
#include "imaging/IProcessing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kivo {

namespace {

QString mediaRoot() {
  const QString root = kivoIni().GetMediaDir();
  return IsUnsetFolder(root) ? QString() : root;
}

// The existing folder of the reference, else empty.
QString existingMediaDir(const QString &reference, const QString &root) {
  const QString exact = FindEntryNoCase(root, reference, true);
  if (!exact.isEmpty())
    return exact + u'/';
  // A folder carrying text after the reference: "<reference> <anything>", first by name.
  const QString prefix = reference + u' ';
  const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString &name : folders) {
    if (name.startsWith(prefix, Qt::CaseInsensitive))
      return root + name + u'/';
  }
  return QString();
}

}  // namespace

QString GetMediaDirOther(const QString &reference, const QString &root, bool create, QString *error) {
  if (root.isEmpty())
    return QString();
  const QString problem = PictureNameProblem(reference);
  if (!problem.isEmpty() || reference.isEmpty()) {
    if (error)
      *error = problem;
    return QString();
  }
  const QString base = root.endsWith(u'/') ? root : root + u'/';
  const QString found = existingMediaDir(reference, base);
  if (!found.isEmpty())
    return found;
  const QString folder = base + reference + u'/';
  if (create && !QDir().mkpath(folder)) {
    showMessage(folder + QStringLiteral(" Could not be created!"));
    db::abortSilently();
  }
  return folder;
}

QString GetMediaDir(const QString &reference, bool create, QString *error) {
  return GetMediaDirOther(reference, mediaRoot(), create, error);
}

namespace {

// What moving or copying a media folder starts with. Nothing to do (no media root, a name that
// is not a safe picture name, or no folder for the old reference) is success; a folder already
// there for the new reference is refused with a message. Otherwise `from` is the old folder.
enum class MediaMove { Nothing, Refused, Go };

MediaMove checkMediaMove(const QString &oldReference, const QString &newReference, const QString &root, QString &from) {
  if (root.isEmpty() || !IsSafePictureName(oldReference) || !IsSafePictureName(newReference) ||
      oldReference.isEmpty() || newReference.isEmpty())
    return MediaMove::Nothing;
  from = existingMediaDir(oldReference, root);
  if (from.isEmpty())
    return MediaMove::Nothing;
  if (!existingMediaDir(newReference, root).isEmpty()) {
    showMessage(QStringLiteral("Directory already exists!"));
    return MediaMove::Refused;
  }
  return MediaMove::Go;
}

}  // namespace

bool ShiftMediaDir(const QString &oldReference, const QString &newReference) {
  const QString root = mediaRoot();
  QString from;
  if (const MediaMove m = checkMediaMove(oldReference, newReference, root, from); m != MediaMove::Go)
    return m == MediaMove::Nothing;
  QString source = from;
  source.chop(1);
  if (!QDir().rename(source, root + newReference)) {
    showMessage(QStringLiteral("Failed to move directory"));
    return false;
  }
  return true;
}

bool CopyMediaDir(const QString &oldReference, const QString &newReference) {
  const QString root = mediaRoot();
  QString from;
  if (const MediaMove m = checkMediaMove(oldReference, newReference, root, from); m != MediaMove::Go)
    return m == MediaMove::Nothing;
  const QString to = GetMediaDirOther(newReference, root, true);
  QStringList sources;
  const QStringList files = QDir(from).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString &name : files)
    sources << from + name;
  // The shared copy run (with the "Copying Files" window when the program shows one): each file
  // is renamed into place only when whole, and a cancel leaves nothing half-copied behind.
  try {
    FileCopyJob job(sources, {}, to);
    return RunFileCopy(job);
  } catch (const EInOutError &e) {
    showMessage(QString::fromUtf8(e.what()));
    return false;
  }
}

bool MediaDirHasPhotos(const QString &reference) {
  const QString root = mediaRoot();
  if (root.isEmpty() || reference.isEmpty() || !IsSafePictureName(reference))
    return false;
  const QString folder = existingMediaDir(reference, root);
  if (folder.isEmpty())
    return false;
  return !QDir(folder).entryList({QStringLiteral("*.bmp"), QStringLiteral("*.jpg")}, QDir::Files).isEmpty();
}

}  // namespace kivo
