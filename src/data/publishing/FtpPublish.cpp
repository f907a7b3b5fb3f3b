#include "data/publishing/FtpPublish.h"

#include "data/publishing/PublishProfiles.h"
#include "net/CurlApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>

namespace kivo {

namespace FtpPublish {

const QString kMask = QStringLiteral("****");

// Regular files (never links) of the folder whose extension is `ext` in any case, by name.
QStringList localFiles(const QString &folder, const QString &ext) {
  QStringList names;
  const QDir dir(folder);
  for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
    if (fi.suffix().compare(ext, Qt::CaseInsensitive) != 0)
      continue;
    struct stat st {};
    if (::lstat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) == 0 && S_ISREG(st.st_mode))
      names << fi.fileName();
  }
  return names;
}

// "name" or "name:port" as the authority of a URL; empty when it is neither.
QString hostAuthority(QString host) {
  host = host.trimmed();
  if (host.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
    host = host.mid(6);
  while (host.endsWith(u'/'))
    host.chop(1);
  if (host.isEmpty())
    return {};
  QString name = host;
  const int colon = host.lastIndexOf(u':');
  if (colon >= 0) {
    bool ok = false;
    const int port = host.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
      return {};
    name = host.left(colon);
  }
  for (QChar c : name) {
    if (!(c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_'))
      return {};
  }
  return name.isEmpty() ? QString() : host;
}

// The remote folder as URL path segments, each percent-encoded; an absolute folder keeps its
// leading "/" as "%2F", which libcurl sends as "CWD /".
QString folderPath(const QString &folder) {
  QString path;
  if (folder.startsWith(u'/'))
    path = QStringLiteral("%2F");
  for (const QString &part : folder.split(u'/', Qt::SkipEmptyParts))
    path += QString::fromLatin1(QUrl::toPercentEncoding(part)) + u'/';
  return path;
}

}  // namespace FtpPublish

using namespace FtpPublish;

FtpPublishOptions PublishOptionsFor(const TKivoIPO &ipo, const QString &folder) {
  FtpPublishOptions o;
  o.host = ipo.Host;
  o.userName = ipo.UserName;
  o.password = ipo.Password;
  o.subdirectory = ipo.Subdirectory;
  o.folder = folder;
  if (ipo.ProfileName == QLatin1String("GLOBE"))
    o.dataFile = QStringLiteral("vendara.dat");
  else if (IsILSProfile(ipo))
    o.dataFile = ipo.DataFile;
  o.uploadArchive = ipo.ProfileName == QLatin1String("ALLVANE") || ipo.ProfileName == QLatin1String("TRADEME");
  o.passive = ipo.ProfileName != QLatin1String("ALLVANE");
  return o;
}

QString MaskFtpSecret(const QString &line, const QString &password) {
  QString out = line;
  const QString trimmed = out.trimmed();
  if (trimmed.startsWith(QLatin1String("PASS"), Qt::CaseInsensitive) &&
      (trimmed.size() == 4 || trimmed.at(4).isSpace()))
    out = QStringLiteral("PASS ") + kMask;
  if (password.size() >= 4)
    out.replace(password, kMask);
  return out;
}

struct TFtpPublisher::Session {
  CURL *curl = nullptr;
  QString base;    // "ftp://host[:port]/"
  QString folder;  // the remote folder, as URL path segments ending in "/"
  QByteArray user, pass, portAddress;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  TFtpPublisher *owner = nullptr;
  QString trace;  // protocol text not yet ended by a line break
  qint64 lastDone = -1;

  CURLM *multi = nullptr;  // holds the connection between transfers

  ~Session() { close(); }

  void close() {
    if (curl)
      libcurl::easy_cleanup(curl);  // sends QUIT on the open connection
    curl = nullptr;
    if (multi)
      libcurl::multi_cleanup(multi);
    multi = nullptr;
  }

  // One transfer through the multi interface, woken at least every 20 ms. libcurl's own blocking
  // call can sit out a whole second when a passive data connection is opened just as it starts
  // waiting (it is then not yet among the sockets it waits on): on 300 pictures that came to
  // minutes.
  CURLcode perform() {
    if (libcurl::multi_add_handle(multi, curl) != CURLM_OK)
      return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running > 0) {
      if (libcurl::multi_perform(multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running > 0 && libcurl::multi_poll(multi, nullptr, 0, 20, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
    int left = 0;
    while (CURLMsg *msg = libcurl::multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl)
        result = msg->data.result;
    }
    libcurl::multi_remove_handle(multi, curl);
    return result;
  }

  static int debug(CURL *, curl_infotype type, char *data, size_t size, void *self) {
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
      return 0;
    auto *s = static_cast<Session *>(self);
    s->trace += QString::fromUtf8(data, static_cast<qsizetype>(size));
    qsizetype nl;
    while ((nl = s->trace.indexOf(u'\n')) >= 0) {
      QString line = s->trace.left(nl);
      s->trace.remove(0, nl + 1);
      if (line.endsWith(u'\r'))
        line.chop(1);
      if (!line.trimmed().isEmpty())
        s->owner->addStatus(line);
    }
    return 0;
  }

  static int progress(void *self, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto *s = static_cast<Session *>(self);
    if (s->owner->m_cancel.load())
      return 1;
    if (ulnow != s->lastDone && ultotal > 0) {
      s->lastDone = ulnow;
      emit s->owner->fileProgress(ulnow, ultotal);
    }
    return 0;
  }

  static size_t discard(char *, size_t size, size_t count, void *) { return size * count; }

  // A fresh set of options on the same handle: the open connection stays for the next transfer.
  void prepare(const QString &url, const FtpPublishOptions &o) {
    libcurl::easy_reset(curl);
    errorBuffer[0] = '\0';
    lastDone = -1;
    const QByteArray u = url.toUtf8();
    libcurl::easy_setopt(curl, CURLOPT_URL, u.constData());  // libcurl copies strings it is given
    libcurl::easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    libcurl::easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    libcurl::easy_setopt(curl, CURLOPT_PASSWORD, pass.constData());
    libcurl::easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    libcurl::easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, o.connectTimeoutSeconds);
    libcurl::easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, o.connectTimeoutSeconds);
    libcurl::easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, o.lowSpeedBytes);
    libcurl::easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, o.lowSpeedSeconds);
    if (!o.passive)
      libcurl::easy_setopt(curl, CURLOPT_FTPPORT, "-");
    libcurl::easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    libcurl::easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    libcurl::easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Session::debug);
    libcurl::easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    libcurl::easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    libcurl::easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Session::progress);
    libcurl::easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    libcurl::easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Session::discard);
  }

  QString error(CURLcode code) const {
    if (code == CURLE_ABORTED_BY_CALLBACK)
      return QStringLiteral("Cancelled by the user");
    const QString text = QString::fromUtf8(errorBuffer).trimmed();
    return text.isEmpty() ? QString::fromUtf8(libcurl::easy_strerror(code)) : text;
  }

  // Connect (or reuse the connection) and change to `dir` without transferring anything.
  CURLcode visit(const QString &dir, const FtpPublishOptions &o) {
    prepare(base + dir, o);
    libcurl::easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return perform();
  }
};

