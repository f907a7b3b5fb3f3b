// The zipped table transfer read in, section by section, each record in one transaction.
#include "transfer/VDReadInEngine.h"

#include "transfer/ParadoxApi.h"
#include "transfer/ReadinDS.h"

#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/StdCalcFields.h"
#include "db/Table.h"

#include <QFileInfo>

#include <cmath>

namespace kivo {

namespace {

// The section of the program's ini file that holds the read-in choices. Load and Save both go
// through it, so a change here would leave the choices already stored unread.
const QString kTransfers = QStringLiteral("Transfers");

// A closed dataset or a column the dataset lacks gives an empty text instead of a failed field
// access. The place texts and the advert comparison can thus be built from a transfer table that
// has fewer columns.
QString vdText(db::Dataset &ds, const QString &field) {
  return ds.isActive() && ds.hasField(field) ? ds.field(field).asString() : QString();
}

// Insert counts as editing too: a row just appended and not yet posted must be filled and posted
// like a changed one, not started again.
bool vdEditing(const db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

// Puts a browsing row into editing, or starts a new one when there is none.
void editOrAppend(db::Dataset &ds, const QString &what) {
  // A row that is already being edited or added keeps the values set so far; a detail row may have
  // been put in that state along with its master.
  if (vdEditing(ds))
    return;
  // For a detail dataset, empty means that the current master row has no detail yet, so one is
  // added.
  if (ds.isEmpty())
    TReadInRecords::Must(ds.append(), QStringLiteral("the %1 could not be added").arg(what));
  else
    TReadInRecords::Must(ds.edit(), QStringLiteral("the %1 may not be changed").arg(what));
}

// Looks each field up by name on both sides for every record, which the buyers and the salespeople
// and solicitors use. VDCopiedFields does the same copy with the lookups done once per section.
void copyFields(db::Dataset &source, db::Dataset &target, const QStringList &fields) {
  for (const QString &f : fields)
    DoCopyField(source, target, f);
}

// Both positions must exist, as the callers check. A null in the source is copied as a null: it
// clears what the target held rather than leaving it.
void copyFieldAt(db::Dataset &source, db::Dataset &target, int from, int to) {
  const db::Field s = source.fieldAt(from);
  db::Field t = target.fieldAt(to);
  if (s.isNull())
    t.clear();
  else if (s.type() == t.type())
    t.setValue(s.value());
  else
    t.setAsString(s.asString());  // another type on either side: the value passes as text
}

// The fields of a list that both datasets have, by their positions (in the list's order): found
// by name once for a section rather than for every record, and copied as DoCopyField copies.
class VDCopiedFields {
public:
  // Fields that either side lacks are dropped here without a message, so a transfer with fewer
  // columns leaves those target fields alone. The positions hold only while both datasets keep
  // their field layout, and both must outlive this object, which keeps references to them.
  VDCopiedFields(db::Dataset &source, db::Dataset &target, const QStringList &fields)
      : m_source(source), m_target(target) {
    for (const QString &f : fields) {
      const int from = source.fieldIndex(f), to = target.fieldIndex(f);
      if (from >= 0 && to >= 0)
        m_at.append({from, to});
    }
  }

  // `keptWhenBlank`: the source field (by name) whose empty value leaves the target's as it is.
  void copy(const QString &keptWhenBlank = QString()) const {
    // With no name given, or a name the source lacks, this is negative. The pairs in m_at hold
    // positions from 0 up, so no field is then held back.
    const int kept = keptWhenBlank.isEmpty() ? -1 : m_source.fieldIndex(keptWhenBlank);
    for (const auto &[from, to] : m_at)
      if (from != kept || !m_source.fieldAt(from).asString().isEmpty())
        copyFieldAt(m_source, m_target, from, to);
  }

  // For a target that is no master of another dataset: its calculated fields are worked out once,
  // after the last field, rather than after each (a master's record signal would move its
  // details, so a master is copied into with copy()).
  void copyCalculatingOnce() const {
    // The guard has to stand before the copy and last to the end of the function: it is what keeps
    // the calculated fields from being worked out after each assignment.
    const db::ControlsDisabled quiet(m_target);
    copy();
  }

private:
  db::Dataset &m_source;
  db::Dataset &m_target;
  // Pairs of source position and target position, both 0 or more.
  QList<std::pair<int, int>> m_at;
};

// A Code as a whole number; false when it is none (blank, or with a fraction).
bool wholeCode(const QVariant &code, qint64 &out) {
  // Paradox numbers can arrive as floating point, so the key passes through a double: 12.0 gives
  // 12, while 12.5, blank and text that is no number are refused. On false, out is left as it was.
  if (code.isNull() || !code.isValid())
    return false;
  bool ok = false;
  const double d = code.toDouble(&ok);
  // 9e15 lies just under 2 to the power 53, up to which a double holds every whole number exactly,
  // so two different codes cannot fall together and the cast to qint64 cannot overflow. Infinity
  // fails the size test, and a NaN fails the comparison with its own floor.
  if (!ok || d != std::floor(d) || std::abs(d) > 9e15)
    return false;
  out = qint64(d);
  return true;
}

// Walks the table once and keeps a bookmark per Code, so that finding the property or vendor of a
// listing costs a hash lookup and not a search of the table. A closed table or one without a Code
// column gives an empty index. The bookmarks belong to the table as loaded now, so the index must
// be dropped when the table is closed.
QHash<qint64, db::Bookmark> indexByCode(ParadoxTable &table) {
  QHash<qint64, db::Bookmark> at;
  if (!table.isActive() || table.fieldIndex(QStringLiteral("Code")) < 0)
    return at;
  const db::Bookmark here = table.bookmark();
  for (table.first(); !table.eof(); table.next()) {
    qint64 code = 0;
    // The first row with a Code wins, as a search from the top would find it. Rows whose Code is
    // not a whole number stay out of the index.
    if (wholeCode(table.field("Code").value(), code) && !at.contains(code))
      at.insert(code, table.bookmark());
  }
  // The walk ends past the last row, so the table is put back on the row it stood on, or on its
  // first row when there was none to return to.
  if (!here.isValid() || !table.gotoBookmark(here))
    table.first();
  return at;
}

}  // namespace

// The defaults count when the ini file has no entry: incoming listings and adverts then replace
// those present, the suburb check refuses nothing, and vendors are copied in full.
TVDReadInOptions TVDReadInOptions::Load() {
  TVDReadInOptions o;
  const IniFile &ini = kivoIni();
  o.ObeyControlFile = ini.readBool(kTransfers, QStringLiteral("ObeyControlFile"), false);
  o.PartialVendor = ini.readBool(kTransfers, QStringLiteral("PartialVendor"), false);
  o.OverwriteListings = ini.readBool(kTransfers, QStringLiteral("OverwriteListings"), true);
  o.OverwriteAdvertising = ini.readBool(kTransfers, QStringLiteral("OverwriteAdvertising"), true);
  return o;
}

// The key names must stay the same as those in Load, or a saved choice would come back as its
// default.
void TVDReadInOptions::Save() const {
  IniFile &ini = kivoIni();
  ini.writeBool(kTransfers, QStringLiteral("ObeyControlFile"), ObeyControlFile);
  ini.writeBool(kTransfers, QStringLiteral("PartialVendor"), PartialVendor);
  ini.writeBool(kTransfers, QStringLiteral("OverwriteListings"), OverwriteListings);
  ini.writeBool(kTransfers, QStringLiteral("OverwriteAdvertising"), OverwriteAdvertising);
}

// Code, Property and Vendor are left out on purpose of the copy: they number rows in the sending
// database. ReadListings sets the two links itself to the rows of this database.
const QStringList &VDListingFields() {
  static const QStringList f = {
      "Ref",          "ListPrice",     "ListDate",     "CurrPrice",      "CurrDate",     "Status",
      "StatusDate",   "ListType",      "Bedrooms",     "BedCmt",         "Category",     "Solictior",
      "StreetShort",  "VendorShort",   "St_NoShort",   "ListBy",         "Chattels",     "KeyDetails",
      "Style",        "BuyerReq",      "Pic1",         "Pic2",           "Pic3",         "Pic4",
      "Pic5",         "ExcAgent",      "ExpiryDate",   "ChattelsExtra",  "CmaComment",   "SuburbShort",
      "GroupID",      "ChangeDate",    "AdVendBudget", "Production",     "AuctionDate",  "AuctionDetails",
      "PriceComment", "ProductionCmt", "Tenant",       "TenancyComment", "CreationDate", "WebLink"};
  return f;
}

// The property's Code is not among them, so the row written here keeps its own number and the
// listing can be linked to it.
const QStringList &VDListingPropertyFields() {
  static const QStringList f = {"St_No",      "Street",        "Suburb",       "District", "GV",        "GV_Date",
                                "LV",         "LandArea",      "LandAreaUnit", "Legal",    "YearBuilt", "Rates",
                                "FloorArea",  "FloorAreaUnit", "Tenure",       "RollNo",   "Lot",       "DP",
                                "CT",         "Beds",          "Picture",      "Map",      "PosX",      "PosY",
                                "LandAreaM2", "FloorAreaM2"};
  return f;
}

// Used for the vendors of listings and, in full whatever PartialVendor says, for buyers. LinkCode
// is the field by which ReadBuyers finds the same contact again on a later read.
const QStringList &VDVendorFields() {
  static const QStringList f = {
      "Surname",       "Tit_Init",    "Greeting",  "Add1",          "Add2",           "Add3",
      "Ph1",           "Ph2",         "Ph3",       "Ph1Type",       "Ph2Type",        "Ph3Type",
      "Fax",           "Status",      "TypeID",    "Price",         "Bedrooms",       "BedCmt",
      "LookingFor",    "LinkCode",    "LegalName", "Comment",       "FormalGreeting", "LastContact",
      "Company",       "Sper",        "Sol",       "ExtraComments", "EntDate",        "StatusDate",
      "EMail",         "Location",    "Style",     "Category",      "PostCode",       "ChangeDate",
      "Spouse",        "Occupation",  "Other1",    "Other2",        "Other3",         "Other4",
      "Other5",        "Production",  "LandArea",  "LandAreaUnit",  "LandAreaM2",     "FloorArea",
      "FloorAreaUnit", "FloorAreaM2", "StNo",      "Street"};
  return f;
}

// A subset of VDVendorFields. What it leaves out, such as Comment, LookingFor, Price, LastContact
// and Other1 to Other5, stays as it is in a vendor already here, and stays unset by the copy in a
// new one.
const QStringList &VDPartialVendorFields() {
  static const QStringList f = {"Surname",  "Tit_Init", "Greeting",      "Add1",       "Add2",           "Add3",
                                "Ph1",      "Ph2",      "Ph3",           "Ph1Type",    "Ph2Type",        "Ph3Type",
                                "Fax",      "Status",   "LinkCode",      "LegalName",  "FormalGreeting", "Company",
                                "Sper",     "Sol",      "ExtraComments", "EntDate",    "StatusDate",     "EMail",
                                "Category", "PostCode", "Spouse",        "Occupation", "StNo",           "Street"};
  return f;
}

// Like the listing fields, these hold neither Code nor Property; ReadSales links the sale to its
// property row after the copy.
const QStringList &VDSalesFields() {
  static const QStringList f = {"SaleDate", "SalePrice",   "ListDate",   "ListPrice",   "Beds",     "Picture",
                                "Ref",      "StreetShort", "StNoShort",  "SuburbShort", "Category", "CMAComment",
                                "SoldBy",   "Source",      "ChangeDate", "ListBy"};
  return f;
}

// Read from the same Property table of the transfer as the listings' properties, but with fewer
// fields.
const QStringList &VDSalePropertyFields() {
  static const QStringList f = {"St_No",   "Street",    "Suburb",        "District",     "GV",
                                "GV_Date", "LV",        "LandArea",      "LandAreaUnit", "YearBuilt",
                                "Rates",   "FloorArea", "FloorAreaUnit", "Tenure",       "Picture"};
  return f;
}

// Listing and AdNo are copied with the sending database's values, and ReadAdvertising must replace
// both before the advert is posted.
const QStringList &VDAdvertFields() {
  static const QStringList f = {"Listing",  "Text",          "Heading",    "AdNo",
                                "Features", "OtherFeatures", "AdFeatures", "ChangeDate"};
  return f;
}

// These go to a salesperson or to a solicitor alike; ReadSperSol picks the target table by the
// row's status.
const QStringList &VDSperSolFields() {
  static const QStringList f = {"LinkCode", "Surname", "Tit_Init", "Greeting", "Add1",       "Add2",    "Add3",
                                "Ph1",      "Ph2",     "Ph3",      "Ph1Type",  "Ph2Type",    "Ph3Type", "fax",
                                "status",   "Comment", "Company",  "email",    "changedate", "other1",  "typeID"};
  return f;
}

// Sys_no and Code are copied as they are, since together they are the key by which a later read
// finds the same activity. The listing and the contact are not in the list: ReadActivity works
// them out from ListingRef and ContactLinkCode.
const QStringList &VDActivityFields() {
  static const QStringList f = {"Sys_no",   "Code",         "TypeID",     "Date_",     "ShowOn",    "Description",
                                "Cost",     "VendorFunded", "SperFunded", "Completed", "AltType",   "Time_",
                                "Duration", "ChangeDate",   "PaperCode",  "AdNumber",  "Position_", "PrintOrder",
                                "RepeatIn", "Sper",         "OtherFunded"};
  return f;
}

// Does nothing to a dataset that is only browsing, so a caller can name every dataset the record
// may have touched, including one that a master's post has already saved.
void CheckPost(db::Dataset &ds) {
  if (vdEditing(ds))
    TReadInRecords::Must(ds.post(), QStringLiteral("the %1 row could not be saved").arg(ds.objectName()));
}

// The result is true also when one side lacks the field and nothing was copied, so it does not
// tell whether the target changed.
bool DoCopyField(db::Dataset &source, db::Dataset &target, const QString &field) {
  const int from = source.fieldIndex(field);
  const int to = target.fieldIndex(field);
  if (from >= 0 && to >= 0)
    copyFieldAt(source, target, from, to);
  return true;
}

// ---- The tables

void T__dmVDReadIn::Open(const QString &folder) {
  // Closing first drops the rows, indexes and messages of the previous folder, so that everything
  // found afterwards belongs to this transfer.
  Close();
  m_folder = folder;
  // Without the module that reads the tables none opens: said once, naming it, rather than each
  // table's group taken for a bad transfer.
  QString missing;
  // Returning here leaves every table closed and the group flags false, and the sections then have
  // nothing to read.
  if (!LoadParadoxApi(&missing)) {
    const QString message = QStringLiteral("The tables of this transfer cannot be read: %1").arg(missing);
    m_messages << message;
    m_reasons << message;
    return;
  }
  // Finds the file without regard to case, since a transfer may be unpacked where "LISTINGS.DB"
  // and "Listings.db" are different names. Each failure adds its own detailed reason to m_reasons,
  // while m_messages gets one line for a whole group.
  const auto load = [&](ParadoxTable &t, const QString &name) {
    const QString file = FindEntryNoCase(folder, name + QStringLiteral(".db"), false);
    if (file.isEmpty()) {
      m_reasons << QStringLiteral("%1.db is not in the transfer").arg(name);
      return false;
    }
    if (!t.load(file)) {
      m_reasons << t.error();
      return false;
    }
    return true;
  };
  // Each table is loaded into its own variable before the three are combined: joining the calls
  // with && would stop at the first failure, and the reasons for the other tables would never be
  // recorded.
  const bool listings = load(qListings, QStringLiteral("Listings"));
  const bool property = load(tProperty, QStringLiteral("Property"));
  const bool vendors = load(tVendors, QStringLiteral("Vendors"));
  m_listings = listings && property && vendors;
  // Built after the loads, and harmless when one failed, since a closed table gives an empty
  // index. The sales use the property index too, so it is wanted even when the listings cannot be
  // read.
  m_propertyAt = indexByCode(tProperty);
  m_vendorAt = indexByCode(tVendors);
  if (listings) {
    // Listings are then read in the order of their Ref, which is also the order of the row numbers
    // given in the log.
    qListings.setIndexFieldNames(QStringLiteral("Ref"));
    // Taken at opening because Run needs it at the very end, to set the office's last-transfer
    // date.
    m_listingsDate = QFileInfo(FindEntryNoCase(folder, QStringLiteral("Listings.db"), false)).lastModified();
  }
  if (!m_listings)
    m_messages << QStringLiteral(
        "Could not open one of Listings, Listings Property, or Vendors - transfer possibly bad "
        "or generated from old transfer utility?");
  const bool sales = load(qSales, QStringLiteral("Sales"));
  // Sales share the Property table with the listings, so a transfer without Property.db fails both
  // groups and gives both messages.
  m_sales = sales && property;
  if (!m_sales)
    m_messages << QStringLiteral("Could not open one of the following: Sales, Sales Property - transfer possibly bad?");
  m_advertising = load(tAdvertising, QStringLiteral("Advertising"));
  if (!m_advertising)
    m_messages << QStringLiteral("Could not open Advertising - transfer possibly bad?");
  // Buyers, SperSol and Activity have no flag and no group message. When one cannot be loaded,
  // only its reason is kept, and its section reads no records and reports zero counts.
  if (load(tBuyers, QStringLiteral("Buyers")))
    tBuyers.setIndexFieldNames(QStringLiteral("Code"));
  load(tSperSol, QStringLiteral("SperSol"));
  load(tActivity, QStringLiteral("Activity"));
}

// Also the first step of Open, so it must work on tables that were never loaded: only an active
// one is emptied, and closing is done for each.
void T__dmVDReadIn::Close() {
  for (ParadoxTable *t : {&qListings, &tProperty, &tVendors, &qSales, &tAdvertising, &tBuyers, &tSperSol, &tActivity}) {
    if (t->isActive())
      t->emptyDataSet();
    t->close();
  }
  m_listings = m_sales = m_advertising = false;
  // The indexes hold bookmarks into the tables just closed, so they may not outlive them.
  m_propertyAt.clear();
  m_vendorAt.clear();
  m_messages.clear();
  m_reasons.clear();
  m_listingsDate = QDateTime();
  m_folder.clear();
}

// On success the table stands on the row found, and the caller reads its fields from there. When
// the index has no such Code the table is not moved and still shows some earlier record's row, so
// callers must keep the result and not read the table after a false.
bool T__dmVDReadIn::FindByCode(ParadoxTable &table, const QVariant &code) {
  if (!table.isActive() || code.isNull())
    return false;
  // Only the property and vendor tables have an index. Any other table, or a code that is not a
  // whole number, goes through the slower locate below.
  const QHash<qint64, db::Bookmark> *at =
      &table == &tProperty ? &m_propertyAt : (&table == &tVendors ? &m_vendorAt : nullptr);
  qint64 key = 0;
  if (at && wholeCode(code, key)) {
    const auto it = at->constFind(key);
    return it != at->constEnd() && table.gotoBookmark(*it);
  }
  return table.locate(QStringLiteral("Code"), code);
}

// ---- The read-in

TVDReadIn::TVDReadIn(T__dmRead &dm, T__dmVDReadIn &tables, TReadInLog &log, const TVDReadInOptions &options)
    : m_dm(dm), m_t(tables), m_log(log), m_options(options) {}

// Reports progress and returns true when the user wants to stop. Without a Step handler the read
// cannot be cancelled.
bool TVDReadIn::step(const QString &text, int at, int count) { return Step && Step(text, at, count); }

// Once m_stopped is set, Run starts no further section, returns false and leaves the last-transfer
// date alone. Records written before this one stay, as each had its own transaction.
void TVDReadIn::stop(const ReadInPlace &place, const QString &why) {
  m_log.Stopped(place, why);
  m_stopped = true;
}

// Gives, for Ref 1234 at 5 Main Street in Hilltop, "1234 (5 Main Street, Hilltop)". The property
// table must already stand on the right row, so this is called only after FindByCode has
// succeeded.
QString TVDReadIn::placeText(db::Dataset &property, const QString &ref) {
  return ref + QStringLiteral(" (") + vdText(property, QStringLiteral("St_No")) + QLatin1Char(' ') +
         vdText(property, QStringLiteral("Street")) + QStringLiteral(", ") +
         vdText(property, QStringLiteral("Suburb")) + QLatin1Char(')');
}

// Remembers a listing written by this read, so that its advert can later be written without saving
// the listing again. The order matters: other listings that share the rows are forgotten first,
// then this listing's old entry with its old links, and only then is the new one put in. Example:
// listing 7 was saved with property 3; when listing 9 is saved with property 3, listing 7 is
// forgotten and property 3 points to 9.
void TVDReadIn::listingSaved(int listing, int property, int vendor) {
  propertyOrVendorSaved(property, vendor, listing);
  forgetSaved(listing);
  m_saved.insert(listing, SavedListing{RuleNow().date(), property, vendor});
  // 0 stands for no property or vendor. Were it stored, all listings without one would seem to
  // share a row.
  if (property != 0)
    m_savedByProperty.insert(property, listing);
  if (vendor != 0)
    m_savedByVendor.insert(vendor, listing);
}

// byListing is the listing whose own save wrote the rows, which must not be forgotten for that.
// Callers that write outside such a save pass 0, and whichever listing is remembered for the row
// is then dropped.
void TVDReadIn::propertyOrVendorSaved(int property, int vendor, int byListing) {
  // Another listing saved earlier names the row just written: saving it again would now take
  // the row's new values (its short address, its vendor's name), so it is no longer unchanged.
  if (const auto it = m_savedByProperty.constFind(property); property != 0 && it != m_savedByProperty.constEnd())
    if (*it != byListing)
      forgetSaved(*it);
  if (const auto it = m_savedByVendor.constFind(vendor); vendor != 0 && it != m_savedByVendor.constEnd())
    if (*it != byListing)
      forgetSaved(*it);
}

// Removes the listing from all three maps together. A listing not remembered is left without an
// error, so callers need not check first.
void TVDReadIn::forgetSaved(int listing) {
  const auto it = m_saved.constFind(listing);
  if (it == m_saved.constEnd())
    return;
  // The property may by now be remembered for another listing, whose entry must stay, so it is
  // removed only while it still names this one. The same holds for the vendor.
  if (m_savedByProperty.value(it->property) == listing)
    m_savedByProperty.remove(it->property);
  if (m_savedByVendor.value(it->vendor) == listing)
    m_savedByVendor.remove(it->vendor);
  // Comes last, because the lines above still read the property and vendor through this iterator.
  m_saved.erase(it);
}

// True when the advert can be written to dm.ListingAdverts by itself, which spares moving to the
// listing and saving it, its property and its vendor a second time. Any doubt gives false, and the
// advert then takes the full way through dm.Listings.
bool TVDReadIn::advertAlone(int listing) {
  const auto it = m_saved.constFind(listing);
  // The day counts because saving on another day need not give the same row. In a read that runs
  // past midnight, listings saved before it take the full way.
  if (it == m_saved.constEnd() || it->day != RuleNow().date())
    return false;
  // A user who may not modify listings does not get the short way. When no permission object
  // exists, this test holds nothing back.
  if (const TPermission *p = UserPermission(); p && !p->CanModifyListings())
    return false;
  db::Table &listings = m_dm.Listings;
  // When dm.Listings stands on this very listing, its advert is the current row of the linked
  // dm.AdText, and is written there rather than behind that dataset's back.
  return !(listings.isActive() && !listings.isEmpty() && listings.field("Code").asInteger() == listing);
}

// Reads the sections asked for and adds each one's title and result to summary, including the
// counts of a section that was stopped midway. False means an error or a cancel; nothing here
// clears m_stopped, so a reader that was stopped once reads no more.
bool TVDReadIn::Run(const QList<Section> &sections, QString &summary) {
  // The order is fixed here, whatever the order in the caller's list. Adverts and activities look
  // up their listing by its Ref, so listings must be in the database before them.
  static const QList<QPair<Section, QString>> order = {{Listings, QStringLiteral("Listings")},
                                                       {Sales, QStringLiteral("Sales")},
                                                       {Advertising, QStringLiteral("Advertising")},
                                                       {Buyers, QStringLiteral("Buyers")},
                                                       {SperSol, QStringLiteral("SalesPeople & Solicitors")},
                                                       {Activity, QStringLiteral("Activity")}};
  for (const auto &[section, title] : order) {
    if (!sections.contains(section) || m_stopped)
      continue;
    QString result;
    switch (section) {
    case Listings: result = ReadListings(); break;
    case Sales: result = ReadSales(); break;
    case Advertising: result = ReadAdvertising(); break;
    case Buyers: result = ReadBuyers(); break;
    case SperSol: result = ReadSperSol(); break;
    case Activity: result = ReadActivity(); break;
    }
    summary += QStringLiteral("%1\n %2\n").arg(title, result);
  }
  if (m_stopped)
    return false;
  // Read to its end: the office's last transfer is the day the transfer was made.
  const QDateTime packed = m_t.ListingsFileDate();
  // The file's date is used rather than today's because a transfer may be read days after it was
  // made: one packed on Friday and read on Monday records Friday. Today is taken only when
  // Listings.db gave no date.
  const QDate date = packed.isValid() ? packed.date() : RuleNow().date();
  TReadInRecords records(m_dm, m_log);
  // The date is written as a record of its own, so a failure here undoes none of the records
  // already read but still makes Run return false.
  const bool stamped = records.Write({QStringLiteral("Listings.db")}, [&] {
    Create_dmKivoGlobal();
    db::Table &sys = dmKivoGlobal()->tSystemFile;
    TReadInRecords::Must(dmKivoGlobal()->EditSystemFile(), QStringLiteral("the system record could not be changed"));
    sys.field("LastTransfer").setAsDate(date);
    TReadInRecords::Must(sys.post(), QStringLiteral("the system record could not be saved"));
  });
  if (!stamped) {
    m_stopped = true;
    return false;
  }
  // The logged-in user's copy in memory is changed only after the database has the new date, so
  // that the two cannot differ after a failed write.
  if (TPermission *p = UserPermission())
    p->LastTransfer = QDateTime(date, QTime(0, 0));
  return true;
}

// Each listing is written with its property and vendor in one transaction, so the three rows are
// saved together or not at all. The codes of the rows saved are passed to listingSaved for the
// advertising section. The first failure ends the section.
QString TVDReadIn::ReadListings() {
  m_log.Line(QStringLiteral("--- LISTINGS ---"));
  if (!m_t.qListings.isActive())
    return QStringLiteral("Listings database not active");
  if (!m_t.tProperty.isActive())
    return QStringLiteral("tLProp database not active");
  if (!m_t.tVendors.isActive())
    return QStringLiteral("tVendors database not active");
  T__dmRead &dm = m_dm;
  TReadInRecords records(dm, m_log);
  int updated = 0, added = 0, notRead = 0;
  ParadoxTable &src = m_t.qListings;
  // The copiers are built after the checks above and before the loop, as they look up field
  // positions in tables that must be open.
  const VDCopiedFields listingFields(src, dm.Listings, VDListingFields());
  const VDCopiedFields propertyFields(m_t.tProperty, dm.Prop, VDListingPropertyFields());
  const VDCopiedFields vendorFields(m_t.tVendors, dm.Vendor,
                                    m_options.PartialVendor ? VDPartialVendorFields() : VDVendorFields());
  const int count = src.recordCount();
  int at = 0;
  for (src.first(); !src.eof(); src.next(), ++at) {
    const QString ref = src.field("Ref").asString();
    // Both lookups also move the property and vendor tables to this listing's rows, from which the
    // place text and the field copies below are read.
    const bool hasProperty = m_t.FindByCode(m_t.tProperty, src.field("Property").value());
    const bool hasVendor = m_t.FindByCode(m_t.tVendors, src.field("Vendor").value());
    const QString text = hasProperty ? placeText(m_t.tProperty, ref) : ref + QStringLiteral(" ( , )");
    const ReadInPlace place{QStringLiteral("Listings.db"), at + 1, ref};
    // Asked between records, before a transaction is opened, so a cancel never leaves half a
    // listing.
    if (step(text, at, count)) {
      stop(place, QStringLiteral("Cancelled"));
      break;
    }
    enum { None, Added, Updated, NotRead } outcome = None;
    int savedListing = 0, savedProperty = 0, savedVendor = 0;
    const bool ok = records.Write(place, [&] {
      // Set afresh inside the function, so that if Write calls it again, nothing from the earlier
      // call is counted.
      outcome = None;
      const QString suburb = hasProperty ? m_t.tProperty.field("Suburb").asString() : QString();
      // The suburb check stands first, so it is called for every listing, also when
      // ObeyControlFile is off; its refusal counts only when that is on. A listing without a
      // property is checked with an empty suburb.
      if (!dm.CheckReadInSuburb(suburb, true, false) && m_options.ObeyControlFile) {
        m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("Ignored %1 - Wrong Suburb").arg(text));
        outcome = NotRead;
        return;
      }
      // Looked up first: a new listing (the usual case) then moves no dataset.
      const bool present = dm.ListingCodeOfRef(ref) != 0 && dm.Listings.locate(QStringLiteral("Ref"), ref);
      if (present && !m_options.OverwriteListings) {
        m_log.Note(ReadInDecision::Skipped, place,
                   QStringLiteral(" Ignored %1 Already present, set to not overwrite").arg(text));
        outcome = NotRead;
        return;
      }
      if (present) {
        TReadInRecords::Must(dm.Listings.edit(), QStringLiteral("Error on listing %1").arg(ref));
        // The property and vendor are the listing's details, so this must follow the edit of the
        // listing. A listing that lacks either gets a new row.
        editOrAppend(dm.Prop, QStringLiteral("listing's property"));
        editOrAppend(dm.Vendor, QStringLiteral("listing's vendor"));
      } else {
        TReadInRecords::Must(dm.Listings.append(), QStringLiteral("Error on listing %1").arg(ref));
        // Appending the listing may already have started these rows; editOrAppend then leaves them
        // as they are and only adds one that is absent.
        editOrAppend(dm.Prop, QStringLiteral("listing's property"));
        editOrAppend(dm.Vendor, QStringLiteral("listing's vendor"));
      }
      listingFields.copy(QStringLiteral("BuyerReq"));  // an empty transfer keeps the buyer requirements
      // Without a matching row the table still stands on another listing's property, whose values
      // must not be copied.
      if (hasProperty)
        propertyFields.copyCalculatingOnce();
      if (hasVendor)
        vendorFields.copyCalculatingOnce();
      // The property is posted before the listing that refers to it, and its Code read afterwards
      // is the one that was saved.
      CheckPost(dm.Prop);
      const int property = dm.Prop.field("Code").asInteger();
      const int vendor = dm.Vendor.field("Code").asInteger();
      // Written only when it differs, because each change to a field of the master dataset can
      // move its details, one of which, the vendor, is still being edited here.
      if (dm.Listings.field("Property").asInteger() != property)
        dm.Listings.field("Property").setAsInteger(property);
      if (dm.Listings.field("Vendor").asInteger() != vendor)
        dm.Listings.field("Vendor").setAsInteger(vendor);
      // Posting the listing can save its details as well, so the vendor and advert are posted
      // after it and only if they are still being edited.
      CheckPost(dm.Listings);
      CheckPost(dm.Vendor);
      CheckPost(dm.AdText);
      savedListing = dm.Listings.field("Code").asInteger();
      savedProperty = property;
      savedVendor = vendor;
      m_log.Note(present ? ReadInDecision::Updated : ReadInDecision::Added, place,
                 (present ? QStringLiteral("Updated ") : QStringLiteral("Inserted ")) + text);
      outcome = present ? Updated : Added;
    });
    if (!ok) {
      stop(place, QStringLiteral("Error on listing %1").arg(ref));
      break;
    }
    // Only after Write has succeeded: a listing whose transaction was undone must not be
    // remembered as saved.
    if (outcome == Added || outcome == Updated)
      listingSaved(savedListing, savedProperty, savedVendor);
    // The comparison adds 1 or 0, so exactly one of the three counts grows for each listing.
    updated += outcome == Updated;
    added += outcome == Added;
    notRead += outcome == NotRead;
  }
  return QStringLiteral("Updated: %1, Added: %2, Not Read (wrong suburb or otherwise): %3")
      .arg(updated)
      .arg(added)
      .arg(notRead);
}

// Works as ReadListings does, one transaction for a sale and its property, but a sale has no
// reference to be found by, so it is matched on its date and address. A sale already present is
// always updated: OverwriteListings does not apply here.
QString TVDReadIn::ReadSales() {
  m_log.Line(QStringLiteral("---  SALES  ---"));
  if (!m_t.qSales.isActive())
    return QStringLiteral("Sales database not active");
  if (!m_t.tProperty.isActive())
    return QStringLiteral("tSProp database not active");
  T__dmRead &dm = m_dm;
  TReadInRecords records(dm, m_log);
  int updated = 0, added = 0, skipped = 0;
  ParadoxTable &src = m_t.qSales;
  const VDCopiedFields saleFields(src, dm.sales, VDSalesFields());
  const VDCopiedFields salePropertyFields(m_t.tProperty, dm.propSales, VDSalePropertyFields());
  const int count = src.recordCount();
  int at = 0;
  for (src.first(); !src.eof(); src.next(), ++at) {
    const QString ref = src.field("Ref").asString();
    const bool hasProperty = m_t.FindByCode(m_t.tProperty, src.field("Property").value());
    const QString text = hasProperty ? placeText(m_t.tProperty, ref) : ref + QStringLiteral(" ( , )");
    const ReadInPlace place{QStringLiteral("Sales.db"), at + 1, ref};
    if (step(text, at, count)) {
      stop(place, QStringLiteral("Cancelled"));
      break;
    }
    enum { None, Added, Updated, Skipped } outcome = None;
    int savedProperty = 0;
    const bool ok = records.Write(place, [&] {
      outcome = None;
      const QString suburb = hasProperty ? m_t.tProperty.field("Suburb").asString() : QString();
      if (!dm.CheckReadInSuburb(suburb, true, false) && m_options.ObeyControlFile) {
        m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("Skipped: ") + text);
        outcome = Skipped;
        return;
      }
      // A sale is the same sale when its date, street, number and suburb agree, without regard
      // to case; the short address is the one the sale will hold once posted, taken from the
      // transfer's property when it has one.
      const QString street = hasProperty ? vdText(m_t.tProperty, "Street") : vdText(src, "StreetShort");
      // The property's number is padded as the short form is, so that it compares equal to a
      // stored StNoShort. The transfer's own StNoShort is already in that form and is taken as it
      // is.
      const QString stNo = hasProperty ? PadStNoShort(vdText(m_t.tProperty, "St_No")) : vdText(src, "StNoShort");
      const QString saleSuburb = hasProperty ? vdText(m_t.tProperty, "Suburb") : vdText(src, "SuburbShort");
      db::LocateOptions anyCase;
      anyCase.caseInsensitive = true;
      // A sale without a valid date is looked up with a null date, and so is not matched to one
      // that has a date.
      const QVariant date =
          src.field("SaleDate").asDate().isValid() ? QVariant(src.field("SaleDate").asDate()) : QVariant();
      // The texts are cut to the size of the fields they are compared with, as a longer one could
      // never equal what is stored. With a StreetShort of 10 characters, "Washington Avenue" is
      // looked up as "Washington".
      const bool present = dm.sales.locate(
          {QStringLiteral("SaleDate"), QStringLiteral("StreetShort"), QStringLiteral("StNoShort"),
           QStringLiteral("SuburbShort")},
          {date, street.left(dm.sales.field("StreetShort").size()), stNo.left(dm.sales.field("StNoShort").size()),
           saleSuburb.left(dm.sales.field("SuburbShort").size())},
          anyCase);
      if (present) {
        TReadInRecords::Must(dm.sales.edit(), QStringLiteral("Error on Sale: %1").arg(src.field("code").asInteger()));
        editOrAppend(dm.propSales, QStringLiteral("sale's property"));
      } else {
        TReadInRecords::Must(dm.sales.append(), QStringLiteral("Error on Sale: %1").arg(src.field("code").asInteger()));
        editOrAppend(dm.propSales, QStringLiteral("sale's property"));
        // The new property row takes the Code the new sale already holds, so that the two are
        // linked before either is posted.
        if (dm.propSales.field("Code").asInteger() != dm.sales.field("Property").asInteger())
          dm.propSales.field("Code").setAsInteger(dm.sales.field("Property").asInteger());
      }
      // Uses copy() and not copyCalculatingOnce(), since dm.sales is the master of dm.propSales.
      saleFields.copy();
      if (hasProperty)
        salePropertyFields.copy();
      CheckPost(dm.propSales);
      // The link is checked again after the property is posted, in case the saved row's Code is
      // not the one the sale holds.
      if (dm.sales.field("Property").asInteger() != dm.propSales.field("Code").asInteger())
        dm.sales.field("Property").setAsInteger(dm.propSales.field("Code").asInteger());
      CheckPost(dm.sales);
      savedProperty = dm.propSales.field("Code").asInteger();
      m_log.Note(present ? ReadInDecision::Updated : ReadInDecision::Added, place,
                 (present ? QStringLiteral("Updating: ") : QStringLiteral("Added: ")) + text);
      outcome = present ? Updated : Added;
    });
    if (!ok) {
      stop(place, QStringLiteral("Error on Sale: %1").arg(src.field("code").asInteger()));
      break;
    }
    // A listing saved earlier in this run may share the property row just changed. It is
    // forgotten, and its advert then goes the full way through the listing.
    if (outcome == Added || outcome == Updated)
      propertyOrVendorSaved(savedProperty, 0, 0);
    updated += outcome == Updated;
    added += outcome == Added;
    skipped += outcome == Skipped;
  }
  return QStringLiteral("Updated: %1, Added: %2, Not Read in because of wrong suburb: %3")
      .arg(updated)
      .arg(added)
      .arg(skipped);
}

