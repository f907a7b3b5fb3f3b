// Installing a branded report set.
#include "transfer/BrandedReports.h"

#include "archive/ZipApi.h"
#include "transfer/TransferArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <memory>

namespace kivo {

namespace BrandedReports {

// Compared with the creating system libzip reports for an entry: the upper 16 bits of the external
// attributes are read as a Unix file mode only when the two match.
constexpr quint8 kUnixHost = 3;

// Lets unique_ptr close the archive on each return path; discard closes it without writing
// anything back.
struct ZipCloser {
  void operator()(zip_t *z) const { libzip::discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t *f) const { libzip::fclose(f); }
};

// The folder's full path without a trailing "/", symbolic links resolved where it exists.
QString canonical(const QString &folder) {
  // An unset folder stays empty, which within() and BrandedFolderProblem() treat as "no folder".
  if (folder.trimmed().isEmpty())
    return QString();
  const QFileInfo info(folder);
  const QString path = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
  return path.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : path;
}

// `inner` is `outer` or lies inside it.
bool within(const QString &inner, const QString &outer) {
  if (inner.isEmpty() || outer.isEmpty())
    return false;
  // The root needs its own case: the prefix test below would look for "//", which no cleaned path
  // begins with.
  if (outer == QLatin1String("/"))
    return true;
  // The added "/" keeps siblings apart: "/data/brandedold" is not inside "/data/branded". Case is
  // ignored, so two spellings of one folder count as the same.
  return inner.compare(outer, Qt::CaseInsensitive) == 0 || inner.startsWith(outer + u'/', Qt::CaseInsensitive);
}

bool hasSuffix(const QString &name, const char *suffix) {
  return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// Copies one entry to `target` in blocks of 64 KiB and returns an empty text on success, else the
// reason. A file already there is truncated, and a failure while copying removes the partial file.
// `size` is the most the entry may unpack to.
QString readEntry(zip_t *zip, zip_uint64_t index, const QString &target, zip_uint64_t size) {
  std::unique_ptr<zip_file_t, ZipFileCloser> in(libzip::fopen_index(zip, index, 0));
  if (!in)
    return QString::fromLocal8Bit(libzip::strerror(zip));
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return out.errorString();
  QByteArray buffer(64 * 1024, Qt::Uninitialized);
  quint64 got = 0;
  for (;;) {
    const zip_int64_t n = libzip::fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
    if (n < 0) {
      out.remove();
      return QString::fromLocal8Bit(libzip::file_strerror(in.get()));
    }
    if (n == 0)
      break;
    got += quint64(n);
    // The total is checked before the block is written, so the file never grows past `size`: with
    // 100000 declared, a second full block brings `got` to 131072 and the copy ends there.
    if (got > size || out.write(buffer.constData(), n) != n) {
      out.remove();
      return got > size ? QStringLiteral("it holds more than the archive says") : out.errorString();
    }
  }
  return QString();
}

}  // namespace BrandedReports

QString BrandedSetName(const QString &franchise) {
  QString name = franchise.toLower();
  name.remove(u' ');
  // A franchise of blanks alone also ends up empty here, so it gives no name rather than a bare
  // ".bnd".
  return name.isEmpty() ? QString() : name + QStringLiteral(".bnd");
}

QString BrandedFolderProblem(const TBrandingFolders &folders) {
  using BrandedReports::canonical;
  using BrandedReports::within;
  const QString branded = canonical(folders.Branded);
  if (branded.isEmpty())
    return QStringLiteral("No branded report folder is set ([setup] ReportsDirFirst)");
  const QString reports = canonical(folders.Reports);
  if (!reports.isEmpty() && branded.compare(reports, Qt::CaseInsensitive) == 0)
    return QStringLiteral("ReportsDir = ReportsDirFirst - cannot complete this operation");
  // `reports` is listed again because the test above catches only equality; here a branded folder
  // that contains the report folder is refused too.
  QStringList guarded{QStringLiteral("/"), canonical(QDir::homePath()), canonical(folders.Pictures), reports};
  for (const QString &f : folders.Protected)
    guarded << canonical(f);
  for (const QString &g : guarded)
    if (!g.isEmpty() && within(g, branded))
      return QStringLiteral("The branded report folder %1 holds %2: it cannot be used for a branded report set")
          .arg(QDir::toNativeSeparators(branded), QDir::toNativeSeparators(g));
  return QString();
}

TBrandedResult InstallBrandedReportSet(const TBrandedInstall &install) {
  using namespace BrandedReports;
  TBrandedResult r;
  const TBrandingFolders &folders = install.Folders;
  r.Error = BrandedFolderProblem(folders);
  if (!r.Error.isEmpty())
    return r;
  // A quiet install, or one without an Ask callback, counts as Yes to both questions.
  const auto ask = [&](const QString &question) { return install.Quiet || !install.Ask || install.Ask(question); };

  QString problem;
  // Opened before anything is deleted, so an archive that cannot be opened leaves the old set in
  // place.
  std::unique_ptr<zip_t, ZipCloser> zip(OpenZip(install.Archive, ZIP_RDONLY, &problem));
  if (!zip) {
    r.Error = QStringLiteral("The branded report set %1 cannot be read: %2")
                  .arg(QFileInfo(install.Archive).fileName(), problem);
    return r;
  }

  const QDir branded(canonical(folders.Branded));
  // Taken before mkpath() below makes the folder; it also decides later whether the logo question
  // is asked.
  const bool existed = branded.exists();
  if (existed) {
    if (!ask(QStringLiteral("You may have already installed branding on this computer in the directory ") +
             QDir::toNativeSeparators(branded.path() + u'/') + QStringLiteral(", overwrite?"))) {
      r.Stopped = true;
      return r;
    }
    // The old set's reports and pictures go; anything else in the folder stays.
    for (const QFileInfo &f : branded.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
      const QString n = f.fileName();
      // Only files directly in the folder are listed, so subfolders keep their contents; links are
      // left here and dealt with when an entry has the same name.
      if (!f.isSymLink() &&
          (hasSuffix(n, ".qr2") || hasSuffix(n, ".bmp") || hasSuffix(n, ".Thumbnail") || hasSuffix(n, ".jpg")))
        QFile::remove(f.filePath());
    }
  }
  if (!QDir().mkpath(branded.path())) {
    r.Error = QStringLiteral("The folder %1 cannot be made").arg(QDir::toNativeSeparators(branded.path()));
    return r;
  }

  QStringList pictures, fonts;
  const zip_int64_t count = libzip::get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    libzip::stat_init(&st);
    if (libzip::stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      r.Refused << QStringLiteral("entry %1 cannot be read").arg(i + 1);
      continue;
    }
    const QString name = QString::fromUtf8(st.name);
    QString why = UnsafeEntryReason(name);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (why.isEmpty() &&
        libzip::file_get_external_attributes(zip.get(), zip_uint64_t(i), 0, &system, &attributes) == 0 &&
        system == kUnixHost) {
      // Many zip writers keep only the permission bits: a kind of file is judged only when given.
      const mode_t type = mode_t(attributes >> 16) & S_IFMT;
      if (type == S_IFLNK)
        why = QStringLiteral("\"%1\" is a link").arg(name);
      else if (type != 0 && type != S_IFREG && type != S_IFDIR)
        why = QStringLiteral("\"%1\" is not a plain file").arg(name);
    }
    if (!why.isEmpty()) {
      r.Refused << why;
      continue;
    }
    QString path = name;
    // Backslashes become slashes first, so a folder entry written as "art\" is recognised by its
    // ending as well.
    path.replace(u'\\', u'/');
    if (path.endsWith(u'/'))
      continue;  // folders are made for the files in them
    path = QDir::cleanPath(path);
    const QString target = branded.filePath(path);
    // Tests the folder the file would land in, after cleaning: "art/logo.bmp" gives the branded
    // folder's "art", which passes.
    if (!within(QFileInfo(target).absolutePath(), branded.path())) {
      r.Refused << QStringLiteral("\"%1\" lies outside its folder").arg(name);
      continue;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (QFileInfo(target).isSymLink())
      QFile::remove(target);  // never written through a link left in the folder
    // When the archive states no size, 0 is passed, and then only an empty entry is accepted.
    const QString failed = readEntry(zip.get(), zip_uint64_t(i), target, (st.valid & ZIP_STAT_SIZE) ? st.size : 0);
    if (!failed.isEmpty()) {
      r.Refused << QStringLiteral("\"%1\" cannot be written: %2").arg(name, failed);
      continue;
    }
    r.Installed << target;
    // Paths are kept relative to the branded folder; the font and logo steps below join them to it
    // again.
    if (hasSuffix(path, ".bmp") || hasSuffix(path, ".jpg"))
      pictures << path;
    else if (hasSuffix(path, ".ttf"))
      fonts << path;
  }

  for (const QString &font : fonts)
    if (install.InstallFont && install.InstallFont(branded.filePath(font)))
      r.Fonts << font;

  // Without a picture in the set, the logo already in the pictures folder stays and no question is
  // asked.
  if (pictures.isEmpty())
    return r;
  if (existed && !ask(QStringLiteral("Update Logofile?"))) {
    // The reports and fonts installed so far remain; only the logo step is left out.
    r.Stopped = true;
    return r;
  }
  // The company's own picture, else the first one when the set has no "Branding.bmp", else that.
  QString logo;
  const QString companyPicture = install.CompanyName.trimmed() + QStringLiteral(".bmp");
  // Only the file name is compared, so a picture in a subfolder counts, and the last match wins.
  // The test for an empty company name keeps a file called just ".bmp" from matching.
  for (const QString &p : pictures)
    if (!install.CompanyName.trimmed().isEmpty() &&
        QFileInfo(p).fileName().compare(companyPicture, Qt::CaseInsensitive) == 0)
      logo = p;
  if (logo.isEmpty()) {
    for (const QString &p : pictures)
      if (QFileInfo(p).fileName().compare(QLatin1String("branding.bmp"), Qt::CaseInsensitive) == 0)
        logo = p;
    if (logo.isEmpty())
      logo = pictures.first();
  }
  const QDir picturesDir(folders.Pictures);
  QDir().mkpath(picturesDir.path());
  // Any earlier logo goes, whatever its case or kind of picture.
  for (const QFileInfo &f : picturesDir.entryInfoList(QDir::Files))
    if (f.completeBaseName().compare(QLatin1String("branding"), Qt::CaseInsensitive) == 0)
      QFile::remove(f.filePath());
  // The extension follows the chosen picture, so "Acme.jpg" is stored as "branding.jpg".
  const QString copy = QStringLiteral("branding.") + QFileInfo(logo).suffix();
  if (!QFile::copy(branded.filePath(logo), picturesDir.filePath(copy))) {
    // By now the earlier logo is gone, while the installed files and fonts stay listed in the
    // result beside the error.
    r.Error = QStringLiteral("Error Copying ") + QFileInfo(logo).fileName();
    return r;
  }
  r.Logo = copy;
  return r;
}

}  // namespace kivo
