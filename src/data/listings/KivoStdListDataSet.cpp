// The listing data module base: its tables and links, the listing rules and the calculated fields.
#include "data/listings/KivoStdListDataSet.h"
#include "data/core/ExplorerRegistry.h"
#include "data/core/FieldAccess.h"

#include "data/core/KivoGlobalData.h"
#include "data/core/PostInTransaction.h"
#include "data/core/SCodeF.h"
#include "data/core/StdCalcFields.h"
#include "data/listings/FeaturesPages.h"
#include "data/listings/ListingCopy.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "imaging/IProcessing.h"
#include "richtext/RichText2PlainText.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "db/Error.h"
#include "db/Transaction.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>

namespace kivo {

namespace {

using fields::kCode;
using fields::kLinkCodeOrder;

using db::DatasetState;

using fields::setShortText;
using fields::setText;
using fields::text;
// Codes are held in number fields; a blank one reads as 0.
int code(db::Dataset &ds, const char *name) { return int(std::llround(ds.field(name).asFloat())); }

bool editing(const db::Dataset &ds) { return ds.state() == DatasetState::Edit || ds.state() == DatasetState::Insert; }

// The acting salesperson's code; empty when nobody has logged in (transfers, tests).
QString sperCode() {
  const TPermission *p = UserPermission();
  return p ? p->SperCode : QString();
}

QDate today() { return RuleNow().date(); }

// A number as the old engine's fields showed it: "450000", "2.5"; empty when blank.
QString numberText(db::Field f) { return f.isNull() ? QString() : QString::number(f.asFloat(), 'g', 15); }

// "Saturday 16 Mar", "10:00am": the open-home formats, with English names whatever the desktop says.
// Both are remembered: a walk of many listings formats the same few days and times over and over,
// and the locale parses its format text on every call.
QString ohDate(const QDate &d) {
  thread_local QHash<qint64, QString> known;
  if (const auto it = known.constFind(d.toJulianDay()); it != known.constEnd())
    return *it;
  if (known.size() > 4096)
    known.clear();
  return *known.insert(d.toJulianDay(), QLocale::c().toString(d, QStringLiteral("dddd d MMM")));
}
// A local date and time: its making asks the system for the time zone's rules every time.
QDateTime ohDateTime(const QDate &d, const QTime &t) {
  thread_local QHash<QPair<qint64, int>, QDateTime> known;
  const QPair<qint64, int> key{d.toJulianDay(), t.isValid() ? t.msecsSinceStartOfDay() : -1};
  if (const auto it = known.constFind(key); it != known.constEnd())
    return *it;
  if (known.size() > 4096)
    known.clear();
  return *known.insert(key, QDateTime(d, t));
}
QString ohTime(const QTime &t) {
  thread_local QHash<int, QString> known;
  const int key = t.isValid() ? t.msecsSinceStartOfDay() : -1;
  if (const auto it = known.constFind(key); it != known.constEnd())
    return *it;
  if (known.size() > 4096)
    known.clear();
  return *known.insert(key, QLocale::c().toString(t, QStringLiteral("h:mmap")).toLower());
}
QString monthYear(const QDate &d) {
  return d.isValid() ? QLocale::c().toString(d, QStringLiteral("MMM yy")) : QString();
}

// Days on the market: from the list date to `until`, at least 1; 0 without a list date.
int daysOnMarket(const QDate &listed, const QDate &until) {
  if (!listed.isValid())
    return 0;
  return int(std::max<qint64>(1, listed.daysTo(until)));
}

// Puts an open detail onto a new row keyed by the listing's (or sale's) new code: a detail still
// on the previous master's row, or on none, starts a new row.
void startNewDetail(db::Dataset &detail, const QString &keyField, const QVariant &key) {
  if (!detail.isActive())
    return;
  if (detail.state() != DatasetState::Insert) {
    if (detail.state() == DatasetState::Edit)
      detail.cancel();
    if (!detail.insert())
      return;
  }
  detail.field(keyField).setValue(key);
}

// The cascade of a master entering editing: an open detail follows it, onto a new row when the
// master is inserting (its link values are not settled yet, so no existing row is its own). A
// detail with no row (a listing without a vendor) is left alone: editing the listing adds none.
void followMaster(db::Dataset &detail, DatasetState masterState) {
  if (!detail.isActive() || editing(detail))
    return;
  if (masterState == DatasetState::Insert)
    detail.insert();
  else if (!detail.isEmpty())
    detail.edit();
}

// A listing or a sale names its property and vendor, and either is deleted once nothing names it
// (DeletePropertyIfUnused, DeleteVendorIfUnused). The post locks both as that check does, inside
// the post's transaction and in its order (property, then vendor): a workstation deleting one
// either waits and then sees this row, or finished first, and a parent this post would newly
// name is gone: the post is refused. A row that already named a missing parent (older data) may
// still be saved.
struct NamedParent {
  const char *field, *table, *what, *named;
};
const NamedParent kListingNamedParents[] = {
    {"Property", "PROPERTY", "property", "SELECT code FROM listings WHERE code = ? AND property = ?"},
    {"Vendor", "CONTACT", "vendor", "SELECT code FROM listings WHERE code = ? AND vendor = ?"}};
const NamedParent kSaleNamedParents[] = {
    {"Property", "PROPERTY", "property", "SELECT code FROM sales WHERE code = ? AND property = ?"},
    {"Vendor", "CONTACT", "vendor", "SELECT code FROM sales WHERE code = ? AND vendor = ?"}};

// `insertedHere` holds, beside each parent, the code of a row of it that this post inserted, 0 for
// none: a row written in the post's own transaction is unseen elsewhere until the commit, so no
// workstation can delete it meanwhile, and it is ours to name without a lock.
void lockNamedParents(db::Dataset &ds, std::span<const NamedParent> parents, const char *owner, const char *noun,
                      std::span<const int> insertedHere = {}) {
  for (std::size_t i = 0; i < parents.size(); ++i) {
    const NamedParent &p = parents[i];
    const int parent = code(ds, p.field);
    if (parent == 0 || (i < insertedHere.size() && insertedHere[i] == parent) ||
        db::lockRow(kKivo, QLatin1String(p.table), QStringLiteral("Code"), parent))
      continue;
    if (db::CountRows(QLatin1String(p.named), kKivo, {code(ds, "Code"), parent}) == 0)
      throw db::DbError(db::DbErrorKind::Conflict,
                        QStringLiteral("The %1 of this %2 was deleted by another user")
                            .arg(QLatin1String(p.what), QLatin1String(noun)),
                        QLatin1String(owner), QLatin1String(p.field));
  }
}

}  // namespace

TKivoStdListData::TKivoStdListData(QObject *parent)
    : QObject(parent),
      m_windowProperty(kKivo, QStringLiteral("SELECT code, st_no, street, suburb FROM property WHERE code IN (%1)"),
                       {db::FieldType::Alpha, db::FieldType::Alpha, db::FieldType::Alpha},
                       {QStringLiteral("PROPERTY")}),
      m_windowOpenHomes(kKivo,
                        QStringLiteral("SELECT listing, date_, time_, duration FROM activity WHERE listing IN (%1) "
                                       "AND typeid = ? AND date_ >= ? ORDER BY listing, date_, kivo_rowid"),
                        {db::FieldType::Date, db::FieldType::Time, db::FieldType::Alpha},
                        {QStringLiteral("ACTIVITY")}) {
  for (db::Table *t : {&Listings, &Prop, &Vendor, &Activity, &Notes, &AdText, &sales, &propSales, &chkProp, &ActTmp,
                       &Spers, &Sol, &Contact})
    t->setDatabaseName(kKivo);
  Listings.setObjectName(QStringLiteral("Listings"));
  Prop.setObjectName(QStringLiteral("Prop"));
  Vendor.setObjectName(QStringLiteral("Vendor"));
  Activity.setObjectName(QStringLiteral("Activity"));
  Notes.setObjectName(QStringLiteral("Notes"));
  AdText.setObjectName(QStringLiteral("AdText"));
  sales.setObjectName(QStringLiteral("sales"));
  propSales.setObjectName(QStringLiteral("propSales"));
  chkProp.setObjectName(QStringLiteral("chkProp"));
  ActTmp.setObjectName(QStringLiteral("ActTmp"));
  Spers.setObjectName(QStringLiteral("Spers"));
  Sol.setObjectName(QStringLiteral("Sol"));
  Contact.setObjectName(QStringLiteral("Contact"));
  ExplorerDatasets datasets;
  for (db::Table *t : {&Listings, &Prop, &Vendor, &Activity, &Notes, &AdText, &sales, &propSales, &chkProp, &ActTmp,
                       &Spers, &Sol, &Contact})
    datasets.append({t->objectName(), t});
  registerExplorerModule(this, datasets,
                         {{QStringLiteral("Listing_DS"), &Listing_DS},
                          {QStringLiteral("Prop_DS"), &Prop_DS},
                          {QStringLiteral("Vendor_DS"), &Vendor_DS},
                          {QStringLiteral("Activity_DS"), &Activity_DS},
                          {QStringLiteral("NotesDS"), &NotesDS},
                          {QStringLiteral("AdText_DS"), &AdText_DS},
                          {QStringLiteral("sales_ds"), &sales_ds},
                          {QStringLiteral("PropSalesDS"), &PropSalesDS}});

  // Links.
  Prop.setMasterLink(&Listings, {kCode}, {QStringLiteral("Property")});
  Vendor.setMasterLink(&Listings, {kCode}, {QStringLiteral("Vendor")});
  Activity.setIndexName(QStringLiteral("List_Type_Date_Order"));
  Activity.setMasterLink(&Listings, {QStringLiteral("Listing")}, {kCode});
  Notes.setMasterLink(&Activity, {kCode}, {QStringLiteral("Note")});
  AdText.setIndexName(QStringLiteral("Prop_idx"));
  AdText.setMasterLink(&Listings, {QStringLiteral("Listing")}, {kCode});
  AdText.onFilterRecord = [this](db::Dataset &ds) { return AdTextFilterRecord(ds); };
  AdText.setFiltered(true);
  propSales.setMasterLink(&sales, {kCode}, {QStringLiteral("Property")});
  // A listing or a sale is made through the screens' own New (a listing's reference, property
  // and vendor come with it): typing into a screen showing none makes nothing.
  Listing_DS.setStartsFirstRow(false);
  sales_ds.setStartsFirstRow(false);
  ActTmp.setIndexName(QStringLiteral("List_Type_Date_Order"));
  m_calcProperty.setDatabaseName(kKivo);
  m_calcProperty.onCalcFields = [](db::Dataset &ds) { CalcPropAddr(ds, QStringLiteral("StNoStreet"), true); };
  m_calcOpenHomes.setDatabaseName(kKivo);
  m_calcOpenHomes.setIndexName(QStringLiteral("List_Type_Date_Order"));
  Spers.setIndexName(kLinkCodeOrder);
  Spers.setFilter(QStringLiteral("status = 'SP'"));
  Spers.setFiltered(true);
  Sol.setIndexName(kLinkCodeOrder);
  Sol.setFilter(QStringLiteral("status = 'SOL' and LinkCode <> ''"));
  Sol.setFiltered(true);
  Contact.onFilterRecord = [this](db::Dataset &ds) { return ContactFilterRecord(ds); };
  Contact.setFiltered(true);

  // Events.
  Listings.beforeOpen = [this](db::Dataset &ds) { ListingsBeforeOpen(ds); };
  Listings.afterInsert = [this](db::Dataset &ds) { ListingsAfterInsert(ds); };
  Listings.beforeEdit = [this](db::Dataset &ds) { ListingsBeforeEdit(ds); };
  Listings.beforePost = [this](db::Dataset &ds) { ListingsBeforePost(ds); };
  Listings.beforeDelete = [this](db::Dataset &ds) { ListingsBeforeDelete(ds); };
  Listings.onCalcFields = [this](db::Dataset &ds) { ListingsCalcFields(ds); };
  Listings.onFetchWindow = [this](db::Dataset &ds, const QList<db::Row> &rows) { ListingsFetchWindow(ds, rows); };
  // What ListingsCalcFields and ListingsFetchWindow read of the listing row: a walk that names
  // the fields it shows (setReadFields) reads these with them and no other column.
  Listings.setCalculationReads({kCode, QStringLiteral("Property"), QStringLiteral("Category"), QStringLiteral("Style"),
                                QStringLiteral("Ref"), QStringLiteral("Chattels"), QStringLiteral("PriceComment"),
                                QStringLiteral("ListType"), QStringLiteral("CurrPrice")});
  // The rights check guards the listing's details too: editing one edits the listing.
  for (db::Table *detail : {&Prop, &Vendor, &AdText}) {
    detail->beforeEdit = [this](db::Dataset &ds) { ListingDetailBeforeEdit(ds); };
    detail->beforeInsert = [this](db::Dataset &ds) { ListingDetailBeforeEdit(ds); };
    detail->afterInsert = [this](db::Dataset &ds) { NoteDetailInserted(ds); };
  }
  propSales.afterInsert = [this](db::Dataset &ds) { NoteDetailInserted(ds); };
  Prop.beforePost = [this](db::Dataset &ds) { PropBeforePost(ds); };
  Prop.onCalcFields = [this](db::Dataset &ds) { PropCalcFields(ds); };
  Vendor.beforePost = [this](db::Dataset &ds) { VendorBeforePost(ds); };
  Vendor.onCalcFields = [this](db::Dataset &ds) { VendorCalcFields(ds); };
  Activity.afterInsert = [this](db::Dataset &ds) { ActivityAfterInsert(ds); };
  Activity.beforePost = [this](db::Dataset &ds) { ActivityBeforePost(ds); };
  Activity.onCalcFields = [this](db::Dataset &ds) { ActivityCalcFields(ds); };
  AdText.onNewRecord = [this](db::Dataset &ds) { AdTextNewRecord(ds); };
  AdText.beforePost = [this](db::Dataset &ds) { AdTextBeforePost(ds); };
  AdText.onCalcFields = [this](db::Dataset &ds) { AdTextCalcFields(ds); };
  sales.afterInsert = [this](db::Dataset &ds) { salesAfterInsert(ds); };
  sales.beforePost = [this](db::Dataset &ds) { salesBeforePost(ds); };
  sales.onCalcFields = [this](db::Dataset &ds) { salesCalcFields(ds); };
  propSales.beforePost = [this](db::Dataset &ds) { propSalesBeforePost(ds); };
  Spers.beforePost = [this](db::Dataset &ds) { SpersBeforePost(ds); };
  Spers.onCalcFields = [this](db::Dataset &ds) { SpersCalcFields(ds); };
  Sol.beforePost = [this](db::Dataset &ds) { SolBeforePost(ds); };
  Sol.onCalcFields = [this](db::Dataset &ds) { SolCalcFields(ds); };
  Contact.beforePost = [this](db::Dataset &ds) { ContactBeforePost(ds); };
  Contact.onCalcFields = [this](db::Dataset &ds) { ContactCalcFields(ds); };

  // A listing (or sale) cancelled takes its details' changes with it: left in editing, they
  // would be posted as the listing moves back (a detail leaving a modified row posts it) and
  // leave a property, vendor or advert of a listing that was never written. So they are
  // cancelled first.
  Listings.beforeCancel = [this](db::Dataset &) { CancelDetails({&AdText, &Prop, &Vendor}); };
  sales.beforeCancel = [this](db::Dataset &) { CancelDetails({&propSales}); };

  // State changes arrive as signals: a failure is shown here, as nothing may leave a slot.
  auto onStateChange = [this](DataSource &source, void (TKivoStdListData::*handler)()) {
    connect(&source, &DataSource::stateChanged, this,
            [this, handler] { reportingDataErrors([&] { (this->*handler)(); }); });
  };
  onStateChange(Listing_DS, &TKivoStdListData::Listing_DSStateChange);
  onStateChange(Prop_DS, &TKivoStdListData::Prop_DSStateChange);
  onStateChange(Vendor_DS, &TKivoStdListData::Vendor_DSStateChange);
  onStateChange(AdText_DS, &TKivoStdListData::AdText_DSStateChange);
  onStateChange(sales_ds, &TKivoStdListData::sales_dsStateChange);
  onStateChange(PropSalesDS, &TKivoStdListData::PropSalesDSStateChange);

  m_picturesDir = kivoIni().GetPicturesDir();
  m_webPasswordField =
      Listings.hasField(QStringLiteral("Password")) ? QStringLiteral("Password") : QStringLiteral("VendorPassword");
}

TKivoStdListData::~TKivoStdListData() = default;

// ---- Operations

void TKivoStdListData::AddCurrentToReport(TReportRows &rows, int subGroup, int item, const QString &typeId) {
  TReportFields row;
  ClearReportFields(row);
  row.GroupId = 1;
  row.SubGroup = subGroup;
  row.Item = item;
  row.TypeID = typeId;
  if (typeId == QLatin1String("L")) {
    row.Listing = code(Listings, "Code");
    row.Prop = code(Listings, "Property");
    const QDate listed = Listings.field(QStringLiteral("ListDate")).asDate();
    row.DOM = daysOnMarket(listed, today());
    row.Beds = Listings.field(QStringLiteral("Bedrooms")).asInteger();
    row.ListPrice = Listings.field(QStringLiteral("ListPrice")).asFloat();
    row.ListDate = listed.isValid() ? QDateTime(listed, QTime(0, 0)) : QDateTime();
    row.SperLinkCode = text(Listings, "ListBy");
  } else if (typeId == QLatin1String("S")) {
    showMessage(QStringLiteral("Should not get Sales in KivoStdData reports"));
  }
  row.Contact = Contact.isActive() ? code(Contact, "Code") : 0;
  rows.AddTmpRow(row);
}

void TKivoStdListData::ResetSelection() {
  for (auto &list : SelectionLists)
    if (list)
      list->clear();
  const QString refs = kivoIni().readString(QStringLiteral("Gallery"), QStringLiteral("ListingReferenceFilter"));
  if (!refs.isEmpty()) {
    auto &list = SelectionLists[slListingRefs];
    if (!list)
      list = std::make_unique<QStringList>();
    *list = CommaTextToStrings(refs);
  }
  for (TSelectionRange *range :
       {&LandAreaRange, &FloorAreaRange, &ProductionRange, &BedroomsRange, &ListPriceRange, &SalePriceRange})
    range->Active = false;
  ActivityFilter.Active = QStringLiteral("N");
  for (QString &date : SelectionDates)
    date.clear();
  const QDate now = today();
  const QDate back = now.addMonths(-SalesGoBackMonths());
  SelectionDates[sdSoldFrom] = DateToStr(QDate(back.year(), back.month(), 1));
  SelectionDates[sdSoldTo] = DateToStr(now);
  PhotoFilter = 0;
  OnlyMyListings = false;
  OnlyMySales = false;
}

void TKivoStdListData::ClearReportTmp(TReportRows &rows) { rows.ClearTmp(); }

QString TKivoStdListData::DescribeCodes(const QString &typeId, const QString &codes) {
  return CodeFunc().DescribeCodes(typeId, codes, QStringLiteral(", "));
}

QString TKivoStdListData::GetFeaturesCategory() {
  const QString category = Listings.isActive() ? text(Listings, "Category") : QString();
  if (category.startsWith(QLatin1Char('U')))
    return QStringLiteral("UW");
  if (category.startsWith(QLatin1Char('C')))
    return QStringLiteral("C");
  return QStringLiteral("R1");
}

void TKivoStdListData::CopyAddressToVendor() {
  // A listing without a vendor has no one to copy the address to: no nameless contact is made.
  const bool wasBrowsing = Vendor.state() == DatasetState::Browse;
  if (wasBrowsing && !Vendor.edit())
    return;
  Vendor.field(QStringLiteral("StNo")).setValue(Prop.field(QStringLiteral("St_No")).value());
  Vendor.field(QStringLiteral("Street")).setValue(Prop.field(QStringLiteral("Street")).value());
  Vendor.field(QStringLiteral("Add2")).setValue(Prop.field(QStringLiteral("Suburb")).value());
  if (wasBrowsing)
    Vendor.post();
}

bool TKivoStdListData::PictureExists(const QString &name) {
  const QString picture = name.trimmed();
  if (picture.isEmpty() || picture == QLatin1String("VNZ") || m_picturesDir.isEmpty())
    return false;
  // Picture 1 only: the ".bmp" or ".jpg" file straight in the pictures folder. Names that are no
  // plain file name find nothing.
  return !CheckForPicOther(picture, m_picturesDir, 1).isEmpty();
}

bool TKivoStdListData::CheckCanModifyListing() {
  const TPermission *p = UserPermission();
  if (!p || p->CanModifyListings())
    return true;
  if (text(Listings, "ListBy") == p->SperCode && text(Listings, "Status") == QLatin1String("P"))
    return true;
  showMessage(QStringLiteral("Please contact your office administrator to modify listings"));
  return false;
}

int TKivoStdListData::SalesGoBackMonths() {
  return kivoIni().readInteger(QStringLiteral("Gallery"), QStringLiteral("SalesGoBackMonths"), 12);
}

// ---- Listings

void TKivoStdListData::ListingsBeforeOpen(db::Dataset &) {
  // The old program's earliest tables named the vendor's password column "Password". Every table
  // here is made from the one schema description, which names it VendorPassword, so there is
  // nothing to rename.
}

void TKivoStdListData::ListingsAfterInsert(db::Dataset &ds) {
  try {
    const int listing = db::GetNextCodeFromCntFile(kKivo, QStringLiteral("Listings"), QStringLiteral("code"));
    ds.field(kCode).setAsInteger(listing);
    ds.field(QStringLiteral("CreationDate")).setAsDate(today());
    const int vendor = db::GetNextCodeFromCntFile(kKivo, QStringLiteral("Contact"), QStringLiteral("code"));
    ds.field(QStringLiteral("Vendor")).setAsInteger(vendor);
    startNewDetail(Vendor, kCode, vendor);
    const int property = db::GetNextCodeFromCntFile(kKivo, QStringLiteral("property"), QStringLiteral("code"));
    ds.field(QStringLiteral("Property")).setAsInteger(property);
    startNewDetail(Prop, kCode, property);
    // The advert started with the listing belongs to it.
    if (AdText.state() == DatasetState::Insert)
      AdText.field(QStringLiteral("Listing")).setAsInteger(listing);
  } catch (...) {
    // Without its codes the new listing cannot stand: the insert is undone with its details.
    for (db::Dataset *detail :
         {static_cast<db::Dataset *>(&AdText), static_cast<db::Dataset *>(&Vendor), static_cast<db::Dataset *>(&Prop)})
      if (detail->state() == DatasetState::Insert)
        detail->cancel();
    ds.cancel();
    throw;
  }
}

void TKivoStdListData::ListingsBeforeEdit(db::Dataset &) {
  if (!CheckCanModifyListing())
    db::abortSilently();
}

void TKivoStdListData::ListingDetailBeforeEdit(db::Dataset &) {
  // A listing already editing (or new) passed the check, or needs none.
  if (Listings.isActive() && !Listings.isEmpty() && Listings.state() == DatasetState::Browse &&
      !CheckCanModifyListing())
    db::abortSilently();
}

void TKivoStdListData::ListingsBeforePost(db::Dataset &ds) {
  if (Prop.isActive()) {
    setShortText(ds, "StreetShort", text(Prop, "Street"));
    setShortText(ds, "SuburbShort", text(Prop, "Suburb"));
    const QString stNo = text(Prop, "St_No");
    setText(ds, "St_NoShort", stNo.isEmpty() ? stNo : stNo.rightJustified(10, QLatin1Char(' ')));
  }
  if (Vendor.isActive())
    setText(ds, "VendorShort", text(Vendor, "Surname"));

  if (text(ds, "Status").isEmpty())
    setText(ds, "Status", QStringLiteral("A"));
  const QString status = text(ds, "Status");
  if (status == QLatin1String("A") || status == QLatin1String("C"))
    setText(ds, "GroupId", QStringLiteral("A"));
  else if (status == QLatin1String("P") || status == QLatin1String("F"))
    setText(ds, "GroupId", QStringLiteral("P"));
  else if (status == QLatin1String("W") || status == QLatin1String("S"))
    setText(ds, "GroupId", QStringLiteral("U"));

  if (text(ds, "ListBy").isEmpty())
    setText(ds, "ListBy", sperCode());

  // The property and the vendor inserted here, in the listing's transaction, in the order of
  // kListingNamedParents. The listing's post is their transaction: should one fail, all of it is
  // undone, so none needs a savepoint of its own.
  const std::initializer_list<db::Dataset *> details = {
      static_cast<db::Dataset *>(&Prop), static_cast<db::Dataset *>(&Vendor), static_cast<db::Dataset *>(&AdText)};
  // A stored listing naming a property, vendor or advert that has no row: typing into its fields
  // started one. Left as it began, it is no row of the user's and nothing is written.
  if (ds.state() == DatasetState::Edit)
    for (db::Dataset *detail : details)
      if (detail->state() == DatasetState::Insert) {
        detail->updateRecord();
        if (!DetailChangedSinceInsert(*detail))
          detail->cancel();
      }
  // The property's Owner is the vendor's Code when the property is posted, before the vendor: a
  // vendor typed in for a listing that named none takes its code now, so that the property names
  // it as it names the listing's vendor (the vendor's own rule keeps a code it is given).
  if (Vendor.state() == DatasetState::Insert && code(Vendor, "Code") == 0)
    Vendor.field(kCode).setAsInteger(
        db::GetNextCodeFromCntFile(kKivo, QStringLiteral("Contact"), QStringLiteral("code")));
  int insertedHere[] = {0, 0};
  for (db::Dataset *detail : details) {
    if (!editing(*detail))
      continue;
    const bool inserting = detail->state() == DatasetState::Insert;
    if (!PostInOpenTransaction(*detail))
      db::abortSilently();  // the detail's own rule refused and said why; the listing waits too
    if (inserting && detail != &AdText) {
      const int posted = code(*detail, "Code");
      insertedHere[detail == &Prop ? 0 : 1] = posted;
      // A listing that named none (its vendor unlinked) names the row typed in for it, which
      // took a new code: left unnamed, it would be a contact or property of no listing.
      const char *linkField = detail == &Prop ? "Property" : "Vendor";
      if (code(ds, linkField) == 0 && posted != 0)
        ds.field(QLatin1String(linkField)).setAsInteger(posted);
    }
  }
  lockNamedParents(ds, kListingNamedParents, "LISTINGS", "listing", insertedHere);

  if (m_newRefMustBeFree && ds.state() == DatasetState::Insert && !ListingRefStillFree(text(ds, "Ref")))
    throw TListingRefTaken(text(ds, "Ref"));

  if (ChangeDateStampingOn())
    ds.field(QStringLiteral("ChangeDate")).setAsDate(today());
}

bool VendorOfferedForDeletion(const QString &typeId, const QString &status) {
  // A type list as long as "VEND,B" holds a second type (a buyer, a tenant): that contact stays.
  return typeId.contains(QLatin1String("VE")) && typeId.size() < 6 && status == QLatin1String("D");
}

void TKivoStdListData::ListingsBeforeDelete(db::Dataset &ds) {
  if (!CheckCanModifyListing())
    db::abortSilently();
  const int listing = code(ds, "Code");
  if (db::CountRows(QStringLiteral("SELECT SaleNum FROM RsSale WHERE Listing = ?"), kKivo, {listing}) > 0) {
    showMessage(QStringLiteral(
        "You Cannot delete this sale as it has been sold in the Office (you must first delete the Sale)"));
    db::abortSilently();
  }

  const QString vendorType = Vendor.isActive() ? text(Vendor, "TypeID") : QString();
  const QString vendorStatus = Vendor.isActive() ? text(Vendor, "Status") : QString();
  Prompt prompt;
  prompt.kind = QString::fromLatin1(deleteListingKind);
  prompt.type = MsgType::Confirmation;
  prompt.buttons = OkCancel;
  prompt.text = QStringLiteral("Ref: ") + text(ds, "Ref") + QLatin1Char(' ') + text(ds, "StreetAdd") +
                QStringLiteral(" Status:") + text(ds, "Status") + QStringLiteral(" Type ") + text(ds, "ListType");
  prompt.fields = {
      {QStringLiteral("listing"), prompt.text},
      {QStringLiteral("property"), Prop.isActive() ? text(Prop, "Address") : QString()},
      {QStringLiteral("vendor"), Vendor.isActive() ? text(Vendor, "FullName") + QStringLiteral(" Type ") + vendorType +
                                                         QStringLiteral(" Status ") + vendorStatus
                                                   : QString()},
      {QStringLiteral("deleteVendor"), VendorOfferedForDeletion(vendorType, vendorStatus)},
      {QStringLiteral("deleteActivity"), true}};
  const Answer answer = dialogs().ask(prompt);
  if (answer.button != Ok)
    db::abortSilently();
  const auto chosen = [&](const QString &name) {
    return answer.fields.value(name, prompt.fields.value(name)).toBool();
  };
  const bool deleteVendor = chosen(QStringLiteral("deleteVendor"));
  const bool deleteActivity = chosen(QStringLiteral("deleteActivity"));
  const int vendorCode = code(ds, "Vendor");
  const int propertyCode = code(ds, "Property");

  {
    db::Transaction tx(kKivo, db::Transaction::Mode::Immediate);
    db::ExecQuery(QStringLiteral("DELETE FROM adtext WHERE listing = ?"), kKivo, {listing});
    if (deleteActivity)
      db::ExecQuery(QStringLiteral("DELETE FROM activity WHERE listing = ?"), kKivo, {listing});
    db::ExecQuery(QStringLiteral("DELETE FROM listings WHERE code = ?"), kKivo, {listing});
    // Property before vendor, the order in which a listing's post locks them, so two
    // workstations never wait for each other.
    DeletePropertyIfUnused(propertyCode);
    // The box promises to keep a vendor "linked to another listing or sale": an office sale's
    // buyer stays too.
    if (deleteVendor)
      DeleteVendorIfUnused(vendorCode, true);
    ListingDeleting(ds);
    for (const char *table : {"LISTINGS", "PROPERTY", "CONTACT", "ADTEXT", "ACTIVITY"})
      db::ChangeNotifier::instance().announce(kKivo, QLatin1String(table));
    tx.commit();
  }
  for (db::Dataset *detail : {static_cast<db::Dataset *>(&Activity), static_cast<db::Dataset *>(&AdText)})
    if (detail->isActive())
      detail->refresh();
}

void TKivoStdListData::ListingsCalcFields(db::Dataset &ds) {
  if (!ds.autoCalcFields())
    return;
  if (ds.isActive()) {
    const int listing = code(ds, "Code");
    if (TdmKivoGlobal *global = dmKivoGlobal(); global && global->tListingRef.isActive()) {
      if (ds.recordState() == db::DatasetState::Browse) {
        // The row as stored names its property: one seek by the property's Code, where the
        // global module's listing-then-property lookup costs two.
        // Read with the window of listings when it holds this one.
        const int property = code(ds, "Property");
        if (property == 0) {
        } else if (const db::WindowLookup::Rows *found = m_windowProperty.find(property)) {
          if (!found->isEmpty()) {
            const QVariantList &p = found->first();
            const QString stNo = p[0].toString(), street = p[1].toString();
            setText(ds, "StreetAdd", stNo.isEmpty() ? street : stNo + QLatin1Char(' ') + street);
            setText(ds, "Suburb", p[2].toString());
          }
        } else {
          if (!m_calcProperty.isActive())
            m_calcProperty.open();
          if (m_calcProperty.locate(kCode, property)) {
            setText(ds, "StreetAdd", text(m_calcProperty, "StNoStreet"));
            setText(ds, "Suburb", text(m_calcProperty, "Suburb"));
          }
        }
      } else if (global->tListingRef.locate(kCode, listing) && global->tLProperty.isActive() &&
                 code(global->tLProperty, "Code") == code(ds, "Property") && !global->tLProperty.isEmpty()) {
        // Being edited: only the stored listing's property counts.
        setText(ds, "StreetAdd", text(global->tLProperty, "StNoStreet"));
        setText(ds, "Suburb", text(global->tLProperty, "Suburb"));
      }
    }
    const QString catDesc = CodeFunc().GetCodeDescription(QStringLiteral("CATEGORY"), text(ds, "Category"));
    setText(ds, "CatDesc", catDesc);
    setText(ds, "StyleCat", text(ds, "Style") + QLatin1Char(' ') + catDesc);
    const QString ref = text(ds, "Ref").trimmed();
    static const char *const picFields[] = {"pic2file",  "pic3file",  "pic4file",  "pic5file",  "pic6file",
                                            "pic7file",  "pic8file",  "pic9file",  "pic10file", "pic11file",
                                            "pic12file", "pic13file", "pic14file", "pic15file", "pic16file",
                                            "pic17file", "pic18file", "pic19file"};
    static const auto picFolders = [] {
      QStringList folders;
      for (int n = 2; n <= 19; ++n)
        folders << QStringLiteral("PIC%1/").arg(n);
      return folders;
    }();
    for (int i = 0; i < 18; ++i)
      ds.field(picFields[i]).setAsString(picFolders[i] + ref);
    setText(ds, "ChattelsDesc", DescribeCodes(QStringLiteral("CHATTELS"), text(ds, "Chattels")));
    CalcNextOpenHome(ds);
  }
  CalcDisplayPrice(ds, QStringLiteral("DisplayPrice"));
}

void TKivoStdListData::ListingsFetchWindow(db::Dataset &ds, const QList<db::Row> &rows) {
  m_windowProperty.clear();
  m_windowOpenHomes.clear();
  // Only what ListingsCalcFields will read: rows browsed with the calculation on.
  if (rows.isEmpty() || !ds.autoCalcFields() || ds.controlsDisabled() || ds.state() != DatasetState::Browse)
    return;
  try {
    if (TdmKivoGlobal *global = dmKivoGlobal(); global && global->tListingRef.isActive())
      m_windowProperty.load(db::WindowLookup::codesOf(ds, rows, QStringLiteral("Property")));
    // "From today on" holds until the day ends: the rows then read again with the new day.
    const QDateTime now = RuleNow();
    m_windowOpenHomesUntil.setRemainingTime(now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0))));
    m_windowOpenHomes.load(db::WindowLookup::codesOf(ds, rows, kCode),
                           {QStringLiteral("O"), db::dialectOf(kKivo).toStorage(db::FieldType::Date, now.date())});
  } catch (const db::DbError &) {
    // Each row then looks itself up, and that lookup reports what goes wrong.
    m_windowProperty.clear();
    m_windowOpenHomes.clear();
  }
}

