// The window that uploads the publishing work folder to a profile's FTP host.
//
//   if (DoPublishToInternet(*ipo)) ...   // true only after an upload that ran without errors
//
// The upload runs on a worker thread (TFtpPublisher); the window shows its status lines and
// progress and stays responsive, and "Cancel" stops the transfer under way. The window is made on
// first use and kept; each showing starts with a clear error flag.
#pragma once

#include "ui/ViewText.h"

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
  // Clears the error flag and the run's outcome, then shows the window modally; warnings (not
  // empty) open in a viewer of their own in front of it.
  int execPublish(const QString &warnings = QString());
  // The warnings' viewer while it is open.
  TfVewTextFile *warningsView() const { return m_warningsView; }
  // The warnings, shown or not, with their viewer closed.
  QString takeWarnings();
  // True after "Start Upload" ran to its end without errors.
  bool published() const { return m_ran && !m_error; }
  bool running() const { return m_thread != nullptr; }
  QAction *aPassiveMode() const { return m_passiveMode; }

  void bbBeginUploadClick();
  void bbCancelClick();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  void addLine(const QString &line);
  void showWarnings();
  void uploadEnded(bool ok);

  std::unique_ptr<Ui::TfPublishToInternet> ui;
  QAction *m_passiveMode = nullptr;
  const TKivoIPO *m_ipo = nullptr;
  QThread *m_thread = nullptr;
  TFtpPublisher *m_publisher = nullptr;
  bool m_error = false;
  bool m_ran = false;
  QString m_warnings;
  QPointer<TfVewTextFile> m_warningsView;
};

// The window kept between calls (null before the first).
extern QPointer<TfPublishToInternet> fPublishToInternet;

// Shows the publishing window modally for the profile. Warnings gathered on the way to it show
// in front of it, where they can be read and scrolled while it is open (a window opened before a
// modal one sits behind it, out of reach), and stay open on their own after it closes.
bool DoPublishToInternet(const TKivoIPO &ipo, const QString &warnings = QString());

}  // namespace kivo
