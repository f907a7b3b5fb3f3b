// The offsite backup's work without a window.
#include "kivoutil/OffsiteBackup.h"

#include "common/DataAliases.h"
#include "common/IniFile.h"
#include "kivoutil/ZipFeed.h"
#include "net/CurlApi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <zip.h>

#include <algorithm>
#include <cstdio>

namespace kivo::kivoutil {

// Makes a company or office name usable as one folder name on the server. The separators, the
// apostrophe and control characters are dropped first and the result judged afterwards, so "A/B's"
// gives "ABs", while "./." shrinks to ".." and is refused. An empty result means there is no
// usable name. Surrounding blanks are trimmed just for the test and stay in what is returned.
QString ServerFolderName(const QString &name) {
  QString out;
  for (const QChar c : name)
    if (c != u'/' && c != u'\'' && c != u'\\' && c.category() != QChar::Other_Control)
      out += c;
  if (out.trimmed().isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
    return {};
  return out;
}

// The zero-padded fields run from year down to minute, so sorting the names as text sorts the
// backups by time within a century. BackupsToPrune relies on that, and IsBackupZipName must match
// any change to this format. Two backups made in the same minute get the same name.
QString BackupZipName(const QDateTime &when) { return when.toString(QStringLiteral("yy-MM-dd_HH-mm")) + ".zip"; }

// Checks the shape alone: a month of 99 passes. The anchors keep out names with anything before or
// after, such as an unfinished upload ending in ".zip.part".
bool IsBackupZipName(const QString &name) {
  static const QRegularExpression re(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d_\\d\\d-\\d\\d\\.zip$"));
  return re.match(name).hasMatch();
}

// Picks the oldest backups beyond the newest `keep`. Names of another form are left out before
// counting, so foreign files in the folder neither use up a place nor get pruned.
QStringList BackupsToPrune(const QStringList &names, int keep) {
  QStringList backups;
  for (const QString &n : names)
    if (IsBackupZipName(n))
      backups << n;
  std::sort(backups.begin(), backups.end());
  // With 5 backups and keep = 2 this returns the first 3, the oldest. With keep = 7 the difference
  // is -2, raised to 0, and nothing is pruned; keep = 0 returns them all.
  return backups.mid(0, std::max<qsizetype>(0, backups.size() - keep));
}

// Chooses between two sets of keys in the same section: the ones starting with "Customer" when
// `company` is the company named there, otherwise the plain ones. The sets are not mixed: a
// missing CustomerServer leaves the host empty instead of falling back to Server.
OffsiteAccount OffsiteAccountFor(const QString &company, IniFile &ini) {
  const QString section = QStringLiteral("InternetBackup");
  const QString customer = ini.readString(section, QStringLiteral("CustomerCompany")).trimmed();
  // The company names are compared without regard to case or surrounding blanks. An unset
  // CustomerCompany must not count as a match, or an empty `company` would select the customer's
  // keys.
  const bool own = !customer.isEmpty() && customer.toLower() == company.trimmed().toLower();
  const QString prefix = own ? QStringLiteral("Customer") : QString();
  OffsiteAccount a;
  a.host = ini.readString(section, prefix + QStringLiteral("Server")).trimmed();
  a.port = ini.readString(section, prefix + QStringLiteral("Port"), QStringLiteral("21")).toInt();
  // Text that is no number reads as 0, so "abc", "0" and "70000" all end up as the standard FTP
  // port 21.
  if (a.port <= 0 || a.port > 65535)
    a.port = 21;
  a.user = ini.readString(section, prefix + QStringLiteral("User"));
  // [InternetBackup] Password is the zip password: the server's has a key of its own.
  a.password =
      SettingsPasswordSecret(ini, section, own ? QStringLiteral("CustomerPassword") : QStringLiteral("ServerPassword"));
  // These two settings have no prefix: both accounts share them.
  a.allowPlain = ini.readBool(section, QStringLiteral("AllowPlainFtp"), false);
  a.caFile = ini.readString(section, QStringLiteral("CAFile")).trimmed();
  return a;
}

// Packs the files into one flat zip, each under its bare file name, which is the form
// ExtractBackupZip accepts. An empty password leaves the entries unencrypted. On failure or cancel
// nothing stays at `zipPath`, not even a file that was there before the call.
bool CreateBackupZip(const QStringList &files, const QString &zipPath, const QString &password, QString *error,
                     ProgressSink &progress) {
  // Frees the archive without writing it. Callers build `why` from zip_strerror in the argument
  // list, so the text is copied before zip_discard ends the handle it belongs to.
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
  if (!zip)
    return failed(nullptr, QStringLiteral("%1 could not be created").arg(zipPath));
  const QByteArray pass = password.toUtf8();
  ZipFeed feed(progress, QStringLiteral("Compressing: "));
  for (const QString &file : files) {
    const QString name = QFileInfo(file).fileName();
    const zip_int64_t index = feed.add(zip, file, name);
    if (index < 0)
      return failed(zip, QStringLiteral("%1 could not be added: %2").arg(name, QString::fromUtf8(zip_strerror(zip))));
    if (!pass.isEmpty() && zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_AES_256, pass.constData()) < 0)
      return failed(zip,
                    QStringLiteral("%1 could not be encrypted: %2").arg(name, QString::fromUtf8(zip_strerror(zip))));
  }
  // libzip reads, compresses and encrypts the added files here, not when they are added, so this
  // call takes the time and is where a cancel takes effect. A failed zip_close leaves the handle
  // open, which is why it still goes to failed() to be discarded.
  if (zip_close(zip) != 0)
    return failed(
        zip, feed.cancelled()
                 ? QStringLiteral("The backup was cancelled")
                 : QStringLiteral("%1 could not be written: %2").arg(zipPath, QString::fromUtf8(zip_strerror(zip))));
  // A cancel can come too late to make zip_close fail. The handle is already freed by then, hence
  // the null, and the finished zip is removed.
  if (feed.cancelled())
    return failed(nullptr, QStringLiteral("The backup was cancelled"));
  return true;
}

// Unpacks a flat zip into `folder`, stopping at the first problem. Entries restored before that
// stay in the folder. `problem` carries the reason out of the loop so that the archive is closed
// in one place.
bool ExtractBackupZip(const QString &zipPath, const QString &folder, const QString &password, QString *error,
                      ProgressSink &progress) {
  // Does not free the archive: it is called when opening failed or after zip_discard.
  const auto failed = [&](const QString &why) {
    if (error)
      *error = why;
    return false;
  };
  int code = 0;
  zip_t *zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code);
  if (!zip)
    return failed(QStringLiteral("%1 is not a zip that can be read").arg(zipPath));
  const QByteArray pass = password.toUtf8();
  if (!pass.isEmpty())
    zip_set_default_password(zip, pass.constData());
  QString problem;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  qint64 total = 0;
  // The sizes are added up beforehand so progress covers the whole backup rather than one entry.
  // An entry whose size is not known adds nothing here.
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
      total += qint64(st.size);
  }
  qint64 done = 0;
  progress.report(done, total);
  const QString cancelled = QStringLiteral("The restore was cancelled");
  for (zip_int64_t i = 0; i < count && problem.isEmpty(); ++i) {
    if (progress.cancelled()) {
      problem = cancelled;
      break;
    }
    const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
    // The name comes from the archive and is joined to `folder`, so anything that could lead
    // elsewhere, such as "../x", ends the restore. That includes folder entries, whose names end
    // in "/". An unreadable name arrives as null, becomes empty and is refused too.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QLatin1String("..") ||
        name == QLatin1String(".")) {
      problem = QStringLiteral("The backup holds a name that is refused: %1").arg(name);
      break;
    }
    zip_file_t *in = zip_fopen_index(zip, zip_uint64_t(i), 0);
    if (!in) {
      const int ze = zip_error_code_zip(zip_get_error(zip));
      problem = ze == ZIP_ER_WRONGPASSWD || ze == ZIP_ER_NOPASSWD
                    ? QStringLiteral("The password does not open this backup")
                    : QStringLiteral("%1 could not be read: %2").arg(name, QString::fromUtf8(zip_strerror(zip)));
      break;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so an existing file
    // of that name survives until the whole entry has been read and checked.
    QSaveFile out(QDir(folder).filePath(name));
    if (!out.open(QIODevice::WriteOnly)) {
      zip_fclose(in);
      problem = QStringLiteral("%1 could not be written").arg(out.fileName());
      break;
    }
    char buffer[65536];
    zip_int64_t n = 0;
    bool stopped = false;
    while (!stopped && (n = zip_fread(in, buffer, sizeof buffer)) > 0) {
      out.write(buffer, n);
      done += n;
      // The total may be too low when an entry gave no size, so it is raised to `done`: with total
      // 100 and done 130 the report is 130 of 130.
      progress.report(done, std::max(total, done));
      stopped = progress.cancelled();
    }
    // The order matters: a stopped loop leaves `n` positive, so without this test first a
    // half-read entry would reach commit().
    if (stopped) {
      problem = cancelled;
      out.cancelWriting();
    } else if (n < 0) {
      const int ze = zip_error_code_zip(zip_file_get_error(in));
      // An encrypted entry checks the password first by a short verifier (two bytes for AES, one
      // for the older scheme), which a wrong password passes now and then; the data's own check
      // then fails just as it does for damage, and the two cannot be told apart.
      zip_stat_t st;
      zip_stat_init(&st);
      const bool encrypted = zip_stat_index(zip, zip_uint64_t(i), 0, &st) == 0 &&
                             (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
      if (ze == ZIP_ER_WRONGPASSWD)
        problem = QStringLiteral("The password does not open this backup");
      else if (encrypted && ze != ZIP_ER_READ)
        problem = QStringLiteral("The password does not open this backup, or %1 is damaged in it").arg(name);
      else
        problem = QStringLiteral("%1 is damaged in the backup").arg(name);
      out.cancelWriting();
    } else if (!out.commit()) {
      problem = QStringLiteral("%1 could not be written").arg(out.fileName());
    }
    zip_fclose(in);
  }
  zip_discard(zip);
  // failed() returns false, so `error` is set just when there is a problem.
  return problem.isEmpty() || failed(problem);
}

namespace {

size_t collectText(char *data, size_t size, size_t count, void *target) {
  static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
  return size * count;
}

// Returning fewer bytes than were offered makes libcurl end the transfer with a write error, so a
// full disk stops the download.
size_t writeFile(char *data, size_t size, size_t count, void *target) {
  auto *file = static_cast<QFile *>(target);
  return file->write(data, qint64(size * count)) == qint64(size * count) ? size * count : 0;
}

// Returning 0 tells libcurl the file has ended, so a read error needs the abort code; otherwise it
// would pass for the end of the data.
size_t readFile(char *data, size_t size, size_t count, void *source) {
  const qint64 n = static_cast<QFile *>(source)->read(data, qint64(size * count));
  return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// libcurl calls this repeatedly, also while no data moves, so the sink hears of changes alone. The
// idle direction counts 0, so the larger value is the active one: download 0 of 0 and upload 300
// of 1000 gives 300 of 1000. A non-zero result ends the transfer as CURLE_ABORTED_BY_CALLBACK.
int transferProgress(void *self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
  auto *ftp = static_cast<OffsiteFtp *>(self);
  const qint64 total = qint64(std::max(dltotal, ultotal));
  const qint64 done = qint64(std::max(dlnow, ulnow));
  const bool changed = total != ftp->total || done != ftp->done;
  ftp->total = total;
  ftp->done = done;
  if (ftp->progress && changed)
    ftp->progress->report(done, total);
  return ftp->cancel || (ftp->progress && ftp->progress->cancelled()) ? 1 : 0;
}

// A libcurl handle with the account's login, security and time-outs; its transfer reports to and
// is cancelled by `owner`, when one is given.
struct Handle {
  CURL *curl = nullptr;
  curl_slist *commands = nullptr;
  // libcurl writes into this buffer during transfers, so it must live as long as `curl`. The
  // destructor frees the handle and the list, so a Handle must not be copied.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  QByteArray user, pass, url, caFile;
  Handle(const OffsiteAccount &a, const QByteArray &target, OffsiteFtp *owner)
      : user(a.user.toUtf8()), pass(a.password.toUtf8()), url(target), caFile(QFile::encodeName(a.caFile)) {
    curl = libcurl::easy_init();
    libcurl::easy_setopt(curl, CURLOPT_URL, url.constData());
    libcurl::easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    libcurl::easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    libcurl::easy_setopt(curl, CURLOPT_PASSWORD, pass.constData());
    // The URL stays "ftp" and TLS is asked for on that connection. CURLUSESSL_ALL fails when the
    // server offers none; CURLUSESSL_TRY goes on unencrypted, password included.
    libcurl::easy_setopt(curl, CURLOPT_USE_SSL, long(a.allowPlain ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // The server's certificate and name are always checked.
    libcurl::easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    libcurl::easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
      libcurl::easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    // Keeps libcurl from using signals for its time-outs, which is needed when transfers run on
    // worker threads.
    libcurl::easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    libcurl::easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    libcurl::easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 30L);
    // There is no limit on the whole transfer, since a large backup may take hours. It is given up
    // when it stays below 1 byte a second for 60 seconds.
    libcurl::easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    libcurl::easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    libcurl::easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // A company or office folder that does not exist yet is created on entering it, so the first
    // use of an account needs no separate step.
    libcurl::easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
    libcurl::easy_setopt(curl, CURLOPT_NOPROGRESS, owner ? 0L : 1L);
    if (owner) {
      libcurl::easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, transferProgress);
      libcurl::easy_setopt(curl, CURLOPT_XFERINFODATA, owner);
    }
  }
  ~Handle() {
    libcurl::slist_free_all(commands);
    libcurl::easy_cleanup(curl);
  }
  // The text is copied into the list, but the list itself is not copied by libcurl: set it as an
  // option after the first command, as it is null until then, and keep it until the transfer ends.
  void command(const QString &line) { commands = libcurl::slist_append(commands, line.toUtf8().constData()); }
};

}  // namespace

OffsiteFtp::OffsiteFtp(OffsiteAccount account, QString company, QString office)
    : m_account(std::move(account)), m_company(std::move(company)), m_office(std::move(office)) {
  // libcurl set up on the thread that makes the transfers' owner, before a worker runs them; a
  // module that cannot load is said by the first transfer.
  LoadCurlApi();
}

bool OffsiteFtp::TransfersReady(const QString &what) {
  QString problem;
  if (LoadCurlApi(&problem))
    return true;
  m_error = what + QStringLiteral(": ") + problem;
  if (onStatus)
    onStatus(QStringLiteral("Status: ") + m_error);
  return false;
}

// Each name is percent-encoded by itself, so "A & B" becomes "A%20%26%20B". The final "/" makes
// libcurl enter the office folder, where the raw commands then work with bare file names.
QByteArray OffsiteFtp::FolderUrl() const {
  return "ftp://" + QUrl::toAce(m_account.host) + ':' + QByteArray::number(m_account.port) + '/' +
         QUrl::toPercentEncoding(m_company) + '/' + QUrl::toPercentEncoding(m_office) + '/';
}

// `detail` is a Handle's error buffer, so call this while that Handle lives. An empty buffer falls
// back to libcurl's general text for the code. The result is false so that callers can return it
// directly.
bool OffsiteFtp::Fail(const QString &what, int code, const char *detail) {
  const QString why =
      detail && *detail ? QString::fromUtf8(detail) : QString::fromUtf8(libcurl::easy_strerror(CURLcode(code)));
  // A cancel through the sink stops libcurl as "Callback aborted": the user reads that it was cancelled.
  const bool cancelled = cancel || (progress && progress->cancelled());
  m_error = what + QStringLiteral(": ") + (cancelled ? QStringLiteral("cancelled") : why);
  if (onStatus)
    onStatus(QStringLiteral("Status: ") + m_error);
  return false;
}

bool OffsiteFtp::EnterAndList(QStringList &names) {
  names.clear();
  if (!TransfersReady(QStringLiteral("The backup folder could not be opened")))
    return false;
  Handle h(m_account, FolderUrl(), this);
  QByteArray listing;
  libcurl::easy_setopt(h.curl, CURLOPT_DIRLISTONLY, 1L);
  libcurl::easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, collectText);
  libcurl::easy_setopt(h.curl, CURLOPT_WRITEDATA, &listing);
  const CURLcode rc = libcurl::easy_perform(h.curl);
  if (rc != CURLE_OK)
    return Fail(QStringLiteral("The backup folder could not be opened"), rc, h.errorBuffer);
  for (const QByteArray &line : listing.split('\n')) {
    // Trimming removes the carriage return of each line, and fileName() reduces a server's
    // "folder/x.zip" to "x.zip".
    const QString name = QFileInfo(QString::fromUtf8(line.trimmed())).fileName();
    // A name the server sends with control characters could smuggle commands into ours.
    const bool control =
        std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (!name.isEmpty() && !control && name != QLatin1String(".") && name != QLatin1String(".."))
      names << name;
  }
  return true;
}

// Sends the file as `name`.part, compares the size the server holds, then renames it. Each attempt
// has a fresh Handle, because the later steps switch off upload, body and progress on the one in
// use.
bool OffsiteFtp::Upload(const QString &localFile, const QString &name) {
  if (!TransfersReady(QStringLiteral("The backup could not be uploaded")))
    return false;
  QFile file(localFile);
  if (!file.open(QIODevice::ReadOnly)) {
    m_error = QStringLiteral("%1 could not be read").arg(localFile);
    return false;
  }
  const QString part = name + QStringLiteral(".part");
  const QByteArray folderUrl = FolderUrl();
  const QByteArray partUrl = folderUrl + QUrl::toPercentEncoding(part);
  // A server can answer a transfer complete yet hold fewer bytes than were sent (a data
  // connection torn down before it read the last of them), so the copy is measured before it
  // takes the backup's name, and sent once more if it came up short. A server that does not
  // give sizes is taken at its word.
  for (int attempt = 1;; ++attempt) {
    Handle h(m_account, partUrl, this);
    libcurl::easy_setopt(h.curl, CURLOPT_UPLOAD, 1L);
    libcurl::easy_setopt(h.curl, CURLOPT_READFUNCTION, readFile);
    libcurl::easy_setopt(h.curl, CURLOPT_READDATA, &file);
    libcurl::easy_setopt(h.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    // The second attempt must start from the beginning again; the first left the file at its end.
    file.seek(0);
    if (onStatus)
      onStatus(QStringLiteral("Transferring %1 bytes").arg(file.size()));
    CURLcode rc = libcurl::easy_perform(h.curl);
    if (rc != CURLE_OK) {
      // What went up of a cancelled or broken upload is no backup: it does not stay on the server.
      if (rc == CURLE_ABORTED_BY_CALLBACK || file.pos() > 0)
        RemoveQuietly(part);
      return Fail(QStringLiteral("The backup could not be uploaded"), rc, h.errorBuffer);
    }
    // The same connection asks the copy's size, then renames it.
    libcurl::easy_setopt(h.curl, CURLOPT_UPLOAD, 0L);
    libcurl::easy_setopt(h.curl, CURLOPT_NOBODY, 1L);
    // Progress is off for the size query and the rename, so these do not disturb the reported
    // figures, and a cancel no longer interrupts them.
    libcurl::easy_setopt(h.curl, CURLOPT_NOPROGRESS, 1L);
    rc = libcurl::easy_perform(h.curl);
    curl_off_t held = -1;
    if (rc == CURLE_OK)
      libcurl::easy_getinfo(h.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &held);
    // With 1000 bytes sent and 990 held, the copy is deleted and sent again; a second short copy
    // is an error. A failed query or a size of -1 means unknown, and the rename goes ahead.
    if (rc == CURLE_OK && held >= 0 && held != curl_off_t(file.size())) {
      RemoveQuietly(part);
      if (attempt < 2)
        continue;
      m_error = QStringLiteral("The backup could not be uploaded: the server kept %1 of its %2 bytes")
                    .arg(qint64(held))
                    .arg(file.size());
      if (onStatus)
        onStatus(QStringLiteral("Status: ") + m_error);
      return false;
    }
    // Only a complete upload takes the backup's name.
    h.command(QStringLiteral("RNFR ") + part);
    h.command(QStringLiteral("RNTO ") + name);
    libcurl::easy_setopt(h.curl, CURLOPT_URL, folderUrl.constData());
    libcurl::easy_setopt(h.curl, CURLOPT_POSTQUOTE, h.commands);
    rc = libcurl::easy_perform(h.curl);
    if (rc != CURLE_OK) {
      RemoveQuietly(part);
      return Fail(QStringLiteral("The backup could not be uploaded"), rc, h.errorBuffer);
    }
    return true;
  }
}

// Leaves m_error alone and uses its own error buffer, so the caller can still report the original
// failure afterwards.
void OffsiteFtp::RemoveQuietly(const QString &name) {
  // A connection of its own, deaf to the cancel that may have ended the upload; a file the
  // server never made, or a server gone, is no further failure.
  Handle h(m_account, FolderUrl(), nullptr);
  libcurl::easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT, 10L);
  libcurl::easy_setopt(h.curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 10L);
  h.command(QStringLiteral("DELE ") + name);
  libcurl::easy_setopt(h.curl, CURLOPT_POSTQUOTE, h.commands);
  libcurl::easy_setopt(h.curl, CURLOPT_NOBODY, 1L);
  libcurl::easy_perform(h.curl);
}

// Writes straight to `localFile`: what was there is lost as soon as it opens, and a failed or
// cancelled download removes the partial file.
bool OffsiteFtp::Download(const QString &name, const QString &localFile) {
  if (!TransfersReady(QStringLiteral("The backup could not be downloaded")))
    return false;
  QFile file(localFile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    m_error = QStringLiteral("%1 could not be written").arg(localFile);
    return false;
  }
  Handle h(m_account, FolderUrl() + QUrl::toPercentEncoding(name), this);
  libcurl::easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, writeFile);
  libcurl::easy_setopt(h.curl, CURLOPT_WRITEDATA, &file);
  const CURLcode rc = libcurl::easy_perform(h.curl);
  file.close();
  if (rc != CURLE_OK) {
    QFile::remove(localFile);
    return Fail(QStringLiteral("The backup could not be downloaded"), rc, h.errorBuffer);
  }
  return true;
}

bool OffsiteFtp::Delete(const QString &name) {
  if (!TransfersReady(QStringLiteral("%1 could not be deleted").arg(name)))
    return false;
  Handle h(m_account, FolderUrl(), this);
  // The name goes into the command as it is, not encoded, so it must hold no line break; the names
  // from EnterAndList meet that.
  h.command(QStringLiteral("DELE ") + name);
  libcurl::easy_setopt(h.curl, CURLOPT_POSTQUOTE, h.commands);
  libcurl::easy_setopt(h.curl, CURLOPT_NOBODY, 1L);
  const CURLcode rc = libcurl::easy_perform(h.curl);
  if (rc != CURLE_OK)
    return Fail(QStringLiteral("%1 could not be deleted").arg(name), rc, h.errorBuffer);
  return true;
}

}  // namespace kivo::kivoutil