// Each advert takes one of two ways: alone into dm.ListingAdverts when its listing was saved by
// this read and is unchanged, or through dm.Listings and its linked dm.AdText otherwise. The
// checks and the copy are the same for both. An advert whose listing is not here is skipped and
// counted, and does not stop the read.
QString TVDReadIn::ReadAdvertising() {
  T__dmRead &dm = m_dm;
  TReadInRecords records(dm, m_log);
  int added = 0, updated = 0, ignored = 0, notFound = 0;
  ParadoxTable &src = m_t.tAdvertising;
  const VDCopiedFields linkedFields(src, dm.AdText, VDAdvertFields());
  const VDCopiedFields aloneFields(src, dm.ListingAdverts, VDAdvertFields());
  if (src.isActive() && src.recordCount() > 0)
    m_log.Line(QStringLiteral("---ADVERTISING/FEATURES---"));
  const int count = src.isActive() ? src.recordCount() : 0;
  int at = 0;
  if (src.isActive())
    for (src.first(); !src.eof(); src.next(), ++at) {
      const QString ref = src.field("Ref").asString();
      const ReadInPlace place{QStringLiteral("Advertising.db"), at + 1, ref};
      if (step(ref, at, count)) {
        stop(place, QStringLiteral("Cancelled"));
        break;
      }
      enum { None, Added, Updated, Ignored, NotFound } outcome = None;
      // These stay 0 when the advert is written alone or skipped, and the call to
      // propertyOrVendorSaved after the transaction then changes nothing.
      int savedProperty = 0, savedVendor = 0;  // saved with the listing
      const bool ok = records.Write(place, [&] {
        outcome = None;
        // The listing by its Ref, as the listings section finds it (the text as it stands: case
        // and blanks count). One this read saved is left where it is and its advert written
        // alone; any other is moved to, and its advert's edit edits and saves it too, with its
        // property and vendor, as on the listing's screen.
        const int listing = dm.ListingCodeOfRef(ref);
        const bool alone = listing != 0 && advertAlone(listing);
        // The locate is tried only on the full way, and it is also what moves dm.Listings, and
        // with it dm.AdText, to the listing.
        if (listing == 0 || (!alone && !dm.Listings.locate(QStringLiteral("Ref"), ref))) {
          m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("Ignored %1 - Listing Not Found").arg(ref));
          outcome = NotFound;
          return;
        }
        // An advert counts as blank when Text, Heading and AdFeatures together hold nothing but
        // blanks; its other fields do not matter for this.
        const auto adText = [](db::Dataset &ds) {
          return QString(vdText(ds, "Text") + vdText(ds, "Heading") + vdText(ds, "AdFeatures")).trimmed();
        };
        db::Table &advert = alone ? dm.ListingAdverts : dm.AdText;
        // dm.AdText shows only the current listing's advert, so it is enough that it is not empty.
        // dm.ListingAdverts is not linked to a listing and must be searched.
        const bool present = alone ? advert.locate(QStringLiteral("Listing"), listing) : !advert.isEmpty();
        if (present) {
          const QString transfer = adText(src);
          const QString here = adText(advert);
          // An advert here that has text is never replaced by a blank one, whatever the option
          // says, and is replaced by one with text only when OverwriteAdvertising is on. An advert
          // here that is blank is always filled.
          if (!here.isEmpty() && (transfer.isEmpty() || !m_options.OverwriteAdvertising)) {
            m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("Ignored %1 - Advert blank").arg(ref));
            outcome = Ignored;
            return;
          }
          TReadInRecords::Must(advert.edit(), QStringLiteral("the advert of %1 may not be changed").arg(ref));
        } else {
          TReadInRecords::Must(advert.append(), QStringLiteral("the advert of %1 could not be added").arg(ref));
        }
        (alone ? aloneFields : linkedFields).copy();
        // The copy has just put the sending database's listing number here. It is replaced by this
        // database's Code, or the advert would hang on the wrong listing.
        advert.field("Listing").setAsInteger(alone ? listing : dm.Listings.field("Code").asInteger());
        // The advert number copied from the transfer is not kept.
        advert.field("AdNo").clear();
        CheckPost(advert);
        // On the full way the edit of the advert has put these into editing too, so they are saved
        // in the same transaction. Any that is not being edited is passed over.
        CheckPost(dm.Listings);
        CheckPost(dm.Vendor);
        CheckPost(dm.Prop);
        if (!alone) {
          savedProperty = dm.Listings.field("Property").asInteger();
          savedVendor = dm.Listings.field("Vendor").asInteger();
        }
        m_log.Note(present ? ReadInDecision::Updated : ReadInDecision::Added, place,
                   (present ? QStringLiteral("Updated ") : QStringLiteral("Added ")) + ref);
        outcome = present ? Updated : Added;
      });
      if (!ok) {
        stop(place, QStringLiteral("Error on the advert of %1").arg(ref));
        break;
      }
      // Passing 0 as the listing means that the advert's own listing is forgotten too, if it was
      // remembered, because its rows have just been saved anew.
      propertyOrVendorSaved(savedProperty, savedVendor, 0);
      added += outcome == Added;
      updated += outcome == Updated;
      ignored += outcome == Ignored;
      notFound += outcome == NotFound;
    }
  return QStringLiteral("Added: %1 Updated: %2 Ignored: %3 Listing not Fount: %4")
      .arg(added)
      .arg(updated)
      .arg(ignored)
      .arg(notFound);
}

