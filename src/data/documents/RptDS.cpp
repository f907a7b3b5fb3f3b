// The report data module: its tables and links, the selection rows, the category links and the calculated fields.
#include "data/documents/RptDS.h"
#include "data/core/FieldAccess.h"

#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "data/core/StdCalcFields.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "imaging/IProcessing.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Schema.h"
#include "db/Transaction.h"

#include <QLocale>

#include <algorithm>
#include <memory>
#include <optional>

namespace kivo {

namespace {

using fields::kCode;
const QString kLinkCode = QStringLiteral("LinkCode");
using fields::kLinkCodeOrder;
const QString kListingDateIdx = QStringLiteral("Listing_Date_Idx");
const QString kNoPic = QStringLiteral("nopic");
const QString kOfficeCode = QStringLiteral("O");

// Holds the single instance for ReportDS, Create_ReportDS and Free_ReportDS. It comes back by
// reference so that those functions can fill and empty it, and it is null until Create_ReportDS
// has run.
std::unique_ptr<TReportDS> &reportModule() {
  static std::unique_ptr<TReportDS> module;
  return module;
}

// The existing picture n of a picture name; empty when there is none (nothing is created).
QString picture(const QString &name, int n = 1) { return CheckForPic(name.trimmed(), n, npNone); }

// Keeps a dataset's controls disabled for a scope, also when the work throws.
class ControlsOff {
public:
  explicit ControlsOff(db::Dataset &ds) : m_ds(ds) { m_ds.disableControls(); }
  ~ControlsOff() {
    db::restoreAfterScope(m_ds, false, [this] { m_ds.enableControls(); });
  }
  // A copy would run the destructor a second time and enable the controls twice for one disable.
  ControlsOff(const ControlsOff &) = delete;
  ControlsOff &operator=(const ControlsOff &) = delete;

private:
  db::Dataset &m_ds;
};

// A date in the old date-format notation of the settings: d dd ddd dddd, ddddd (the short date),
// dddddd (the long date), m mm mmm mmmm, yy yyyy, "/" as the date separator, text in quotes as it
// stands. Day and month names are English, as the agency's printed matter has always been.
QString FormatSettingsDate(const QString &format, const QDate &date) {
  // For 5 March 2024, "d mmmm yyyy" gives "5 March 2024": the letter runs have lengths 1, 4 and 4,
  // and the blanks between them are copied.
  const QLocale english(QLocale::English);
  QString out;
  for (int i = 0; i < format.size();) {
    const QChar c = format[i];
    int run = 1;
    // Upper and lower case count as the same letter, so "DD" and "dd" both make a run of two.
    while (i + run < format.size() && format[i + run].toLower() == c.toLower())
      ++run;
    const QChar lower = c.toLower();
    // Quoted text ignores the run length and goes up to the next quote of the same kind. When the
    // closing quote is missing, the rest of the format is taken as text.
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const int end = format.indexOf(c, i + 1);
      out += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
      i = end < 0 ? int(format.size()) : end + 1;
      continue;
    }
    if (lower == QLatin1Char('d')) {
      switch (run) {
      case 1: out += QString::number(date.day()); break;
      case 2: out += english.toString(date, QStringLiteral("dd")); break;
      case 3: out += english.toString(date, QStringLiteral("ddd")); break;
      case 4: out += english.toString(date, QStringLiteral("dddd")); break;
      case 5: out += DateToStr(date); break;
      // Six or more letters give the long form, such as "Tuesday, 5 March 2024". LongDateFormat
      // falls back on this one.
      default: out += english.toString(date, QStringLiteral("dddd, d MMMM yyyy")); break;
      }
    } else if (lower == QLatin1Char('m')) {
      static const char *const forms[] = {"M", "MM", "MMM", "MMMM"};
      // The run is at least 1, so the index stays between 0 and 3; five or more letters still give
      // the full month name.
      out += english.toString(date, QString::fromLatin1(forms[qMin(run, 4) - 1]));
    } else if (lower == QLatin1Char('y')) {
      out += english.toString(date, run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
    } else if (c == QLatin1Char('/')) {
      out += QString(run, FormatSettings().DateSeparator);
    } else {
      out += QString(run, c);
    }
    i += run;
  }
  return out;
}

// "Could not open " or "Could not refresh ", the table's name, " Because", a line feed, the error.
void openOrRefresh(db::Dataset &table) {
  // Noted before the attempt, as it picks both the call and the wording of the message. A DbError
  // ends here, so a caller looping over several tables goes on to the next one.
  const bool wasOpen = table.isActive();
  try {
    if (wasOpen)
      table.refresh();
    else
      table.open();
  } catch (const db::DbError &e) {
    showMessage((wasOpen ? QStringLiteral("Could not refresh ") : QStringLiteral("Could not open ")) +
                table.objectName() + QStringLiteral(" Because") + QLatin1Char('\n') + e.message());
  }
}

// The multi-line phone block and address of a contact, where the dataset has them.
void multiLineDetails(db::Dataset &ds) {
  // One helper serves contacts, vendors and solicitors, so a field is looked for before it is
  // filled.
  if (ds.hasField(QStringLiteral("FullPhoneMultiLine")))
    CalcFullPhone(ds, QStringLiteral("FullPhoneMultiLine"), false, true, true);
  if (ds.hasField(QStringLiteral("AddressMultiLine")))
    CalcFullAddress(ds, QStringLiteral("AddressMultiLine"));
}

// Two trimmed texts joined by a blank.
QString joined(const QString &a, const QString &b) { return a.trimmed() + QLatin1Char(' ') + b.trimmed(); }

// The selection row's fields a hand-over fills, and their values for one row (tmpRowValues, in
// this order): one row and many rows are written alike.
const QStringList &tmpRowFields() {
  // AddTmpRow and AddTmpRows pair these names with the values by position. A new field must be
  // added at the same place in both lists, or the values after it land in the wrong columns.
  static const QStringList names{QStringLiteral("Listing"),     QStringLiteral("SaleNum"),
                                 QStringLiteral("Contact"),     QStringLiteral("Sale"),
                                 QStringLiteral("Prop"),        QStringLiteral("GroupId"),
                                 QStringLiteral("SubGroup"),    QStringLiteral("TypeID"),
                                 QStringLiteral("Item"),        QStringLiteral("Activity"),
                                 QStringLiteral("Sys_No"),      QStringLiteral("Sper"),
                                 QStringLiteral("Invoice"),     QStringLiteral("OnMyMarketShare"),
                                 QStringLiteral("SaleDate"),    QStringLiteral("ListDate"),
                                 QStringLiteral("Dom"),         QStringLiteral("Beds"),
                                 QStringLiteral("SaleYYMM"),    QStringLiteral("ListYYMM"),
                                 QStringLiteral("SaleMonth"),   QStringLiteral("ListMonth"),
                                 QStringLiteral("ListPrice"),   QStringLiteral("SalePrice"),
                                 QStringLiteral("SperLinkCode")};
  return names;
}

QVariantList tmpRowValues(const TReportFields &f) {
  // An invalid date becomes an empty value; a valid one loses its time of day.
  const auto day = [](const QDateTime &t) { return t.isValid() ? QVariant(t.date()) : QVariant(); };
  return {f.Listing,     f.SaleNum,         f.Contact,       f.Sale,          f.Prop,      f.GroupId,
          f.SubGroup,    f.TypeID,          f.Item,          f.Activity,      f.Sys_No,    f.Sper,
          f.Invoice,     f.OnMyMarketShare, day(f.SaleDate), day(f.ListDate), f.DOM,       QString::number(f.Beds),
          f.SaleYYMM,    f.ListYYMM,        f.SaleMonth,     f.ListMonth,     f.ListPrice, f.SalePrice,
          f.SperLinkCode};
}

}  // namespace

// ---- The alterations query

TAlterationsQuery::TAlterationsQuery(QObject *parent) : db::Query(QStringLiteral("KIVO"), parent) {
  setSql(QStringLiteral("select * from ListingAlterations"));
}

// Raises no objection, so a delete can get as far as doDelete. Inserts and updates are turned down
// by their own overrides below.
void TAlterationsQuery::checkCanModify() const {}

void TAlterationsQuery::doOpen() {
  // Opening reads the rows afresh, so deletions remembered from the earlier reading no longer
  // belong to them. Call ApplyUpdates before reopening if they are to reach the database.
  m_pending.clear();
  db::Query::doOpen();
}

void TAlterationsQuery::doInsert(db::Row &) {
  throw db::DbError(db::DbErrorKind::State, QStringLiteral("Alteration rows cannot be added here"), displayName());
}

void TAlterationsQuery::doUpdate(db::Row &) {
  throw db::DbError(db::DbErrorKind::State, QStringLiteral("Alteration rows cannot be changed"), displayName());
}

// A delete only takes the row out of memory and notes its two key values. The database is not
// touched until ApplyUpdates sends the noted pairs.
bool TAlterationsQuery::doDelete(const db::Row &row, db::Row &next) {
  // ApplyUpdates matches on both columns, and the SQL can be replaced, so their presence is
  // checked at the time of the delete.
  const int code = fieldIndex(kCode);
  const int system = fieldIndex(QStringLiteral("SystemNumber"));
  if (code < 0 || system < 0)
    throw db::DbError(db::DbErrorKind::State,
                      QStringLiteral("The query does not select Code and SystemNumber, so its rows cannot be deleted"),
                      displayName());
  // The row as read: a value not yet in its field's type is still the engine's.
  db::Row typed = row;
  // The conversion works on a copy; MemDataset gets the row as it was read.
  convertRow(typed);
  m_pending.append({typed.values[code].toInt(), typed.values[system].toInt()});
  return MemDataset::doDelete(row, next);
}

// Sends one DELETE for each noted pair inside a single transaction. The commit comes after the
// last of them, so an error on the way leaves before anything is committed.
void TAlterationsQuery::ApplyUpdates() {
  db::Transaction tx(databaseName());
  for (const auto &[code, system] : std::as_const(m_pending))
    db::Query::execSql(databaseName(),
                       QStringLiteral("DELETE FROM ListingAlterations WHERE Code = :code AND SystemNumber = :sys"),
                       {{QStringLiteral("code"), code}, {QStringLiteral("sys"), system}});
  tx.commit();
}

void TAlterationsQuery::CancelUpdates() {
  // Cleared here as well as in doOpen, because a closed query is not reopened below and would
  // otherwise keep its list.
  m_pending.clear();
  if (isActive()) {
    // Closing and opening again reads the rows from the database, which brings back those deleted
    // only in memory.
    close();
    open();
  }
}

void TAlterationsQuery::ApplyFilter(const TAlterationsFilter &filter) {
  // Built before the query is changed, so an error while building the statement leaves the SQL and
  // its parameters as they were.
  const TAlterationsStatement s =
      BuildAlterationsStatement(filter, TAlterationsStatementKind::Select, db::dialectOf(databaseName()));
  // The old text and parameter values are kept so that a filter that fails to open can be undone.
  const QString previousSql = sql();
  QVariantMap previousParams;
  for (const QString &name : paramNames())
    previousParams.insert(name, param(name));
  const bool wasOpen = isActive();
  try {
    setSql(s.Sql);
    for (auto it = s.Params.cbegin(); it != s.Params.cend(); ++it)
      setParam(it.key(), it.value());
    open();
  } catch (const db::DbError &) {
    // Goes back in the same order as above, text first and then its parameters. The query is
    // reopened only if it was open before the call.
    setSql(previousSql);
    for (auto it = previousParams.cbegin(); it != previousParams.cend(); ++it)
      setParam(it.key(), it.value());
    if (wasOpen) {
      try {
        open();
      } catch (const db::DbError &) {
        // The first error is the one worth reporting.
      }
    }
    // The inner handler has ended by now, so this passes on the error of the new filter, not one
    // from reopening the old query.
    throw;
  }
}

// ---- The module

void TReportDS::ReadOnlyTable::checkCanModify() const {
  throw db::DbError(db::DbErrorKind::State, QStringLiteral("Cannot modify a read-only dataset"), displayName());
}

// Names, links, filters and handlers are set before the opens at the end. Only SysFile, tmpRange_
// and, with the invoicing permission, qContactInvoice are opened here; OpenTables opens the tables
// the reports use.
TReportDS::TReportDS(QObject *parent) : TKivoStdListData(parent) {
  for (db::Table *t :
       {&SperCurr, &SperCurrExtra, &SysFile, static_cast<db::Table *>(&Spers2), &Tenant, &RptTable, &RptHead})
    t->setDatabaseName(kKivo);
  // The object names matter beyond debugging: openOrRefresh and RefreshTables show them to the
  // user in their messages.
  Tmp.setObjectName(QStringLiteral("Tmp"));
  tmpRange_.setObjectName(QStringLiteral("tmpRange_"));
  SperCurr.setObjectName(QStringLiteral("SperCurr"));
  SperCurrExtra.setObjectName(QStringLiteral("SperCurrExtra"));
  SysFile.setObjectName(QStringLiteral("SysFile"));
  Spers2.setObjectName(QStringLiteral("Spers2"));
  Tenant.setObjectName(QStringLiteral("Tenant"));
  RptTable.setObjectName(QStringLiteral("RptTable"));
  RptHead.setObjectName(QStringLiteral("RptHead"));
  qAlterations.setObjectName(QStringLiteral("qAlterations"));
  qContactInvoice.setObjectName(QStringLiteral("qContactInvoice"));

  // The rows reports walk, in the order the report screens hand them over. Automatic
  // calculation off: filling a row field by field must not look pictures up each time.
  Tmp.setIndexName(QStringLiteral("GroupOrder"));
  Tmp.setAutoCalcFields(false);
  Tmp.onCalcFields = [this](db::Dataset &ds) { TmpCalcFields(ds); };

  // The base's listing, property and sales tables follow the selection row instead.
  Prop.setMasterLink(&Tmp, {kCode}, {QStringLiteral("Prop")});
  sales.setMasterLink(&Tmp, {kCode}, {QStringLiteral("Sale")});
  // Every salesperson's contacts: a report prints what it was handed.
  Contact.onFilterRecord = nullptr;
  Contact.setFiltered(false);
  // Gives Listings, Activity and Contact their starting links, through the same method that
  // LinkTablesForCategory uses to go back to them.
  ResetTableLinks();

  // Makes a chain: the selection row picks the listing, and the listing's ListBy picks the
  // salesperson.
  Spers.setMasterLink(&Listings, {kLinkCode}, {QStringLiteral("ListBy")});
  Spers2.setIndexName(kLinkCodeOrder);
  // Salespeople only, as Spers: a listing without a second salesperson (a blank ListBy2) would
  // otherwise find any contact without a link code, a vendor or a buyer.
  Spers2.setFilter(QStringLiteral("status = 'SP'"));
  Spers2.setFiltered(true);
  Spers2.onCalcFields = [this](db::Dataset &ds) { SpersCalcFields(ds); };
  LinkSpers2(&Listings);
  Tenant.setIndexName(kLinkCodeOrder);
  // A listing with a blank Tenant would otherwise match contacts whose link code is blank.
  Tenant.setFilter(QStringLiteral("linkcode <> ''"));
  Tenant.setFiltered(true);
  Tenant.setMasterLink(&Listings, {kLinkCode}, {QStringLiteral("Tenant")});
  Tenant.onCalcFields = [this](db::Dataset &ds) { TenantCalcFields(ds); };

  // SperCurr gets no master here. LinkSalespersonToRows lets it follow the selection rows, and
  // UnlinkSalesperson frees it again.
  SperCurr.setIndexName(kLinkCodeOrder);
  SperCurr.setFilter(QStringLiteral("status = 'SP' "));
  SperCurr.setFiltered(true);
  SperCurr.onCalcFields = [this](db::Dataset &ds) { SpersCalcFields(ds); };
  SperCurrExtra.setMasterLink(&SperCurr, {kLinkCode}, {kLinkCode});

  SysFile.onCalcFields = [this](db::Dataset &ds) { SysFileCalcFields(ds); };

  qContactInvoice.setSql(QStringLiteral("select * from invoicecontact where contact = :LinkCode"));
  qContactInvoice.setUpdateTable(QStringLiteral("InvoiceContact"));
  qContactInvoice.addCalculatedField(QStringLiteral("InvoiceTotal"), db::FieldType::Number);
  // The statement names this parameter, so it is given a value before the query can be opened
  // below.
  qContactInvoice.setParam(QStringLiteral("LinkCode"), QString());
  qContactInvoice.onCalcFields = ContactInvoiceCalcFields;
  qContactInvoice.onNewRecord = ContactInvoiceNewRecord;

  // Read by reports, not by the start: their first rows are read when a report first uses them.
  SysFile.setReadFirstWhenUsed(true);
  tmpRange_.setReadFirstWhenUsed(true);
  SysFile.open();
  tmpRange_.open();
  if (const TPermission *p = UserPermission(); p && p->Invoicing)
    qContactInvoice.open();
}

TReportDS::~TReportDS() = default;

// Opens a closed table and moves to the signed-in person's row. A table that is already open is
// not read again, only repositioned.
void TReportDS::DoRefresh(db::Table &table) {
  if (!table.isActive())
    table.open();
  const TPermission *permission = UserPermission();
  if (permission)
    table.locate(kLinkCode, permission->SperCode);
}

void TReportDS::OpenTables() {
  // Tables set aside are closed and listed in m_setAside. Bringing them back first empties that
  // list, so it does not name tables that the loop below opens.
  FollowAll();
  // Tenant is opened with the others: RefreshTables re-reads it for every report.
  for (db::Dataset *t : std::initializer_list<db::Dataset *>{&Prop, &Contact, &Vendor, &SysFile, &AdText, &Sol, &Spers,
                                                             &Spers2, &Tenant, &Listings, &sales, &propSales, &Activity,
                                                             &RptHead, &RptTable, &chkProp, &ActTmp})
    openOrRefresh(*t);
  // Tmp is not refreshed when it is already open. It does not go through openOrRefresh, so a
  // failure to open it reaches the caller instead of a message box.
  if (!Tmp.isActive())
    Tmp.open();
}

// The starting state: the row's Listing picks the listing, the listing's Code picks its
// activities, and Contact follows nothing.
void TReportDS::ResetTableLinks() {
  Listings.setIndexName(QString());
  Listings.setMasterLink(&Tmp, {kCode}, {QStringLiteral("Listing")});
  Activity.clearMasterLink();
  Activity.setIndexName(kListingDateIdx);
  Activity.setMasterLink(&Listings, {QStringLiteral("Listing")}, {kCode});
  Contact.setIndexName(QString());
  Contact.clearMasterLink();
}

void TReportDS::LinkTablesForCategory(const QString &category) {
  // Starting from the default links keeps anything set for an earlier category from lingering,
  // such as Activity following Contact.
  ResetTableLinks();
  // True only for a category of exactly one character found in the letters. With "BZD", category
  // "B" matches, while "BZ", "b" and an empty category do not.
  const auto is = [&category](const char *letters) {
    return category.size() == 1 && QString::fromLatin1(letters).contains(category.at(0));
  };
  const QStringList contactFromRow{QStringLiteral("Contact")};
  // Made for whatever category is given. ReadRowsAhead relies on this direct link from Contact to
  // Tmp.
  Contact.setMasterLink(&Tmp, {kCode}, contactFromRow);
  if (is("1")) {
    if (!Sol.isActive())
      Sol.open();
    // Sol is placed once, on the solicitor of the listing that is current now. This is a search,
    // not a link, so a later move in Listings does not carry it along.
    if (Listings.isActive() && !Listings.isEmpty())
      Sol.locate(kLinkCode, Listings.field(QStringLiteral("Solictior")).asString());
  }
  if (is("BZD")) {
    Contact.setIndexName(QString());
    // Activities now come through the contact, from Tmp to Contact to Activity, instead of through
    // the listing.
    Activity.clearMasterLink();
    Activity.setIndexName(QStringLiteral("Cont_Idx"));
    Activity.setMasterLink(&Contact, {QStringLiteral("Contact")}, {kCode});
  }
  if (is("T")) {
    // The primary key of ACTIVITY is the "Sys_No;Code" order.
    Activity.clearMasterLink();
    Activity.setIndexName(QString());
    // Both values come from the selection row itself, so the activity is found without going
    // through Listings or Contact.
    Activity.setMasterLink(&Tmp, {QStringLiteral("Sys_no"), kCode},
                           {QStringLiteral("Sys_No"), QStringLiteral("Activity")});
  }
  if (is("9"))
    Contact.setIndexName(QString());
  // Assigned for any category, so a report of another kind switches the flag off again after a "C"
  // report.
  ContactProperty = category == QLatin1String("C");
}

// Leaves a single row in the range table, which TmpCalcFields copies into the selection rows as
// DateStart and DateStop.
void TReportDS::SetDateRange(const QDate &start, const QDate &stop) {
  if (!tmpRange_.isActive())
    tmpRange_.open();
  // Covers both the deletes and the new row, so the old range is not given up without the new one
  // being written.
  db::Transaction tx(tmpRange_.databaseName());
  tmpRange_.first();
  while (!tmpRange_.isEmpty())
    tmpRange_.deleteRecord();
  tmpRange_.append();
  tmpRange_.field(QStringLiteral("DateStart")).setAsDate(start);
  tmpRange_.field(QStringLiteral("DateStop")).setAsDate(stop);
  tmpRange_.post();
  tx.commit();
}

// Empties the rows in one of three ways: a memory dataset at once, a whole table by one statement,
// and anything else row by row. It works on whatever TmpDS points to, and does nothing when that
// is null.
void TReportDS::ClearTmp() {
  db::Dataset *rows = TmpDS.dataSet();
  if (!rows)
    return;
  // Rows hidden by a filter must go too. The filter is not switched on again afterwards.
  rows->setFiltered(false);
  ControlsOff off(*rows);
  if (!rows->isActive())
    rows->open();
  if (auto *memory = qobject_cast<db::MemDataset *>(rows)) {
    memory->emptyDataSet();
    return;
  }
  auto *table = qobject_cast<db::Table *>(rows);
  // A range or a master limits the rows the table shows. One DELETE without a condition would also
  // remove the rows outside that limit, so such a table goes to the loop below.
  if (table && !table->hasRange() && !table->master()) {
    // Every row of the table goes: one statement instead of a delete (and a re-read of every
    // linked table) per row.
    const db::TableDef &def = db::registry().get(table->tableName());
    db::ExecQuery(QStringLiteral("DELETE FROM ") + db::Dialect::quote(def.sqlName()), table->databaseName());
    // The statement goes past the dataset objects, so the change has to be announced, and this
    // table has to be read again to show that it is empty.
    db::ChangeNotifier::instance().announce(table->databaseName(), def.name());
    table->refresh();
    return;
  }
  // One transaction: thousands of single deletes would each wait for the disk otherwise.
  std::optional<db::Transaction> tx;
  // Only a db::Table supplies a database name here; for any other dataset the loop runs without a
  // transaction.
  if (table)
    tx.emplace(table->databaseName());
  rows->first();
  while (!rows->isEmpty())
    rows->deleteRecord();
  if (tx)
    tx->commit();
}

// Writes one selection row: append, fill the fields by name, then post. It goes to TmpDS's
// dataset, opened if need be, and does nothing without one.
void TReportDS::AddTmpRow(const TReportFields &f) {
  db::Dataset *rows = TmpDS.dataSet();
  if (!rows)
    return;
  if (!rows->isActive())
    rows->open();
  rows->append();
  const QStringList &names = tmpRowFields();
  const QVariantList values = tmpRowValues(f);
  for (qsizetype i = 0; i < names.size(); ++i)
    rows->field(names[i]).setValue(values[i]);
  rows->post();
}

// The same row layout as AddTmpRow, handed over in one call. An empty list returns before the
// dataset is opened.
void TReportDS::AddTmpRows(const QList<TReportFields> &rows) {
  db::Dataset *tmp = TmpDS.dataSet();
  if (!tmp || rows.isEmpty())
    return;
  if (!tmp->isActive())
    tmp->open();
  QList<QVariantList> values;
  values.reserve(rows.size());
  for (const TReportFields &f : rows)
    values.append(tmpRowValues(f));
  tmp->appendRecords(tmpRowFields(), values);
}

// Closes Tmp itself, whereas ClearTmp and the two methods above go through TmpDS.
void TReportDS::CloseTmp() { Tmp.close(); }

void TReportDS::RefreshTables() {
  FollowAll();
  // The linked tables refreshed below follow the current row, so they are read for the first
  // selection row.
  if (Tmp.isActive())
    Tmp.first();
  for (db::Dataset *t :
       std::initializer_list<db::Dataset *>{&Listings, &Prop, &Contact, &Vendor, &SysFile, &AdText, &Sol, &Spers,
                                            &Spers2, &sales, &Activity, &RptHead, &Tenant}) {
    // Unlike OpenTables, a closed table is reported and left closed.
    if (!t->isActive()) {
      showMessage(QStringLiteral("Could not refresh closed table ") + t->objectName());
      continue;
    }
    openOrRefresh(*t);
  }
  // Set also when some tables could not be refreshed, since those failures only show a message.
  m_refreshed = true;
}

namespace {

// How many links lie between a table and "tmp" (1: it follows "tmp" itself); 0 when it does not
// follow "tmp" through active links.
int linksFromTmp(const db::Dataset &table, const db::Dataset &tmp) {
  // With the links from the constructor, Listings gives 1 and Spers, which follows Listings, gives
  // 2. An inactive link on the way gives 0, and so does "tmp" itself.
  int links = 0;
  for (const db::Dataset *t = &table; t != &tmp; t = t->master()) {
    // A chain longer than the module's tables is a loop.
    if (!t->master() || !t->masterLinkActive() || links > 32)
      return 0;
    ++links;
  }
  return links;
}

}  // namespace

// Closes the open tables that depend on Tmp, so that stepping through the selection rows does not
// read them again. Follow brings one back when it is needed, FollowAll the whole list.
void TReportDS::SetAsideLinkedTables() {
  // The tables are gathered first and closed in a second loop, so the early return for a table
  // being edited leaves them all open.
  QList<QPair<int, db::Dataset *>> following;
  for (db::Dataset *t :
       std::initializer_list<db::Dataset *>{&Listings, &Prop, &Vendor, &Activity, &Notes, &AdText, &sales, &propSales,
                                            &Spers, &Sol, &Contact, &SperCurr, &SperCurrExtra, &Spers2, &Tenant}) {
    if (!t->isActive())
      continue;
    const int links = linksFromTmp(*t, Tmp);
    if (links == 0)
      continue;
    // Closing a table being edited would post or drop what was typed: nothing is set aside then.
    if (t->state() != db::DatasetState::Browse)
      return;
    following.append({links, t});
  }
  // Details first: a master closed before them would have them follow it to no rows.
  std::stable_sort(following.begin(), following.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  for (const auto &[links, table] : std::as_const(following)) {
    table->close();
    // Prepending turns the closing order around. With Spers at 2 links and Listings at 1, Spers
    // closes first but the list reads Listings, Spers, so masters stand before their details.
    m_setAside.prepend(table);
  }
}

db::Dataset &TReportDS::Follow(db::Dataset &table) {
  // A table that was not set aside is returned untouched. Taking it off the list before going to
  // its master also means that a repeated call for it stops here.
  if (!m_setAside.removeOne(&table))
    return table;
  // The master has to be open first, otherwise the detail would open with no row to follow. For
  // Spers this brings back Listings before Spers itself.
  if (db::Dataset *master = table.master())
    Follow(*master);
  openOrRefresh(table);
  return table;
}

// Hands Contact the codes of all selection rows at once, to spare a read for each row. It applies
// only while Contact follows Tmp directly, which LinkTablesForCategory sets up.
void TReportDS::ReadRowsAhead() {
  if (Contact.master() != &Tmp || !Contact.masterLinkActive() || !Tmp.isActive())
    return;
  // Contact may have been set aside and must be open again before it can hold rows.
  Follow(Contact);
  // The selection rows' contacts in one read of "tmp" (walking Tmp itself would move its details).
  db::Query rows(Tmp.databaseName());
  rows.setSql(QStringLiteral("select Contact from tmp"));
  rows.open();
  QVariantList codes;
  for (rows.first(); !rows.eof(); rows.next())
    codes << rows.field(QStringLiteral("Contact")).value();
  Contact.holdDetailRows(codes);
}

// The counterpart of ReadRowsAhead, to be called when the walk through the rows is over.
void TReportDS::ReleaseRowsReadAhead() { Contact.forgetHeldDetailRows(); }

void TReportDS::FollowAll() {
  // Follow takes its table off the list before trying to open it, so the loop ends even when a
  // table fails to open with a DbError.
  while (!m_setAside.isEmpty())
    Follow(*m_setAside.first());
}

// Only someone acting as the office sees each row's own salesperson. For others SperCurr keeps its
// present link and position.
void TReportDS::LinkSalespersonToRows() {
  const TPermission *p = UserPermission();
  if (p && p->ActingAsOffice)
    SperCurr.setMasterLink(&Tmp, {kLinkCode}, {QStringLiteral("SperLinkCode")});
}

// Undoes LinkSalespersonToRows under the same condition, so that a SperCurr which was not linked
// is not moved either.
void TReportDS::UnlinkSalesperson() {
  const TPermission *p = UserPermission();
  if (!p || !p->ActingAsOffice)
    return;
  SperCurr.clearMasterLink();
  if (!SperCurr.isActive())
    SperCurr.open();
  // Without a master the table no longer has a row chosen for it, so it is put on the one whose
  // link code is "O".
  SperCurr.locate(kLinkCode, kOfficeCode);
}

void TReportDS::LinkSpers2(db::Dataset *listings) {
  // Null is a valid argument and means that Spers2 should follow no listing.
  if (!listings) {
    UnlinkSpers2();
    return;
  }
  Spers2.setMasterLink(listings, {kLinkCode}, {QStringLiteral("ListBy2")});
}

void TReportDS::UnlinkSpers2() {
  if (Spers2.master())
    Spers2.clearMasterLink();
}

// ---- Calculated fields

void TReportDS::TmpCalcFields(db::Dataset &ds) {
  const TPermission *p = UserPermission();
  // Without a permission record the row's own salesperson is used, as for the office; otherwise
  // the signed-in person's code decides whose photo is shown.
  const bool office = !p || p->ActingAsOffice;
  const QString signedIn = p ? p->SperCode : QString();
  const auto setText = [&ds](const char *name, const QString &value) {
    ds.field(QString::fromLatin1(name)).setAsString(value);
  };
  const int listing = ds.field(QStringLiteral("Listing")).asInteger();
  const int prop = ds.field(QStringLiteral("Prop")).asInteger();
  const int sale = ds.field(QStringLiteral("Sale")).asInteger();
  TdmKivoGlobal *global = dmKivoGlobal();
  db::Table *listingRef = global ? &global->tListingRef : nullptr;

  setText("SperPhoto", picture(office ? ds.field(QStringLiteral("SperLinkCode")).asString() : signedIn));

  // The row's listing in the global listing table; a listing that does not exist finds nothing.
  bool listingFound = false;
  if (listing != 0 && listingRef) {
    // The table stays on this listing for the rest of the method. The picture name and the "L"
    // block below read from it, so nothing in between may move it.
    listingFound = listingRef->locate(kCode, listing);
    if (listingFound)
      setText("ListingAgentPhoto", picture(listingRef->field(QStringLiteral("ListBy")).asString()));
  }

  // The picture name comes from the listing's Ref when the row has a listing. Otherwise it is the
  // sale's Picture and, if that is blank, the property's.
  if (prop != 0) {
    QString name;
    if (listing != 0) {
      name = listingFound ? listingRef->field(QStringLiteral("Ref")).asString() : QString();
    } else {
      if (global && sale != 0 && global->tSale.locate(kCode, sale))
        name = global->tSale.field(QStringLiteral("Picture")).asString().trimmed();
      if (name.isEmpty()) {
        // A separate table is searched here because Prop is linked to the selection row and must
        // not be moved from inside its calculation.
        if (!chkProp.isActive())
          chkProp.open();
        if (chkProp.locate(kCode, prop))
          name = chkProp.field(QStringLiteral("Picture")).asString();
      }
    }
    QString first = picture(name);
    // Only the first picture falls back on "nopic"; Picture2 to Picture9 stay empty when there is
    // no such file.
    if (first.isEmpty())
      first = picture(kNoPic);
    setText("Picture", first);
    for (int n = 2; n <= 9; ++n)
      ds.field(QStringLiteral("Picture%1").arg(n)).setAsString(picture(name, n));
  }

  // For listing rows the photo set at the top is replaced: the office gets the listing's own
  // ListBy, anyone else the signed-in person.
  if (ds.field(QStringLiteral("TypeID")).asString() == QLatin1String("L") && listingFound) {
    const QString who = office ? listingRef->field(QStringLiteral("ListBy")).asString() : signedIn;
    const QString photo = picture(who);
    setText("SperPhoto1", photo);
    setText("SperPhoto", photo);
    setText("SperPhotoPic2", picture(who, 2));
    setText("Map", picture(QStringLiteral("LastMap")));
    setText("SperPhoto2", picture(listingRef->field(QStringLiteral("ListBy2")).asString()));
  }

  // Has to come after the "L" block, which can overwrite SperPhoto with an empty name.
  if (ds.field(QStringLiteral("SperPhoto")).asString().isEmpty())
    setText("SperPhoto", picture(kNoPic));

  // Without a stored range the two date fields are not filled.
  if (tmpRange_.isActive() && !tmpRange_.isEmpty()) {
    ds.field(QStringLiteral("DateStart")).setValue(tmpRange_.field(QStringLiteral("DateStart")).value());
    ds.field(QStringLiteral("DateStop")).setValue(tmpRange_.field(QStringLiteral("DateStop")).value());
  }
  ds.field(QStringLiteral("DateToday")).setAsDate(RuleNow().date());
}

void TReportDS::SysFileCalcFields(db::Dataset &ds) {
  const auto text = [&ds](const char *name) { return ds.field(QString::fromLatin1(name)).asString().trimmed(); };
  const auto setText = [&ds](const char *name, const QString &value) {
    ds.field(QString::fromLatin1(name)).setAsString(value);
  };
  // Read once, so that TodaysDate and TodaysLongDate cannot fall on different days around
  // midnight.
  const QDateTime now = RuleNow();
  ds.field(QStringLiteral("TodaysDate")).setAsDateTime(now);
  setText("VersionNumber", GetBuildInfoString());
  const QString longFormat =
      kivoIni().readString(QStringLiteral("setup"), QStringLiteral("LongDateFormat"), QStringLiteral("dddddd"));
  // The default given to readString covers a missing entry; this covers one that is present but
  // empty.
  setText("TodaysLongDate",
          FormatSettingsDate(longFormat.isEmpty() ? QStringLiteral("dddddd") : longFormat, now.date()));

  const TPermission *p = UserPermission();
  const QString sper = p ? p->SperCode : QString();
  TdmKivoGlobal *global = dmKivoGlobal();
  // With the signed-in person's contact at hand, the phones and photo come from it. Otherwise the
  // values stored in the system row are used.
  if (global && !sper.isEmpty() && global->tContact.locate(kLinkCode, sper)) {
    db::Table &contact = global->tContact;
    setText("SperPhone1", contact.field(QStringLiteral("Ph1")).asString().trimmed());
    setText("SperPhone2", contact.field(QStringLiteral("Ph2")).asString().trimmed());
    // A stored Sper of "*" stands for whoever is signed in, so the contact's name is printed; with
    // any other value the stored SperName is kept.
    setText("SperNameA", text("Sper") != QLatin1String("*") ? text("SperName")
                                                            : contact.field(QStringLiteral("FullName")).asString());
    setText("SperPhotoFullPath", picture(sper));
  } else {
    setText("SperNameA", text("SperName"));
    setText("SperPhone1", text("Phone"));
    if (!text("SperPhoto").isEmpty())
      setText("SperPhotoFullPath", picture(text("Sper")));
  }

  // Reads SperNameA back from the row, so it must run after the branches above have set it.
  // PreparedFull reuses the result.
  const QString fromClauseSper = joined(text("FromClause"), ds.field(QStringLiteral("SperNameA")).asString());
  setText("FromClauseSper", fromClauseSper);
  setText("PrivateClauseCompany", joined(joined(text("PrivateClause"), text("CompanyName")), text("Phone")));
  // With "Agency", "123" and "456" this gives "Agency Ph 123 Fax 456". The labels stay even when a
  // number is blank.
  const QString companyPhFax =
      text("CompanyName") + QStringLiteral(" Ph ") + text("Phone") + QStringLiteral(" Fax ") + text("Fax");
  setText("CompanyPhFax", companyPhFax);
  setText("PreparedFull", fromClauseSper + QLatin1Char(' ') + companyPhFax);
  QString logo = picture(text("Logo"));
  if (logo.isEmpty())
    logo = picture(kNoPic);
  setText("logofullpath", logo);
}

void TReportDS::ListingsCalcFields(db::Dataset &ds) {
  TKivoStdListData::ListingsCalcFields(ds);
  TCodeFunc &codes = CodeFunc();
  const QString separator = QStringLiteral(", ");
  const auto describe = [&](const char *list, const char *field) {
    return codes.DescribeCodes(QString::fromLatin1(list), ds.field(QString::fromLatin1(field)).asString(), separator);
  };
  ds.field(QStringLiteral("BuyerReqDesc")).setAsString(describe("LOOKFOR", "BuyerReq"));
  ds.field(QStringLiteral("ListTypeDesc")).setAsString(describe("LISTTYPE", "ListType"));
  ds.field(QStringLiteral("StatusDesc")).setAsString(describe("LSTAT", "Status"));
  // The separator appears only when both parts have text: "Stove" and "Blinds" give "Stove,
  // Blinds", while "Blinds" alone stays as it is.
  const QString chattels = ds.field(QStringLiteral("ChattelsDesc")).asString();
  const QString extra = ds.field(QStringLiteral("ChattelsExtra")).asString();
  ds.field(QStringLiteral("ChattlesFullDesc"))
      .setAsString(!chattels.isEmpty() && !extra.isEmpty() ? chattels + separator + extra
                                                           : (chattels.isEmpty() ? extra : chattels));
}

void TReportDS::PropCalcFields(db::Dataset &ds) {
  TKivoStdListData::PropCalcFields(ds);
  // The map picture is looked up only while FullAddress is set.
  if (FullAddress)
    ds.field(QStringLiteral("MapFileName")).setAsString(picture(ds.field(QStringLiteral("Map")).asString()));
}

void TReportDS::AdTextCalcFields(db::Dataset &ds) {
  TKivoStdListData::AdTextCalcFields(ds);
  // Counts the characters of the whole text, line breaks included.
  ds.field(QStringLiteral("AdLength")).setAsInteger(int(ds.field(QStringLiteral("Text")).asString().size()));
  QString features = ds.field(QStringLiteral("AdFeatures")).asString();
  // The pair must be replaced before the single carriage return. Otherwise "a\r\nb" would become
  // three lines, with an empty one in the middle.
  features.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QStringList lines = features.isEmpty() ? QStringList() : features.split(QLatin1Char('\n'));
  // The remaining fields are emptied when there are fewer than seven lines, and an eighth line or
  // later is not shown.
  for (int i = 1; i <= 7; ++i)
    ds.field(QStringLiteral("AdFeature%1").arg(i)).setAsString(i <= lines.size() ? lines[i - 1] : QString());
}

void TReportDS::ActivityCalcFields(db::Dataset &ds) {
  TKivoStdListData::ActivityCalcFields(ds);
  TdmKivoGlobal *global = dmKivoGlobal();
  if (!global)
    return;
  // A zero means that the activity has no contact, or no listing below, so no search is made and
  // the field is not filled here.
  const int contact = ds.field(QStringLiteral("Contact")).asInteger();
  if (contact != 0 && global->tContact.locate(kCode, contact))
    ds.field(QStringLiteral("ContactFullName"))
        .setAsString(global->tContact.field(QStringLiteral("FullName")).asString());
  const int listing = ds.field(QStringLiteral("Listing")).asInteger();
  if (listing != 0 && global->tListingRef.locate(kCode, listing)) {
    ds.field(QStringLiteral("ListingRef")).setAsString(global->tListingRef.field(QStringLiteral("Ref")).asString());
    // The address is read straight after the listing is found, while the global tables stand on
    // it, and only if the property table is open and has a row.
    if (global->tLProperty.isActive() && !global->tLProperty.isEmpty())
      ds.field(QStringLiteral("ListingAddressShort"))
          .setAsString(global->tLProperty.field(QStringLiteral("StNoStreet")).asString());
  }
}

void TReportDS::ContactCalcFields(db::Dataset &ds) {
  TKivoStdListData::ContactCalcFields(ds);
  CalcExtraPhones(ds);
  multiLineDetails(ds);
}

void TReportDS::VendorCalcFields(db::Dataset &ds) {
  TKivoStdListData::VendorCalcFields(ds);
  multiLineDetails(ds);
}

void TReportDS::SolCalcFields(db::Dataset &ds) {
  TKivoStdListData::SolCalcFields(ds);
  multiLineDetails(ds);
}

// Also serves Spers2 and SperCurr, whose handlers are set in the constructor. The multi-line phone
// is filled only where the dataset has that field.
void TReportDS::SpersCalcFields(db::Dataset &ds) {
  TKivoStdListData::SpersCalcFields(ds);
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullPhone(ds, QStringLiteral("FullPhone"), false, false, false);
  if (ds.hasField(QStringLiteral("FullPhoneMultiLine")))
    CalcFullPhone(ds, QStringLiteral("FullPhoneMultiLine"), false, true, true);
  CalcFullEmail(ds);
}

void TReportDS::TenantCalcFields(db::Dataset &ds) {
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullPhone(ds, QStringLiteral("PhoneDetails"), true, false, false);
}

void ContactInvoiceCalcFields(db::Dataset &ds) {
  // A value that cannot be read leaves the total empty rather than stopping the screen.
  try {
    // An Amount of 100 with an AmountGST of 10 gives 110.
    ds.field(QStringLiteral("InvoiceTotal"))
        .setAsFloat(ds.field(QStringLiteral("Amount")).asFloat() + ds.field(QStringLiteral("AmountGST")).asFloat());
  } catch (const db::DbError &) {
  }
}

void ContactInvoiceNewRecord(db::Dataset &ds) {
  db::Field code = ds.field(kCode);
  // A code already given to the new row is kept; a number is drawn from the counter only when it
  // is zero.
  if (code.asInteger() == 0)
    code.setAsInteger(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("InvoiceContact"), kCode));
  // Pads to at least five digits: 42 becomes "00042", while 123456 is kept in full.
  ds.field(QStringLiteral("Invoice")).setAsString(QString::asprintf("%.5d", code.asInteger()));
  ds.field(QStringLiteral("InvoiceType")).setAsString(QStringLiteral("I"));
  ds.field(QStringLiteral("InvoiceDate")).setAsDate(RuleNow().date());
}

// Computes nothing and only guards. A linked Sol shows just the rows of its master, so looking up
// a solicitor in it could miss one that exists.
void TReportDS::ContPrnCalcFields(db::Dataset &) {
  if (Sol.master())
    throw db::DbError(db::DbErrorKind::State,
                      QStringLiteral("Cannot lookup Solicitors, as the sol table linked to another table"),
                      QStringLiteral("Sol"));
}

// ---- The one instance

TReportDS *ReportDS() { return reportModule().get(); }

// A second call keeps the existing module with its open tables and links.
void Create_ReportDS() {
  if (!reportModule())
    reportModule() = std::make_unique<TReportDS>();
}

// Destroys the module. ReportDS returns null from then on, and pointers taken from it earlier are
// no longer valid.
void Free_ReportDS() { reportModule().reset(); }

// The module must exist before its tables are opened, and they are opened before the category's
// links are made, since category "1" reads the current listing. An empty category leaves the links
// as they stand.
void CreateAndInitialiseReportsStuff(const QString &category) {
  Create_ReportDS();
  TReportDS &module = *ReportDS();
  module.OpenTables();
  if (!category.isEmpty())
    module.LinkTablesForCategory(category);
}

}  // namespace kivo

#include "moc_RptDS.cpp"