void TKivoStdListData::SetNextOpenHome(db::Dataset &ds, const QDate &date, const QVariant &time,
                                       const QString &duration) {
  const QTime start = !time.isValid() || time.isNull() ? QTime(0, 0) : time.toTime();
  ds.field(QStringLiteral("NextOHDateTime")).setAsDateTime(ohDateTime(date, start));
  QString when = ohDate(date) + QStringLiteral(" At ") + ohTime(start);
  if (!duration.isEmpty()) {
    bool ok = false;
    const int minutes = duration.toInt(&ok);
    if (!ok) {
      setText(ds, "NextOHDate", QStringLiteral("!"));  // a duration that is no number of minutes
      return;
    }
    when += QStringLiteral(" to ") + ohTime(start.addSecs(minutes * 60));
  }
  setText(ds, "NextOHDate", when);
}

void TKivoStdListData::CalcNextOpenHome(db::Dataset &ds) {
  try {
    const int listing = code(ds, "Code");
    if (const db::WindowLookup::Rows *found =
            m_windowOpenHomesUntil.hasExpired() ? nullptr : m_windowOpenHomes.find(listing);
        found && ds.recordState() == DatasetState::Browse) {
      if (!found->isEmpty()) {
        const QVariantList &home = found->first();
        SetNextOpenHome(ds, home[0].toDate(), home[1], home[2].toString().trimmed());
      }
      return;
    }
    // One ranged seek (a find-nearest costs up to four when the listing has none to come).
    db::Table &homes = m_calcOpenHomes;
    if (!homes.isActive())
      homes.open();
    homes.setRange({listing, QStringLiteral("O"), today()}, {listing, QStringLiteral("O")});
    if (homes.isEmpty())
      return;
    SetNextOpenHome(ds, homes.field(QStringLiteral("Date_")).asDate(), homes.field(QStringLiteral("Time_")).value(),
                    text(homes, "Duration").trimmed());
  } catch (const std::exception &e) {
    showMessage(QStringLiteral("Exception Generated in calculation of Next Open Home time, this could be serious") +
                QLatin1Char('\n') + errorMessage(e));
  }
}

