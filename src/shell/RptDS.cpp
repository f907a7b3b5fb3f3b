// The report data module: its current salesperson, second salesperson and office settings tables.
#include "shell/RptDS.h"

#include "shell/StdCalcFields.h"

#include "common/Dialogs.h"
#include "common/Permissions.h"

#include "db/DbError.h"

#include <memory>

namespace kivo {

namespace {

const QString kKivo = QStringLiteral("KIVO");
const QString kLinkCode = QStringLiteral("LinkCode");
const QString kLinkCodeOrder = QStringLiteral("LinkCode_Order");

// Create_ReportDS, ReportDS and Free_ReportDS share this one pointer; the function-local static is
// set up on the first call, whatever the order of initialisation between source files.
std::unique_ptr<TReportDS> &instance() {
  static std::unique_ptr<TReportDS> module;
  return module;
}

}  // namespace

void TReportDS::ReadOnlyTable::checkCanModify() const {
  throw db::DbError(db::DbErrorKind::State, QStringLiteral("Cannot modify a read-only dataset"), displayName());
}

TReportDS::TReportDS(QObject *parent) : TKivoStdListData(parent) {
  // The database name must be set before SysFile is opened below. Spers2 has its own class, so the
  // cast gives the braced list a single element type.
  for (db::Table *t : {static_cast<db::Table *>(&SperCurr), &SperCurrExtra, &SysFile, static_cast<db::Table *>(&Spers2)})
    t->setDatabaseName(kKivo);
  SperCurr.setObjectName(QStringLiteral("SperCurr"));
  SperCurrExtra.setObjectName(QStringLiteral("SperCurrExtra"));
  SysFile.setObjectName(QStringLiteral("SysFile"));
  Spers2.setObjectName(QStringLiteral("Spers2"));

  SperCurr.setIndexName(kLinkCodeOrder);
  SperCurr.setFilter(QStringLiteral("status = 'SP' "));
  SperCurr.setFiltered(true);
  SperCurr.onCalcFields = [this](db::Dataset &ds) { SpersCalcFields(ds); };
  // Takes the detail's fields first and the master's second; both are LinkCode here, but
  // LinkSpers2 depends on that order.
  SperCurrExtra.setMasterLink(&SperCurr, {kLinkCode}, {kLinkCode});

  Spers2.setIndexName(kLinkCodeOrder);
  Spers2.onCalcFields = [this](db::Dataset &ds) { SpersCalcFields(ds); };

  // The only table opened here; the others wait for DoRefresh or OpenTables. A DbError leaves the
  // constructor, so no module comes into being.
  SysFile.open();
}

TReportDS::~TReportDS() = default;

// A table that is already open is only repositioned, not read again; OpenTables does the rereading
// for the tables it covers.
void TReportDS::DoRefresh(db::Table &table) {
  if (!table.isActive())
    table.open();
  const TPermission *permission = UserPermission();
  if (permission)
    table.locate(kLinkCode, permission->SperCode);
}

void TReportDS::OpenTables() {
  for (db::Table *t : {&SysFile, static_cast<db::Table *>(&Spers2)}) {
    // Noted before the attempt, because the message must name what was tried whatever state the
    // failure leaves the table in.
    const bool wasOpen = t->isActive();
    try {
      if (wasOpen)
        t->refresh();
      else
        t->open();
    } catch (const db::DbError &e) {
      showMessage((wasOpen ? QStringLiteral("Could not refresh ") : QStringLiteral("Could not open ")) +
                  t->objectName() + QStringLiteral(" Because") + QLatin1Char('\n') + e.message());
    }
  }
}

void TReportDS::LinkSpers2(db::Dataset *listings) {
  if (!listings) {
    UnlinkSpers2();
    return;
  }
  // Matches the LinkCode of Spers2 against the listing's ListBy2.
  Spers2.setMasterLink(listings, {kLinkCode}, {QStringLiteral("ListBy2")});
}

void TReportDS::UnlinkSpers2() {
  if (Spers2.master())
    Spers2.clearMasterLink();
}

void TReportDS::SpersCalcFields(db::Dataset &ds) {
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullPhone(ds, QStringLiteral("FullPhone"), false, false, false);
  // Only this field is optional: it is calculated just for a dataset that defines it.
  if (ds.hasField(QStringLiteral("FullPhoneMultiLine")))
    CalcFullPhone(ds, QStringLiteral("FullPhoneMultiLine"), false, true, true);
  CalcFullEmail(ds);
}

// SKELETON: filled in on the report branch.
void ClearReportFields(TReportFields &fields) { fields = TReportFields{}; }
void TReportDS::ClearTmp() {}
void TReportDS::AddTmpRow(const TReportFields &) {}

// Null before Create_ReportDS and after Free_ReportDS, so callers outside that span must test it.
TReportDS *ReportDS() { return instance().get(); }

void Create_ReportDS() {
  // If the constructor throws, the pointer stays null and a later call tries again.
  if (!instance())
    instance() = std::make_unique<TReportDS>();
}

// Destroys the module and its tables, so pointers taken from ReportDS() must not be used
// afterwards. Calling it with no instance does nothing.
void Free_ReportDS() { instance().reset(); }

}  // namespace kivo
