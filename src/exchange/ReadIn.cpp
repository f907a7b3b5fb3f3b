// The read-in and maintenance entry points, and the "Read in Data" hub.
#include "exchange/ReadIn.h"

#include "ui_ReadIn.h"

#include "exchange/BrackleyXfer.h"
#include "exchange/CSVContactWizard.h"
#include "exchange/CordaleTransferSelect.h"
#include "exchange/KPXReadIn.h"
#include "exchange/ReadInILS.h"
#include "exchange/RealBaseContactTransfer.h"
#include "exchange/RealNZContactImport.h"
#include "exchange/ThornellCMS.h"
#include "exchange/TransferPennard.h"
#include "exchange/VCardImporter.h"
#include "exchange/VDReadIn.h"
#include "exchange/VisionRuralTransfer.h"
#include "exchange/VisionXfer.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"
#include "transfer/TrnReader.h"
#include "ui/JobRunner.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/NotAvailable.h"
#include "common/Useful.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressBar>

#include <exception>
#include <functional>

namespace kivo {

// ---- The hub

namespace {

// The readers the automatic read runs, by their dispatch rows.
const QString kListingsCommand = QStringLiteral("miKivoraListings");
const QString kBuyersCommand = QStringLiteral("miKivoraBuyers");
const QString kSalesHistoryCommand = QStringLiteral("miKivoraSalesHistory");

}  // namespace

// Reader mode is decided from the running program's own path and arguments; the other constructor
// takes both from its caller.
TReadinKivo::TReadinKivo(QWidget *parent)
    : TReadinKivo(QCoreApplication::applicationFilePath(), QCoreApplication::arguments(), parent) {}

TReadinKivo::TReadinKivo(const QString &programFile, const QStringList &arguments, QWidget *parent)
    : TStdForm(parent), ui(new Ui::TReadinKivo), m_context(programFile, arguments) {
  ui->setupUi(this);
  // The menus sit along the top as a window's menu bar does, taking only their own height.
  ui->layout->setMenuBar(ui->MainMenu1);
  // Comes after setupUi, because FormCreate fills the controls and finds the command buttons and
  // menu entries by name.
  FormCreate();
}

TReadinKivo::~TReadinKivo() { FormDestroy(); }

void TReadinKivo::FormCreate() {
  StdFormCore::FormCreate();
  // The text is set before textChanged is connected below, so filling the box does not write the
  // folder back to the context.
  ui->TrnDir->setText(m_context.TrnDir());
  // The unattended flag is static and shared by the whole program, so each new hub sets it one way
  // or the other instead of trusting what was left there.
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
  // The readers of this version; the other commands stay disabled.
  m_context.setReader(QStringLiteral("ReadListClick"), [this](const QString &) { return ReadListClick(); });
  // The first argument must equal the reader name in a dispatch row, as that is the key RunCommand
  // passes to the context. A lambda that leaves its argument unnamed takes no file from the hub.
  m_context.setReader(QStringLiteral("ShowVDReadIn"), [](const QString &) { return ShowVDReadIn(); });
  m_context.setReader(QStringLiteral("VCardImporter"), [](const QString &) { return ImportVCards(); });
  m_context.setReader(QStringLiteral("ContactsFromCSV"),
                      [](const QString &file) { return ImportContactsFromCSV(file); });
  m_context.setReader(QStringLiteral("RealNZContactImporter"),
                      [](const QString &file) { return ImportRealNZContacts(file); });
  m_context.setReader(QStringLiteral("CordaleTransferSelectSource"),
                      [](const QString &) { return ShowCordaleTransferSelectSource(); });
  m_context.setReader(QStringLiteral("TransferPennardExcel"),
                      [](const QString &file) { return TransferPennardExcel(file); });
  m_context.setReader(QStringLiteral("ShowReadInILS"), [](const QString &file) { return ShowReadInILS(file); });
  registerLegacyReaders();
  registerStatReaders();
  m_context.setReader(QStringLiteral("ShowKPXReadIN"), [](const QString &) { return ShowKPXReadIN(nullptr); });
  m_context.setReader(QStringLiteral("ShowBrackleyTransfer"),
                      [](const QString &file) { return ShowBrackleyTransfer(file); });
  m_context.setReader(QStringLiteral("ShowVisionTransferUtility"),
                      [](const QString &file) { return ShowVisionTransferUtility(file); });
  m_context.setReader(QStringLiteral("ShowVisionRuralTransfer"),
                      [](const QString &file) { return ShowVisionRuralTransfer(file); });
  m_context.setReader(QStringLiteral("RealBaseTransferSelect"),
                      [](const QString &) { return ShowRealBaseTransferSelect(); });
  m_context.setReader(QStringLiteral("ShowThornellCMSTransfer"),
                      [](const QString &file) { return ShowThornellCMSTransfer(file); });
  m_context.setReader(QStringLiteral("ShowVisionAdsTransfer"),
                      [](const QString &file) { return ShowVisionAdsTransfer(file); });
  // Must stay last: it ends in UpdateCommands, which asks the context about every row. A reader
  // registered later would leave its command disabled until UpdateCommands is called again.
  bindCommands();
}

void TReadinKivo::FormDestroy() {
  // In reader mode the folder is not stored, so the ReadInDir setting keeps the value of the last
  // ordinary hub.
  if (!m_context.ReaderMode())
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("ReadInDir"), m_context.TrnDir());
  // Cleared because the static flag outlives the hub and would otherwise stay on for the rest of
  // the program.
  ReadInContext::SetUnattended(false);
  StdFormCore::FormDestroy();
}

