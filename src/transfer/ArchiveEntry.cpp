// Named entries of a zip archive read into memory with libzip.
#include "transfer/ArchiveEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>

namespace kivo {

namespace {

struct ArchiveEntryZipCloser {
  void operator()(zip_t *z) const { zip_discard(z); }
};
struct ArchiveEntryFileCloser {
  void operator()(zip_file_t *f) const { zip_fclose(f); }
};
using ArchiveEntryZip = std::unique_ptr<zip_t, ArchiveEntryZipCloser>;

QString archiveEntryBareName(const char *name) {
  QString n = QString::fromUtf8(name);
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return n.section(QLatin1Char('/'), -1);
}

ArchiveEntryZip openArchive(const QString &zipFile, QString &error) {
  int code = 0;
  ArchiveEntryZip zip(zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &code));
  if (!zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    error = QStringLiteral("%1 cannot be read as a zip archive: %2")
                .arg(QDir::toNativeSeparators(zipFile), QString::fromUtf8(zip_error_strerror(&ze)));
    zip_error_fini(&ze);
  }
  return zip;
}

}  // namespace

bool IsZipFileName(const QString &fileName) {
  return QFileInfo(fileName).suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0;
}

bool ListArchiveEntries(const QString &zipFile, QStringList &names, QString &error) {
  names.clear();
  ArchiveEntryZip zip = openArchive(zipFile, error);
  if (!zip)
    return false;
  const zip_int64_t n = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char *name = zip_get_name(zip.get(), zip_uint64_t(i), 0);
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
  const zip_int64_t n = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char *name = zip_get_name(zip.get(), zip_uint64_t(i), 0);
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
  zip_stat_init(&st);
  if (zip_stat_index(zip.get(), zip_uint64_t(found), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    error = QStringLiteral("%1: %2 cannot be read").arg(shown, bareName);
    return false;
  }
  if (qint64(st.size) > maxBytes) {
    error = QStringLiteral("%1: %2 is too large to read").arg(shown, bareName);
    return false;
  }
  std::unique_ptr<zip_file_t, ArchiveEntryFileCloser> f(zip_fopen_index(zip.get(), zip_uint64_t(found), 0));
  if (!f) {
    error =
        QStringLiteral("%1: %2 cannot be opened: %3").arg(shown, bareName, QString::fromUtf8(zip_strerror(zip.get())));
    return false;
  }
  bytes.resize(qsizetype(st.size));
  qint64 got = 0;
  while (got < bytes.size()) {
    const zip_int64_t r = zip_fread(f.get(), bytes.data() + got, zip_uint64_t(bytes.size() - got));
    if (r < 0) {
      error =
          QStringLiteral("%1: %2 is damaged: %3").arg(shown, bareName, QString::fromUtf8(zip_file_strerror(f.get())));
      bytes.clear();
      return false;
    }
    if (r == 0)
      break;
    got += r;
  }
  if (got != bytes.size()) {
    error = QStringLiteral("%1: %2 is cut short").arg(shown, bareName);
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace kivo
