// The remote support wizard over x11vnc: the server is started as it stands, and told to connect
// out to a support computer through its own remote-control switch ("-R connect:host:N", N the
// support computer's number, as a listening viewer's display number).
#include "kivoutil/NewRemoteControl.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace kivo {

namespace {

constexpr auto kServer = "x11vnc";
constexpr auto kCaption = "Remote Control";

}  // namespace

QStringList ListProcesses() {
  QStringList out;
  const QDir proc(QStringLiteral("/proc"));
  for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    entry.toInt(&number);
    if (!number)
      continue;
    // The executable's path where it can be read (a process of this user); else the command name,
    // which a script started by its own name also carries.
    const QString exe = QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget();
    QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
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
  return kivoIni().readString(QStringLiteral("RemoteSupport"), QStringLiteral("SupportHost"), QString()).trimmed();
}

void InstallRemoteControlProgram() {
  if (!confirm(QStringLiteral("This will download and install TightVNC, do you want to proceed"),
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
  return !selectedProgram().isEmpty() && !IsProcessRunning(QString::fromLatin1(kServer));
}

bool TfRemoteControlNew::CanConnect() const {
  return !selectedProgram().isEmpty() && IsProcessRunning(QString::fromLatin1(kServer));
}

bool TfRemoteControlNew::CanGoNext(QWidget *current) {
  if (current == m_install && m_programs->count() == 0)
    return false;
  return TfWizardBaseClass::CanGoNext(current);
}

void TfRemoteControlNew::updateButtons() {
  // One look at the running processes for both rules.
  const bool chosen = !selectedProgram().isEmpty();
  const bool running = chosen && IsProcessRunning(QString::fromLatin1(kServer));
  const bool launch = chosen && !running;
  const bool connectable = running;
  m_launch->setEnabled(launch);
  m_restart->setEnabled(launch);
  for (QPushButton *b : std::as_const(m_numbers))
    b->setEnabled(connectable);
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
  if (program.isEmpty() || !CanLaunch())
    return;
  // Started on its own, it outlives the wizard, as the support session needs.
  if (!QProcess::startDetached(program, {}))
    showMessage(QStringLiteral("%1 could not be started.").arg(program), QString::fromLatin1(kCaption));
  updateButtons();
  if (ActivePage() != m_connect)
    ClickNext();
}

void TfRemoteControlNew::Connect(int number) {
  const QString program = selectedProgram();
  if (program.isEmpty())
    return;
  const QString host = RemoteSupportHost();
  if (host.isEmpty()) {
    showMessage(QStringLiteral("No support computer is set up for this installation ([RemoteSupport] SupportHost "
                               "in kivo.ini)."),
                QString::fromLatin1(kCaption));
    return;
  }
  // The host is one value of the argument list, never read by a shell.
  QProcess::startDetached(program, {QStringLiteral("-R"), QStringLiteral("connect:%1:%2").arg(host).arg(number)});
  accept();
}

}  // namespace kivo

#include "moc_NewRemoteControl.cpp"
