// Confined unpacking of transfer archives with libzip.
#include "transfer/TransferArchive.h"

#include "archive/ZipApi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>

namespace kivo {

namespace {

// The run folders' names start so; RemoveRunFolder removes nothing else.
const QString kRunPrefix = QStringLiteral("run-");
// Entries marked with this host system carry a Unix file mode in the upper 16 bits of their
// external attributes; for others the file type check is skipped.
constexpr quint8 kUnixHost = 3;

// Discards rather than closes, so an early return while packing drops the pending changes. After a
// successful close the pointer must be released, or the archive would be freed twice.
struct ZipCloser {
  void operator()(zip_t *z) const { libzip::discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t *f) const { libzip::fclose(f); }
};

// Backslashes count as separators too, so "..\x" is judged as "../x" on every platform.
QString normalised(const QString &name) {
  QString n = name;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return n;
}

}  // namespace

// Gives the reason for refusing a name, or a null string when none of the checks objects. The name
// is only normalised, not cleaned, so that ".." parts are still there to be found.
QString UnsafeEntryReason(const QString &entryName) {
  const QString n = normalised(entryName);
  if (n.isEmpty())
    return QStringLiteral("an entry has no name");
  if (n.startsWith(QLatin1Char('/')))
    return QStringLiteral("\"%1\" is an absolute path").arg(entryName);
  // Catches "C:/x" as well as the drive-relative "C:x", neither of which starts with a slash.
  if (n.size() >= 2 && n.at(1) == QLatin1Char(':'))
    return QStringLiteral("\"%1\" names a drive").arg(entryName);
  // Only a whole part equal to ".." is refused; a name such as "a..b" passes.
  for (const QString &part : n.split(QLatin1Char('/'))) {
    if (part == QLatin1String(".."))
      return QStringLiteral("\"%1\" climbs out of its folder").arg(entryName);
    if (part.contains(QChar(0)))
      return QStringLiteral("\"%1\" holds a NUL character").arg(entryName);
  }
  return QString();
}

// Goes through the entries three times: the first checks names and types and adds up the sizes,
// the second looks for files used as folders, the third writes. Output goes to a fresh run folder,
// and `runFolder` and `files` are filled in only after the last entry is written.
bool UnpackTransferArchive(const QString &zipFile, const QString &transferFolder, QString &runFolder, QString &error,
                           QStringList *files) {
  // Cleared at once, so after a refusal the caller never holds the path of an earlier run.
  runFolder.clear();
  const QString shown = QFileInfo(zipFile).fileName();
  // Returns false so that each check can end with `return refuse(...)`. The full stop is added
  // only when the reason, which may come from a library, does not already end with one.
  const auto refuse = [&](const QString &why) {
    error = QStringLiteral("The transfer archive %1 cannot be read in: %2").arg(shown, why);
    if (!error.endsWith(u'.'))
      error += u'.';
    return false;
  };
  QString problem;
  std::unique_ptr<zip_t, ZipCloser> zip(OpenZip(zipFile, ZIP_RDONLY, &problem));
  if (!zip) {
    return refuse(problem);
  }

  // Every entry checked before anything is written.
  struct Entry {
    zip_uint64_t index;
    QString path;
    bool folder;
    zip_uint64_t size;
    time_t mtime;
  };
  QList<Entry> entries;
  QHash<QString, QString> byLowerName;
  quint64 total = 0;
  const zip_int64_t count = libzip::get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    libzip::stat_init(&st);
    if (libzip::stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return refuse(QStringLiteral("entry %1 cannot be read").arg(i + 1));
    const QString name = QString::fromUtf8(st.name);
    const QString why = UnsafeEntryReason(name);
    if (!why.isEmpty())
      return refuse(why);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (libzip::file_get_external_attributes(zip.get(), zip_uint64_t(i), 0, &system, &attributes) == 0 &&
        system == kUnixHost) {
      // Only the type bits say what an entry is: some archivers store the permissions alone
      // (no type), which is a plain file.
      const mode_t type = mode_t(attributes >> 16) & S_IFMT;
      if (type == S_IFLNK)
        return refuse(QStringLiteral("\"%1\" is a link").arg(name));
      if (type != 0 && type != S_IFREG && type != S_IFDIR)
        return refuse(QStringLiteral("\"%1\" is not a plain file").arg(name));
    }
    // Whether the entry is a folder is read from the trailing slash before that is stripped.
    // Cleaning then turns "./a//b" into "a/b"; it cannot climb, as names with ".." were refused
    // above.
    QString path = normalised(name);
    const bool folder = path.endsWith(QLatin1Char('/'));
    while (path.endsWith(QLatin1Char('/')))
      path.chop(1);
    path = QDir::cleanPath(path);
    // An entry for the root itself, such as "./", needs nothing made.
    if (path.isEmpty() || path == QLatin1String("."))
      continue;
    // Compared in lower case because "A.txt" and "a.txt" would be one file on a file system that
    // ignores case. "docs" and "docs/" clash as well, the slash being gone.
    const QString lower = path.toLower();
    if (byLowerName.contains(lower))
      return refuse(QStringLiteral("\"%1\" and \"%2\" name one file").arg(byLowerName.value(lower), name));
    byLowerName.insert(lower, name);
    // An entry without a recorded size counts as 0, so the write loop refuses it at its first byte
    // of content.
    const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    total += size;
    entries.append({zip_uint64_t(i), path, folder, size, (st.valid & ZIP_STAT_MTIME) ? st.mtime : time_t(0)});
  }
  // A file inside a name that is also a file ("a" and "a/b"): each entry's folders looked up
  // among the files' names, once each.
  QHash<QString, QString> fileNames;  // lower-case path -> path
  for (const Entry &e : entries)
    if (!e.folder)
      fileNames.insert(e.path.toLower(), e.path);
  QSet<QString> folders;
  for (const Entry &e : entries) {
    QString parent = e.path.toLower();
    // Walks up from the entry: "a/b/c.txt" looks up "a/b", then "a".
    for (qsizetype cut = parent.lastIndexOf(QLatin1Char('/')); cut > 0; cut = parent.lastIndexOf(QLatin1Char('/'))) {
      parent.truncate(cut);
      if (const auto file = fileNames.constFind(parent); file != fileNames.cend())
        return refuse(QStringLiteral("\"%1\" is both a file and a folder").arg(file.value()));
      if (folders.contains(parent))
        break;  // its own folders were looked up with it
      folders.insert(parent);
    }
  }

  // The first change to the disk; all the refusals above leave it untouched.
  if (!QDir().mkpath(transferFolder))
    return refuse(QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(transferFolder)));
  QStorageInfo storage(transferFolder);
  if (storage.isValid() && quint64(storage.bytesAvailable()) < total)
    return refuse(
        QStringLiteral("it unpacks to %1 bytes and only %2 are free").arg(total).arg(storage.bytesAvailable()));

