// The window that uploads the publishing work folder to a profile's FTP host.
//
//   if (DoPublishToInternet(*ipo)) ...   // true only after an upload that ran without errors
//
// The upload runs on a worker thread (TFtpPublisher); the window shows its status lines and
// progress and stays responsive, and "Cancel" stops the transfer under way. The window is made on
// first use and kept; each showing starts with a clear error flag.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class QAction;
class QThread;

namespace Ui {
class TfPublishToInternet;
}

namespace kivo {

class TFtpPublisher;
class TKivoIPO;

class TfPublishToInternet : public QDialog {
  Q_OBJECT
public:
  explicit TfPublishToInternet(QWidget *parent = nullptr);
  ~TfPublishToInternet() override;

  // The profile published (not owned); passive mode for every kind but ALLVANE.
  void setProfile(const TKivoIPO *ipo);
  // Clears the error flag and the run's outcome, then shows the window modally.
  int execPublish();
  // True after "Start Upload" ran to its end without errors.
  bool published() const { return m_ran && !m_error; }
  bool running() const { return m_thread != nullptr; }
  QAction *aPassiveMode() const { return m_passiveMode; }

  void bbBeginUploadClick();
  void bbCancelClick();

protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  void addLine(const QString &line);
  void uploadEnded(bool ok);

  std::unique_ptr<Ui::TfPublishToInternet> ui;
  QAction *m_passiveMode = nullptr;
  const TKivoIPO *m_ipo = nullptr;
  QThread *m_thread = nullptr;
  TFtpPublisher *m_publisher = nullptr;
  bool m_error = false;
  bool m_ran = false;
};

// The window kept between calls (null before the first).
extern QPointer<TfPublishToInternet> fPublishToInternet;

bool DoPublishToInternet(const TKivoIPO &ipo);

}  // namespace kivo
