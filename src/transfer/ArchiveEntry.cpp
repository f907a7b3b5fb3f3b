// Named entries of a zip archive read into memory with libzip.
#include "transfer/ArchiveEntry.h"

#include "archive/ZipApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace kivo {

namespace {

// Discarding closes the archive without writing anything back, which suits one opened only for
// reading.
struct ArchiveEntryZipCloser {
  void operator()(zip_t *z) const { libzip::discard(z); }
};
struct ArchiveEntryFileCloser {
  void operator()(zip_file_t *f) const { libzip::fclose(f); }
};
using ArchiveEntryZip = std::unique_ptr<zip_t, ArchiveEntryZipCloser>;

// Reduces an entry to its last path part and accepts either slash: "docs\a\x.txt" gives "x.txt". A
// folder entry such as "docs/" gives an empty name, which the listing leaves out.
QString archiveEntryBareName(const char *name) {
  QString n = QString::fromUtf8(name);
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return n.section(QLatin1Char('/'), -1);
}

ArchiveEntryZip openArchive(const QString &zipFile, QString &error) {
  QString why;
  ArchiveEntryZip zip(OpenZip(zipFile, ZIP_RDONLY, &why));
  if (!zip) {
    error = QStringLiteral("%1 cannot be read as a zip archive: %2").arg(QDir::toNativeSeparators(zipFile), why);
  }
  return zip;
}

}  // namespace

// Looks at the last extension only, in any case: "A.ZIP" passes, "a.zip.bak" does not. The file
// itself is not opened.
bool IsZipFileName(const QString &fileName) {
  return QFileInfo(fileName).suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0;
}

// Entries of the same bare name in different folders are each listed, although ReadArchiveEntry
// refuses such a name.
bool ListArchiveEntries(const QString &zipFile, QStringList &names, QString &error) {
  names.clear();
  ArchiveEntryZip zip = openArchive(zipFile, error);
  if (!zip)
    return false;
  const zip_int64_t n = libzip::get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char *name = libzip::get_name(zip.get(), zip_uint64_t(i), 0);
    if (!name)
      continue;
    const QString bare = archiveEntryBareName(name);
    if (!bare.isEmpty())
      names << bare;
  }
  return true;
}

bool ReadArchiveEntry(const QString &zipFile, const QString &bareName, QByteArray &bytes, QString &error,
                      qint64 maxBytes) {
  bytes.clear();
  ArchiveEntryZip zip = openArchive(zipFile, error);
  if (!zip)
    return false;
  const QString shown = QDir::toNativeSeparators(zipFile);
  zip_int64_t found = -1;
  const zip_int64_t n = libzip::get_num_entries(zip.get(), 0);
  // The search goes on after a match so that a second one is noticed: "a/x.txt" and "b/X.TXT" both
  // answer to "x.txt", and choosing either would be arbitrary.
  for (zip_int64_t i = 0; i < n; ++i) {
    const char *name = libzip::get_name(zip.get(), zip_uint64_t(i), 0);
    if (!name || archiveEntryBareName(name).compare(bareName, Qt::CaseInsensitive) != 0)
      continue;
    if (found >= 0) {
      error = QStringLiteral("%1 holds %2 twice; it is not read").arg(shown, bareName);
      return false;
    }
    found = i;
  }
  if (found < 0) {
    error = QStringLiteral("%1 holds no %2").arg(shown, bareName);
    return false;
  }
  zip_stat_t st;
  libzip::stat_init(&st);
  // The size has to be known, as it sets the buffer length and later shows whether the entry
  // arrived whole.
  if (libzip::stat_index(zip.get(), zip_uint64_t(found), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    error = QStringLiteral("%1: %2 cannot be read").arg(shown, bareName);
    return false;
  }
  // Tested before the buffer is allocated. An entry of exactly maxBytes is still read.
  if (qint64(st.size) > maxBytes) {
    error = QStringLiteral("%1: %2 is too large to read").arg(shown, bareName);
    return false;
  }
  // Declared after the archive, so the entry is closed first when the function returns.
  std::unique_ptr<zip_file_t, ArchiveEntryFileCloser> f(libzip::fopen_index(zip.get(), zip_uint64_t(found), 0));
  if (!f) {
    error = QStringLiteral("%1: %2 cannot be opened: %3")
                .arg(shown, bareName, QString::fromUtf8(libzip::strerror(zip.get())));
    return false;
  }
  bytes.resize(qsizetype(st.size));
  qint64 got = 0;
  // One read may return less than was asked for, so the loop continues from where the last ended:
  // of 10000 bytes, a first read of 8192 leaves 1808. An empty entry skips the loop and succeeds
  // with no bytes.
  while (got < bytes.size()) {
    const zip_int64_t r = libzip::fread(f.get(), bytes.data() + got, zip_uint64_t(bytes.size() - got));
    if (r < 0) {
      error = QStringLiteral("%1: %2 is damaged: %3")
                  .arg(shown, bareName, QString::fromUtf8(libzip::file_strerror(f.get())));
      bytes.clear();
      return false;
    }
    if (r == 0)
      break;
    got += r;
  }
  // The data ended before the stated size. The part already read is cleared, so the caller never
  // takes it for the whole entry.
  if (got != bytes.size()) {
    error = QStringLiteral("%1: %2 is cut short").arg(shown, bareName);
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace kivo
