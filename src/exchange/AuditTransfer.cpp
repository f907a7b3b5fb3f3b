// "Audit Transfer".
#include "exchange/AuditTransfer.h"

#include "ui_AuditTransfer.h"

#include "transfer/AuditFile.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "common/Dialogs.h"
#include "ui/JobRunner.h"
#include "ui/UsefulUi.h"

#include <QFile>
#include <QScopeGuard>

namespace kivo {

QPointer<TfAuditTransfer> fAuditTransfer;

TfAuditTransfer::TfAuditTransfer(QWidget *parent) : QDialog(parent), ui(new Ui::TfAuditTransfer) {
  ui->setupUi(this);
  connect(ui->bOK, &QPushButton::clicked, this, &QDialog::accept);
}

TfAuditTransfer::~TfAuditTransfer() = default;

void TfAuditTransfer::reject() {
  // Closing the window during the run cancels it; after the run it closes as OK does.
  if (m_running) {
    ui->bCancel->click();
    return;
  }
  QDialog::reject();
}

bool TfAuditTransfer::Run(const QString &file) {
  ui->bCancel->setEnabled(true);
  // OK is wired straight to accept, which would close the window without passing through reject,
  // so it stays disabled until the run is over.
  ui->bOK->setEnabled(false);
  ui->mLog->clear();
  QFile in(file);
  AuditFile audit;
  // A file that cannot be opened and one that cannot be parsed end alike, before the window is
  // shown.
  if (!in.open(QIODevice::ReadOnly) || !ParseAuditFile(in.readAll(), audit)) {
    showMessage(QStringLiteral("Invalid Audit File, aborting"));
    return false;
  }
  ui->lStatus->setText(QStringLiteral("Processing..."));
  ui->lCount->setText(QStringLiteral("0"));
  m_cancelled = false;
  // Answering No leaves here before the read-in module is fetched or any status applied.
  if (!confirm(QStringLiteral("Read In Audit File\n") + audit.created))
    return false;
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Audit Transfer"));
  TAuditReader reader(dm, log);
  log.OnLine([this](const QString &line) { ui->mLog->appendPlainText(line); });
  // Shown without waiting, since the run below goes on in this same function; exec at the end does
  // the waiting.
  show();
  m_running = true;
  // On this thread: the statuses are written through the program's read-in module.
  JobView view;
  view.window = this;
  view.cancelButtons << ui->bCancel;
  view.show = [this](const ProgressState::Snapshot &s) {
    ui->lRef->setText(s.text);
    ui->lCount->setText(QString::number(s.done));
  };
  {
    // Clears the flag even when the run throws; left set, reject would go on clicking Cancel and
    // never close the window.
    const auto idle = qScopeGuard([this] { m_running = false; });
    m_cancelled =
        runJobHere(view, [&](ProgressSink &progress) { reader.ApplyAll(audit, progress); }) == JobEnd::Cancelled;
  }
  // The run's lines are all in by now, so the log lets go of the window before it is saved.
  log.OnLine(nullptr);
  log.Save(QStringLiteral("AuditTransfer.log"));
  ui->bCancel->setEnabled(false);
  ui->bOK->setEnabled(true);
  ui->lStatus->setText(m_cancelled ? QStringLiteral("Operation Canceled!") : QStringLiteral("Operation Complete!"));
  ui->bOK->setFocus();
  // Keeps the finished window up, with its log and status, until the user closes it.
  exec();
  return m_cancelled;
}

// Exceptions from making the form or from the run end here as an error message and the result
// false.
bool ShowAuditTransfer(const QString &file) {
  try {
    return CheckAndCreateForm(fAuditTransfer)->Run(file);
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    return false;
  }
}

}  // namespace kivo

#include "moc_AuditTransfer.cpp"