// Buyers are matched by link code in dm.Contact. Those skipped, for want of a link code or because
// the contact is another salesperson's, are logged but appear in neither count. An inactive table
// gives zero counts and no error.
QString TVDReadIn::ReadBuyers() {
  T__dmRead &dm = m_dm;
  TReadInRecords records(dm, m_log);
  int added = 0, updated = 0;
  ParadoxTable &src = m_t.tBuyers;
  const int count = src.isActive() ? src.recordCount() : 0;
  int at = 0;
  if (src.isActive())
    for (src.first(); !src.eof(); src.next(), ++at) {
      // Link codes compare without their trailing blanks.
      const QString link = src.field("LinkCode").asString().trimmed();
      const QString name = src.field("Surname").asString();
      const ReadInPlace place{QStringLiteral("Buyers.db"), at + 1, link};
      if (step(name, at, count)) {
        stop(place, QStringLiteral("Cancelled"));
        break;
      }
      enum { None, Added, Updated } outcome = None;
      const bool ok = records.Write(place, [&] {
        outcome = None;
        if (link.isEmpty()) {
          // Without a link code the buyer cannot be found again: a second read would add it twice.
          m_log.Note(ReadInDecision::Skipped, place, QStringLiteral("Ignored %1 - no link code").arg(name));
          return;
        }
        // dm.Contact holds the contacts this user may work with, so a miss there does not yet mean
        // that the contact is new. dm.ChkContact is asked before anything is added.
        const bool present = dm.Contact.locate(QStringLiteral("LinkCode"), link);
        if (!present && dm.ChkContact.locate(QStringLiteral("LinkCode"), link)) {
          // Another salesperson's contact: not this user's to change, and never added twice.
          m_log.Note(ReadInDecision::Skipped, place,
                     QStringLiteral("Ignored %1 - the contact %2 belongs to another salesperson").arg(name, link));
          return;
        }
        if (present)
          TReadInRecords::Must(dm.Contact.edit(), QStringLiteral("the contact %1 may not be changed").arg(link));
        else
          TReadInRecords::Must(dm.Contact.append(), QStringLiteral("the contact %1 could not be added").arg(link));
        copyFields(src, dm.Contact, VDVendorFields());
        TReadInRecords::Must(dm.Contact.post(), QStringLiteral("the contact %1 could not be saved").arg(link));
        m_log.Note(present ? ReadInDecision::Updated : ReadInDecision::Added, place,
                   (present ? QStringLiteral("Updated buyer ") : QStringLiteral("Added buyer ")) + name);
        outcome = present ? Updated : Added;
      });
      if (!ok) {
        stop(place, QStringLiteral("Error on buyer %1").arg(link));
        break;
      }
      added += outcome == Added;
      updated += outcome == Updated;
    }
  return QStringLiteral("Buyers: Added %1, Updated %2").arg(added).arg(updated);
}

