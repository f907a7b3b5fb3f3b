// The remote support wizard over x11vnc. The server is started listening on no port, so nobody on
// the network can reach this desktop through it; the numbered buttons then tell the running server,
// through its own remote-control switch ("-R connect:host:port"), to connect out to the viewer
// that support computer n keeps listening on port 5500 + n.
#include "kivoutil/NewRemoteControl.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo {

namespace {

constexpr auto kServer = "x11vnc";
constexpr auto kCaption = "Remote Control";
// A listening VNC viewer's display number n is the port 5500 + n.
constexpr int kViewerBasePort = 5500;
// How long the running server may take to take a connect request.
constexpr int kConnectRequestMs = 15000;

QString remoteSupportKey(const char *key) {
  return kivoIni().readString(QStringLiteral("RemoteSupport"), QString::fromLatin1(key), QString()).trimmed();
}

// The folder under /proc of every running process.
QStringList processFolders() {
  QStringList out;
  const QDir proc(QStringLiteral("/proc"));
  for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    entry.toInt(&number);
    if (number)
      out << proc.filePath(entry);
  }
  return out;
}

// The arguments of a running process, as far as they can be read.
QStringList processArguments(const QString &procEntry) {
  QFile file(procEntry + QStringLiteral("/cmdline"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QStringList out;
  for (const QByteArray &part : file.readAll().split('\0'))
    out << QString::fromLocal8Bit(part);
  if (!out.isEmpty() && out.last().isEmpty())
    out.removeLast();  // after the last argument's NUL
  return out;
}

// A running process's DISPLAY; empty where its environment cannot be read (another user's).
QString processDisplay(const QString &procEntry) {
  QFile file(procEntry + QStringLiteral("/environ"));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  for (const QByteArray &entry : file.readAll().split('\0')) {
    if (entry.startsWith("DISPLAY="))
      return QString::fromLocal8Bit(entry.mid(8));
  }
  return {};
}

}  // namespace

QStringList ListProcesses() {
  QStringList out;
  for (const QString &path : processFolders()) {
    // The executable's path where it can be read (a process of this user); else the command name,
    // which a script started by its own name also carries.
    const QString exe = QFileInfo(path + QStringLiteral("/exe")).symLinkTarget();
    QFile comm(path + QStringLiteral("/comm"));
    const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
    if (!exe.isEmpty())
      out << exe;
    if (!name.isEmpty() && QFileInfo(exe).fileName() != name)
      out << name;
  }
  return out;
}

bool IsProcessRunning(const QString &name, bool fullPath) {
  for (const QString &running : ListProcesses()) {
    const QString compared = fullPath ? running : QFileInfo(running).fileName();
    if (compared.compare(name, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

QStringList KnownRemoteControlPrograms() {
  const QString found = QStandardPaths::findExecutable(QString::fromLatin1(kServer));
  return found.isEmpty() ? QStringList() : QStringList{found};
}

QString RemoteSupportHost() {
  const QString host = remoteSupportKey("Host");
  return host.isEmpty() ? remoteSupportKey("SupportHost") : host;
}

QString SupportHostProblem(const QString &host) {
  if (host.isEmpty())
    return QStringLiteral(
        "No support computer is set up for this installation: fill in Host in the "
        "[RemoteSupport] section of kivo.ini.");
  const bool plain = std::all_of(host.cbegin(), host.cend(), [](QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' ||
           c == u'-';
  });
  if (!plain || host.startsWith(u'-'))
    return QStringLiteral(
        "The support host set in kivo.ini ([RemoteSupport] Host) is not a plain host name or "
        "address: fill in the support computer's name or IPv4 address alone.");
  return {};
}

bool IsWaylandSession() {
  if (QGuiApplication::platformName() == QLatin1String("wayland"))
    return true;
  return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY");
}

QString RemoteControlDisplay() { return IsWaylandSession() ? QString() : qEnvironmentVariable("DISPLAY"); }

QString RemoteControlSessionProblem() {
  if (IsWaylandSession())
    return QStringLiteral(
        "Remote control needs an X11 session: the VNC server x11vnc shares X11 desktops only, "
        "and this is a Wayland session. Log out, choose an X11 (Xorg) session at the login "
        "screen, then open Remote Control again.");
  if (RemoteControlDisplay().isEmpty())
    return QStringLiteral(
        "Remote control needs an X11 session: this program runs without an X display "
        "(DISPLAY is not set).");
  return {};
}

QStringList RemoteControlServerArguments(const QString &display) {
  // "-rfbport 0" alone still leaves the IPv6 listener on port 5900: both are turned off. "-once"
  // (also x11vnc's default) ends the server when the support computer's viewer disconnects, so the
  // desktop is shared for one session at a time; nothing in a ~/.x11vncrc can turn listening back on.
  return {QStringLiteral("-norc"),    QStringLiteral("-display"), display,
          QStringLiteral("-rfbport"), QStringLiteral("0"),        QStringLiteral("-rfbportv6"),
          QStringLiteral("0"),        QStringLiteral("-once")};
}

QStringList RemoteControlConnectArguments(const QString &display, const QString &host, int number) {
  // The request travels as a property of the display, which the running server watches.
  return {QStringLiteral("-norc"), QStringLiteral("-display"), display, QStringLiteral("-R"),
          QStringLiteral("connect:%1:%2").arg(host).arg(kViewerBasePort + number)};
}

bool IsRemoteControlServerRunning(const QString &display) {
  if (display.isEmpty())
    return false;
  for (const QString &path : processFolders()) {
    QFile comm(path + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly) ||
        QString::fromLocal8Bit(comm.readAll()).trimmed().compare(QLatin1String(kServer), Qt::CaseInsensitive) != 0)
      continue;
    const QStringList args = processArguments(path);
    // A request or a question on its way to a server is not one.
    static const QStringList requests{QStringLiteral("-R"), QStringLiteral("-r"), QStringLiteral("-remote"),
                                      QStringLiteral("-Q"), QStringLiteral("-query")};
    if (std::any_of(requests.cbegin(), requests.cend(), [&](const QString &r) { return args.contains(r); }))
      continue;
    const qsizetype at = args.indexOf(QLatin1String("-display"));
    const QString served = at >= 0 && at + 1 < args.size() ? args.at(at + 1) : processDisplay(path);
    if (served == display)
      return true;
  }
  return false;
}

void InstallRemoteControlProgram() {
  // Nothing is downloaded from here: the question says what will happen.
  if (!confirm(QStringLiteral("Remote control uses the VNC server x11vnc from the system's packages; nothing is "
                              "downloaded from here. This will show how to install it, do you want to proceed"),
               QString::fromLatin1(kCaption)))
    return;
  // The server is a package of the system, installed and kept up to date by it: a program fetched
  // from the web and run from here would run unchecked.
  showMessage(QStringLiteral("Remote control uses the VNC server x11vnc, which comes with the system's packages. "
                             "Ask whoever looks after this computer to install the package \"x11vnc\" (for "
                             "example: sudo apt install x11vnc), then open Remote Control again."),
              QString::fromLatin1(kCaption));
}

TfRemoteControlNew::TfRemoteControlNew(QWidget *parent) : TfWizardBaseClass(parent) {
  setObjectName(QStringLiteral("TfRemoteControlNew"));
  setWindowTitle(QString::fromLatin1(kCaption));

  m_install = new QWidget;
  m_install->setObjectName(QStringLiteral("tsInstallVNC"));
  auto *installBox = new QVBoxLayout(m_install);
  installBox->addWidget(new QLabel(QStringLiteral("To Install TightVNC click the Install Button Below")));
  auto *install = new QPushButton(QStringLiteral("Install TightVNC"));
  install->setObjectName(QStringLiteral("bbInstallVNC"));
  connect(install, &QPushButton::clicked, this, [this] {
    InstallRemoteControlProgram();
    m_programs->clear();
    m_programs->addItems(KnownRemoteControlPrograms());
    if (m_programs->count() > 0)
      m_programs->setCurrentRow(0);
  });
  installBox->addWidget(install);
  installBox->addStretch();

  m_select = new QWidget;
  m_select->setObjectName(QStringLiteral("tsSelectVNC"));
  auto *selectBox = new QVBoxLayout(m_select);
  selectBox->addWidget(new QLabel(QStringLiteral("Remote control Program to use")));
  m_programs = new QListWidget;
  m_programs->setObjectName(QStringLiteral("lbPrograms"));
  selectBox->addWidget(m_programs);
  m_launch = new QPushButton(QStringLiteral("Launch"));
  m_launch->setObjectName(QStringLiteral("bbLaunch"));
  connect(m_launch, &QPushButton::clicked, this, &TfRemoteControlNew::Launch);
  selectBox->addWidget(m_launch);

  m_connect = new QWidget;
  m_connect->setObjectName(QStringLiteral("tsConnect"));
  auto *connectBox = new QVBoxLayout(m_connect);
  connectBox->addWidget(
      new QLabel(QStringLiteral("Clicking on one of the numbered buttons below will allow the "
                                "corresponding \ncomputer at Corvel Systems to remotely control "
                                "your computer")));
  auto *grid = new QGridLayout;
  for (int i = 0; i < 10; ++i) {
    const int number = (i + 1) % 10;  // "1" to "9", then "0"
    auto *button = new QPushButton(QString::number(number));
    button->setObjectName(QStringLiteral("bbConnect%1").arg(number));
    connect(button, &QPushButton::clicked, this, [this, number] { Connect(number); });
    grid->addWidget(button, i / 5, i % 5);
    m_numbers << button;
  }
  connectBox->addLayout(grid);
  m_hostHint = new QLabel;
  m_hostHint->setObjectName(QStringLiteral("lbHostHint"));
  m_hostHint->setWordWrap(true);
  m_hostHint->hide();
  connectBox->addWidget(m_hostHint);
  m_restart = new QPushButton(QStringLiteral("Try to restart remote control"));
  m_restart->setObjectName(QStringLiteral("bbRestart"));
  connect(m_restart, &QPushButton::clicked, this, &TfRemoteControlNew::Launch);
  connectBox->addWidget(m_restart);
  connectBox->addStretch();

  AddPage(m_install);
  AddPage(m_select);
  AddPage(m_connect);

  m_programs->addItems(KnownRemoteControlPrograms());
  if (m_programs->count() > 0)
    m_programs->setCurrentRow(0);

  connect(pcWizard(), &QStackedWidget::currentChanged, this, [this] { pageShown(ActivePage()); });
  // Whether the server runs is asked again while the wizard is idle.
  m_idle = new QTimer(this);
  m_idle->setInterval(500);
  connect(m_idle, &QTimer::timeout, this, &TfRemoteControlNew::updateButtons);
  m_idle->start();
  updateButtons();
}

TfRemoteControlNew::~TfRemoteControlNew() = default;

void TfRemoteControlNew::showEvent(QShowEvent *event) {
  TfWizardBaseClass::showEvent(event);
  if (!event->spontaneous())
    QTimer::singleShot(0, this, [this] { pageShown(ActivePage()); });
}

QString TfRemoteControlNew::selectedProgram() const {
  const QListWidgetItem *item = m_programs->currentItem();
  return item ? item->text() : QString();
}

bool TfRemoteControlNew::CanLaunch() const {
  return !selectedProgram().isEmpty() && !IsRemoteControlServerRunning(RemoteControlDisplay());
}

bool TfRemoteControlNew::CanConnect() const {
  return !selectedProgram().isEmpty() && IsRemoteControlServerRunning(RemoteControlDisplay()) &&
         SupportHostProblem(RemoteSupportHost()).isEmpty();
}

bool TfRemoteControlNew::CanGoNext(QWidget *current) {
  if (current == m_install && m_programs->count() == 0)
    return false;
  return TfWizardBaseClass::CanGoNext(current);
}

void TfRemoteControlNew::updateButtons() {
  // One look at the running processes for both rules.
  const bool chosen = !selectedProgram().isEmpty();
  const bool running = chosen && IsRemoteControlServerRunning(RemoteControlDisplay());
  const bool launch = chosen && !running;
  // A host that cannot be used leaves the numbers off, saying which setting to fill in.
  const QString hostProblem = SupportHostProblem(RemoteSupportHost());
  const bool connectable = running && hostProblem.isEmpty();
  m_launch->setEnabled(launch);
  m_restart->setEnabled(launch);
  for (QPushButton *b : std::as_const(m_numbers))
    b->setEnabled(connectable);
  m_hostHint->setText(hostProblem);
  m_hostHint->setVisible(!hostProblem.isEmpty());
}

void TfRemoteControlNew::pageShown(QWidget *page) {
  if (page == m_install && !m_installShown) {
    m_installShown = true;
    if (m_programs->count() > 0)
      ClickNext();
  } else if (page == m_select && !m_selectShown) {
    m_selectShown = true;
    if (m_programs->count() == 1 && CanLaunch())
      Launch();
  }
}

void TfRemoteControlNew::Launch() {
  const QString program = selectedProgram();
  if (program.isEmpty())
    return;
  if (const QString problem = RemoteControlSessionProblem(); !problem.isEmpty()) {
    showMessage(problem, QString::fromLatin1(kCaption));
    return;
  }
  if (!CanLaunch())
    return;
  // Started on its own, it outlives the wizard, as the support session needs.
  if (!QProcess::startDetached(program, RemoteControlServerArguments(RemoteControlDisplay())))
    showMessage(QStringLiteral("%1 could not be started.").arg(program), QString::fromLatin1(kCaption));
  updateButtons();
  if (ActivePage() != m_connect)
    ClickNext();
}

void TfRemoteControlNew::Connect(int number) {
  const QString program = selectedProgram();
  if (program.isEmpty() || number < 0 || number > 9)
    return;
  const QString host = RemoteSupportHost();
  QString problem = RemoteControlSessionProblem();
  if (problem.isEmpty())
    problem = SupportHostProblem(host);
  if (!problem.isEmpty()) {
    showMessage(problem, QString::fromLatin1(kCaption));
    return;
  }
  // The host is one value of the argument list, never read by a shell. The request returns once
  // the server has it; whether the support computer answers shows on its screen.
  QProcess request;
  request.setProcessChannelMode(QProcess::ForwardedChannels);
  request.start(program, RemoteControlConnectArguments(RemoteControlDisplay(), host, number));
  if (!request.waitForFinished(kConnectRequestMs) || request.exitStatus() != QProcess::NormalExit ||
      request.exitCode() != 0) {
    request.kill();
    request.waitForFinished();
    showMessage(
        QStringLiteral("The remote control server could not be asked to connect to support computer %1.").arg(number),
        QString::fromLatin1(kCaption));
    return;
  }
  accept();
}

}  // namespace kivo

#include "moc_NewRemoteControl.cpp"