// ---- Property and vendor

// The property's and the vendor's rules set many fields one after another and read stored fields
// only: the calculated fields are worked out once after them, not after each field they set, and
// the controls hear of the record once.
// The Owner follows the vendor shown; a listing without one (unlinked) leaves it as it was.
void TKivoStdListData::PropBeforePost(db::Dataset &ds) {
  const db::ControlsDisabled quiet(ds);
  m_lastPropertyCode = BeforePostProperty(ds, Listings.isActive() ? &Listings : nullptr,
                                          Vendor.isActive() && !Vendor.isEmpty() ? &Vendor : nullptr);
}

void TKivoStdListData::PropCalcFields(db::Dataset &ds) {
  if (!ds.autoCalcFields())
    return;
  if (FullAddress) {
    CalcPropAddr(ds, QStringLiteral("StreetStNo"), true);
    CalcPropAddr(ds, QStringLiteral("Address"), false);
  } else {
    setText(ds, "StreetStNo", QString());
    setText(ds, "Address", text(ds, "Suburb"));
  }
  setText(ds, "TenureDesc", DescribeCodes(QStringLiteral("TENURE"), text(ds, "Tenure")));
  QString legal;
  for (const auto &[label, field] : {std::pair{"Lot: ", "Lot"}, std::pair{"DP: ", "DP"}, std::pair{"CT: ", "CT"}}) {
    const QString value = text(ds, field);
    if (!value.isEmpty())
      legal += QLatin1String(label) + value + QLatin1Char(' ');
  }
  setText(ds, "LegalDesc", legal + text(ds, "Legal"));
}

