// "Remote Control": lets the maker's support staff see and control this computer. The wizard
// finds the VNC server (x11vnc on this desktop), starts it, and makes it connect out to one of the
// numbered support computers at the support host ([RemoteSupport] SupportHost in kivo.ini).
//
//   TfRemoteControlNew wizard(parent);
//   wizard.exec();
#pragma once

#include "ui/WizardBaseClass.h"

#include <QStringList>

class QListWidget;
class QPushButton;
class QTimer;

namespace kivo {

// The executables of the running processes (their paths, or command names), as far as they can be
// read.
QStringList ListProcesses();
// A running process's executable is `name`, without regard to case. With `fullPath` off only the
// file-name part is compared (the wizard's form).
bool IsProcessRunning(const QString &name, bool fullPath = false);
// The VNC server programs found on this computer, in the order they are offered.
QStringList KnownRemoteControlPrograms();
// The support host the server connects out to; empty when the installation has not set one.
QString RemoteSupportHost();
// "Install Tight VNC": the server comes from the system's packages; nothing is downloaded and run.
void InstallRemoteControlProgram();

class TfRemoteControlNew : public TfWizardBaseClass {
  Q_OBJECT
public:
  explicit TfRemoteControlNew(QWidget *parent = nullptr);
  ~TfRemoteControlNew() override;

  QListWidget *lbPrograms() const { return m_programs; }
  // The two actions' rules, worked out again while the wizard is idle as the buttons' states.
  bool CanLaunch() const;
  bool CanConnect() const;
  void Launch();
  void Connect(int number);
  // Without a server program the first page stays, offering the installer.
  bool CanGoNext(QWidget *current) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void pageShown(QWidget *page);
  void updateButtons();
  QString selectedProgram() const;

  QWidget *m_install = nullptr;
  QWidget *m_select = nullptr;
  QWidget *m_connect = nullptr;
  QListWidget *m_programs = nullptr;
  QPushButton *m_launch = nullptr;
  QPushButton *m_restart = nullptr;
  QList<QPushButton *> m_numbers;
  bool m_installShown = false;
  bool m_selectShown = false;
  QTimer *m_idle = nullptr;
};

}  // namespace kivo
