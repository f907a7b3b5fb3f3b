// The listing categories' portal codes: LISTINGCATEGORY holds, per CATEGORY short code, the
// codes three property portals want (REAXML kind and subtype, TradeMe type letters, RealENZ type
// and class), kept in step with the CATEGORY code list.
//
//   T__dmListingCategory &cats = CreateListingCategoryData();   // fills an empty table once
//   QString lt, pt;
//   if (cats.GetTradeMeCategory("RS", lt, pt)) ...               // "S", "S"
//   cats.SaveToCodeData();                                       // CATEGORY rebuilt, all or nothing
//
// The pickers' fixed lists (TradeMe listing and property types, REAXML kinds and subtypes) live
// here too, so the forms and their tests read one copy.
#pragma once

#include "db/Table.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kivo {

class T__dmListingCategory : public QObject {
  Q_OBJECT
public:
  // Opens both tables and fills LISTINGCATEGORY from the CATEGORY list when it holds no rows.
  explicit T__dmListingCategory(QObject *parent = nullptr);
  ~T__dmListingCategory() override;

  db::Table tCodes;            // CODEDATA, only the CATEGORY rows
  db::Table tListingCategory;  // LISTINGCATEGORY in short-code order

  // An empty LISTINGCATEGORY gets one row per CATEGORY row (Short, Description, ExtraString1 as
  // Allvane); a table with rows is left alone.
  void FillFromCodeData();
  // Appends a row for each CATEGORY short code the table lacks (a category added to the code list
  // since the table was filled), so the editor shows it and saving back does not drop it.
  void AddNewCategories();
  // Replaces the CATEGORY rows of CODEDATA by one row per LISTINGCATEGORY row, in one
  // transaction: when any row fails the old list stays whole (DbError is passed on). New rows
  // take their codes from the code-list counter, as the code-list editor's rows do; a short code
  // that was in the list keeps its group and picture.
  void SaveToCodeData();

  // The TradeMe listing and property type letters of a category (both emptied first); false when
  // the category has no row. A stored code of exactly two letters wins; otherwise the defaults by
  // short code ("RS"/"SR" section, "A" apartment, "T"/"TH" town house, "U" unit, else house).
  bool GetTradeMeCategory(const QString &shortCode, QString &listingType, QString &propertyType);
  // The RealENZ listing type and class code (both 0 first); false when the category has no row.
  // A type of 0 becomes 2 for a short code starting "U", 3 for one starting "C", otherwise 1.
  bool GetRealENZCategory(const QString &shortCode, int &listingType, int &classCode);

private:
  bool locateShort(const QString &shortCode);
};

// The one instance for the run, created by start-up or the first caller; Free ends it.
T__dmListingCategory *dmListingCategory();
T__dmListingCategory &CreateListingCategoryData();
void FreeListingCategoryData();

// ---- The pickers' lists

struct TradeMeListingType {
  QString listingType, listingGroup, description;
};
struct TradeMePropertyType {
  QString letter, description;
};
// In the picker's order.
const QList<TradeMeListingType> &TradeMeListingTypes();
// The property types of a listing group ("R", "S", "C" or "U"); empty for another group.
QList<TradeMePropertyType> TradeMePropertyTypes(const QString &listingGroup);
// The group of a listing type letter; empty when unknown.
QString TradeMeListingGroup(const QString &listingType);

struct ReaXmlKind {
  QString kind;
  QStringList subtypes;
};
// The REAXML kinds and their subtypes, in the picker's order.
const QList<ReaXmlKind> &ReaXmlKinds();

}  // namespace kivo