void TKivoStdListData::VendorBeforePost(db::Dataset &ds) {
  const db::ControlsDisabled quiet(ds);
  m_lastVendorCode =
      Listings.isActive() ? BeforePostVendor(ds, Listings, sperCode()) : BeforePostContact(ds, sperCode());
}

void TKivoStdListData::VendorCalcFields(db::Dataset &ds) {
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullPhone(ds, QStringLiteral("PhoneDetails"), true, false, false);
  CalcFullEmail(ds);
}

// ---- Activities and adverts

void TKivoStdListData::ActivityAfterInsert(db::Dataset &ds) { setText(ds, "Sper", sperCode()); }

void TKivoStdListData::ActivityBeforePost(db::Dataset &ds) { BeforePostActivity(ds); }

void TKivoStdListData::ActivityCalcFields(db::Dataset &ds) {
  const QString description = text(ds, "Description");
  setText(
      ds, "DescPlus",
      text(ds, "TypeID") == QLatin1String("F") ? text(ds, "AltType") + QLatin1Char(' ') + description : description);
}

void TKivoStdListData::AdTextNewRecord(db::Dataset &ds) {
  ds.field(kCode).setAsInteger(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("AdText"), QStringLiteral("code")));
}

void TKivoStdListData::AdTextBeforePost(db::Dataset &ds) { BeforePostAdText(ds); }

