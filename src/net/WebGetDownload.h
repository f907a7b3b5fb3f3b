// Plain HTTP downloads of a list of files into local files, one after the other, with a coloured
// log, byte progress, cancel and a result per file; the download window shows it.
//
// A file counts as downloaded only when data arrived and was written: a network or HTTP error,
// an empty body, a JPEG target that is no JPEG, a target that cannot be written and a cancel are
// failures, and nothing is written for them (a target is replaced whole or not at all). Only
// "http" and "https" addresses are fetched: an address from a portal list or a setting must not
// read local files. JPEG targets can be padded with white to 4:3 for the printed flyers
// ([reports] AddWhiteBorders = "1").
#pragma once

#include "imaging/JpegCodec.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

namespace kivo {

// The colours of the log lines, as the window shows them.
enum class WebGetColour { Black, Maroon, Red, Navy, Green };

struct WebGetResult {
  QString source;
  QString target;
  bool tried = false;    // false: the list was cancelled before this file
  bool ok = false;       // data arrived and the target was written
  bool resized = false;  // padded to 4:3 before saving
  qint64 bytes = 0;      // bytes received
  QString message;       // why it failed; empty on success
};

// "n bytes." while the size is unknown, "n bytes of m bytes." once it is known.
QString WebGetProgressText(qint64 received, qint64 total);
// [reports] AddWhiteBorders of "kivo.ini" is exactly "1".
bool WebGetBordersWanted();

class WebGetDownloader : public QObject {
  Q_OBJECT
public:
  explicit WebGetDownloader(QObject *parent = nullptr);
  ~WebGetDownloader() override;

  void setFollowRedirects(bool follow) { m_followRedirects = follow; }
  void setAddWhiteBorders(bool on) { m_borders = on; }
  void setJpegOptions(const JpegOptions &options) { m_jpeg = options; }
  // A transfer that receives nothing for this long fails (0: Qt's default of none).
  void setTransferTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

  // Downloads item i of `sources` into item i of `targets`, in order, and returns one result per
  // item (lists of different lengths: the shorter one counts). Runs its own event loop per file,
  // so the caller's window stays live and cancel() can be called from it.
  QList<WebGetResult> run(const QStringList &sources, const QStringList &targets);
  // Fails the file in transfer and stops the list. Safe to call at any time.
  void cancel();
  bool isCancelled() const { return m_cancelled; }
  bool isRunning() const { return m_running; }

Q_SIGNALS:
  void logLine(const QString &text, kivo::WebGetColour colour);
  void removeLastLogLine();
  void fileStarted(int index, int count);
  // total -1 while the size is unknown.
  void sizeKnown(qint64 total);
  void progress(qint64 received, qint64 total);
  void fileFinished(int index, const kivo::WebGetResult &result);

private:
  WebGetResult fetchOne(const QString &source, const QString &target);
  void store(WebGetResult &result, const QByteArray &data);

  QNetworkAccessManager *m_manager;
  QNetworkReply *m_reply = nullptr;
  bool m_followRedirects = true;
  bool m_borders = false;
  JpegOptions m_jpeg;
  int m_timeoutMs = 60000;
  bool m_cancelled = false;
  bool m_running = false;
};

}  // namespace kivo
