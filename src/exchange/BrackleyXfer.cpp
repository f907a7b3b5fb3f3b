// The Brackley head-office transfer window: unpack, read, remove what head office stopped
// sending, record the transfer date; or read the sales file.
#include "exchange/BrackleyXfer.h"

#include "transfer/BrackleyTransfer.h"
#include "transfer/ParadoxTable.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"
#include "transfer/TransferArchive.h"

#include "common/DbPrompts.h"
#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "common/schema/Tables.h"
#include "data/core/KivoGlobalData.h"
#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"
#include "services/ExchangeServices.h"
#include "ui/ViewText.h"
#include "ui/webget.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Takes one transfer archive through a run in one of two modes, chosen from the archive's file
// name when the window is built. aBeginExecute unpacks the archive into a run folder and hands
// that folder to runListings or runSales, then removes it on the way out. The listings path reads
// the table, and unless the read was cancelled it goes on to delete stale listings and store the
// transfer's date. The sales path parses a text file, writes the sales and leaves a report. Both
// leave their outcome in members that outlast the run, and ShowBrackleyTransfer takes a log text
// that is not empty as the sign that a read took place.
const QString kBrackleyOptions = QStringLiteral("BrackleyTransfer");

QLabel *brackleyStepLabel(QWidget *parent, const char *name, const QString &text) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

// The mode is settled first, because the captions, the window title and the choice of hidden
// widgets below depend on it. The check boxes must all exist before readOptions at the end sets
// them.
TfBrackleyTransfer::TfBrackleyTransfer(const QString &archive, QWidget *parent)
    : TfTransferBaseClass(parent), m_archive(archive) {
  setObjectName(QStringLiteral("TfBrackleyTransfer"));
  // Only the file name counts, in any letter case: "BRACKLEYTRANSFER.ZIP" in some folder is a
  // listings transfer, while "BrackleyTransfer (1).zip" is taken as a sales archive.
  m_listings = QFileInfo(archive).fileName().toLower() == QLatin1String("brackleytransfer.zip");
  const TPermission *p = UserPermission();
  // Without a permission record the window behaves as it does for an agent.
  const bool office = p && p->SperCode == QLatin1String("O");
  cbNewOnly->hide();  // this transfer has its own choices
  cbDontOverwriteAdverts = new QCheckBox(QStringLiteral("Don't Overwrite Adverts"), this);
  cbDontOverwriteAdverts->setObjectName(QStringLiteral("cbDontOverwriteAdverts"));
  cbDontOverwriteMyListings = new QCheckBox(QStringLiteral("Do not update MY listings"), this);
  cbDontOverwriteMyListings->setObjectName(QStringLiteral("cbDontOverwriteMyListings"));
  cbDontChangeAddress = new QCheckBox(QStringLiteral("Don't change addresses or Names"), this);
  cbDontChangeAddress->setObjectName(QStringLiteral("cbDontChangeAddress"));
  cbDontUpdateListings = new QCheckBox(QStringLiteral("Do not update Listings"), this);
  cbDontUpdateListings->setObjectName(QStringLiteral("cbDontUpdateListings"));
  cbDontUpdateListings->setToolTip(QStringLiteral("Only read in new listings, do not update existing Listings"));
  cbIgnoreInLast = new QCheckBox(QStringLiteral("Ignore listings that have not changed in the last"), this);
  cbIgnoreInLast->setObjectName(QStringLiteral("cbIgnoreInLast"));
  seDays = new QSpinBox(this);
  seDays->setObjectName(QStringLiteral("seDays"));
  seDays->setRange(1, 1000);
  // The suggested days reach back to the last transfer with three to spare: one made 10 days ago
  // gives 13. No known date, a negative result or more than 30 gives 31, so a transfer 28 days ago
  // (28 + 3 = 31) and one 200 days ago both suggest 31.
  int days = p && p->LastTransfer.isValid() ? int(p->LastTransfer.daysTo(p->now())) + 3 : 31;
  if (days < 0 || days > 30)
    days = 31;
  seDays->setValue(days);
  lExtracting = brackleyStepLabel(this, "lExtracting", QStringLiteral("Extracting Data"));
  lReading = brackleyStepLabel(this, "lReading",
                               m_listings ? QStringLiteral("Reading In Listings") : QStringLiteral("Reading In Sales"));
  lRemoving = brackleyStepLabel(this, "lRemoving", QStringLiteral("Removing Old Listings"));
  lFinished = brackleyStepLabel(this, "lFinished", QStringLiteral("Finished"));
  auto *daysRow = new QHBoxLayout;
  daysRow->addWidget(cbIgnoreInLast);
  daysRow->addWidget(seDays);
  daysRow->addWidget(new QLabel(QStringLiteral("Days"), this));
  daysRow->addStretch();
  if (auto *layout = findChild<QVBoxLayout *>(QStringLiteral("layout"))) {
    // This is the index of the layout's last item. Inserting there pushes that item down, and
    // counting up after each insertion keeps the labels and boxes in the order listed, with the
    // days row following them.
    int at = layout->count() - 1;  // above the buttons
    for (QWidget *w :
         std::initializer_list<QWidget *>{lExtracting, lReading, lRemoving, lFinished, cbDontOverwriteAdverts,
                                          cbDontOverwriteMyListings, cbDontChangeAddress, cbDontUpdateListings})
      layout->insertWidget(at++, w);
    layout->insertLayout(at, daysRow);
  }
  if (m_listings) {
    setWindowTitle(QStringLiteral("Brackley Transfer") +
                   (office ? QStringLiteral(" - For an Office") : QStringLiteral(" - For an Agent")));
    // An office and an agent each see one of these two boxes. The hidden one may still be ticked
    // from the saved options, which is why runListings also tests visibility.
    cbDontOverwriteMyListings->setVisible(!office);
    cbDontUpdateListings->setVisible(office);
  } else {
    setWindowTitle(QStringLiteral("Sales History Transfer"));
    // Hidden boxes still take their saved values in readOptions and are written back by the
    // destructor, so opening a sales transfer leaves the listing options as they were.
    for (QWidget *w :
         std::initializer_list<QWidget *>{cbDontOverwriteAdverts, cbDontOverwriteMyListings, cbDontChangeAddress,
                                          cbDontUpdateListings, cbIgnoreInLast, seDays, lRemoving})
      w->hide();
    for (const char *name : {"lTimeSoFarCaption", "lTimeSoFar", "lTimePerRecordCaption", "lTimePerRecord"})
      if (auto *w = findChild<QWidget *>(QString::fromLatin1(name)))
        w->hide();
  }
  readOptions();
}

