// SMTP through libcurl's multi interface, so Abort is seen within a poll interval.
#include "mail/SmtpTransport.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "net/CurlApi.h"

#include <QRegularExpression>

#include <chrono>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

namespace kivo::mail {

namespace {

const QString kEmail = QStringLiteral("Email");

// "host", "host:port" or "[v6]:port" into host and port; false for anything that could add a
// path, user or second host to the URL.
bool splitServer(const QString &server, QString &host, int &port) {
  static const QRegularExpression re(QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+)(?::(\d{1,5}))?$)"));
  const auto m = re.match(server.trimmed());
  if (!m.hasMatch())
    return false;
  host = m.captured(1);
  port = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
  return port >= 0 && port <= 65535;
}

}  // namespace

SmtpSecurity SecurityFromText(const QString &text) {
  const QString t = text.trimmed();
  if (t.compare(QStringLiteral("TLS"), Qt::CaseInsensitive) == 0)
    return SmtpSecurity::Tls;
  if (t.compare(QStringLiteral("None"), Qt::CaseInsensitive) == 0)
    return SmtpSecurity::None;
  return SmtpSecurity::StartTls;
}

QString SecurityText(SmtpSecurity security) {
  switch (security) {
  case SmtpSecurity::Tls: return QStringLiteral("TLS");
  case SmtpSecurity::None: return QStringLiteral("None");
  case SmtpSecurity::StartTls: break;
  }
  return QStringLiteral("STARTTLS");
}

SmtpWaits &DefaultSmtpWaits() {
  static SmtpWaits waits;
  return waits;
}

QString OutcomeUnknownText(const QString &server, bool aborted, int waitedSeconds) {
  const QString waited = waitedSeconds % 60 == 0 ? QStringLiteral("%1 minutes").arg(waitedSeconds / 60)
                                                 : QStringLiteral("%1 seconds").arg(waitedSeconds);
  return (aborted ? QStringLiteral("Sending was aborted after the message had gone to the mail server %1, before it "
                                   "answered: ")
                        .arg(server)
                  : QStringLiteral("The message went to the mail server %1, which did not answer within %2: ")
                        .arg(server, waited)) +
         QString::fromLatin1(kOutcomeUnknown) + QStringLiteral(". Check with the recipients before sending it again.");
}

SmtpAccount AccountFromSettings(const QString &server, const QString &user, const QString &password) {
  SmtpAccount a;
  a.Server = server;
  // The port set beside the workstation's own server name, unless the name carries one.
  QString host;
  int port = 0;
  const int setPort = kivoIni().readInteger(kEmail, QStringLiteral("Port"), 0);
  if (setPort > 0 && setPort <= 65535 && splitServer(server, host, port) && port == 0 &&
      server.trimmed().compare(kivoIni().readString(kEmail, QStringLiteral("Server")).trimmed(), Qt::CaseInsensitive) ==
          0)
    a.Server = host + u':' + QString::number(setPort);
  a.User = user;
  a.Password = password;
  a.Security = SecurityFromText(kivoIni().readString(kEmail, QStringLiteral("Security")));
  a.CAFile = kivoIni().readString(kEmail, QStringLiteral("CAFile"));
  return a;
}

struct SmtpTransport::Private {
  SmtpAccount account;
  std::function<void(const QString &)> log;
  std::function<void(qint64, qint64)> progress;
  std::atomic<bool> aborted{false};
  // The connection's socket, so Abort can cut a wait libcurl does not interrupt (the reply to the
  // end of the message is awaited in a blocking step). Guarded: it is closed on the sending thread.
  std::mutex socketMutex;
  curl_socket_t socket = CURL_SOCKET_BAD;
  CURLM *multi = nullptr;
  CURL *curl = nullptr;

  // One transfer's conversation.
  QByteArray body;
  qsizetype bodyOffset = 0;
  QString lastVerb;
  QString lastRecipient;
  bool inAuth = false;
  QStringList reply;  // lines of the reply being read
  SmtpResult::Kind refusal = SmtpResult::Sent;
  QString refusedAddress;
  QString refusalReply;
  QString lastReply;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // The message's last byte went to the server; the server answered it (with any code).
  bool dataSent = false;
  bool dataAnswered = false;
  // The last sign of life of the conversation, for the wait on each reply before the message
  // has gone (the wait on its answer is libcurl's, which blocks).
  std::chrono::steady_clock::time_point lastActivity;

  void say(const QString &line) {
    if (log)
      log(line);
  }

