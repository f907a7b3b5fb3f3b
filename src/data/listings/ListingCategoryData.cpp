// The listing categories' data module and the pickers' fixed lists.
#include "data/listings/ListingCategoryData.h"

#include "data/core/SCodeF.h"
#include "data/publishing/TradeMeExport.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <QHash>
#include <QSet>

#include <memory>

namespace kivo {

namespace listingcategorydata {

// Keeps one table of listing categories in step with the CATEGORY rows of the shared code list,
// and answers portal lookups from it. Construction fills an empty table from the list; later
// additions are pulled in by AddNewCategories, and SaveToCodeData writes the table back over the
// list. Running AddNewCategories before a save matters, because the save deletes each list row the
// table does not know. Lookups and loops share the cursor of tListingCategory, so a lookup moves
// the row that other users of the module see. The fixed picker lists at the end need neither table
// nor instance.
const QString kCategoryList = QStringLiteral("CATEGORY");

// The pointer is created on first use and stays empty until CreateListingCategoryData fills it.
std::unique_ptr<T__dmListingCategory> &listingCategoryInstance() {
  static std::unique_ptr<T__dmListingCategory> dm;
  return dm;
}

// Turns a refused post into an exception. The loops below rely on this: a false return would
// otherwise go unnoticed and the transaction would commit without that row.
void postCategoryRow(db::Dataset &ds) {
  if (!ds.post())
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("The row could not be saved."), ds.displayName());
}

}  // namespace listingcategorydata

using namespace listingcategorydata;

// tCodes is opened here only when the fill needs it. If LISTINGCATEGORY already has rows, it stays
// closed until SaveToCodeData opens it.
T__dmListingCategory::T__dmListingCategory(QObject *parent)
    : QObject(parent), tCodes(QStringLiteral("CODEDATA")), tListingCategory(QStringLiteral("LISTINGCATEGORY")) {
  tCodes.setDatabaseName(QStringLiteral("KIVO"));
  // SaveToCodeData sets its CATEGORY range on this index.
  tCodes.setIndexName(QStringLiteral("Desc_Idx"));
  // Only the category list's rows from the first read: opened over every code and then ranged,
  // it read two windows where one serves.
  tCodes.setFilter(QStringLiteral("TypeID = '%1'").arg(kCategoryList));
  tCodes.setFiltered(true);
  tListingCategory.setDatabaseName(QStringLiteral("KIVO"));
  FillFromCodeData();
}

T__dmListingCategory::~T__dmListingCategory() = default;

void T__dmListingCategory::FillFromCodeData() {
  if (!tListingCategory.isActive())
    tListingCategory.open();
  if (!tListingCategory.isEmpty())
    return;
  if (!tCodes.isActive())
    tCodes.open();  // on its first row
  else
    tCodes.first();
  // A list without categories leaves the table empty: nothing to write, no transaction.
  if (tCodes.eof())
    return;
  // All rows or none: a half-filled table would never be filled again.
  db::Transaction tx;
  for (; !tCodes.eof(); tCodes.next()) {
    tListingCategory.append();
    tListingCategory.field("ShortCode").setAsString(tCodes.field("Short").asString());
    tListingCategory.field("Description").setAsString(tCodes.field("Description").asString());
    tListingCategory.field("Allvane").setAsString(tCodes.field("ExtraString1").asString());
    postCategoryRow(tListingCategory);
  }
  // Reached only when every row was posted; an exception from the loop leaves the transaction
  // uncommitted.
  tx.commit();
  tListingCategory.first();
}

void T__dmListingCategory::AddNewCategories() {
  if (!tListingCategory.isActive())
    tListingCategory.open();
  // Short codes are compared trimmed and in upper case, so "rs " in the code list counts as
  // present when the table holds "RS".
  QSet<QString> known;
  for (tListingCategory.first(); !tListingCategory.eof(); tListingCategory.next())
    known.insert(tListingCategory.field("ShortCode").asString().trimmed().toUpper());
  // Read afresh: the category may have been added on another workstation since start-up.
  db::Query codes(QStringLiteral("KIVO"));
  codes.setSql(QStringLiteral("SELECT Short, Description, ExtraString1 FROM CODEDATA WHERE TypeID = :t ORDER BY Code"));
  codes.setParam(QStringLiteral("t"), kCategoryList);
  codes.open();
  db::Transaction tx;
  for (; !codes.eof(); codes.next()) {
    const QString shortCode = codes.field(QStringLiteral("Short")).asString();
    if (shortCode.trimmed().isEmpty() || known.contains(shortCode.trimmed().toUpper()))
      continue;
    // Recorded at once so that a second spelling later in the list adds no second row: of "RS" and
    // "rs", the one with the lower Code is appended and the other skipped.
    known.insert(shortCode.trimmed().toUpper());
    tListingCategory.append();
    tListingCategory.field("ShortCode").setAsString(shortCode);
    tListingCategory.field("Description").setAsString(codes.field(QStringLiteral("Description")).asString());
    tListingCategory.field("Allvane").setAsString(codes.field(QStringLiteral("ExtraString1")).asString());
    postCategoryRow(tListingCategory);
  }
  tx.commit();
  tListingCategory.first();
}