// The choices are kept however the window is closed, with or without a run. The check boxes are
// child widgets, which Qt deletes in the base destructor, so they can still be read here.
TfBrackleyTransfer::~TfBrackleyTransfer() { writeOptions(); }

void TfBrackleyTransfer::readOptions() {
  const TKivoIni &ini = kivoIni();
  // Protecting adverts is the one option that starts ticked when nothing has been saved yet; the
  // others start off. The number of days is not stored, as the constructor works it out anew.
  cbDontOverwriteAdverts->setChecked(ini.readBool(kBrackleyOptions, QStringLiteral("DontOverwriteAdverts"), true));
  cbDontOverwriteMyListings->setChecked(
      ini.readBool(kBrackleyOptions, QStringLiteral("DontOverwriteMyListings"), false));
  cbDontChangeAddress->setChecked(ini.readBool(kBrackleyOptions, QStringLiteral("DontChangeAddress"), false));
  cbDontUpdateListings->setChecked(ini.readBool(kBrackleyOptions, QStringLiteral("DontUpdateListings"), false));
  cbIgnoreInLast->setChecked(ini.readBool(kBrackleyOptions, QStringLiteral("IgnoreInLast"), false));
}

void TfBrackleyTransfer::writeOptions() {
  TKivoIni &ini = kivoIni();
  ini.writeBool(kBrackleyOptions, QStringLiteral("DontOverwriteAdverts"), cbDontOverwriteAdverts->isChecked());
  ini.writeBool(kBrackleyOptions, QStringLiteral("DontOverwriteMyListings"), cbDontOverwriteMyListings->isChecked());
  ini.writeBool(kBrackleyOptions, QStringLiteral("DontChangeAddress"), cbDontChangeAddress->isChecked());
  ini.writeBool(kBrackleyOptions, QStringLiteral("DontUpdateListings"), cbDontUpdateListings->isChecked());
  ini.writeBool(kBrackleyOptions, QStringLiteral("IgnoreInLast"), cbIgnoreInLast->isChecked());
}

