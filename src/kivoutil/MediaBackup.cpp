// The media backup's rules without a window.
#include "kivoutil/MediaBackup.h"

#include "archive/RestoreJournal.h"
#include "common/schema/Tables.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Snapshot.h"
#include "kivoutil/ZipFeed.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <cstdio>

namespace kivo::kivoutil {

namespace {

// The path as it is on disk when it exists, else made absolute and clean; no trailing "/".
QString settledPath(const QString &path) {
  // canonicalFilePath() resolves links and "..", but gives an empty string for a path that does
  // not exist; only then is the cleaned absolute path used.
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The "/" appended to `outer` keeps siblings apart: "/data/kivo2" does not begin with
// "/data/kivo/", while "/data/kivo/zip" does. The root is tested by itself because appending to it
// would give "//", which no clean path begins with. Both paths must already be settled by
// settledPath().
bool samePathOrInside(const QString &inner, const QString &outer) {
  return inner == outer || outer == QLatin1String("/") || inner.startsWith(outer + QLatin1Char('/'));
}

// The entry of `folder` named `name` in any case, else `folder/name`.
QString entryOfAnyCase(const QString &folder, const QString &name) {
  // Names are compared one by one so that a file is found also on a disk that tells case apart.
  // The fallback path need not exist, so callers test for the file or let opening it fail.
  const QDir dir(folder);
  for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (entry.compare(name, Qt::CaseInsensitive) == 0)
      return dir.filePath(entry);
  return dir.filePath(name);
}

// The digest means something only when `*ok` is true: a file that cannot be opened or read to its
// end still returns a hash, of whatever was fed in.
QByteArray fileDigest(const QString &path, bool *ok) {
  QFile f(path);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  *ok = f.open(QIODevice::ReadOnly) && hash.addData(&f);
  return hash.result();
}

// The live database file of the alias and the files the engine keeps beside it, in lower case.
QStringList liveDatabaseNames(const QString &alias) {
  QStringList out;
  if (alias.isEmpty() || !db::aliasExists(alias))
    return out;
  const QString file = db::aliasConfig(alias).sqliteFile;
  if (file.isEmpty())
    return out;
  // Lower case lets callers test with a plain contains(), provided they lower their side too. A
  // file "Kivo.db" gives "kivo.db", "kivo.db-wal", "kivo.db-shm", "kivo.db-journal" and
  // "kivo.db.restoring"; the empty suffix stands for the database itself.
  const QString name = QFileInfo(file).fileName().toLower();
  for (const char *suffix : {"", "-wal", "-shm", "-journal", ".restoring"})
    out << name + QLatin1String(suffix);
  return out;
}

}  // namespace

// An empty result means the folder may be used; otherwise it is the message for the user. A blank
// data or program folder is skipped rather than refused.
QString CheckBackupMedia(const QString &media, const QString &dataFolder, const QString &programFolder) {
  if (media.trimmed().isEmpty())
    return QStringLiteral("Choose the Backup Media folder first");
  const QString target = settledPath(media);
  for (const QString &folder : {dataFolder, programFolder}) {
    if (folder.trimmed().isEmpty())
      continue;
    const QString kept = settledPath(folder);
    // Tested both ways round: media inside a kept folder would mix backups with the data, and
    // media holding a kept folder would expose that folder to whatever is done to the media.
    if (samePathOrInside(target, kept) || samePathOrInside(kept, target))
      return QStringLiteral(
                 "The Backup Media %1 may not be, hold or lie inside the folder %2: choose removable "
                 "media or a folder of its own")
          .arg(media, folder);
  }
  return {};
}

// Returns 0 for a single zip, without reading the text at all, -1 with `error` set for a refused
// size, else the size in bytes. `error` may be null.
qint64 ParseVolumeSize(const QString &text, bool multiVolume, QString *error) {
  if (!multiVolume)
    return 0;
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  bool ok = false;
  const qint64 size = text.trimmed().toLongLong(&ok);
  // The pattern is needed beside toLongLong(), which would accept a sign as in "+5000" or "-1".
  // Empty text fails the pattern, and a number too long for 64 bits leaves `ok` false.
  if (!digits.match(text.trimmed()).hasMatch() || !ok || size > kLargestVolume) {
    if (error)
      *error = QStringLiteral("The volume size \"%1\" is not a number of bytes up to %2").arg(text).arg(kLargestVolume);
    return -1;
  }
  if (size < kSmallestVolume) {
    if (error)
      *error = QStringLiteral("A volume of %1 bytes is too small: give at least %2").arg(size).arg(kSmallestVolume);
    return -1;
  }
  return size;
}

QStringList DataFilesToBackup(const QString &dataFolder, const QString &mask, const QString &alias) {
  QStringList patterns;
  // A mask such as "*.db; *.ini" becomes two patterns, the blank after the semicolon trimmed off,
  // since it would otherwise count as part of the name.
  for (const QString &p : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    patterns << p.trimmed();
  QDir dir(dataFolder);
  dir.setNameFilters(patterns);
  dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
  dir.setSorting(QDir::Name | QDir::IgnoreCase);
  // The alias's database comes as a snapshot. Another database in the folder (the workstation's
  // own "TMP" may lie there) is open while it is copied, so it is no consistent copy: left out, and
  // so is an engine's log, index or journal beside any database, which means nothing on its own.
  QStringList live = liveDatabaseNames(alias);
  const QString folder = QDir(dataFolder).absolutePath();
  for (const QString &other : db::aliasNames()) {
    // The alias itself is already in `live`, and an alias without a database file has nothing to
    // leave out.
    if (other.compare(alias, Qt::CaseInsensitive) == 0 || db::aliasConfig(other).sqliteFile.isEmpty())
      continue;
    const QFileInfo file(db::aliasConfig(other).sqliteFile);
    // Only the bare file name is compared later, so a database of another folder must not be
    // added: its name could hide an ordinary file here.
    if (file.absolutePath() == folder)
      live << liveDatabaseNames(other);
  }
  static const QRegularExpression engineFile(QStringLiteral("-(wal|shm|journal)$"),
                                             QRegularExpression::CaseInsensitiveOption);
  QStringList out;
  // QDir's name filters ignore case unless told otherwise.
  for (const QFileInfo &info : dir.entryInfoList()) {
    if (live.contains(info.fileName().toLower()) || engineFile.match(info.fileName()).hasMatch() || info.isSymLink())
      continue;
    out << info.absoluteFilePath();
  }
  return out;
}

QString FindRestoreArchive(const QString &mediaFolder, const QString &archiveName) {
  // The name asked for wins; "Data" is tried only when no such file is there. A folder of either
  // name is passed over by isFile().
  for (const QString &name : {archiveName, QStringLiteral("Data")}) {
    const QString path = entryOfAnyCase(mediaFolder, name);
    if (QFileInfo(path).isFile())
      return path;
  }
  return {};
}

// Makes the folder if needed and empties it of files; subfolders stay. mkdir() creates one level
// only, so the parent must exist.
bool PrepareRestoreFolder(const QString &folder) {
  QDir dir(folder);
  if (!dir.exists() && !QDir().mkdir(folder))
    return false;
  bool ok = true;
  // Files only, links as links: a link in it is removed, never followed.
  for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
    ok = QFile::remove(info.absoluteFilePath()) && ok;
  return ok;
}

// Gives the name of the first file whose copy differs, is missing or cannot be read, and an empty
// string when all match. The files are compared by digest, so neither is held in memory whole.
QString CompareRestored(const QStringList &files, const QString &restored) {
  for (const QString &file : files) {
    const QString copy = entryOfAnyCase(restored, QFileInfo(file).fileName());
    bool okA = false;
    bool okB = false;
    const QByteArray a = fileDigest(file, &okA);
    const QByteArray b = fileDigest(copy, &okB);
    if (!okA || !okB || a != b)
      return QFileInfo(file).fileName();
  }
  return {};
}

// Paths inside the zip are relative to `sourceFolder`, so subfolders are kept. True is also
// returned when nothing matched and no zip was made, so callers cannot take it as proof that
// `zipPath` exists.
bool ZipFolder(const QString &sourceFolder, const QString &pattern, const QString &zipPath, QString *error,
               ProgressSink &progress) {
  const QDir source(sourceFolder);
  QStringList names;
  // As a wildcard "*.*" asks for a dot in the name; without a filter files such as "README" are
  // taken as well.
  const QStringList filters = pattern == QLatin1String("*.*") ? QStringList{} : QStringList{pattern};
  QDirIterator it(sourceFolder, filters, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    // The zip may lie in the folder being zipped, and one left from an earlier run must not be
    // packed into its own successor.
    if (QFileInfo(it.filePath()).absoluteFilePath() != QFileInfo(zipPath).absoluteFilePath())
      names << source.relativeFilePath(it.filePath());
  }
  names.sort();
  if (names.isEmpty())
    return true;
  // Callers build `why` from zip_strerror() before this runs, which matters because zip_discard()
  // frees the handle that text comes from. Null is passed when there is no open handle.
  const auto failed = [&](zip_t *zip, const QString &why) {
    if (error)
      *error = why;
    if (zip)
      zip_discard(zip);
    QFile::remove(zipPath);
    return false;
  };
  int code = 0;
  zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    const QString why = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return failed(nullptr, QStringLiteral("%1 could not be created: %2").arg(zipPath, why));
  }
  ZipFeed feed(progress, QStringLiteral("Zipping: "));
  for (const QString &name : std::as_const(names))
    if (feed.add(zip, source.filePath(name), name) < 0)
      return failed(
          zip,
          QStringLiteral("%1 could not be added to %2: %3").arg(name, zipPath, QString::fromUtf8(zip_strerror(zip))));
  const QString cancelled = QStringLiteral("The backup was cancelled");
  // libzip reads and compresses the added files only here, so read errors and a cancel mostly show
  // up at this call. When it fails the handle stays open and has to be discarded.
  if (zip_close(zip) != 0)
    return failed(
        zip, feed.cancelled()
                 ? cancelled
                 : QStringLiteral("%1 could not be written: %2").arg(zipPath, QString::fromUtf8(zip_strerror(zip))));
  // A close that succeeded has freed the handle, hence the null; the finished zip is deleted all
  // the same, as a cancel leaves none.
  if (feed.cancelled())
    return failed(nullptr, cancelled);
  return true;
}

// The snapshot is checked before the data folder is touched. Files are then swapped by renames and
// the database is loaded last; a failure up to that point runs the undo and returns with `error`
// set and `ok` false.
RestoreOutcome CompleteRestore(const QString &restoreFolder, const QString &dataFolder, const QString &alias,
                               const std::function<bool(RestoreStep)> &failAt) {
  RestoreOutcome out;
  // `failAt` may be empty. When given, it is asked at each step and a true answer makes that step
  // fail as a real error would, taking the same way back.
  const auto failing = [&](RestoreStep step) { return failAt && failAt(step); };
  const QString stepFailed = QStringLiteral("The disk refused the step");

  const QString snapshot = entryOfAnyCase(restoreFolder, kSnapshotName);
  QString problem = db::checkSnapshot(snapshot);
  if (problem.isEmpty() && failing(RestoreStep::CheckSnapshot))
    problem = stepFailed;
  if (problem.isEmpty()) {
    // Data of a later program version would lose what this one does not know: refused whole.
    try {
      const int version = db::snapshotSchemaVersion(snapshot);
      // Equal and older versions pass: if this program knew version 12, data of 11 or 12 would go
      // on and 13 would be refused.
      if (version > schema::kSchemaVersion)
        problem = QStringLiteral(
                      "The backup was made by a newer Vendara (data version %1; this program knows up to version %2). "
                      "Install the newer Vendara Utilities to restore it.")
                      .arg(version)
                      .arg(schema::kSchemaVersion);
    } catch (const db::DbError &e) {
      problem = e.message();
    }
  }
  if (!problem.isEmpty()) {
    out.error = problem;
    return out;
  }

  struct Swap {
    QString source;  // in the restore folder
    QString target;  // in the data folder
    QString part;    // the new copy beside the target
    QString aside;   // the old file while the swap runs
    bool hadOld = false;
    bool movedAside = false;
    bool placed = false;
  };
  QList<Swap> swaps;
  const QStringList live = liveDatabaseNames(alias);
  for (const QFileInfo &info : QDir(restoreFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
    const QString name = info.fileName();
    // The database comes from the snapshot alone.
    if (name.compare(kSnapshotName, Qt::CaseInsensitive) == 0 || live.contains(name.toLower()) || info.isSymLink())
      continue;
    Swap s;
    s.source = info.absoluteFilePath();
    // The data folder's own spelling is kept, so a restored "LOGO.BMP" replaces "logo.bmp" instead
    // of landing beside it. Its new copy is then "logo.bmp.restoring" and the old file waits as
    // "logo.bmp.before-restore".
    s.target = entryOfAnyCase(dataFolder, name);
    s.part = s.target + QStringLiteral(".restoring");
    s.aside = s.target + QStringLiteral(".before-restore");
    s.hadOld = QFileInfo::exists(s.target);
    swaps << s;
  }

  // Works from the flags, so it can be called after any step. The placed file goes first, to free
  // the name for the old one coming back; removing a part that was already renamed does nothing.
  const auto undo = [&] {
    for (Swap &s : swaps) {
      if (s.placed)
        QFile::remove(s.target);
      if (s.movedAside)
        std::rename(QFile::encodeName(s.aside).constData(), QFile::encodeName(s.target).constData());
      QFile::remove(s.part);
    }
  };

  // 1. Every new file beside its target; nothing of the data changed yet.
  for (Swap &s : swaps) {
    // QFile::copy() refuses to overwrite, so a part left by an earlier run would make the copy
    // fail.
    QFile::remove(s.part);
    if (failing(RestoreStep::CopyFiles) || !QFile::copy(s.source, s.part)) {
      out.error = QStringLiteral("Copy Failed: %1 -> %2").arg(s.source, s.target);
      undo();
      return out;
    }
  }
  // The journal, so that a restore cut short from here on is finished or undone at the next start.
  RestoreJournal journal(dataFolder);
  {
    QList<RestoreSwap> recorded;
    for (const Swap &s : std::as_const(swaps))
      recorded << RestoreSwap{s.target, s.part, s.aside, s.hadOld};
    // Written once all parts are complete and before the first rename. If it fails, only the parts
    // exist, and undo() without End() is enough.
    if (!journal.Begin(recorded)) {
      out.error = QStringLiteral("The restore could not write its record %1, so nothing was replaced")
                      .arg(RestoreJournalFile(dataFolder));
      undo();
      return out;
    }
  }
  // The record is ended after the undo, so that an undo cut short still has it to go by.
  const auto undoAll = [&] {
    undo();
    journal.End();
  };
  // 2. The old files aside, 3. the new ones in their place.
  for (Swap &s : swaps) {
    // A file that is new to the data folder has nothing to save; `movedAside` stays false and
    // undo() merely deletes what was placed.
    if (!s.hadOld)
      continue;
    QFile::remove(s.aside);
    if (failing(RestoreStep::MoveOldAside) ||
        std::rename(QFile::encodeName(s.target).constData(), QFile::encodeName(s.aside).constData()) != 0) {
      out.error = QStringLiteral("%1 could not be moved aside").arg(s.target);
      undoAll();
      return out;
    }
    // Set only after the rename succeeded, else undo() would try to bring back a file that never
    // moved.
    s.movedAside = true;
  }
  for (Swap &s : swaps) {
    if (failing(RestoreStep::PlaceNew) ||
        std::rename(QFile::encodeName(s.part).constData(), QFile::encodeName(s.target).constData()) != 0) {
      out.error = QStringLiteral("Copy Failed: %1 -> %2").arg(s.source, s.target);
      undoAll();
      return out;
    }
    s.placed = true;
  }
  // 4. The database, in one step of its own.
  try {
    // Thrown as the same error type the load uses, so the test hook goes through the catch below.
    if (failing(RestoreStep::LoadSnapshot))
      throw db::DbError(db::DbErrorKind::General, stepFailed);
    db::loadSnapshot(alias, snapshot);
  } catch (const db::DbError &e) {
    out.error = QStringLiteral("The data could not be restored: %1").arg(e.message());
    // The old files return too, so that files from the backup do not stay beside a database that
    // was not loaded.
    undoAll();
    return out;
  }
  // From here on nothing is undone: the database is loaded, and what follows only clears away the
  // old files and the record.
  journal.MarkLoaded();
  // The answer is dropped on purpose of order alone: the hook merely gets to run between the mark
  // and the cleanup.
  failing(RestoreStep::Done);
  for (const Swap &s : std::as_const(swaps)) {
    if (s.movedAside)
      QFile::remove(s.aside);
    out.filesPlaced << s.target;
  }
  journal.End();
  // The result is not looked at, since files left in the restore folder do not change that the
  // data is in place.
  PrepareRestoreFolder(restoreFolder);
  out.ok = true;
  return out;
}

}  // namespace kivo::kivoutil