void TKivoStdListData::AdTextCalcFields(db::Dataset &ds) {
  const QString features = text(ds, "Features");
  // The category's pages are read once for the five groups.
  const QList<FeaturesPageRow> pages = LoadFeaturesPages(GetFeaturesCategory());
  for (int group = 1; group <= 5; ++group)
    ds.field(QStringLiteral("Features0%1").arg(group)).setAsString(FeaturesGroupValues(features, pages, group));
  setText(ds, "PlainTextFeatures", RichTextToPlainText(features));
}

bool TKivoStdListData::AdTextFilterRecord(db::Dataset &ds) {
  return ds.field(QStringLiteral("AdNo")).isNull() || ds.field(QStringLiteral("AdNo")).asInteger() == 0;
}

// ---- Sales

void TKivoStdListData::salesAfterInsert(db::Dataset &ds) {
  const int property = db::GetNextCodeFromCntFile(kKivo, QStringLiteral("Property"), QStringLiteral("code"));
  ds.field(QStringLiteral("Property")).setAsInteger(property);
  if (propSales.state() == DatasetState::Insert)
    propSales.field(kCode).setAsInteger(property);
}

void TKivoStdListData::salesBeforePost(db::Dataset &ds) {
  if (code(ds, "Code") <= 0)
    ds.field(kCode).setAsInteger(db::GetNextCodeFromCntFile(kKivo, QStringLiteral("Sales"), QStringLiteral("code")));
  // The sale's changed property is written here, inside the sale's transaction, before the
  // vendor is locked (the delete's order: property, then vendor) and before the sale's row: left
  // to follow the sale, it would be written after it, and its failure only logged once the sale
  // was saved. An untouched one is still cancelled as the sale moves on, so a sale naming a
  // missing property does not write a blank one.
  int insertedHere[] = {0, 0};  // the sale's property when inserted here, as kSaleNamedParents
  if (editing(propSales)) {
    propSales.updateRecord();
    const bool inserting = propSales.state() == DatasetState::Insert;
    if (inserting && !DetailChangedSinceInsert(propSales)) {
      propSales.cancel();  // typed and rubbed out: nothing of the user's to write
    } else if (propSales.modified()) {
      if (!PostInOpenTransaction(propSales))
        db::abortSilently();  // the property's own rule refused and said why; the sale waits too
      if (inserting)
        insertedHere[0] = code(propSales, "Code");
    }
  }
  if (propSales.isActive()) {
    const QString propertyPicture = text(propSales, "Picture");
    if (!PictureExists(text(ds, "Picture")) && PictureExists(propertyPicture))
      setText(ds, "Picture", propertyPicture);
    setShortText(ds, "StreetShort", text(propSales, "Street"));
    setShortText(ds, "SuburbShort", text(propSales, "Suburb"));
    setText(ds, "StNoShort", PadStNoShort(text(propSales, "St_No")));
  }
  lockNamedParents(ds, kSaleNamedParents, "SALES", "sale", insertedHere);
  if (ChangeDateStampingOn())
    ds.field(QStringLiteral("ChangeDate")).setAsDate(today());
}

