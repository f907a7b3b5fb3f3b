// The read-in and maintenance entry points, and the "Read in Data" hub.
#include "exchange/ReadIn.h"

#include "ui_ReadIn.h"

#include "transfer/ReadinDS.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/NotAvailable.h"
#include "common/Useful.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <exception>

namespace kivo {

void ShowSystemMaintenance() { ShowNotAvailable(QStringLiteral("ShowSystemMaintenance")); }

bool ShowSyncroServerReadIn() {
  ShowNotAvailable(QStringLiteral("ShowSyncroServerReadIn"));
  return false;
}

bool ShowVDReadIn() {
  ShowNotAvailable(QStringLiteral("ShowVDReadIn"));
  return false;
}

// ---- The hub

namespace {

// The readers the automatic read runs, by their dispatch rows.
const QString kListingsCommand = QStringLiteral("miKivoraListings");
const QString kBuyersCommand = QStringLiteral("miKivoraBuyers");
const QString kSalesHistoryCommand = QStringLiteral("miKivoraSalesHistory");

}  // namespace

TReadinKivo::TReadinKivo(QWidget *parent)
    : TReadinKivo(QCoreApplication::applicationFilePath(), QCoreApplication::arguments(), parent) {}

TReadinKivo::TReadinKivo(const QString &programFile, const QStringList &arguments, QWidget *parent)
    : TStdForm(parent), ui(new Ui::TReadinKivo), m_context(programFile, arguments) {
  ui->setupUi(this);
  FormCreate();
}

TReadinKivo::~TReadinKivo() { FormDestroy(); }

void TReadinKivo::FormCreate() {
  StdFormCore::FormCreate();
  ui->TrnDir->setText(m_context.TrnDir());
  if (m_context.ReaderMode()) {
    ui->ReadREINZ->hide();
    ReadInContext::SetUnattended(true);
  } else {
    ReadInContext::SetUnattended(false);
  }
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->TrnDir, &QLineEdit::textChanged, this, [this](const QString &folder) { m_context.SetTrnDir(folder); });
  for (QMenu *menu : findChildren<QMenu *>())
    menu->setToolTipsVisible(true);
  bindCommands();
}

void TReadinKivo::FormDestroy() {
  if (!m_context.ReaderMode())
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReadInDir"), m_context.TrnDir());
  ReadInContext::SetUnattended(false);
  StdFormCore::FormDestroy();
}

void TReadinKivo::bindCommands() {
  for (const ReadInDispatch &d : ReadInDispatchTable()) {
    const QString command = d.command;
    if (auto *button = findChild<QAbstractButton *>(command))
      connect(button, &QAbstractButton::clicked, this, [this, command] { RunCommand(command); });
    else if (auto *action = findChild<QAction *>(command))
      connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  }
  UpdateCommands();
}

void TReadinKivo::UpdateCommands() {
  for (const ReadInDispatch &d : ReadInDispatchTable()) {
    const bool available = m_context.available(d);
    const QString hint = available ? QString() : NotAvailableYetHint(d.caption);
    if (auto *button = findChild<QAbstractButton *>(d.command)) {
      button->setEnabled(available);
      button->setToolTip(hint);
    } else if (auto *action = findChild<QAction *>(d.command)) {
      action->setEnabled(available);
      action->setToolTip(available ? action->text() : hint);
      action->setStatusTip(hint);
    }
  }
}

void TReadinKivo::RunCommand(const QString &command) {
  const ReadInDispatch *d = FindReadInDispatch(command);
  if (!d)
    return;
  if (!m_context.available(*d)) {
    showMessage(NotAvailableYetHint(d->caption));
    return;
  }
  QString file;
  if (!d->filter.isEmpty()) {
    file = m_context.DialogFolder(d->folder);
    if (!openFileName(d->caption, QtFileFilter(d->filter), file) || file.isEmpty())
      return;  // cancelled: quietly back to the hub
  }
  try {
    if (m_context.run(d->reader, file))
      m_readSomething = true;
  } catch (const std::exception &e) {
    // The reader's failure ends this command only; the hub stays open.
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
}

bool TReadinKivo::AutoReadIn() {
  if (!DiskInFloppyDrive(RemovableMediaFolder())) {
    exec();
    return m_readSomething;
  }
  m_context.ReadAlterations = true;
  if (m_context.TrnDirIsRemovableMedia() && !m_context.TransferFile(QStringLiteral("kivovd.trn")).isEmpty() &&
      confirm(QStringLiteral("Automatically Read in Data?"))) {
    m_context.ReadAlterations = confirm(QStringLiteral("Read in Alterations?"));
    show();
    ui->ReadLbl->setText(QStringLiteral("Reading Data"));
    ui->ReadLbl->show();
    // Each of the three files is read by its own reader; one not in this version says so, and
    // the read is then not reported as completed.
    bool complete = true;
    const auto read = [&](const QString &command, const QString &file) {
      const ReadInDispatch *d = FindReadInDispatch(command);
      if (!m_context.available(*d)) {
        showMessage(NotAvailableYetHint(d->caption));
        complete = false;
        return;
      }
      try {
        if (m_context.run(d->reader, file))
          m_readSomething = true;
      } catch (const std::exception &e) {
        messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
        complete = false;
      }
    };
    read(kListingsCommand, m_context.TransferFile(QStringLiteral("kivovd.trn")));
    ReadInContext::SetUnattended(true);
    const QString buyers = m_context.TransferFile(QStringLiteral("kivobuy.txt"));
    if (!buyers.isEmpty())
      read(kBuyersCommand, buyers);
    const QString salesHistory = m_context.TransferFile(QStringLiteral("SaleHist.txt"));
    if (!salesHistory.isEmpty())
      read(kSalesHistoryCommand, salesHistory);
    ui->ReadLbl->hide();
    ReadInContext::SetUnattended(m_context.ReaderMode());
    if (complete)
      showMessage(QStringLiteral("Readin of Data completed"));
    hide();
  }
  exec();
  return m_readSomething;
}

bool RunReadInHub() {
  try {
    Create_dmRead();
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    return false;
  }
  bool read = false;
  {
    TReadinKivo hub;
    read = hub.AutoReadIn();
  }
  // The hub's readers are done with the module: the next read-in starts on fresh tables.
  Free_dmRead();
  return read;
}

}  // namespace kivo
