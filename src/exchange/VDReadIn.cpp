// "Vendara Readin": load, read in, close.
#include "exchange/VDReadIn.h"

#include "ui_VDReadIn.h"

#include "transfer/ReadinDS.h"
#include "transfer/TransferArchive.h"

#include "common/DbPrompts.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/BDESupport.h"
#include "ui/JobRunner.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace kivo {

namespace {

const QString kTransferZip = QStringLiteral("transferdata.zip");

}  // namespace

// Returns a reference to the one stored function, so assigning to the result replaces the viewer
// for the whole program. An empty function is allowed: the caller tests it and then opens nothing.
std::function<void(const QString &)> &TfVDReadIn::OpenLogFile() {
  static std::function<void(const QString &)> open = [](const QString &file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  };
  return open;
}

// The option boxes are connected before FormShow fills them, so the ticks set there do fire
// ChangeIniSetting; m_loadingSettings keeps them from counting as the user's changes.
TfVDReadIn::TfVDReadIn(QWidget *parent) : QDialog(parent), ui(new Ui::TfVDReadIn) {
  ui->setupUi(this);
  connect(ui->LoadData, &QPushButton::clicked, this, [this] { LoadDataClick(); });
  connect(ui->bbReadInData, &QPushButton::clicked, this, [this] { bbReadInDataClick(); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::reject);
  for (QCheckBox *option :
       {ui->cbObeyControlFile, ui->cbPartialVendor, ui->cbOverwriteListings, ui->cbOverwriteAdvertising})
    connect(option, &QCheckBox::toggled, this, [this] { ChangeIniSetting(); });
  FormShow();
}

// Covers a form destroyed without having been closed through done. After a normal close m_run is
// already empty and no folder is removed twice.
TfVDReadIn::~TfVDReadIn() { closeTables(); }

QList<QCheckBox *> TfVDReadIn::sectionBoxes() const {
  return {ui->cbListings, ui->cbSales, ui->cbAdvertising, ui->cbBuyers, ui->cbSperSol, ui->cbActivity};
}

void TfVDReadIn::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  ui->LoadData->setFocus();
}

// Runs once, from the constructor, and not each time the window is shown. It leaves the section
// boxes and the read button disabled until LoadDataClick has opened an archive.
void TfVDReadIn::FormShow() {
  m_loadingSettings = true;
  const TVDReadInOptions o = TVDReadInOptions::Load();
  ui->cbObeyControlFile->setChecked(o.ObeyControlFile);
  ui->cbPartialVendor->setChecked(o.PartialVendor);
  ui->cbOverwriteListings->setChecked(o.OverwriteListings);
  ui->cbOverwriteAdvertising->setChecked(o.OverwriteAdvertising);
  // Has to be lowered only after the last setChecked above, or that tick would mark the settings
  // as changed.
  m_loadingSettings = false;
  m_settingsChanged = false;
  ui->mLog->clear();
  for (QCheckBox *box : sectionBoxes()) {
    box->setChecked(false);
    box->setEnabled(false);
  }
  ui->bbReadInData->setEnabled(false);
}

void TfVDReadIn::ChangeIniSetting() {
  if (!m_loadingSettings)
    m_settingsChanged = true;
}

// Used on reload, on close and by the destructor, so it must do no harm when nothing is loaded.
// The tables are closed before their folder is removed, since files still open cannot be deleted
// on Windows.
void TfVDReadIn::closeTables() {
  m_tables.Close();
  // Only this run's own folder goes: other archives unpacked beside it stay.
  if (!m_run.isEmpty())
    RemoveRunFolder(m_run);
  m_run.clear();
}