void TKivoStdListData::salesCalcFields(db::Dataset &ds) {
  if (!ds.autoCalcFields())
    return;
  if (!chkProp.isActive())
    chkProp.open();
  const int property = code(ds, "Property");
  if (property != 0 && chkProp.locate(kCode, property)) {
    setText(ds, "street", text(chkProp, "St_No") + QLatin1Char(' ') + text(chkProp, "Street"));
    setText(ds, "suburb", text(chkProp, "Suburb"));
    setText(ds, "GV", FormatMoneyNoCents(chkProp.field(QStringLiteral("GV")).asFloat()));
    const QDate gvDate = chkProp.field(QStringLiteral("GV_Date")).asDate();
    ds.field(QStringLiteral("GV_Date")).setValue(gvDate.isValid() ? QVariant(gvDate) : QVariant());
    setText(ds, "LandArea", numberText(chkProp.field(QStringLiteral("LandArea"))));
    setText(ds, "GVMonthYear", monthYear(gvDate));
    const QDate listed = ds.field(QStringLiteral("ListDate")).asDate();
    const QDate sold = ds.field(QStringLiteral("SaleDate")).asDate();
    setText(ds, "ListMonthYear", monthYear(listed));
    setText(ds, "SaleMonthYear", monthYear(sold));
    ds.field(QStringLiteral("DOM")).setAsInteger(daysOnMarket(listed, sold));
    const QString picture = text(ds, "Picture").trimmed();
    for (int n = 2; n <= 5; ++n)
      ds.field(QStringLiteral("pic%1file").arg(n)).setAsString(QStringLiteral("PIC%1/").arg(n) + picture);
  } else {
    setText(ds, "GV", QStringLiteral("0"));
    ds.field(QStringLiteral("DOM")).setAsInteger(0);
  }
  setText(ds, "CatDesc", CodeFunc().GetCodeDescription(QStringLiteral("CATEGORY"), text(ds, "Category")));
}

