// Plain HTTP downloads of a list of files into local files, one after the other, with a coloured
// log, byte progress, cancel and a result per file; the download window shows it.
#include "net/WebGetDownload.h"

#include "common/Global.h"
#include "imaging/IProcessing.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace kivo {

QString WebGetProgressText(qint64 received, qint64 total) {
  // A reply without a stated length reports a total of -1, and fetchOne() ends each transfer with
  // progress(0, 0). Both take the short form below, so the reset reads "0 bytes."
  if (total > 0)
    return QStringLiteral("%1 bytes of %2 bytes.").arg(received).arg(total);
  return QStringLiteral("%1 bytes.").arg(received);
}

bool WebGetBordersWanted() {
  return ReadIniString(QStringLiteral("kivo.ini"), QStringLiteral("reports"), QStringLiteral("AddWhiteBorders"),
                       QStringLiteral("0")) == QLatin1String("1");
}

WebGetDownloader::WebGetDownloader(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

WebGetDownloader::~WebGetDownloader() = default;

void WebGetDownloader::cancel() {
  // Set before abort(), because abort() emits finished at once and slots run from it must already
  // see the cancel. Between files m_reply is null, and the flag alone stops the list.
  m_cancelled = true;
  if (m_reply)
    m_reply->abort();
}

QList<WebGetResult> WebGetDownloader::run(const QStringList &sources, const QStringList &targets) {
  const int count = int(std::min(sources.size(), targets.size()));
  QList<WebGetResult> results;
  results.reserve(count);
  // Every result is filled in beforehand with tried false, so files that a cancel leaves out still
  // have an entry. With three files and a cancel during the second, the third keeps its source and
  // target and stays untried.
  for (int i = 0; i < count; ++i)
    results.append(WebGetResult{sources[i], targets[i]});
  m_cancelled = false;
  m_running = true;
  for (int i = 0; i < count && !m_cancelled; ++i) {
    Q_EMIT fileStarted(i, count);
    Q_EMIT logLine(QStringLiteral("[Trying] ") + sources[i], WebGetColour::Black);
    results[i] = fetchOne(sources[i], targets[i]);
    Q_EMIT fileFinished(i, results[i]);
  }
  m_running = false;
  return results;
}

WebGetResult WebGetDownloader::fetchOne(const QString &source, const QString &target) {
  // The third value is tried, which is therefore true even for an address refused before any
  // request.
  WebGetResult result{source, target, true};
  const QUrl url(source.trimmed());
  QByteArray data;
  QString failure;
  if (m_cancelled) {
    failure = QStringLiteral("Operation cancelled");
  } else if (!url.isValid() || (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 &&
                                url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)) {
    failure = QStringLiteral("Only http and https addresses can be downloaded");
  } else {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/html"));
    request.setRawHeader("Accept", "text/html, */*");
    // NoLessSafe follows redirects except from https down to http. With the manual policy a 3xx
    // reply ends without a network error, so the status test further down has to catch it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, m_followRedirects
                                                                       ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                       : QNetworkRequest::ManualRedirectPolicy);
    if (m_timeoutMs > 0)
      request.setTransferTimeout(m_timeoutMs);
    QPointer<QNetworkReply> reply = m_manager->get(request);
    m_reply = reply;
    bool sizeAnnounced = false;
    // sizeKnown goes out once per file, with the first progress report, and carries -1 if the
    // length is not known by then.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, &sizeAnnounced](qint64 received, qint64 total) {
      if (!sizeAnnounced) {
        sizeAnnounced = true;
        Q_EMIT sizeKnown(total);
      }
      Q_EMIT progress(received, total);
    });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and waiting for it would
    // block forever.
    if (!reply->isFinished())
      loop.exec();
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Both conditions count: when the transfer completed before the cancel took effect, the reply
    // has no error and its data is still stored. Only the files after it are dropped.
    if (m_cancelled && reply->error() == QNetworkReply::OperationCanceledError) {
      failure = QStringLiteral("Operation cancelled");
    } else if (reply->error() != QNetworkReply::NoError) {
      failure = reply->errorString();
    } else if (status >= 300) {
      // A redirect the caller asked not to follow is no file either.
      failure = QStringLiteral("HTTP %1 %2")
                    .arg(status)
                    .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    } else {
      data = reply->readAll();
    }
    // The reply must outlive the reads above, and deleteLater() leaves the deletion to the event
    // loop.
    reply->deleteLater();
  }
  result.bytes = data.size();
  Q_EMIT progress(0, 0);
  // Takes away the "[Trying]" line that run() logged for this file, so it must come before the
  // result line is logged.
  Q_EMIT removeLastLogLine();
  if (!failure.isEmpty()) {
    result.message = failure;
    Q_EMIT logLine(QStringLiteral("[Failure] ") + source + QStringLiteral(" - ") + failure, WebGetColour::Maroon);
    return result;
  }
  store(result, data);
  return result;
}

// Each early return leaves ok false and sets a message; ok becomes true only after the write has
// succeeded.
void WebGetDownloader::store(WebGetResult &result, const QByteArray &data) {
  const QString &source = result.source;
  const bool jpeg = IsJpg(result.target);
  if (data.isEmpty()) {
    result.message = jpeg ? QStringLiteral("image contains no data") : QStringLiteral("download contains no data");
    Q_EMIT logLine(QStringLiteral("[Failure] ") + source + QStringLiteral(" (") + result.message + u')',
                   WebGetColour::Red);
    return;
  }
  QByteArray bytes = data;
  if (jpeg) {
    QImage picture;
    try {
      // Decoded even when no borders are wanted, as a test of the data: an HTML page sent in place
      // of the picture fails here and is not saved as a JPEG.
      picture = DecodeJpeg(data);
    } catch (const EImageError &) {
      result.message = QStringLiteral("image not a valid jpg");
      Q_EMIT logLine(QStringLiteral("[Failure] ") + source + QStringLiteral(" (image not a valid jpg)"),
                     WebGetColour::Red);
      return;
    }
    if (m_borders) {
      try {
        QImage padded;
        // Unless this returns true, bytes stays the download as received, so an unpadded picture
        // is not encoded a second time.
        if (AdjustAspect(picture, padded, Qt::white, 0.1, 4.0 / 3.0)) {
          bytes = EncodeJpeg(padded, m_jpeg);
          result.resized = true;
        }
      } catch (const std::exception &) {
        // Padding is a nicety: the picture as downloaded is still worth keeping.
        bytes = data;
        result.resized = false;
      }
    }
  }
  try {
    WriteFileAtomically(result.target, bytes);
  } catch (const EImageError &e) {
    // Padding may have set this already, but nothing was saved.
    result.resized = false;
    result.message = QString::fromUtf8(e.what());
    Q_EMIT logLine(QStringLiteral("[Failure] ") + source + QStringLiteral(" - ") + result.message,
                   WebGetColour::Maroon);
    return;
  }
  result.ok = true;
  if (result.resized)
    Q_EMIT logLine(QStringLiteral("[Success] ") + source + QStringLiteral(" (image resized)"), WebGetColour::Navy);
  else
    Q_EMIT logLine(QStringLiteral("[Success] ") + source, WebGetColour::Green);
}

}  // namespace kivo

#include "moc_WebGetDownload.cpp"