void T__dmListingCategory::SaveToCodeData() {
  // A row still being edited is posted first so the rewrite includes it. This happens before the
  // transaction below starts, so a rollback there does not undo it.
  if (tListingCategory.state() == db::DatasetState::Edit || tListingCategory.state() == db::DatasetState::Insert)
    postCategoryRow(tListingCategory);
  if (!tCodes.isActive())
    tCodes.open();
  tCodes.setRange({kCategoryList}, {kCategoryList});

  // What the category editor does not own stays with a short code that is kept.
  struct Kept {
    QVariant groupId, picture;
  };
  // Must be read before the DELETE, which removes the only stored copy of these values. The key is
  // the short code exactly as spelled, and when a code occurs twice the later row's values replace
  // the earlier ones.
  QHash<QString, Kept> kept;
  for (tCodes.first(); !tCodes.eof(); tCodes.next())
    kept.insert(tCodes.field("Short").asString(), {tCodes.field("GroupID").value(), tCodes.field("Picture").value()});

  // The loop below runs the shared cursor to the end, so the user's current row is remembered here
  // and restored afterwards.
  const db::Bookmark at = tListingCategory.bookmark();
  {
    // The writing table outlives the transaction, so a rollback can put it back.
    db::Table codes(QStringLiteral("CODEDATA"));
    codes.setDatabaseName(QStringLiteral("KIVO"));
    // The hook runs ahead of each post; the rows below arrive there with Code 0 and their number
    // still to be issued.
    codes.beforePost = &TCodeFunc::CodeDataBeforePost;
    db::Transaction tx;
    // Only rows of this TypeID go, since CODEDATA holds other lists too. If LISTINGCATEGORY is
    // empty, the loop writes nothing and the commit leaves no CATEGORY rows.
    db::ExecQuery(QStringLiteral("DELETE FROM CODEDATA WHERE TypeID = ?"), QStringLiteral("KIVO"), {kCategoryList});
    codes.open();
    for (tListingCategory.first(); !tListingCategory.eof(); tListingCategory.next()) {
      const QString shortCode = tListingCategory.field("ShortCode").asString();
      codes.append();
      codes.field("Code").setAsInteger(0);  // numbered by the counter on post
      codes.field("TypeID").setAsString(kCategoryList);
      codes.field("Short").setAsString(shortCode);
      codes.field("Description").setAsString(tListingCategory.field("Description").asString());
      codes.field("ExtraString1").setAsString(tListingCategory.field("Allvane").asString());
      if (const auto it = kept.constFind(shortCode); it != kept.cend()) {
        codes.field("GroupID").setValue(it->groupId);
        codes.field("Picture").setValue(it->picture);
      }
      postCategoryRow(codes);
    }
    tx.commit();
  }
  if (tListingCategory.bookmarkValid(at))
    tListingCategory.gotoBookmark(at);
  // The rows were replaced through SQL and a second cursor, so tCodes must reread them, and codes
  // cached elsewhere must be dropped. An exception above skips both steps, as the old list then
  // still stands.
  tCodes.refresh();
  CodeFunc().ForgetCachedCodes();
}

// On success the cursor stands on the matching row, and the callers read their fields from there.
// Case and surrounding blanks in the argument do not matter.
bool T__dmListingCategory::locateShort(const QString &shortCode) {
  if (!tListingCategory.isActive())
    tListingCategory.open();
  db::LocateOptions any;
  any.caseInsensitive = true;
  return tListingCategory.locate(QStringLiteral("ShortCode"), shortCode.trimmed(), any);
}

bool T__dmListingCategory::GetTradeMeCategory(const QString &shortCode, QString &listingType, QString &propertyType) {
  listingType.clear();
  propertyType.clear();
  if (!locateShort(shortCode))
    return false;
  // The TradeMe export applies the same rule to the code it reads.
  const TradeMeCategory c = TradeMeCategoryMapping(shortCode, tListingCategory.field("TradeMe").asString());
  listingType = c.listingType;
  propertyType = c.propertyType;
  return true;
}

