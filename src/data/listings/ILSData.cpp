// The internet listing system's data module.
#include "data/listings/ILSData.h"

#include "data/listings/ListingCategoryData.h"
#include "data/publishing/IlsWriter.h"

#include "db/BDESupport.h"
#include "db/DbError.h"

#include <memory>

namespace kivo {

namespace ilsdata {

// Keeps one shared module that edits a listing's REALENZ_MAIN row and holds the lookups that
// depend on it. CreateILSData builds the module on first use, and dmILS returns null outside its
// lifetime. StartEntry leaves tMain in edit or insert state, the caller sets fields, and PostEntry
// or CancelEntry ends the entry. The subdivision and photo queries take their parameters from
// tMain's current row, so they must be reopened whenever that row changes. The free functions at
// the end derive captions and field kinds from the listing type and a field number counted from 1.
std::unique_ptr<T__dmILS> &ilsInstance() {
  static std::unique_ptr<T__dmILS> dm;
  return dm;
}

const QString kIlsPhotosSql =
    QStringLiteral("SELECT * FROM PHOTOSONLINE WHERE ProfileName = :ProfileName AND ListingRef = :Ref");

bool ilsEditing(const db::Dataset &ds) {
  return ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert;
}

}  // namespace ilsdata

using namespace ilsdata;

T__dmILS::T__dmILS(QObject *parent)
    : QObject(parent),
      tMain(QStringLiteral("REALENZ_MAIN")),
      tPricingCodes(QStringLiteral("REALENZ_PRICINGCODES")),
      tStories(QStringLiteral("REALENZ_NOOFSTORIES")),
      tListingClass(QStringLiteral("REALENZ_LISTINGCLASS")) {
  for (db::Table *t : {&tMain, &tPricingCodes, &tStories, &tListingClass})
    t->setDatabaseName(QStringLiteral("KIVO"));
  // Must be connected before any append, since the defaults of a new row are filled in from this
  // event.
  tMain.onNewRecord = [this](db::Dataset &row) { newMainRow(row); };
  qSubDivision.setSql(
      QStringLiteral("SELECT Subdivision, SubdivisionNumber FROM REALENZ_SUBDIVISIONS "
                     "WHERE SubdivisionNumber = :SubDivisionNumber"));
  qPhotosOnline.setSql(kIlsPhotosSql);
  qPhotosOnline.setUpdateTable(QStringLiteral("PHOTOSONLINE"));
  tMain.open();
  tPricingCodes.open();
  tStories.open();
  // The filter is set before the table opens, so the first rows seen are already those of type 1.
  // The two queries stay closed until a row is chosen.
  FilterListingClass(1);
  tListingClass.open();
}

T__dmILS::~T__dmILS() = default;

// Runs inside tMain's append. The number and Y/N defaults go into any new row, while the reference
// and category part needs m_newRef, which is filled only while StartEntry is appending.
void T__dmILS::newMainRow(db::Dataset &row) {
  row.field("PubAddrWeb").setAsInteger(0);
  row.field("Bathrooms").setAsInteger(0);
  row.field("Ensuites").setAsInteger(0);
  row.field("NewConstructionYN").setAsString(QStringLiteral("N"));
  if (m_newRef.isEmpty())
    return;
  row.field("Ref").setAsString(m_newRef);
  // The category of the listing the row is for, whichever listing another screen shows.
  const QString category = db::OpenQueryField(QStringLiteral("SELECT Category FROM LISTINGS WHERE Ref = ?"),
                                              QStringLiteral("KIVO"), {m_newRef})
                               .toString();
  T__dmListingCategory &categories = CreateListingCategoryData();
  int type = 0, cls = 0;
  // An empty or unknown category leaves both fields unset, and StartEntry then falls back to type
  // 1 for the class filter.
  if (!category.isEmpty() && categories.GetRealENZCategory(category, type, cls)) {
    row.field("ListingType").setAsInteger(type);
    row.field("ListingClassCode").setAsInteger(cls);
  }
}

bool T__dmILS::StartEntry(const QString &ref) {
  // Unsaved changes of the previous entry are dropped here, not posted, even when the same
  // reference is started again.
  CancelEntry();
  if (!tMain.isActive())
    tMain.open();
  db::LocateOptions any;
  any.caseInsensitive = true;
  bool found = tMain.locate(QStringLiteral("Ref"), ref, any);
  // Set before append because newMainRow reads it during that call, and cleared afterwards so that
  // a later append does not take this reference.
  m_newRef = ref;
  if (found)
    tMain.edit();
  else
    tMain.append();
  m_newRef.clear();
  // A type of 0 becomes 1, while a row of type 3 filters on 3. This and the two reopens read
  // tMain, so they follow the edit or append.
  FilterListingClass(tMain.field("ListingType").asInteger() > 0 ? tMain.field("ListingType").asInteger() : 1);
  ReopenSubDivision();
  ReopenPhotos();
  return found;
}

bool T__dmILS::PostEntry() {
  if (!ilsEditing(tMain))
    return false;
  // A refused post becomes an exception, so a false result means only that nothing was pending.
  if (!tMain.post())
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The internet listing record could not be saved."),
                      QStringLiteral("REALENZ_MAIN"));
  return true;
}