// m_runLog is set just while runListings is at work, so at other times the skipped and error
// counts are left alone. They are set before the base class gets the report, so that they go with
// it.
void TfBrackleyTransfer::ShowReport(const ProgressState::Snapshot &report) {
  if (m_runLog) {
    SetSkippedCount(m_runLog->Count(ReadInDecision::Skipped));
    SetErrorCount(m_runLog->Count(ReadInDecision::Error));
  }
  TfTransferBaseClass::ShowReport(report);
}

// A running step in bold maroon, a finished one in the window's text colour (shown at the run's
// next report).
void TfBrackleyTransfer::step(QLabel *label, bool running) {
  label->setStyleSheet(running ? QStringLiteral("font-weight: bold; color: maroon;") : QString());
  Progress().setText(label->text());
}

// Results of an earlier run are cleared first. A run that stops before its read therefore leaves
// an empty log text and no queued photos.
void TfBrackleyTransfer::aBeginExecute() {
  TfTransferBaseClass::aBeginExecute();
  m_logText.clear();
  m_salesReport.clear();
  m_photos = {};
  // The alias has to exist before its path is asked for in the unpacking below.
  if (!CreateTransferAlias(DataRootFolder()))
    return;
  step(lExtracting, true);
  QString runFolder, error;
  if (!UnpackTransferArchive(m_archive, db::GetBDEAliasPath(schema::kTransferAlias), runFolder, error)) {
    step(lExtracting, false);
    showMessage(error);
    return;
  }
  step(lExtracting, false);
  // Set once there is a folder to remove, this covers each later way out, early returns and
  // exceptions included. The run's files are locals of the two functions called below, so they are
  // closed before the folder goes.
  const auto removeRun = qScopeGuard([&runFolder] { RemoveRunFolder(runFolder); });
  if (m_listings)
    runListings(runFolder);
  else
    runSales(runFolder);
}