void TKivoStdListData::propSalesBeforePost(db::Dataset &ds) {
  if (sales.isActive()) {
    const QString salePicture = text(sales, "Picture");
    if (!PictureExists(text(ds, "Picture")) && PictureExists(salePicture))
      setText(ds, "Picture", salePicture);
  }
  BeforePostProperty(ds, nullptr, nullptr);
}

// ---- Salespeople, solicitors and contacts

void TKivoStdListData::SpersBeforePost(db::Dataset &ds) {
  setText(ds, "Status", QStringLiteral("SP"));
  if (ChangeDateStampingOn())
    ds.field(QStringLiteral("ChangeDate")).setAsDate(today());
  BeforePostContact(ds, QStringLiteral("O"));
}

void TKivoStdListData::SpersCalcFields(db::Dataset &ds) {
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullPhone(ds, QStringLiteral("FullPhone"), false, false, false);
}

void TKivoStdListData::SolBeforePost(db::Dataset &ds) {
  setText(ds, "Status", QStringLiteral("SOL"));
  BeforePostContact(ds, QStringLiteral("O"));
}

void TKivoStdListData::SolCalcFields(db::Dataset &ds) {
  setText(ds, "NameCompany", text(ds, "Surname") + QStringLiteral(" of ") + text(ds, "Company"));
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullPhone(ds, QStringLiteral("PhoneDetails"), true, false, false);
}

