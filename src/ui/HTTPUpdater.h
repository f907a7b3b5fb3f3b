// "Downloading....": the download window of the self-update, the branding and the handheld
// setup. It blocks the rest of the program while one request runs, shows "%d of %d downloaded"
// with a progress bar, and "Cancel" breaks the transfer.
//
//   TfHTTPUpdater updater;
//   const QString file = updater.Download(url, folder + "VendaraUpdate.exe");   // "" on failure
//   const QByteArray text = updater.GetText(url);   // raises THTTPError on failure
#pragma once

#include "net/HttpFetch.h"

#include <QDialog>

#include <memory>
#include <stdexcept>

namespace Ui {
class TfHTTPUpdater;
}

namespace kivo {

// A request of the download window that failed; what() says why.
class THTTPError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TfHTTPUpdater : public QDialog {
  Q_OBJECT
public:
  explicit TfHTTPUpdater(QWidget *parent = nullptr);
  ~TfHTTPUpdater() override;

  // The body of a GET; raises THTTPError on failure or cancel.
  QByteArray GetText(const QString &url);
  // Downloads `url` into `file`; the file name on success, "" (and no file) on failure or
  // cancel. LastError() says why.
  QString Download(const QString &url, const QString &file);
  // The Last-Modified date of `url` (HEAD); raises THTTPError on failure.
  QDateTime LastModified(const QString &url);

  QString LastError() const { return m_error; }
  bool Cancelled() const { return m_fetch->IsCancelled(); }
  void CancelClick() { m_fetch->Cancel(); }

  Ui::TfHTTPUpdater *ui() const { return m_ui.get(); }
  THttpFetch *fetch() const { return m_fetch; }

  // "%d of %d downloaded".
  static QString ProgressText(qint64 received, qint64 total);

protected:
  void reject() override;
  void closeEvent(QCloseEvent *event) override;

private:
  // Shows the window over the others (which it blocks), runs `request`, and closes it again.
  bool during(const std::function<bool()> &request);

  std::unique_ptr<Ui::TfHTTPUpdater> m_ui;
  THttpFetch *m_fetch;
  QString m_error;
  bool m_busy = false;
};

}  // namespace kivo