void TReadinKivo::bindCommands() {
  // A control is tied to its row only by its object name, which must equal the command. Buttons
  // are looked for before menu entries, and a row with neither is passed over.
  for (const ReadInDispatch &d : ReadInDispatchTable()) {
    const QString command = d.command;
    if (auto *button = findChild<QAbstractButton *>(command))
      connect(button, &QAbstractButton::clicked, this, [this, command] { RunCommand(command); });
    else if (auto *action = findChild<QAction *>(command))
      connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  }
  UpdateCommands();
}

// Can be called again at any time: each state and hint is worked out afresh from the readers
// registered at that moment.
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
  // A sub-menu none of whose entries can run is disabled too; the menu bar's own menus stay open
  // so that what the hub offers can be seen with its hints.
  const std::function<bool(QMenu *)> anyEnabled = [&](QMenu *menu) {
    // Works from the innermost menu outwards, since a sub-menu counts as enabled only when
    // something below it is. Separators do not count, and an empty menu gives false.
    bool any = false;
    for (QAction *a : menu->actions()) {
      if (QMenu *sub = a->menu())
        any = anyEnabled(sub) || any;
      else if (!a->isSeparator() && a->isEnabled())
        any = true;
    }
    menu->menuAction()->setEnabled(any);
    return any;
  };
  for (QAction *top : ui->MainMenu1->actions())
    if (QMenu *menu = top->menu()) {
      anyEnabled(menu);
      // Undoes what anyEnabled has just done to the top entry; its sub-menus keep their result.
      top->setEnabled(true);
    }
}

void TReadinKivo::RunCommand(const QString &command) {
  const ReadInDispatch *d = FindReadInDispatch(command);
  if (!d)
    return;
  // Checked again although the control would be disabled, because this method is public and can be
  // called without one.
  if (!m_context.available(*d)) {
    showMessage(NotAvailableYetHint(d->caption));
    return;
  }
  QString file;
  // RealNZ residential data copied to the clipboard is offered before a file is asked for.
  if (d->reader == QLatin1String("ShowVisionTransferUtility"))
    file = VisionFileFromClipboard();
  // A file is asked for only when the row has a filter and the clipboard gave nothing. A row
  // without a filter runs its reader with an empty name.
  if (file.isEmpty() && !d->filter.isEmpty()) {
    // The variable does two jobs: it goes into the dialog as the starting folder and comes back as
    // the chosen file.
    file = m_context.DialogFolder(d->folder);
    if (!openFileName(d->caption, QtFileFilter(d->filter), file) || file.isEmpty())
      return;  // cancelled: quietly back to the hub
  }
  try {
    // The flag is only ever set, not cleared, so one successful read makes AutoReadIn return true
    // even if later commands fail.
    if (m_context.run(d->reader, file))
      m_readSomething = true;
  } catch (const std::exception &e) {
    // The reader's failure ends this command only; the hub stays open.
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
  }
}