// Only the listing type has a default; the class code is returned as stored. A category "HS" with
// type 0 and class 4 therefore gives 1 and 4.
bool T__dmListingCategory::GetRealENZCategory(const QString &shortCode, int &listingType, int &classCode) {
  listingType = 0;
  classCode = 0;
  if (!locateShort(shortCode))
    return false;
  listingType = tListingCategory.field("RealENZ_ListingType").asInteger();
  classCode = tListingCategory.field("RealENZ_ListingClassCode").asInteger();
  if (listingType == 0) {
    const QString s = shortCode.trimmed().toUpper();
    // Kept as the portal's files have always been written, though "U" (unit) reading as
    // commercial and "C" as rural looks swapped.
    listingType = s.startsWith(QLatin1Char('U')) ? 2 : s.startsWith(QLatin1Char('C')) ? 3 : 1;
  }
  return true;
}

// Null before CreateListingCategoryData and after FreeListingCategoryData, so callers must check
// it or use the creating function.
T__dmListingCategory *dmListingCategory() { return listingCategoryInstance().get(); }

// If the constructor throws, nothing is stored and the next call tries again.
T__dmListingCategory &CreateListingCategoryData() {
  if (!listingCategoryInstance())
    listingCategoryInstance() = std::make_unique<T__dmListingCategory>();
  return *listingCategoryInstance();
}

// Pointers and references obtained earlier dangle after this. A later create builds a new instance
// and runs the fill check again.
void FreeListingCategoryData() { listingCategoryInstance().reset(); }

// Several types can share a group: "N" (to let) belongs to "R" and "L" (lease) to "C", so they
// offer the same property types as the sale entries.
const QList<TradeMeListingType> &TradeMeListingTypes() {
  static const QList<TradeMeListingType> types = {
      {"R", "R", "Residential House for Sale"}, {"S", "S", "Section for Sale"},     {"N", "R", "House to Let"},
      {"C", "C", "Commercial for Sale"},        {"L", "C", "Commercial for Lease"}, {"U", "U", "Rural"},
  };
  return types;
}

// Expects a group, not a listing type: "N" yields an empty list, while its group "R" yields five
// entries. Letters repeat between groups, such as "H" for House, Hotel/Leisure or Horticulture, so
// a property letter means nothing without its group.
QList<TradeMePropertyType> TradeMePropertyTypes(const QString &listingGroup) {
  if (listingGroup == QLatin1String("R"))
    return {{"A", "Apartment"}, {"H", "House"}, {"T", "Town House"}, {"U", "Unit"}, {"L", "Lifestyle Block"}};
  if (listingGroup == QLatin1String("S"))
    return {{"S", "Section"}};
  if (listingGroup == QLatin1String("C"))
    return {{"D", "Development Site"}, {"H", "Hotel/Leisure"}, {"I", "Industrial"},
            {"O", "Office"},           {"R", "Retail"},        {"T", "Tourism"}};
  if (listingGroup == QLatin1String("U"))
    return {{"D", "Dairy"},        {"R", "Deer"},      {"M", "Mixed"},    {"S", "Sheep/Beef"}, {"F", "Forestry"},
            {"H", "Horticulture"}, {"B", "Bare Land"}, {"C", "Cropping"}, {"L", "Lifestyle"}};
  return {};
}

// The match is exact and case-sensitive, so "r" gives an empty group, for which
// TradeMePropertyTypes returns no entries.
QString TradeMeListingGroup(const QString &listingType) {
  for (const TradeMeListingType &t : TradeMeListingTypes())
    if (t.listingType == listingType)
      return t.listingGroup;
  return QString();
}

// Subtype names are not unique: "Other" occurs under several kinds, and "Commercial" is both a
// kind and a subtype of Land. Look a subtype up within its kind.
const QList<ReaXmlKind> &ReaXmlKinds() {
  static const QList<ReaXmlKind> kinds = {
      {"Residential",
       {"House", "Unit", "Townhouse", "Villa", "Apartment", "Flat", "Studio", "Warehouse", "DuplexSemi-detached",
        "Alpine", "AcreageSemi-rural", "BlockOfUnits", "Terrace", "Retirement", "ServicedApartment", "Other"}},
      {"Rural", {"Cropping", "Dairy", "Farmlet", "Horticulture", "Livestock", "Viticulture", "MixedFarming", "Other"}},
      {"Commercial", {"Retail", "Offices", "Industrial", "Hotel", "Tourism", "Other"}},
      {"Land", {"Commercial", "Residential"}},
      {"Business",
       {"Accommodation", "Agricultural Services", "Automotive", "Business/Prof. Services & Agencies",
        "Construction & Contracting", "Fishing & Forestry", "Health & Education", "Hire/Rental Companies",
        "Manufacturing", "Mining", "Other", "Personal/Other Services", "Security",
        "Tourist & Leisure Services Retail Trade", "Transport, Storage & Distribution", "Wholesale Trade"}},
  };
  return kinds;
}

}  // namespace kivo

#include "moc_ListingCategoryData.cpp"
