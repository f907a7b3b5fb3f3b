// "Remote Control": lets the maker's support staff see and control this computer. The wizard
// finds the VNC server (x11vnc on this desktop), starts it listening on no port, and makes it
// connect out to one of the numbered support computers at the support host ([RemoteSupport] Host
// in kivo.ini): number n is the viewer listening on port 5500 + n there.
//
//   TfRemoteControlNew wizard(parent);
//   wizard.exec();
#pragma once

#include "ui/WizardBaseClass.h"

#include <QStringList>

class QLabel;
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
// The support host the server connects out to: [RemoteSupport] Host, else the older key SupportHost;
// empty when the installation has set neither.
QString RemoteSupportHost();
// Why `host` cannot be connected to (not set, or not a plain host name or address), or empty when
// it can. x11vnc reads its connect string itself (commas list hosts, "/" names a file, "=" and
// "+" a repeater), so only letters, digits, '.', '_' and '-' (not first) pass.
QString SupportHostProblem(const QString &host);
// The X display the server shares: this program's own DISPLAY. Empty in a Wayland session, which
// x11vnc cannot share, or without an X display.
QString RemoteControlDisplay();
// This desktop is a Wayland session: the program runs on Wayland, or only WAYLAND_DISPLAY is set.
bool IsWaylandSession();
// Why remote control cannot run on this desktop, or empty when it can.
QString RemoteControlSessionProblem();
// The server's arguments: it shares `display`, listens on no TCP port (IPv4 or IPv6), takes no
// options from the user's ~/.x11vncrc, and ends when the support computer's viewer disconnects.
QStringList RemoteControlServerArguments(const QString &display);
// The arguments that make the server running on `display` connect out to the viewer number `number`
// listens with at `host`: port 5500 + number.
QStringList RemoteControlConnectArguments(const QString &display, const QString &host, int number);
// An x11vnc serving `display` runs (its arguments name the display, or, without -display, its
// environment does): another user's or another display's server is not this desktop's.
bool IsRemoteControlServerRunning(const QString &display);
// "Install Tight VNC": the server comes from the system's packages; nothing is downloaded and run.
void InstallRemoteControlProgram();

class TfRemoteControlNew : public TfWizardBaseClass {
  Q_OBJECT
public:
  explicit TfRemoteControlNew(QWidget *parent = nullptr);
  ~TfRemoteControlNew() override;

  QListWidget *lbPrograms() const { return m_programs; }
  // What the connect page says instead of connecting when the support host is not usable.
  QLabel *lbHostHint() const { return m_hostHint; }
  // The two actions' rules, worked out again while the wizard is idle as the buttons' states.
  bool CanLaunch() const;
  bool CanConnect() const;
  // Starts the server for this desktop; in a session it cannot share, says so and starts nothing.
  void Launch();
  // Makes the running server connect out to the support computer `number` (1 to 9, or 0).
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
  QLabel *m_hostHint = nullptr;
  bool m_installShown = false;
  bool m_selectShown = false;
  QTimer *m_idle = nullptr;
};

}  // namespace kivo