// The table is found, dated and loaded before the read-in module is created, so an archive without
// a usable table, or one the user declines as too old, ends here with no listing touched.
void TfBrackleyTransfer::runListings(const QString &runFolder) {
  const QString file = FindEntryNoCase(runFolder, QStringLiteral("forsale.db"), false);
  if (file.isEmpty()) {
    showMessage(QStringLiteral("%1 holds no FORSALE table").arg(QFileInfo(m_archive).fileName()));
    return;
  }
  // The table file's modification time serves twice: for the age question here and as the date
  // stored after a complete read.
  const QDateTime generated = QFileInfo(file).lastModified();
  const TPermission *p = UserPermission();
  const QDateTime now = p ? p->now() : QDateTime::currentDateTime();
  // daysTo counts midnights, not spans of 24 hours. A table made on the 1st at 23:00 raises no
  // question on the 8th (7 midnights) but does on the 9th. An answer other than Yes ends the run.
  if (generated.daysTo(now) > 7 &&
      messageDlg(QStringLiteral("This transfer is older than 7 days, it was generated ") +
                     generated.toString(FormatSettings().ShortDateFormat + QLatin1Char(' ') +
                                        FormatSettings().LongTimeFormat) +
                     QStringLiteral("\nAre you sure you want to proceed with the transfer?"),
                 MsgType::Warning, DlgButton::Yes | DlgButton::No) != DlgButton::Yes)
    return;
  ParadoxTable forsale;
  if (!forsale.load(file)) {
    showMessage(forsale.error());
    return;
  }
  step(lReading, true);
  SetTotal(forsale.recordCount());
  const BrackleySettings settings = BrackleySettingsFromSystem();
  BrackleyListingOptions options;
  options.dontOverwriteAdverts = cbDontOverwriteAdverts->isChecked();
  // A box counts only while it is visible, so a saved tick on a box this user cannot see has no
  // effect. isVisible is also false while the window itself is not shown.
  options.dontUpdateMine = cbDontOverwriteMyListings->isVisible() && cbDontOverwriteMyListings->isChecked();
  options.dontChangeAddress = cbDontChangeAddress->isChecked();
  options.dontUpdateListings = cbDontUpdateListings->isVisible() && cbDontUpdateListings->isChecked();
  options.ignoreUnchanged = cbIgnoreInLast->isChecked();
  options.ignoreDays = seDays->value();
  options.now = now;
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Brackley Transfer"));
  m_runLog = &log;  // its counts show with each report
  // The log is a local, so the pointer to it must be cleared before it is destroyed. The guard is
  // declared after the log and therefore runs first, also when an exception leaves the function.
  const auto shown = qScopeGuard([this] { m_runLog = nullptr; });
  const BrackleyListingsResult result = ReadBrackleyListings(forsale, settings, options, dm, log, Progress());
  step(lReading, false);
  m_photos = result.photos;
  for (const QString &problem : result.problems)
    log.Line(problem);
  // After a cancelled read nothing is deleted and LastTransfer keeps its earlier date, so the next
  // window still suggests days reaching back to the last complete transfer.
  if (!result.cancelled) {
    step(lRemoving, true);
    removeOldListings();
    step(lRemoving, false);
    // The transfer's date: when head office made it.
    db::Table system(QStringLiteral("SYSTEM"));
    system.setDatabaseName(QStringLiteral("KIVO"));
    system.open();
    system.first();
    // The date goes into the first SYSTEM record. With an empty table, or when the record cannot
    // be put into edit, the run carries on without storing it.
    if (!system.eof() && system.edit()) {
      system.field("LastTransfer").setAsDateTime(generated);
      system.post();
    }
    // The copy in memory is changed too, because the constructor takes its suggested days from
    // there and not from SYSTEM.
    if (TPermission *user = UserPermission())
      user->LastTransfer = generated;
    step(lFinished, true);
    step(lFinished, false);
    KeepBeginDisabled();
  }
  // Taken for a cancelled read as well, so that ShowBrackleyTransfer still reports that something
  // was read.
  m_logText = log.Text();
  log.Save(QStringLiteral("BrackleyTransfer.log"));
  // Without interaction the photos stay queued in m_photos for the caller. The age and deletion
  // questions above do not depend on this flag.
  if (!m_interactive)
    return;
  if (!result.problems.isEmpty())
    ViewTextString(result.problems.join(QLatin1Char('\n')), true);
  if (!m_photos.sources.isEmpty() && messageDlg(QStringLiteral("Download Photos Now"), MsgType::Confirmation,
                                                DlgButton::Ok | DlgButton::Cancel) == DlgButton::Ok) {
    // A picture present as a bitmap gives way to the new JPEG.
    for (const WebGetResult &fetched : WebGetFiles(m_photos.sources, m_photos.targets, true))
      if (fetched.ok)
        DropPictureReplacedBy(fetched.target);
    exchangeServices().bCheckListingPhotosClick();
  }
}

