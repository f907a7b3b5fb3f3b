// One HTTP request at a time for the download window: a body as text, a file streamed to disk,
// or a file's Last-Modified date, with progress and cancel.
//
//   THttpFetch fetch;
//   connect(&fetch, &THttpFetch::progress, ...);
//   QString error;
//   if (!fetch.Download(url, file, error)) showMessage(error);   // no file was left
//
// A download is streamed into a temporary file beside the target and renamed over it only once
// the whole body arrived: a failure, a short body or a cancel leaves no target, and an earlier
// file of that name as it was. Only "http" and "https" addresses are fetched. Each call runs its
// own event loop, so the caller's window stays live and Cancel() can be called from it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace kivo {

class THttpFetch : public QObject {
  Q_OBJECT
public:
  explicit THttpFetch(QObject *parent = nullptr);
  ~THttpFetch() override;

  // A transfer that receives nothing for this long fails (0: no limit).
  void SetTransferTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

  // The body of a GET; false with `error` on any failure (network, HTTP status, cancel).
  bool GetText(const QString &url, QByteArray &body, QString &error);
  // GETs `url` into `file` (its folder made when missing); false with `error`, and no file, on
  // any failure.
  bool Download(const QString &url, const QString &file, QString &error);
  // The Last-Modified date of `url` by a HEAD request; false with `error` when the request fails
  // or the server gives no date.
  bool LastModified(const QString &url, QDateTime &modified, QString &error);

  // Breaks the request in transfer; it fails with "Operation cancelled".
  void Cancel();
  bool IsCancelled() const { return m_cancelled; }

Q_SIGNALS:
  // The transfer started; total is the announced size, -1 when unknown.
  void started(qint64 total);
  void progress(qint64 received, qint64 total);

private:
  enum class Verb { Get, Head };
  // Runs one request; `sink` takes the body as it arrives (false stops the transfer).
  bool run(Verb verb, const QString &url, const std::function<bool(const QByteArray &)> &sink, QString &error,
           QNetworkReply **finished = nullptr);

  QNetworkAccessManager *m_manager;
  QNetworkReply *m_reply = nullptr;
  int m_timeoutMs = 60000;
  bool m_cancelled = false;
};

// Whether a URL may be fetched: "" when it may, else why not.
QString HttpUrlProblem(const QString &url);

}  // namespace kivo
