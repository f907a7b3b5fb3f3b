// The "Web Get" window: downloads a list of files with a coloured log, two progress bars and
// cancel, and hands each file's result back to the caller.
#pragma once

#include "net/WebGetDownload.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class QLabel;
class QProgressBar;

namespace Ui {
class TfWebGet;
}

namespace kivo {

class TfWebGet : public QDialog {
  Q_OBJECT
public:
  explicit TfWebGet(QWidget *parent = nullptr);
  ~TfWebGet() override;

  void SetLists(const QStringList &sources, const QStringList &targets);
  void SetFollowRedirects(bool follow) { m_downloader->setFollowRedirects(follow); }
  // Unattended: the window closes by itself when the list is done.
  void SetCloseWhenDone(bool on) { m_closeWhenDone = on; }

  // Runs the list (what "Begin Download" does); returns when it is done.
  void BeginDownload();
  void CancelDownload() { m_downloader->cancel(); }
  const QList<WebGetResult> &Results() const { return m_results; }
  // The log as plain text, one line per entry.
  QString LogText() const;
  QString StatusText(int panel) const;

  Ui::TfWebGet *ui() const { return m_ui.get(); }
  WebGetDownloader *downloader() const { return m_downloader; }

protected:
  void showEvent(QShowEvent *event) override;
  void reject() override;
  void closeEvent(QCloseEvent *event) override;

private:
  void addLine(const QString &text, WebGetColour colour);
  void removeLastLine();
  void clearLog();

  std::unique_ptr<Ui::TfWebGet> m_ui;
  WebGetDownloader *m_downloader;
  QProgressBar *m_bytes;
  QProgressBar *m_files;
  QLabel *m_panels[3];
  QStringList m_sources;
  QStringList m_targets;
  QList<WebGetResult> m_results;
  bool m_closeWhenDone = false;
  bool m_byButton = false;
};

// Opens the window on the two lists (item i of one belongs to item i of the other), starts at
// once when asked, waits for the user to close it and returns one result per file.
QList<WebGetResult> WebGetFiles(const QStringList &sources, const QStringList &targets, bool startAtOnce,
                                bool followRedirects = true);
// One file. Unattended: the window shows, downloads and closes by itself; otherwise it waits for
// "Begin Download" and for the user to close it.
WebGetResult WebGetFile(const QString &source, const QString &target, bool unattended);

}  // namespace kivo