  void close() {
    if (curl) {
      if (multi)
        libcurl::multi_remove_handle(multi, curl);
      libcurl::easy_cleanup(curl);
      curl = nullptr;
    }
    if (multi) {
      libcurl::multi_cleanup(multi);  // closes the connection it holds
      multi = nullptr;
    }
  }

  void commandOut(QString line) {
    line = line.trimmed();
    if (inAuth) {
      say(QStringLiteral("****"));
      return;
    }
    const QString verb = line.section(u' ', 0, 0).section(u':', 0, 0).toUpper();
    lastVerb = verb;
    if (verb == QLatin1String("AUTH")) {
      inAuth = true;
      const QString mechanism = line.section(u' ', 1, 1);
      say(QStringLiteral("AUTH ") + mechanism +
          (line.section(u' ', 2).isEmpty() ? QString() : QStringLiteral(" ****")));
      return;
    }
    if (verb == QLatin1String("RCPT")) {
      const qsizetype open = line.indexOf(u'<');
      const qsizetype shut = line.indexOf(u'>', open + 1);
      lastRecipient = open >= 0 && shut > open ? line.mid(open + 1, shut - open - 1) : line.section(u':', 1).trimmed();
    }
    say(line);
  }

  void replyIn(const QString &raw) {
    const QString line = raw.trimmed();
    if (line.isEmpty())
      return;
    say(line);
    reply << line;
    const bool final = line.size() < 4 || line.at(3) != u'-';
    if (!final)
      return;
    const int code = line.left(3).toInt();
    const QString whole = reply.join(u' ');
    reply.clear();
    lastReply = whole;
    if (dataSent)
      dataAnswered = true;
    if (inAuth && code != 334)
      inAuth = false;
    if (code < 400 || refusal != SmtpResult::Sent)
      return;
    if (lastVerb == QLatin1String("RCPT")) {
      refusal = SmtpResult::RecipientRefused;
      refusedAddress = lastRecipient;
      refusalReply = whole;
    } else if (lastVerb == QLatin1String("MAIL")) {
      refusal = SmtpResult::SenderRefused;
      refusalReply = whole;
    }
  }

  static int debug(CURL *, curl_infotype type, char *data, size_t size, void *self) {
    auto *p = static_cast<Private *>(self);
    if (type != CURLINFO_TEXT)
      p->lastActivity = std::chrono::steady_clock::now();
    const QString text = QString::fromUtf8(data, qsizetype(size));
    switch (type) {
    case CURLINFO_TEXT: p->say(text.trimmed()); break;
    case CURLINFO_HEADER_OUT:
      for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        p->commandOut(line);
      break;
    case CURLINFO_HEADER_IN:
      for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        p->replyIn(line);
      break;
    default: break;  // the message itself and TLS records stay out of the log
    }
    return 0;
  }

  static int sockopt(void *self, curl_socket_t fd, curlsocktype) {
    auto *p = static_cast<Private *>(self);
    std::lock_guard<std::mutex> lock(p->socketMutex);
    p->socket = fd;
    return CURL_SOCKOPT_OK;
  }

  static int closeSocket(void *self, curl_socket_t fd) {
    auto *p = static_cast<Private *>(self);
    std::lock_guard<std::mutex> lock(p->socketMutex);
    if (p->socket == fd)
      p->socket = CURL_SOCKET_BAD;
    return ::close(fd);
  }

  void cutConnection() {
    std::lock_guard<std::mutex> lock(socketMutex);
    if (socket != CURL_SOCKET_BAD)
      ::shutdown(socket, SHUT_RDWR);
  }

  static size_t read(char *buffer, size_t size, size_t count, void *self) {
    auto *p = static_cast<Private *>(self);
    const qsizetype n = qMin(qsizetype(size * count), p->body.size() - p->bodyOffset);
    memcpy(buffer, p->body.constData() + p->bodyOffset, size_t(n));
    p->bodyOffset += n;
    p->lastActivity = std::chrono::steady_clock::now();
    // All of it handed over (libcurl reads no further than its size): the end of the message
    // follows, and from here the server may take it.
    if (p->bodyOffset >= p->body.size())
      p->dataSent = true;
    return size_t(n);
  }

  static int xferinfo(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    auto *p = static_cast<Private *>(self);
    if (p->progress)
      p->progress(qint64(ulnow), qint64(p->body.size()));
    return p->aborted ? 1 : 0;
  }

