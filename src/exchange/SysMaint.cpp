// The System Maintenance hub.
#include "exchange/SysMaint.h"

#include "ui_SysMaint.h"

#include "common/Dialogs.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "data/documents/RptDS.h"
#include "data/listings/GalleryPhotoCheck.h"
#include "db/BDESupport.h"
#include "db/DbError.h"
#include "exchange/MaintainMisc.h"
#include "exchange/MaintainSuburbs.h"
#include "exchange/MaintainSysFile.h"
#include "exchange/ProtectedSystemsMaint.h"
#include "exchange/REINZSales.h"
#include "exchange/UpdateInternet.h"
#include "maintenance/PhotoLinks.h"
#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ExchangeServices.h"
#include "services/ListingScreens.h"
#include "ui/DatabaseLabelEditor.h"
#include "ui/JobRunner.h"
#include "ui/MaintCodeData.h"
#include "ui/UsefulUi.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>

namespace kivo {

// Turns null by itself when the form is destroyed.
QPointer<TSystemMaint> SystemMaint;

namespace SysMaint {

// Holds the function in a local static, built at first use, so it can be set from anywhere without
// depending on the order of static initialisation. It is empty until set, and callers must test it
// before calling.
std::function<double()> &startupSeconds() {
  static std::function<double()> source;
  return source;
}

// Kept in the same way as the start time source. The form's constructor tests it to decide whether
// the INI settings button works.
std::function<void(QWidget *)> &iniSettingsEditor() {
  static std::function<void(QWidget *)> editor;
  return editor;
}

// The name goes into the statement as text, since a table name cannot be a bound parameter. The
// callers here pass the literals SALES and LISTINGS.
int countRows(const char *table) {
  return db::OpenQueryField(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)), QStringLiteral("KIVO"))
      .toInt();
}

// One photo check under the please-wait window. The check reads and writes tables of its own and
// the pictures folder, beside the window, which keeps painting.
TPhotoCheckResult runCheck(const QString &caption, int rows, const QString &firstStatus,
                           const std::function<TPhotoCheckResult(const PhotoCheckStep &)> &check) {
  // Filled by reference from inside the job and read after it, so this relies on runJob returning
  // only when the work has ended.
  TPhotoCheckResult result;
  runJob(pleaseWaitView(caption), [&](ProgressSink &progress) {
    progress.report(0, rows, firstStatus);
    qint64 done = 0;
    // Each step raises the count and answers whether to go on: with 200 rows the first step
    // reports 1 of 200, and once the user has cancelled the answer is false.
    result = check([&](const QString &status) {
      progress.report(++done, rows, status.isEmpty() ? QString() : status);
      return !progress.cancelled();
    });
  });
  // A refusal is told only after the job, when the progress window is done.
  if (result.Refused)
    messageDlg(result.Reason, MsgType::Warning, Ok, caption);
  return result;
}

}  // namespace SysMaint

// The function is called while the form is being constructed, so setting it later does not change
// the tooltip of a form that exists.
void setStartupSecondsSource(std::function<double()> source) { SysMaint::startupSeconds() = std::move(source); }
void setIniSettingsEditor(std::function<void(QWidget *)> editor) { SysMaint::iniSettingsEditor() = std::move(editor); }

