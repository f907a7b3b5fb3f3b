// HTTP requests of the download window: text, files streamed to disk, Last-Modified dates.
#include "net/HttpFetch.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

#include <functional>

namespace kivo {

QString HttpUrlProblem(const QString &url) {
  const QUrl u(url.trimmed());
  if (!u.isValid() || u.host().isEmpty() ||
      (u.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 &&
       u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0))
    return QStringLiteral("Only http and https addresses can be downloaded (%1)").arg(url);
  return QString();
}

THttpFetch::THttpFetch(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

THttpFetch::~THttpFetch() = default;

void THttpFetch::Cancel() {
  // The flag is set before abort(), because the abort ends the request and run() then reads the
  // flag to choose its error text. With no request in transfer only the flag changes, and the next
  // run() clears it.
  m_cancelled = true;
  if (m_reply)
    m_reply->abort();
}

// Makes an asynchronous request look synchronous: the body goes to `sink` in pieces while a local
// event loop waits for the end, then one error text is chosen. On success with `finished` given,
// the caller owns the reply and must release it with deleteLater(); in every other case it is
// released here.
bool THttpFetch::run(Verb verb, const QString &url, const std::function<bool(const QByteArray &)> &sink, QString &error,
                     QNetworkReply **finished) {
  m_cancelled = false;
  error = HttpUrlProblem(url);
  if (!error.isEmpty())
    return false;
  QNetworkRequest request{QUrl(url.trimmed())};
  // Redirects are followed from http to https or within the same scheme, but not from https down
  // to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  if (m_timeoutMs > 0)
    request.setTransferTimeout(m_timeoutMs);
  QPointer<QNetworkReply> reply = verb == Verb::Head ? m_manager->head(request) : m_manager->get(request);
  m_reply = reply;
  bool announced = false;
  bool sinkFailed = false;
  connect(reply, &QNetworkReply::downloadProgress, this, [this, &announced](qint64 received, qint64 total) {
    // The first progress report doubles as the start signal, so started() comes at most once per
    // request and before its progress().
    if (!announced) {
      announced = true;
      Q_EMIT started(total);
    }
    Q_EMIT progress(received, total);
  });
  connect(reply, &QNetworkReply::readyRead, this, [reply, &sink, &sinkFailed] {
    // Redirects and error pages carry bodies of their own: only a success's body is kept.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is still read and dropped here, so unwanted bytes do not pile up in the reply.
    if (sinkFailed || status < 200 || status >= 300) {
      reply->readAll();
      return;
    }
    if (!sink(reply->readAll())) {
      // Set before abort(), so that the end of the request is reported as a write failure and not
      // as a network error.
      sinkFailed = true;
      reply->abort();
    }
  });
  QEventLoop loop;
  connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A reply that has already finished emits no further finished(), so entering the loop then would
  // wait forever.
  if (!reply->isFinished())
    loop.exec();
  // From here on Cancel() must not reach a reply that is about to be handed over or deleted.
  m_reply = nullptr;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // The order matters: a cancel or a failed sink also leaves a network error in the reply, and so
  // does an HTTP status such as 404, so the more telling causes are tested first. The last test
  // hands over bytes still unread at the end; that piece may be empty, so a sink must accept an
  // empty one.
  if (m_cancelled)
    error = QStringLiteral("Operation cancelled");
  else if (sinkFailed)
    error = QStringLiteral("The download could not be written");
  else if (status >= 300)
    error = QStringLiteral("The server answered HTTP %1 %2 for %3")
                .arg(status)
                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), url);
  else if (reply->error() != QNetworkReply::NoError)
    error = reply->errorString();
  else if (status < 200)
    error = QStringLiteral("The server gave no answer for %1").arg(url);
  else if (verb == Verb::Get && !sink(reply->readAll()))
    error = QStringLiteral("The download could not be written");
  if (finished && error.isEmpty())
    *finished = reply;
  else
    reply->deleteLater();
  return error.isEmpty();
}

bool THttpFetch::GetText(const QString &url, QByteArray &body, QString &error) {
  body.clear();
  // Collected apart from `body`, which therefore stays empty when the request fails halfway.
  QByteArray data;
  const bool ok = run(
      Verb::Get, url,
      [&data](const QByteArray &chunk) {
        data += chunk;
        return true;
      },
      error);
  if (ok)
    body = data;
  return ok;
}

bool THttpFetch::Download(const QString &url, const QString &file, QString &error) {
  // Cleared here as well as in run(), since the early returns below would otherwise leave
  // IsCancelled() telling of an earlier request.
  m_cancelled = false;
  error = HttpUrlProblem(url);
  if (!error.isEmpty())
    return false;
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
    error =
        QStringLiteral("The folder %1 cannot be made").arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
    return false;
  }
  // QSaveFile writes a temporary file beside the target and renames it over the target on
  // commit(); dropped uncommitted, it removes the temporary file.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    error = QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(file), out.errorString());
    return false;
  }
  QNetworkReply *reply = nullptr;
  // A write that takes fewer bytes than the chunk holds counts as failed and stops the transfer.
  const bool ok = run(
      Verb::Get, url, [&out](const QByteArray &chunk) { return out.write(chunk) == chunk.size(); }, error, &reply);
  if (!ok) {
    out.cancelWriting();
    return false;
  }
  // A body shorter than the server announced is a broken transfer, not a file.
  const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
  reply->deleteLater();
  // With 5000 bytes announced and 4200 written the download fails. Without a Content-Length header
  // there is nothing to compare, and the size goes unchecked.
  if (announced.isValid() && announced.toLongLong() != out.size()) {
    error = QStringLiteral("The download ended early (%1 of %2 bytes)").arg(out.size()).arg(announced.toLongLong());
    out.cancelWriting();
    return false;
  }
  // Only this step touches the target.
  if (!out.commit()) {
    error = QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(file), out.errorString());
    return false;
  }
  return true;
}

bool THttpFetch::LastModified(const QString &url, QDateTime &modified, QString &error) {
  modified = QDateTime();
  QNetworkReply *reply = nullptr;
  if (!run(
          Verb::Head, url, [](const QByteArray &) { return true; }, error, &reply))
    return false;
  // A missing or unreadable header gives an invalid date, which the test below turns into an
  // error.
  modified = reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
  reply->deleteLater();
  if (!modified.isValid()) {
    error = QStringLiteral("The server gave no date for %1").arg(url);
    return false;
  }
  return true;
}

}  // namespace kivo

#include "moc_HttpFetch.cpp"