namespace FtpPublish {

struct RemoteFile {
  QString name;
  qint64 size = -1;
};

struct Listing {
  QList<RemoteFile> files;
};

long listEntry(const void *info, void *self, int) {
  const auto *fi = static_cast<const curl_fileinfo *>(info);
  auto *listing = static_cast<Listing *>(self);
  if (fi->filetype == CURLFILETYPE_FILE && fi->filename) {
    const QString name = QString::fromUtf8(fi->filename);
    if (name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
      listing->files.append({name, (fi->flags & CURLFINFOFLAG_KNOWN_SIZE) ? static_cast<qint64>(fi->size) : -1});
  }
  return CURL_CHUNK_BGN_FUNC_SKIP;  // names and sizes only: nothing is downloaded
}

size_t readFile(char *buffer, size_t size, size_t count, void *file) {
  const qint64 got = static_cast<QFile *>(file)->read(buffer, static_cast<qint64>(size * count));
  return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
}

}  // namespace FtpPublish

TFtpPublisher::TFtpPublisher(FtpPublishOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)) {
  // libcurl set up on the thread that makes the publisher, before a worker runs it; a module
  // that cannot load is said by the run.
  LoadCurlApi();
}

TFtpPublisher::~TFtpPublisher() = default;

void TFtpPublisher::addStatus(const QString &line) { emit status(MaskFtpSecret(line, m_options.password)); }

bool TFtpPublisher::run() {
  m_error = false;
  m_cancel.store(false);
  Session s;
  s.owner = this;
  s.user = m_options.userName.toUtf8();
  s.pass = m_options.password.toUtf8();
  const QString authority = hostAuthority(m_options.host);
  addStatus(QStringLiteral("Connecting to ") + m_options.host);
  bool connected = false;
  if (authority.isEmpty()) {
    addStatus(
        QStringLiteral("\"%1\" is not a host name (a name or address, optionally with \":port\")").arg(m_options.host));
    m_error = true;
  } else if (QString problem; !LoadCurlApi(&problem)) {
    addStatus(problem);
    m_error = true;
  } else {
    s.base = QStringLiteral("ftp://") + authority + u'/';
    s.curl = libcurl::easy_init();
    s.multi = libcurl::multi_init();
    if (!s.curl || !s.multi) {
      addStatus(QStringLiteral("The FTP client could not be started"));
      m_error = true;
    } else {
      const CURLcode rc = s.visit(QString(), m_options);
      if (rc != CURLE_OK) {
        addStatus(s.error(rc));
        m_error = true;
      } else {
        connected = true;
      }
    }
  }
  if (connected) {
    addStatus(QStringLiteral("User Name: ") + m_options.userName);
    addStatus(QStringLiteral("Publishing From Directory: ") + m_options.folder);
    if (!m_options.subdirectory.isEmpty()) {
      const QString dir = folderPath(m_options.subdirectory);
      if (s.visit(dir, m_options) == CURLE_OK) {
        s.folder = dir;
        addStatus(QStringLiteral("Changed to Subdirectory: ") + m_options.subdirectory);
      } else {
        addStatus(QStringLiteral("Could not Change to Subdirectory: ") + m_options.subdirectory);
      }
    }
    uploadFiles(s);
    emit progressShown(false);
    addStatus(QStringLiteral("Disconnecting..."));
    s.close();
  } else {
    addStatus(QStringLiteral("Could not Connect!"));
  }
  addStatus(m_error ? QStringLiteral("Finished - There Were Errors!") : QStringLiteral("Finished"));
  addStatus(QStringLiteral("You can now press close to exit"));
  return !m_error;
}