TSystemMaint::TSystemMaint(QWidget *parent) : TStdForm(parent), ui(new Ui::TSystemMaint) {
  ui->setupUi(this);
  FormCreate();
  ui->lVersion->setText(GetBuildInfoString());
  // Without a source the tooltip reads 0.00s.
  const double seconds = SysMaint::startupSeconds() ? SysMaint::startupSeconds()() : 0.0;
  ui->lVersion->setToolTip(QString::asprintf("Start Time: %0.2fs", seconds));

  // Every button wired through this runs its work inside guarded(), so that an exception ends in a
  // message instead of passing through Qt's event handling.
  const auto on = [this](QAbstractButton *button, std::function<void()> work) {
    connect(button, &QAbstractButton::clicked, this, [this, work = std::move(work)] { guarded(work); });
  };
  // Turns a TMaintOther method into button work. The form is looked up at the click, not now, so
  // no pointer to it is kept in the handler.
  const auto codeList = [](void (TMaintOther::*maintain)()) {
    return [maintain] { (CheckAndCreateForm(MaintOther)->*maintain)(); };
  };

  // Maintenance of System Files.
  on(ui->bSalespeople, [] {
    // With no permission record the salesperson code is passed empty. Once the editor call
    // returns, the salesperson data of the report module is refreshed, if that module exists.
    contactScreens().ShowMaintSPSol(QStringLiteral("SP"), UserPermission() ? UserPermission()->SperCode : QString());
    if (TReportDS *report = ReportDS())
      report->DoRefresh(report->SperCurr);
  });
  on(ui->bSolicitors, [] { contactScreens().ShowMaintSPSol(QStringLiteral("SOL"), QString()); });
  on(ui->bCategories, [] { listingScreens().ShowListingCategoryEditor(); });
  on(ui->bPriceByNegotiation, codeList(&TMaintOther::MaintainPriceByNegotiation));
  on(ui->bBuyerRequirements, codeList(&TMaintOther::MaintainBuyerRequirements));
  on(ui->bHomeStyleList, codeList(&TMaintOther::MaintainHomeStyles));
  on(ui->bBuyerLocations, codeList(&TMaintOther::MaintainBuyerLocations));
  on(ui->bDatabasingGroups, [] { ShowDatabaseLabelEditor(); });
  on(ui->bListingStatus, codeList(&TMaintOther::MaintainListingStatuses));
  on(ui->bContactStatus, codeList(&TMaintOther::MaintainContactStatuses));
  on(ui->bSystemFile, [] { ShowMaintainSystemFile(); });
  on(ui->bReadinControlFile, [] {
    TMaintainSuburbs *suburbs = CheckAndCreateForm(MaintainSuburbs);
    suburbs->show();
    suburbs->raise();
  });
  on(ui->bMisc, [] { ShowMaintainMisc(); });
  // Decided once, at construction: an editor set afterwards does not enable the button on this
  // form.
  if (SysMaint::iniSettingsEditor())
    on(ui->bINISettings, [this] { SysMaint::iniSettingsEditor()(this); });
  else
    notYet(ui->bINISettings);

  // System Utilites.
  on(ui->bCheckHistoryPhotos, [this] { bCheckHistoryPhotosClick(); });
  on(ui->bCheckListingPhotos, [this] { bCheckListingPhotosClick(); });
  on(ui->bPropertyInspections, [] { contactScreens().ShowPropertyInspectionEditor(0); });
  on(ui->bListingAlterations, [] { listingScreens().ShowAlterations(QString()); });
  on(ui->bbSales, [] { listingScreens().ShowNewSale(); });
  on(ui->bbREINZSALES, [this] {
    TREINZSales form(this);
    form.exec();
  });
  on(ui->bPhotoTransfers, [] { exchangeServices().ShowPhotoTransferUtility(); });

  // Graphic Options.
  on(ui->bJPEG, [] { listingScreens().ShowJPEGOptions(); });

  // Tool bar.
  on(ui->bPrintReports, [] { documentServices().ShowSelectReports(QStringLiteral("S")); });
  on(ui->bSynchroServer, [] { exchangeServices().ShowSyncroServerReadIn(); });
  on(ui->bOutlookSync, [] { contactScreens().ShowOutlookSync(); });
  on(ui->bProtectSystems, [] { ShowProtectedSystemsMaint(); });

  on(ui->bUpdate, [] { ShowUpdateInternet(); });

  connect(ui->bClose, &QPushButton::clicked, this, &QDialog::accept);
}

TSystemMaint::~TSystemMaint() { FormDestroy(); }

void TSystemMaint::notYet(QAbstractButton *button) {
  button->setEnabled(false);
  button->setToolTip(QStringLiteral("%1 is not available in this version yet.").arg(button->text()));
}

// A DbError is caught first so that its own message() is shown; other standard exceptions give
// their what() text. Either way the form stays usable after the message.
void TSystemMaint::guarded(const std::function<void()> &work) {
  try {
    work();
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
  } catch (const std::exception &e) {
    messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok);
  }
}

// The row count only sets the length of the progress bar. `store` is captured by reference and
// lives until runCheck has returned.
TPhotoCheckResult TSystemMaint::bCheckHistoryPhotosClick() {
  TPicturesFolder store;
  return SysMaint::runCheck(QStringLiteral("Checking Sales Photos"), SysMaint::countRows("SALES"), QString(),
                            [&store](const PhotoCheckStep &step) { return CheckSalesPhotos(store, step); });
}

// Works as the sales photo check does, over LISTINGS, and starts with a hint as its first status
// text.
TPhotoCheckResult TSystemMaint::bCheckListingPhotosClick() {
  TPicturesFolder store;
  return SysMaint::runCheck(
      QStringLiteral("Checking Listings Photos"), SysMaint::countRows("LISTINGS"),
      QStringLiteral("The presence of photos is automatically checked, look at Systems Maintenance -> IniSettings"),
      [&store](const PhotoCheckStep &step) { return CheckListingPhotos(store, step); });
}

// An empty list returns before the pictures folder object is made.
void TSystemMaint::LinkRestoredPhotos(const QStringList &files) {
  if (files.isEmpty())
    return;
  TPicturesFolder store;
  // The qualifier is needed: inside the class the plain name finds this one-argument member and
  // hides the free function.
  kivo::LinkRestoredPhotos(files, store);
}

// The two helper forms come before the hub, whose buttons open them.
void CreateSystemMaintenance() {
  CheckAndCreateForm(MaintainSuburbs);
  CheckAndCreateForm(MaintOther);
  CheckAndCreateForm(SystemMaint);
}

void ShowSystemMaintenance() {
  CreateSystemMaintenance();
  SystemMaint->exec();
}

}  // namespace kivo

#include "moc_SysMaint.cpp"