  // The X's are replaced to make a unique name. Until setAutoRemove(false) below, the destructor
  // deletes the folder with its contents, so each refusal from here on also clears away the files
  // already unpacked.
  QTemporaryDir run(QDir(transferFolder).filePath(kRunPrefix + QStringLiteral("XXXXXX")));
  if (!run.isValid())
    return refuse(QStringLiteral("no folder can be made for it in %1").arg(QDir::toNativeSeparators(transferFolder)));
  const QDir root(run.path());
  QStringList written;
  for (const Entry &e : entries) {
    const QString target = root.filePath(e.path);
    // Folder entries are made so that empty folders arrive too, but they are not listed in
    // `files`.
    if (e.folder) {
      if (!root.mkpath(e.path))
        return refuse(QStringLiteral("the folder \"%1\" cannot be made").arg(e.path));
      continue;
    }
    if (!QFileInfo(target).absolutePath().startsWith(root.absolutePath()))
      return refuse(QStringLiteral("\"%1\" lies outside its folder").arg(e.path));
    // Needed because an archive may hold "a/b.txt" without an entry for "a/".
    QDir().mkpath(QFileInfo(target).absolutePath());
    std::unique_ptr<zip_file_t, ZipFileCloser> in(libzip::fopen_index(zip.get(), e.index, 0));
    if (!in)
      return refuse(
          QStringLiteral("\"%1\" cannot be read: %2").arg(e.path, QString::fromLocal8Bit(libzip::strerror(zip.get()))));
    QFile out(target);
    // NewOnly makes the open fail when the file already exists, so no entry can overwrite another.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
      return refuse(QStringLiteral("\"%1\" cannot be written: %2").arg(e.path, out.errorString()));
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    quint64 got = 0;
    for (;;) {
      const zip_int64_t n = libzip::fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
      if (n < 0)
        return refuse(QStringLiteral("\"%1\" is damaged: %2")
                          .arg(e.path, QString::fromLocal8Bit(libzip::file_strerror(in.get()))));
      if (n == 0)
        break;
      got += quint64(n);
      // Tested before the write, so an entry never puts more on the disk than the size counted in
      // the free space check.
      if (got > e.size)
        return refuse(QStringLiteral("\"%1\" holds more than the archive says").arg(e.path));
      if (out.write(buffer.constData(), n) != n)
        return refuse(QStringLiteral("\"%1\" cannot be written: %2").arg(e.path, out.errorString()));
    }
    // Buffered bytes go out before the date is set, since a later write would move the
    // modification time again.
    out.flush();
    // The entry's date, as the archive's writer kept it (set while the file is open).
    if (e.mtime > 0)
      out.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(e.mtime)), QFileDevice::FileModificationTime);
    out.close();
    written << target;
  }
  // Reached only when every entry was written: from here the folder outlives this function and is
  // the caller's to remove, through RemoveRunFolder.
  run.setAutoRemove(false);
  runFolder = run.path();
  if (files)
    *files = written;
  return true;
}