void T__dmILS::CancelEntry() {
  if (ilsEditing(tMain))
    tMain.cancel();
}

void T__dmILS::FilterListingClass(int listingType) {
  m_classFilter = listingType;
  // A number of our own, never user text.
  tListingClass.setFilter(QStringLiteral("ListingClass = %1").arg(listingType));
  tListingClass.setFiltered(true);
}

// The profile outlasts the current entry: later StartEntry calls list photos for it too.
void T__dmILS::SetPhotoProfile(const QString &profileName) {
  m_photoProfile = profileName;
  ReopenPhotos();
}

// Closing first makes the query run again with the new row's number.
void T__dmILS::ReopenSubDivision() {
  qSubDivision.close();
  qSubDivision.setParam(QStringLiteral("SubDivisionNumber"), tMain.field("SubDivisionNumber").asInteger());
  qSubDivision.open();
}

void T__dmILS::ReopenPhotos() {
  qPhotosOnline.close();
  qPhotosOnline.setParam(QStringLiteral("ProfileName"), m_photoProfile);
  qPhotosOnline.setParam(QStringLiteral("Ref"), tMain.field("Ref").asString());
  qPhotosOnline.open();
}

QString T__dmILS::SubDivisionName() {
  // The query is inactive before the first entry and empty when the number matches no subdivision.
  if (!qSubDivision.isActive() || qSubDivision.isEmpty())
    return QString();
  return qSubDivision.field("Subdivision").asString();
}

T__dmILS *dmILS() { return ilsInstance().get(); }

// The reference stays valid until FreeILSData; a module created after that starts again with the
// default profile and class filter.
T__dmILS &CreateILSData() {
  if (!ilsInstance())
    ilsInstance() = std::make_unique<T__dmILS>();
  return *ilsInstance();
}

void FreeILSData() { ilsInstance().reset(); }

// A caption's position is its SaleType value, so reordering the list would relabel stored rows.
const QStringList &IlsSaleTypes() {
  static const QStringList types = {"ALL",     "Sole",   "Exclusive Plus", "General",     "ILS Multi",
                                    "Auctoin", "Tender", "Unsigned",       "Joing Agency"};
  return types;
}

// Text that is no whole number converts to 0 and shows neither price form; " 1 " counts as 1.
bool IlsPricingShowsCurrent(const QString &pricingCode) { return pricingCode.trimmed().toInt() == 1; }

bool IlsPricingShowsRange(const QString &pricingCode) {
  const int code = pricingCode.trimmed().toInt();
  return code >= 2 && code <= 6;
}

int IlsFrameFieldCount(int listingType) { return IlsFeatureCountForType(listingType); }

QString IlsFrameCaption(int listingType, int n) {
  // Fields the record writes without a heading have a caption of their own on the form.
  static const QStringList commercial = {"Including GST?",  "Including SAV?",    "Price Breakdown",
                                         "Space Breakdown", "Predominant M2",    "Stud Height",
                                         "Date Available",  "Financial Details", "Support Info"};
  static const QStringList rural = {"Property ID",     "Nearest Town", "Distance",        "Bus Route",  "Mail",
                                    "Airstrip",        "Power",        "County",          "Fencing",    "Livestock",
                                    "Prod. Capacity",  "Water",        "Irrigation",      "Fertiliser", "Farm Bldgs.",
                                    "Plants/Chattels", "Improvements", "Price Breakdown", "Style",      "Roof"};
  if (n < 1 || n > IlsFrameFieldCount(listingType))
    return QString();
  // The record writer's heading wins; the lists above serve only fields where it is empty. They
  // still hold an entry for every position up to their end, so that n - 1 finds the right one:
  // rural field 4 is "Bus Route".
  QString heading = IlsFeatureHeading(listingType, n);
  if (!heading.isEmpty()) {
    if (heading.endsWith(QLatin1String(": ")))
      heading.chop(2);
    return heading;
  }
  // Other types have no list, so a field without a heading gets an empty caption.
  const QStringList *own = listingType == 2 ? &commercial : listingType == 3 ? &rural : nullptr;
  return own && n <= own->size() ? own->at(n - 1) : QString();
}

// These numbers follow the caption lists: commercial 1 and 2 are the two "Including" questions,
// rural 4 is "Bus Route". Moving a caption means changing them here too.
bool IlsFrameIsYesNo(int listingType, int n) {
  return (listingType == 2 && (n == 1 || n == 2)) || (listingType == 3 && n == 4);
}

}  // namespace kivo

#include "moc_ILSData.cpp"