bool TfVDReadIn::LoadDataClick() {
  if (!CreateTransferAlias(DataRootFolder()))
    return false;
  const QString transferFolder = db::GetBDEAliasPath(QStringLiteral("KivoTransfer"));
  QDir().mkpath(transferFolder);
  // The removable media is tried first and without a question; the file dialog appears only when
  // no archive is found there.
  QString zip = FindEntryNoCase(RemovableMediaFolder(), kTransferZip, false);
  if (zip.isEmpty()) {
    // Passes the transfer folder into the dialog; the same variable comes back holding the chosen
    // file.
    zip = transferFolder;
    if (!openFileName(QStringLiteral("Load Readin File"),
                      QStringLiteral("Transfer Files (transferdata.zip TransferData.zip TRANSFERDATA.ZIP)"), zip) ||
        zip.isEmpty())
      return false;
  }
  try {
    // Made before the earlier load is dropped, so that a failure here leaves the tables already
    // open as they were.
    Create_dmRead();
  } catch (const std::exception &e) {
    messageDlg(QStringLiteral("Warining __dmRead could not be created!!\n") + QString::fromUtf8(e.what()),
               MsgType::Warning, Ok);
    return false;
  }
  // Loading again starts over.
  closeTables();
  for (QCheckBox *box : sectionBoxes()) {
    box->setChecked(false);
    box->setEnabled(false);
  }
  ui->bbReadInData->setEnabled(false);
  QString error;
  QStringList unpacked;
  if (!UnpackTransferArchive(zip, transferFolder, m_run, error, &unpacked)) {
    // Forgets the folder of the failed unpacking, so that closeTables will not try to remove it
    // later.
    m_run.clear();
    messageDlg(error, MsgType::Error, Ok);
    return false;
  }
  // The entries are kept relative to the run folder, because FormClose looks for them under the
  // transfer folder. A file unpacked to the run folder as sub/x.db is remembered as sub/x.db.
  Loaded loaded{transferFolder, zip, {}};
  for (const QString &file : std::as_const(unpacked))
    loaded.entries << QDir(m_run).relativeFilePath(file);
  // Appended and not replaced: when two archives are loaded one after the other, both are cleared
  // up on closing.
  m_loaded << loaded;
  m_tables.Open(m_run);
  for (const QString &message : m_tables.Messages())
    showMessage(message);
  for (const QString &reason : m_tables.Reasons())
    ui->mLog->appendPlainText(reason);
  // Each section can be chosen only when its own tables opened.
  ui->cbListings->setEnabled(m_tables.ListingsOpen());
  ui->cbSales->setEnabled(m_tables.SalesOpen());
  ui->cbAdvertising->setEnabled(m_tables.AdvertisingOpen());
  ui->cbBuyers->setEnabled(m_tables.BuyersOpen());
  ui->cbSperSol->setEnabled(m_tables.SperSolOpen());
  ui->cbActivity->setEnabled(m_tables.ActivityOpen());
  // Buyers and SperSol are left out on purpose of this list: they may be enabled, but the user has
  // to tick them.
  for (QCheckBox *box : {ui->cbListings, ui->cbSales, ui->cbAdvertising, ui->cbActivity})
    box->setChecked(box->isEnabled());
  ui->bbReadInData->setEnabled(true);
  ui->bbReadInData->setFocus();
  return true;
}