  QString describe(CURLcode code) const {
    const QString detail =
        errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(libcurl::easy_strerror(code));
    const QString server = lastReply.isEmpty() ? QString() : QStringLiteral(" (the server said: %1)").arg(lastReply);
    switch (code) {
    case CURLE_USE_SSL_FAILED:
      return QStringLiteral(
                 "The mail server %1 does not offer STARTTLS, so nothing was sent and no password was "
                 "given. Ask your provider for the right port and security (\"TLS\", or \"None\" "
                 "only on a trusted network). %2")
          .arg(account.Server, detail);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
      return QStringLiteral(
                 "The secure connection to the mail server %1 failed; its certificate could not be "
                 "verified or the connection was refused, so nothing was sent. %2")
          .arg(account.Server, detail);
    case CURLE_LOGIN_DENIED:
      return QStringLiteral("The mail server %1 refused the user name or password%2").arg(account.Server, server);
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_OPERATION_TIMEDOUT:
      return QStringLiteral("Could not reach the mail server %1: %2").arg(account.Server, detail);
    default: return QStringLiteral("Sending to the mail server %1 failed: %2%3").arg(account.Server, detail, server);
    }
  }

  bool setUp(QString &problem) {
    QString host;
    int port = 0;
    if (!splitServer(account.Server, host, port)) {
      problem = QStringLiteral("\"%1\" is not a mail server name (host or host:port)").arg(account.Server);
      return false;
    }
    if (port == 0)
      port = account.Security == SmtpSecurity::Tls ? 465 : 25;
    if (!LoadCurlApi(&problem))
      return false;
    if (!multi)
      multi = libcurl::multi_init();
    if (!curl)
      curl = libcurl::easy_init();
    if (!multi || !curl) {
      problem = QStringLiteral("The mail transfer could not be started");
      return false;
    }
    libcurl::easy_reset(curl);  // the connection stays in the multi handle's cache
    const QByteArray url =
        QStringLiteral("%1://%2:%3")
            .arg(account.Security == SmtpSecurity::Tls ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
            .arg(port)
            .toUtf8();
    libcurl::easy_setopt(curl, CURLOPT_URL, url.constData());
    libcurl::easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    libcurl::easy_setopt(curl, CURLOPT_USE_SSL,
                         account.Security == SmtpSecurity::None ? long(CURLUSESSL_NONE) : long(CURLUSESSL_ALL));
    libcurl::easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    libcurl::easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!account.CAFile.isEmpty())
      libcurl::easy_setopt(curl, CURLOPT_CAINFO, account.CAFile.toLocal8Bit().constData());
    if (!account.Password.isEmpty()) {
      libcurl::easy_setopt(curl, CURLOPT_USERNAME, account.User.toUtf8().constData());
      libcurl::easy_setopt(curl, CURLOPT_PASSWORD, account.Password.toUtf8().constData());
    }
    libcurl::easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    libcurl::easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(account.ConnectTimeoutSeconds));
    // libcurl has one wait for every reply: the longest, the answer to the message. The shorter
    // wait on the replies before it is kept by Send's own loop. No low-speed limit: the answer to
    // the message may be minutes in coming with nothing on the line.
    libcurl::easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         long(qMax(account.ReplyTimeoutSeconds, account.DataEndTimeoutSeconds)));
    libcurl::easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    libcurl::easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    libcurl::easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Private::debug);
    libcurl::easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    libcurl::easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    libcurl::easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Private::xferinfo);
    libcurl::easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    libcurl::easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &Private::sockopt);
    libcurl::easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
    libcurl::easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &Private::closeSocket);
    libcurl::easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
    libcurl::easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    libcurl::easy_setopt(curl, CURLOPT_READFUNCTION, &Private::read);
    libcurl::easy_setopt(curl, CURLOPT_READDATA, this);
    libcurl::easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(body.size()));
    return true;
  }
};

SmtpTransport::SmtpTransport(const SmtpAccount &account) : d(std::make_unique<Private>()) {
  d->account = account;
  // libcurl set up on the thread that makes the transport, before a worker sends through it; a
  // module that cannot load is said by the first send.
  LoadCurlApi();
}

SmtpTransport::~SmtpTransport() { Disconnect(); }

void SmtpTransport::SetLog(std::function<void(const QString &)> log) { d->log = std::move(log); }
void SmtpTransport::SetProgress(std::function<void(qint64, qint64)> progress) { d->progress = std::move(progress); }

void SmtpTransport::Abort() {
  d->aborted = true;
  d->cutConnection();
}

void SmtpTransport::Disconnect() { d->close(); }