bool TReadinKivo::ReadListClick() {
  QDir folder(m_context.TrnDir());
  // Name order ignores case, so "a.trn" is read before "B.trn".
  const QFileInfoList files =
      folder.entryInfoList({QStringLiteral("*.trn")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
  if (files.isEmpty()) {
    showMessage(
        QStringLiteral("No transfer files (*.trn) were found in %1").arg(QDir::toNativeSeparators(folder.path())));
    return false;
  }
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Transfer file read-in"));
  qint64 bytes = 0;
  for (const QFileInfo &f : files)
    bytes += f.size();
  // One step stands for 600 bytes: 6000 bytes give a maximum of 10. A total of 300 would divide to
  // 0 and is raised to 1, because Qt draws a bar with the range 0 to 0 as a busy indicator.
  ui->ProgressBar1->setMaximum(int(qMax<qint64>(1, bytes / 600)));
  ui->ProgressBar1->setValue(0);
  ui->ProgressBar1->show();
  ui->ReadLbl->show();
  // The files are read through the program's read-in module, bound to this thread: the read runs
  // here, the hub's label and bar painting between files.
  JobView view;
  view.show = [this](const ProgressState::Snapshot &s) {
    ui->ReadLbl->setText(s.text);
    // Capped because every file adds 10 steps beyond its size. Two files of 6000 bytes give a
    // maximum of 20, while the steps done reach 20 and then 40.
    ui->ProgressBar1->setValue(int(qMin<qint64>(ui->ProgressBar1->maximum(), s.done)));
  };
  runJobHere(view, [&](ProgressSink &progress) {
    qint64 done = 0;
    progress.report(done, bytes / 600, QStringLiteral("Preparing to read in"));
    for (const QFileInfo &f : files) {
      QFile file(f.absoluteFilePath());
      TrnFile trn;
      if (!file.open(QIODevice::ReadOnly)) {
        log.Refused({f.fileName(), 0}, file.errorString());
        // A file that cannot be opened ends the whole run, as do a parse error and an incomplete
        // read below; the files after it in name order are left alone.
        break;
      }
      // The whole file is checked before anything is written, then read again record by record.
      if (!ParseTrnStream(file, f.fileName(), trn, {})) {
        log.Refused({f.fileName(), trn.errorLine}, trn.error);
        break;
      }
      // Taken from each file's own parse, and set before its records are read.
      m_context.TenCharacterDates = trn.tenCharacterDates;
      progress.setText(QStringLiteral("Reading Listings"));
      TTrnReader reader(dm, log);
      reader.ReadAlterations = m_context.ReadAlterations;
      const bool complete = reader.Read(file, trn);
      done += f.size() / 600 + 10;
      progress.report(done, bytes / 600);
      if (!complete)
        break;
    }
    progress.setText(QStringLiteral("Finished Reading in Listings"));
  });
  ui->ProgressBar1->hide();
  const QString saved = log.Save(QStringLiteral("TransferFileReadIn.log"));
  QString summary = QStringLiteral("Transfer files read in.\n") + log.Summary();
  if (!saved.isEmpty())
    summary += QStringLiteral("\nThe log is kept in %1").arg(QDir::toNativeSeparators(saved));
  messageDlg(summary, log.Complete() ? MsgType::Information : MsgType::Warning, Ok);
  // Counted from the log and not from how the run ended, so a run that broke off after adding one
  // listing still returns true.
  return log.Count(ReadInDecision::Added) + log.Count(ReadInDecision::Updated) > 0;
}

bool TReadinKivo::AutoReadIn() {
  if (!DiskInFloppyDrive(RemovableMediaFolder())) {
    exec();
    return m_readSomething;
  }
  m_context.ReadAlterations = true;
  // The checks run from left to right, so the question appears only when the folder is the
  // removable one and holds the file.
  if (m_context.TrnDirIsRemovableMedia() && !m_context.TransferFile(QStringLiteral("kivovd.trn")).isEmpty() &&
      confirm(QStringLiteral("Automatically Read in Data?"))) {
    // The answer stays in the context after the automatic read, so it also applies to transfer
    // files read by hand from the hub shown afterwards.
    m_context.ReadAlterations = confirm(QStringLiteral("Read in Alterations?"));
    // Shown without exec, so that the label and progress bar are visible while the reads run in
    // this same call.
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
        // The failure is reported and the next file is still tried; only the closing message is
        // held back.
        messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
        complete = false;
      }
    };
    read(kListingsCommand, m_context.TransferFile(QStringLiteral("kivovd.trn")));
    // Switched on for the buyers and sales history only. The listings above are read with whatever
    // FormCreate chose, and the line after these reads puts that choice back.
    ReadInContext::SetUnattended(true);
    const QString buyers = m_context.TransferFile(QStringLiteral("kivobuy.txt"));
    // A missing buyers file is no failure: it is passed over and the read can still be reported as
    // completed. The sales history is treated alike.
    if (!buyers.isEmpty())
      read(kBuyersCommand, buyers);
    const QString salesHistory = m_context.TransferFile(QStringLiteral("SaleHist.txt"));
    if (!salesHistory.isEmpty())
      read(kSalesHistoryCommand, salesHistory);
    ui->ReadLbl->hide();
    ReadInContext::SetUnattended(m_context.ReaderMode());
    if (complete)
      showMessage(QStringLiteral("Readin of Data completed"));
    // The window has to be hidden before the exec below, since Qt applies a change to modal only
    // when a window is shown anew.
    hide();
  }
  exec();
  return m_readSomething;
}

bool RunReadInHub() {
  try {
    // Made before the hub, so that a failure is shown by itself and no hub opens.
    Create_dmRead();
  } catch (const std::exception &e) {
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    return false;
  }
  bool read = false;
  {
    // The inner block destroys the hub, and so runs its FormDestroy, before the module its readers
    // use is freed.
    TReadinKivo hub;
    read = hub.AutoReadIn();
  }
  // The hub's readers are done with the module: the next read-in starts on fresh tables.
  Free_dmRead();
  return read;
}

}  // namespace kivo

#include "moc_ReadIn.cpp"