// Stores the files flat, under their bare names. All of them are checked before the archive is
// opened, so a missing file or a name clash leaves an existing archive as it was.
bool PackTransferArchive(const QString &zipFile, const QStringList &files, QString &error) {
  const QString shown = QFileInfo(zipFile).fileName();
  const auto fail = [&](const QString &why) {
    error = QStringLiteral("The transfer archive %1 cannot be written: %2.").arg(shown, why);
    return false;
  };
  QSet<QString> names;
  for (const QString &file : files) {
    const QString name = QFileInfo(file).fileName();
    if (!QFileInfo(file).isFile())
      return fail(QStringLiteral("%1 is missing").arg(QDir::toNativeSeparators(file)));
    // Files from different folders can share a bare name. Case is ignored as in
    // UnpackTransferArchive, which would refuse such an archive.
    if (names.contains(name.toLower()))
      return fail(QStringLiteral("two files are named %1").arg(name));
    names.insert(name.toLower());
  }
  // libzip writes the archive to a temporary file beside the target and renames it on close.
  QString problem;
  std::unique_ptr<zip_t, ZipCloser> zip(OpenZip(zipFile, ZIP_CREATE | ZIP_TRUNCATE, &problem));
  if (!zip) {
    return fail(problem);
  }
  for (const QString &file : files) {
    // Only names the file, from offset 0 to its end; libzip reads the content during close, so the
    // files must stay in place until then.
    zip_source_t *source = libzip::source_file(zip.get(), QFile::encodeName(file).constData(), 0, -1);
    const QByteArray name = QFileInfo(file).fileName().toUtf8();
    // A successful add hands the source over to the archive; after a failed one it is still ours
    // and must be freed here.
    if (!source || libzip::file_add(zip.get(), name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      if (source)
        libzip::source_free(source);
      return fail(QString::fromLocal8Bit(libzip::strerror(zip.get())));
    }
  }
  // A failed close leaves the archive open, so its error text can still be read and ZipCloser then
  // discards it.
  if (libzip::close(zip.get()) != 0)
    return fail(QString::fromLocal8Bit(libzip::strerror(zip.get())));
  zip.release();  // closed: nothing left to discard
  return true;
}

// Deletes only a real folder whose own name starts with the run prefix. An empty path, a link, or
// a path ending in a slash, whose file name is empty, gives false and nothing is touched.
bool RemoveRunFolder(const QString &runFolder) {
  const QFileInfo info(runFolder);
  if (runFolder.isEmpty() || !info.isDir() || info.isSymLink() || !info.fileName().startsWith(kRunPrefix))
    return false;
  return QDir(runFolder).removeRecursively();
}

// Deletes the archive and the files named in `entries` that lie directly in the folder, and
// returns how many went. Subfolders, run folders among them, are left alone, and a file that
// cannot be deleted is simply not counted.
int RemoveTransferLeftovers(const QString &transferFolder, const QString &zipFile, const QStringList &entries) {
  const QDir folder(transferFolder);
  if (transferFolder.isEmpty() || !folder.exists())
    return 0;
  QSet<QString> names;
  // An entry with a path never names a file directly in this folder, so it is skipped rather than
  // cut down to its last part.
  for (const QString &entry : entries)
    if (!entry.contains(QLatin1Char('/')) && !entry.contains(QLatin1Char('\\')))
      names.insert(entry.toLower());
  const QFileInfo archive(zipFile);
  // Canonical paths make a relative path or a link to the same folder compare equal. An archive
  // kept elsewhere is not deleted, nor is a file here that merely shares its name, unless
  // `entries` lists it.
  const bool archiveHere = archive.exists() && archive.canonicalPath() == QFileInfo(folder.path()).canonicalFilePath();
  int removed = 0;
  for (const QFileInfo &f : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    const bool isArchive = archiveHere && f.fileName() == archive.fileName();
    if ((isArchive || names.contains(f.fileName().toLower())) && QFile::remove(f.filePath()))
      ++removed;
  }
  return removed;
}

}  // namespace kivo