SmtpResult SmtpTransport::Send(const Envelope &envelope, const QByteArray &message) {
  SmtpResult result;
  if (d->aborted) {
    d->close();
    result.Outcome = SmtpResult::Aborted;
    result.Error = QStringLiteral("Sending was aborted");
    return result;
  }
  d->body = message;
  d->bodyOffset = 0;
  d->lastVerb.clear();
  d->lastRecipient.clear();
  d->inAuth = false;
  d->reply.clear();
  d->refusal = SmtpResult::Sent;
  d->refusedAddress.clear();
  d->refusalReply.clear();
  d->lastReply.clear();
  d->errorBuffer[0] = 0;
  d->dataSent = false;
  d->dataAnswered = false;
  d->lastActivity = std::chrono::steady_clock::now();
  QString problem;
  if (!d->setUp(problem)) {
    result.Error = problem;
    return result;
  }
  // The envelope comes from parsed mailboxes only; check again what reaches the command line.
  QByteArray from;
  curl_slist *recipients = nullptr;
  try {
    from = RequireMailbox(envelope.From).Address.toUtf8();
    for (const QString &r : envelope.Recipients)
      recipients = libcurl::slist_append(recipients, RequireMailbox(r).Address.toUtf8().constData());
  } catch (const MailError &e) {
    libcurl::slist_free_all(recipients);
    result.Error = e.Text();
    return result;
  }
  if (!recipients) {
    result.Error = QStringLiteral("The message has no recipients");
    return result;
  }
  libcurl::easy_setopt(d->curl, CURLOPT_MAIL_FROM, from.constData());
  libcurl::easy_setopt(d->curl, CURLOPT_MAIL_RCPT, recipients);

  CURLcode code = CURLE_OK;
  bool stalled = false;
  const auto replyWait =
      std::chrono::seconds(qMax(1, qMax(d->account.ReplyTimeoutSeconds, d->account.LowSpeedSeconds)));
  libcurl::multi_add_handle(d->multi, d->curl);
  int running = 1;
  while (running > 0) {
    if (libcurl::multi_perform(d->multi, &running) != CURLM_OK) {
      code = CURLE_SEND_ERROR;
      break;
    }
    if (d->aborted) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Before the message has gone, a reply (or the upload) that stalls this long ends the send.
    if (running > 0 && !d->dataSent && std::chrono::steady_clock::now() - d->lastActivity > replyWait) {
      stalled = true;
      code = CURLE_OPERATION_TIMEDOUT;
      qsnprintf(d->errorBuffer, sizeof d->errorBuffer, "no reply within %d seconds",
                int(std::chrono::duration_cast<std::chrono::seconds>(replyWait).count()));
      break;
    }
    if (running > 0)
      libcurl::multi_poll(d->multi, nullptr, 0, 50, nullptr);
  }
  int left = 0;
  while (CURLMsg *msg = libcurl::multi_info_read(d->multi, &left))
    if (msg->msg == CURLMSG_DONE)
      code = msg->data.result;
  libcurl::multi_remove_handle(d->multi, d->curl);
  libcurl::slist_free_all(recipients);
  libcurl::easy_setopt(d->curl, CURLOPT_MAIL_RCPT, nullptr);

  // The message went and no answer came (it timed out, the line was cut, or the user aborted):
  // the server may have taken it. Never "could not reach", never a failure to send again.
  if (d->dataSent && !d->dataAnswered && (d->aborted || code != CURLE_OK)) {
    d->close();
    result.Outcome = SmtpResult::Unknown;
    result.Error = OutcomeUnknownText(d->account.Server, d->aborted || code == CURLE_ABORTED_BY_CALLBACK,
                                      d->account.DataEndTimeoutSeconds);
    return result;
  }
  if (d->aborted || code == CURLE_ABORTED_BY_CALLBACK) {
    d->close();  // the server never confirmed: the connection goes with the message
    result.Outcome = SmtpResult::Aborted;
    result.Error = QStringLiteral("Sending was aborted; the message was not sent");
    return result;
  }
  if (stalled) {
    d->close();
    result.Error = d->describe(code);
    return result;
  }
  if (d->refusal == SmtpResult::RecipientRefused) {
    result.Outcome = SmtpResult::RecipientRefused;
    result.Address = d->refusedAddress;
    result.Error = QStringLiteral("Invalid recipient <%1>: %2").arg(d->refusedAddress, d->refusalReply);
    return result;
  }
  if (d->refusal == SmtpResult::SenderRefused) {
    result.Outcome = SmtpResult::SenderRefused;
    result.Error =
        QStringLiteral("The mail server refused the sender <%1>: %2").arg(QString::fromUtf8(from), d->refusalReply);
    return result;
  }
  if (code != CURLE_OK) {
    result.Error = d->describe(code);
    d->close();
    return result;
  }
  result.Outcome = SmtpResult::Sent;
  return result;
}

}  // namespace kivo::mail