// Reads from the tables LoadDataClick opened. The order of `boxes` fixes the order of the
// sections, whatever order the user ticked them in.
bool TfVDReadIn::bbReadInDataClick() {
  T__dmRead &dm = Create_dmRead();
  QList<TVDReadIn::Section> sections;
  const QList<QPair<QCheckBox *, TVDReadIn::Section>> boxes = {
      {ui->cbListings, TVDReadIn::Listings},       {ui->cbSales, TVDReadIn::Sales},
      {ui->cbAdvertising, TVDReadIn::Advertising}, {ui->cbBuyers, TVDReadIn::Buyers},
      {ui->cbSperSol, TVDReadIn::SperSol},         {ui->cbActivity, TVDReadIn::Activity}};
  for (const auto &[box, section] : boxes)
    if (box->isEnabled() && box->isChecked())
      sections << section;
  // Taken from the boxes and not from the saved settings, so a change applies to this read even if
  // the user later declines to save it.
  TVDReadInOptions options;
  options.ObeyControlFile = ui->cbObeyControlFile->isChecked();
  options.PartialVendor = ui->cbPartialVendor->isChecked();
  options.OverwriteListings = ui->cbOverwriteListings->isChecked();
  options.OverwriteAdvertising = ui->cbOverwriteAdvertising->isChecked();

  TReadInLog log(QStringLiteral("Vendara Readin"));
  TVDReadIn reader(dm, m_tables, log, options);
  QString summary;
  bool complete = false;
  // Here on the GUI thread: the read goes through the shared read-in module, and a Cancel during
  // the activities asks whether to stop.
  runJobHere(pleaseWaitView(QStringLiteral("Vendara Readin")), [&](ProgressSink &progress) {
    // Called by the reader as it goes; returning true tells it that a cancel was asked for.
    reader.Step = [&](const QString &text, int at, int count) {
      progress.report(at, count, text);
      return progress.cancelled();
    };
    reader.AbortActivity = [&] {
      if (confirm(QStringLiteral("Abort Read In of activity")))
        return true;
      // The cancel was declined, so the request is withdrawn; otherwise the next Step would still
      // report it.
      progress.resume();
      return false;
    };
    complete = reader.Run(sections, summary);
  });
  const int written = log.Count(ReadInDecision::Added) + log.Count(ReadInDecision::Updated);
  // Stays true once set, so a second read that writes nothing does not hide the first from
  // ShowVDReadIn.
  m_readSomething = m_readSomething || written > 0;
  ui->mLog->appendPlainText(log.Lines().join(QLatin1Char('\n')));
  if (!complete)
    summary += QLatin1Char('\n') + log.Summary();
  messageDlg(summary, complete ? MsgType::Information : MsgType::Warning, Ok);
  const QString saved = log.Save(QStringLiteral("LastTransferLog.txt"));
  if (!saved.isEmpty() && OpenLogFile())
    OpenLogFile()(saved);
  ui->bbClose->setFocus();
  // An error ends the read and the window; a Cancel leaves it open.
  if (!complete && log.Count(ReadInDecision::Error) > 0)
    reject();
  // When reject was called above, done and FormClose have already run, so the tables are closed
  // and the run folder is gone by now.
  return complete;
}

void TfVDReadIn::FormClose() {
  // Comes first because m_run and the open tables must be let go before the transfer folder is
  // cleared.
  closeTables();
  // The transfer folder is cleared of what the transfer left there: the archive read in and the
  // tables written beside it. Other offices' archives waiting there stay.
  for (const Loaded &loaded : std::as_const(m_loaded))
    RemoveTransferLeftovers(loaded.transferFolder, loaded.zip, loaded.entries);
  m_loaded.clear();
  for (QCheckBox *box : sectionBoxes())
    box->setEnabled(false);
  ui->bbReadInData->setEnabled(false);
  // Asked only after a real change by the user; ticking a box and unticking it again still counts
  // as one.
  if (m_settingsChanged && confirm(QStringLiteral("Settings have changed, save them?"))) {
    TVDReadInOptions o;
    o.ObeyControlFile = ui->cbObeyControlFile->isChecked();
    o.PartialVendor = ui->cbPartialVendor->isChecked();
    o.OverwriteListings = ui->cbOverwriteListings->isChecked();
    o.OverwriteAdvertising = ui->cbOverwriteAdvertising->isChecked();
    o.Save();
  }
  m_settingsChanged = false;
}

// Accept, reject and closing the dialog all pass through here, so the clearing up happens
// whichever way the window ends.
void TfVDReadIn::done(int result) {
  FormClose();
  QDialog::done(result);
}

bool ShowVDReadIn() {
  TfVDReadIn form;
  form.exec();
  return form.ReadSomething();
}

}  // namespace kivo

#include "moc_VDReadIn.cpp"