// One transfer table holds both kinds of contact, and each row goes to dm.Spers or dm.Sol, with
// separate counts for the two. The rows are matched by link code within the chosen table only.
QString TVDReadIn::ReadSperSol() {
  T__dmRead &dm = m_dm;
  TReadInRecords records(dm, m_log);
  int spAdded = 0, spUpdated = 0, solAdded = 0, solUpdated = 0;
  ParadoxTable &src = m_t.tSperSol;
  const int count = src.isActive() ? src.recordCount() : 0;
  int at = 0;
  if (src.isActive())
    for (src.first(); !src.eof(); src.next(), ++at) {
      const QString link = src.field("LinkCode").asString().trimmed();
      // Only a status of exactly "SP" makes a salesperson; every other status, a blank one
      // included, is read as a solicitor.
      const bool sper = src.field("Status").asString() == QLatin1String("SP");
      const ReadInPlace place{QStringLiteral("SperSol.db"), at + 1, link};
      if (step(src.field("Surname").asString(), at, count)) {
        stop(place, QStringLiteral("Cancelled"));
        break;
      }
      enum { None, Added, Updated } outcome = None;
      const bool ok = records.Write(place, [&] {
        outcome = None;
        db::Table &target = sper ? dm.Spers : dm.Sol;
        // An empty link code is not searched for, as it could match some unrelated contact that
        // has none either; such a row is added as a new one.
        const bool present = !link.isEmpty() && target.locate(QStringLiteral("LinkCode"), link);
        if (present)
          TReadInRecords::Must(target.edit(), QStringLiteral("the contact %1 may not be changed").arg(link));
        else
          TReadInRecords::Must(target.append(), QStringLiteral("the contact %1 could not be added").arg(link));
        copyFields(src, target, VDSperSolFields());
        TReadInRecords::Must(target.post(), QStringLiteral("the contact %1 could not be saved").arg(link));
        m_log.Note(present ? ReadInDecision::Updated : ReadInDecision::Added, place,
                   QStringLiteral("%1 %2 %3")
                       .arg(present ? QStringLiteral("Updated") : QStringLiteral("Added"),
                            sper ? QStringLiteral("salesperson") : QStringLiteral("solicitor"), link));
        outcome = present ? Updated : Added;
      });
      if (!ok) {
        stop(place, QStringLiteral("Error on %1").arg(link));
        break;
      }
      (sper ? spAdded : solAdded) += outcome == Added;
      (sper ? spUpdated : solUpdated) += outcome == Updated;
    }
  return QStringLiteral("SalesPeople: Added %1, Updated %2\nSolicitors: Added %3, Updated %4")
      .arg(spAdded)
      .arg(spUpdated)
      .arg(solAdded)
      .arg(solUpdated);
}