// Listings head office stopped sending go, after a complete read and one question naming them;
// the agent's own listings and everything in an office installation stay.
void TfBrackleyTransfer::removeOldListings() {
  const BrackleySettings settings = BrackleySettingsFromSystem();
  bool ok = false;
  int days = kivoIni()
                 .readString(QStringLiteral("Transfers"), QStringLiteral("BrackleyDays"), QStringLiteral("30"))
                 .trimmed()
                 .toInt(&ok);
  // A missing, empty or non-numeric setting falls back to 30: "45" gives 45, "4 weeks" gives 30.
  if (!ok)
    days = 30;
  const TPermission *p = UserPermission();
  const QDate today = p ? p->now().date() : QDate::currentDate();
  const QStringList stale = BrackleyStaleListings(settings, days, today);
  if (stale.isEmpty())
    return;
  // The references are filled in last, so a percent sign in one of them cannot be taken for a
  // place marker of a later value.
  if (!confirm(QStringLiteral("Head office has not sent these %1 listings for more than %2 days:\n%3\n\n"
                              "Delete them with their adverts and activities?")
                   .arg(stale.size())
                   .arg(days)
                   .arg(stale.join(QStringLiteral(", ")))))
    return;
  QStringList failed;
  for (const QString &ref : stale) {
    // Each deletion has its own try, so a database error on one listing is noted and the next one
    // is still attempted. The failures are shown together in one message at the end.
    try {
      if (!DeleteListing(ref))
        failed << ref + QStringLiteral(": the listing was not found");
    } catch (const db::DbError &e) {
      failed << ref + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
  }
  if (!failed.isEmpty())
    showMessage(QStringLiteral("These listings could not be deleted:\n") + failed.join(QLatin1Char('\n')));
}

void TfBrackleyTransfer::runSales(const QString &runFolder) {
  step(lReading, true);
  const QString file = FindEntryNoCase(runFolder, QStringLiteral("brackleysales.csv"), false);
  QFile in(file);
  if (file.isEmpty() || !in.open(QIODevice::ReadOnly)) {
    step(lReading, false);
    showMessage(QStringLiteral("%1 holds no brackleysales.csv").arg(QFileInfo(m_archive).fileName()));
    return;
  }
  // The file is parsed as a whole before anything is written, so an error in it refuses the file
  // without creating some of its sales.
  const BrackleySalesFile sales = ParseBrackleySales(in.readAll(), QStringLiteral("brackleysales.csv"));
  TReadInLog log(QStringLiteral("Sales History Transfer"));
  if (!sales.ok()) {
    log.Refused({QStringLiteral("brackleysales.csv"), sales.errorLine}, sales.error);
  } else {
    SetTotal(int(sales.sales.size()));
    m_salesReport = WriteBrackleySales(sales.sales, Create_dmRead(), log, Progress());
    // The sales count shown is the number of lines in the report that the writing returned.
    SetSalesCount(quint32(m_salesReport.size()));
  }
  step(lReading, false);
  step(lFinished, true);
  step(lFinished, false);
  m_logText = log.Text();
  // The report is kept with the read-in logs in the per-user settings folder and opened by the
  // desktop.
  QStringList report = m_salesReport;
  if (!sales.ok())
    report << sales.error;
  // The report always gets at least one line: the sales written, the reason for a refusal, or this
  // sentence.
  if (report.isEmpty())
    report << QStringLiteral("No New Sales Created");
  const QString reportFile = kivoIni().GetUserSettingsDir() + QStringLiteral("SalesTransfer.txt");
  // QSaveFile replaces the previous report at commit, so a failed write leaves the old file in
  // place.
  QSaveFile out(reportFile);
  if (out.open(QIODevice::WriteOnly)) {
    out.write(report.join(QStringLiteral("\r\n")).toUtf8());
    out.commit();
  }
  if (m_interactive)
    QDesktopServices::openUrl(QUrl::fromLocalFile(reportFile));
  if (!sales.ok())
    showMessage(sales.error);
  else
    KeepBeginDisabled();
}

// The form is still alive when the read-in module is freed, but its destructor only saves options
// and does not use that module. The result reflects the last run in the window, since each run
// starts by clearing the log text.
bool ShowBrackleyTransfer(const QString &archive) {
  QString file = archive;
  if (file.isEmpty() && !openFileName(QStringLiteral("Brackley Transfer"),
                                      QStringLiteral("Brackley Xfer Files|BrackleyTransfer.zip|All Files|*.*"), file))
    return false;
  if (file.isEmpty() || !QFileInfo::exists(file))
    return false;
  TfBrackleyTransfer form(file);
  form.exec();
  Free_dmRead();
  return !form.LogText().isEmpty();
}

}  // namespace kivo

#include "moc_BrackleyXfer.cpp"