void TKivoStdListData::ContactBeforePost(db::Dataset &ds) { BeforePostContact(ds, sperCode()); }

void TKivoStdListData::ContactCalcFields(db::Dataset &ds) {
  if (!ds.autoCalcFields())
    return;
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullPhone(ds, QStringLiteral("PhoneDetails"), true, false, false);
  CalcFullEmail(ds);
  setText(ds, "TypeDesc", DescribeCodes(QStringLiteral("CONTTYPE"), text(ds, "TypeID")));
  const QString lookFor = DescribeCodes(QStringLiteral("LOOKFOR"), text(ds, "LookingFor"));
  setText(ds, "LookForDesc", lookFor);

  const double price = ds.field(QStringLiteral("Price")).asFloat();
  const double bedrooms = ds.field(QStringLiteral("Bedrooms")).asFloat();
  QString plus;
  if (price > 100)
    plus += QLatin1Char('$') + QString::number(qint64(price / 1000)) + QStringLiteral("k ");
  if (bedrooms > 0)
    plus += QString::number(bedrooms, 'g', 15) + QStringLiteral(" Brms ");
  setText(ds, "LookForDescPlus", plus + lookFor);

  const QString beds = numberText(ds.field(QStringLiteral("Bedrooms")));
  const QString bedComment = text(ds, "BedCmt");
  QString details =
      QString(text(ds, "Add1") + QStringLiteral("   ") + numberText(ds.field(QStringLiteral("Price")))).trimmed() +
      QStringLiteral("  ");
  if ((!beds.isEmpty() && beds != QLatin1String("0")) || !bedComment.isEmpty())
    details += QStringLiteral("Beds ") + beds + QLatin1Char(' ') + bedComment + QLatin1Char(' ');
  details += text(ds, "Location") + QStringLiteral("  ") + text(ds, "Style") + QStringLiteral("  ") + lookFor;
  setText(ds, "details", details);

  if (ContactProperty)
    CalcContactProperty(ds);
}

void TKivoStdListData::CalcContactProperty(db::Dataset &ds) {
  if (!chkProp.isActive())
    chkProp.open();
  const db::Bookmark stood = chkProp.bookmark();
  const int contact = code(ds, "Code");
  if (contact != 0 && chkProp.locate(QStringLiteral("Owner"), contact)) {
    setText(ds, "PropStNo", text(chkProp, "St_No"));
    setText(ds, "PropStreet", text(chkProp, "Street"));
    setText(ds, "PropSuburb", text(chkProp, "Suburb"));
    setText(ds, "PropGV", numberText(chkProp.field(QStringLiteral("GV"))));
    setText(ds, "PropLandArea", numberText(chkProp.field(QStringLiteral("LandArea"))));
    setText(ds, "PropRates", text(chkProp, "Rates"));
    setText(ds, "PropBeds", numberText(chkProp.field(QStringLiteral("Beds"))));
    const QString picture = text(chkProp, "Picture").trimmed();
    QString photo = picture.isEmpty() ? QString() : CheckForPic(picture, 1, npNone);
    if (photo.isEmpty())
      photo = CheckForPic(QStringLiteral("nopic"), 1, npNone);
    setText(ds, "PropPhotoPath", photo);
  } else {
    setText(ds, "PropPhotoPath", CheckForPic(QStringLiteral("nopic"), 1, npNone));
  }
  if (stood.isValid())
    chkProp.gotoBookmark(stood);
}

bool TKivoStdListData::ContactFilterRecord(db::Dataset &ds) {
  const TPermission *p = UserPermission();
  if (!p || p->ActingAsOffice)
    return true;
  return text(ds, "Sper") == p->SperCode;
}

// ---- The edit cascade

void TKivoStdListData::Listing_DSStateChange() {
  const DatasetState state = Listings.state();
  if (state != DatasetState::Edit && state != DatasetState::Insert)
    return;
  followMaster(AdText, state);
  followMaster(Prop, state);
  followMaster(Vendor, state);
}

void TKivoStdListData::CancelDetails(std::initializer_list<db::Dataset *> details) {
  for (db::Dataset *detail : details)
    if (editing(*detail))
      detail->cancel();
}

void TKivoStdListData::ListingFollowsDetail(db::Dataset &detail) {
  if (editing(detail) && Listings.isActive() && Listings.state() == DatasetState::Browse)
    Listings.edit();
}

void TKivoStdListData::NoteDetailInserted(db::Dataset &ds) {
  QVector<QVariant> &values = m_insertedValues[&ds];
  values.resize(ds.fieldCount());
  for (int i = 0; i < ds.fieldCount(); ++i)
    values[i] = ds.fieldDefs()[i].calculated ? QVariant() : ds.fieldAt(i).value();
}

bool TKivoStdListData::DetailChangedSinceInsert(db::Dataset &ds) {
  const auto noted = m_insertedValues.constFind(&ds);
  if (ds.state() != DatasetState::Insert || noted == m_insertedValues.constEnd() || noted->size() != ds.fieldCount())
    return true;  // nothing noted to compare with: taken as the user's
  for (int i = 0; i < ds.fieldCount(); ++i)
    if (!ds.fieldDefs()[i].calculated && ds.fieldAt(i).value() != noted->at(i))
      return true;
  return false;
}

void TKivoStdListData::Prop_DSStateChange() { ListingFollowsDetail(Prop); }
void TKivoStdListData::Vendor_DSStateChange() { ListingFollowsDetail(Vendor); }
void TKivoStdListData::AdText_DSStateChange() { ListingFollowsDetail(AdText); }

void TKivoStdListData::sales_dsStateChange() {
  const DatasetState state = sales.state();
  if (state == DatasetState::Edit || state == DatasetState::Insert)
    followMaster(propSales, state);
}

void TKivoStdListData::PropSalesDSStateChange() {
  if (propSales.state() == DatasetState::Edit && sales.isActive() && sales.state() == DatasetState::Browse)
    sales.edit();
}

}  // namespace kivo

#include "moc_KivoStdListDataSet.cpp"