bool TFtpPublisher::uploadFiles(Session &s) {
  const QString folder = QDir(m_options.folder).absolutePath() + u'/';
  const QStringList pictures = localFiles(folder, QStringLiteral("jpg"));
  emit totalProgress(0, std::max(0, static_cast<int>(pictures.size()) - 1));

  // Names and sizes from libcurl's own parser of the LIST answer, through its wildcard transfer.
  // The listing runs on an easy handle of its own, cleaned up straight after: libcurl frees a
  // wildcard transfer's parsed entries only when its handle is cleaned up, not when the handle is
  // reset for the next transfer. The connection stays with the multi handle and is reused.
  Listing listing;
  CURL *const uploader = s.curl;
  s.curl = libcurl::easy_init();
  CURLcode listed = CURLE_FAILED_INIT;
  if (s.curl) {
    s.prepare(s.base + s.folder + u'*', m_options);
    libcurl::easy_setopt(s.curl, CURLOPT_WILDCARDMATCH, 1L);
    libcurl::easy_setopt(s.curl, CURLOPT_CHUNK_BGN_FUNCTION, &listEntry);
    libcurl::easy_setopt(s.curl, CURLOPT_CHUNK_DATA, &listing);
    listed = s.perform();
    libcurl::easy_cleanup(s.curl);  // the error text stays in the session's buffer
  }
  s.curl = uploader;
  // libcurl answers "file not found" for a listing that matched nothing: a new or empty folder.
  if (listed != CURLE_OK && listed != CURLE_REMOTE_FILE_NOT_FOUND) {
    addStatus(s.error(listed));
    m_error = true;
    return false;
  }
  emit progressShown(true);

  auto store = [&](const QString &name) -> CURLcode {
    QFile file(folder + name);
    if (!file.open(QIODevice::ReadOnly)) {
      addStatus(QStringLiteral("Could not read %1: %2").arg(name, file.errorString()));
      return CURLE_READ_ERROR;
    }
    emit fileStarted(name, file.size());
    s.prepare(s.base + s.folder + QString::fromLatin1(QUrl::toPercentEncoding(name)), m_options);
    libcurl::easy_setopt(s.curl, CURLOPT_UPLOAD, 1L);
    libcurl::easy_setopt(s.curl, CURLOPT_READFUNCTION, &readFile);
    libcurl::easy_setopt(s.curl, CURLOPT_READDATA, &file);
    libcurl::easy_setopt(s.curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    const CURLcode rc = s.perform();
    emit fileFinished();
    if (rc != CURLE_OK && rc != CURLE_READ_ERROR)
      addStatus(s.error(rc));
    return rc;
  };

  for (int i = 0; i < pictures.size(); ++i) {
    if (m_cancel.load()) {
      addStatus(QStringLiteral("Cancelled by the user"));
      m_error = true;
      return false;
    }
    const QString &name = pictures.at(i);
    const qint64 size = QFileInfo(folder + name).size();
    const bool same = std::any_of(listing.files.begin(), listing.files.end(), [&](const RemoteFile &r) {
      return r.size == size && r.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (!m_options.forceUpload && same) {
      addStatus(QStringLiteral("Skipped   ") + name);
    } else {
      addStatus(QStringLiteral("Uploading %1, %2 bytes").arg(name).arg(size));
      const CURLcode rc = store(name);
      if (rc != CURLE_OK) {
        m_error = true;
        if (m_options.abortOnErrors || rc == CURLE_ABORTED_BY_CALLBACK)
          return false;
      } else {
        addStatus(QStringLiteral("Uploading: ") + name);
      }
    }
    emit totalProgress(i, std::max(0, static_cast<int>(pictures.size()) - 1));
  }

  addStatus(QStringLiteral("Uploading Listings Datafile"));
  if (!m_options.dataFile.isEmpty()) {
    if (!IsSafePublishName(m_options.dataFile)) {
      addStatus(QStringLiteral("\"%1\" cannot be the name of the data file").arg(m_options.dataFile));
      m_error = true;
      return false;
    }
    if (store(m_options.dataFile) != CURLE_OK) {
      m_error = true;
      return false;
    }
  }
  if (m_options.uploadArchive) {
    const QStringList archives = localFiles(folder, QStringLiteral("zip"));
    if (archives.size() != 1) {
      addStatus(QStringLiteral("Incorrect number of Zip Files - should only be one for photos"));
      m_error = true;
      return false;
    }
    if (store(archives.first()) != CURLE_OK) {
      m_error = true;
      return false;
    }
  }
  return true;
}

}  // namespace kivo

#include "moc_FtpPublish.cpp"