// Activities are matched by Sys_no and Code together. Their listing and contact are named in the
// transfer by reference and link code, and are turned into this database's codes after the plain
// fields are copied.
QString TVDReadIn::ReadActivity() {
  T__dmRead &dm = m_dm;
  TReadInRecords records(dm, m_log);
  int added = 0, updated = 0;
  ParadoxTable &src = m_t.tActivity;
  const VDCopiedFields activityFields(src, dm.Activity, VDActivityFields());
  const int count = src.isActive() ? src.recordCount() : 0;
  int at = 0;
  if (src.isActive())
    for (src.first(); !src.eof(); src.next(), ++at) {
      const QVariant sysNo = src.field("Sys_no").value();
      const QVariant code = src.field("Code").value();
      const QString key = QStringLiteral("%1/%2").arg(sysNo.toString(), code.toString());
      const ReadInPlace place{QStringLiteral("Activity.db"), at + 1, key};
      // A request to stop is put to AbortActivity first. When that answers false, the read goes on
      // with this same record; when no such handler is set, the request is final.
      if (step(QStringLiteral("Reading Activity"), at, count)) {
        if (!AbortActivity || AbortActivity()) {
          stop(place, QStringLiteral("Abort Read In of activity"));
          break;
        }
      }
      enum { None, Added, Updated } outcome = None;
      const bool ok = records.Write(place, [&] {
        outcome = None;
        db::Table &act = dm.Activity;
        // Both parts of the key must be present. A null would turn into 0 in toInt and could match
        // an activity that really has 0 there.
        const bool present =
            !sysNo.isNull() && !code.isNull() &&
            act.locate({QStringLiteral("Sys_no"), QStringLiteral("Code")}, {sysNo.toInt(), code.toInt()});
        if (present)
          TReadInRecords::Must(act.edit(), QStringLiteral("the activity %1 may not be changed").arg(key));
        else
          TReadInRecords::Must(act.append(), QStringLiteral("the activity %1 could not be added").arg(key));
        activityFields.copy();
        const QString listingRef = src.field("ListingRef").asString();
        // A reference that is given but unknown here clears the listing, so the activity does not
        // stay on an old one. An empty reference leaves the field as it is.
        if (!listingRef.isEmpty()) {
          // The listing's Code only: Listings and its details stay where they are.
          if (const int listing = dm.ListingCodeOfRef(listingRef))
            act.field("Listing").setAsInteger(listing);
          else
            act.field("Listing").clear();
        }
        // Read from the transfer again, not from the activity, so that a second read does not put
        // the link code in front twice.
        QString description = src.field("Description").asString();
        const QString link = src.field("ContactLinkCode").asString().trimmed();
        // A contact not known here is kept in words: link code AB12 with the description "Phoned
        // owner" is stored as "(AB12) Phoned owner", and the Contact field is left alone.
        if (!link.isEmpty()) {
          // Any contact of the office: the activity only names it.
          if (const int contact = dm.ContactCodeOfLinkCode(link))
            act.field("Contact").setAsInteger(contact);
          else
            description = QStringLiteral("(") + link + QStringLiteral(") ") + description;
        }
        // Must come after activityFields.copy(), which writes the plain description and would
        // otherwise remove the link code put in front.
        act.field("Description").setAsString(description);
        TReadInRecords::Must(act.post(), QStringLiteral("the activity %1 could not be saved").arg(key));
        m_log.Note(present ? ReadInDecision::Updated : ReadInDecision::Added, place,
                   (present ? QStringLiteral("Updated activity ") : QStringLiteral("Added activity ")) + key);
        outcome = present ? Updated : Added;
      });
      if (!ok) {
        stop(place, QStringLiteral("Error on activity %1").arg(key));
        break;
      }
      added += outcome == Added;
      updated += outcome == Updated;
    }
  return QStringLiteral("Activity %1 updated, %2 added").arg(updated).arg(added);
}

}  // namespace kivo
