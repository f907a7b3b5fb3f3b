// The workstation's own tables under "TMP": the report selection "tmp", its template "tmp1",
// TMPRANGE and the listing calendar CALENDAR.
#include "common/schema/TableBuilder.h"
#include "common/schema/Tables.h"

namespace kivo::schema {

namespace {

using db::FieldType;

// "tmp" and "tmp1" share one layout: "tmp" is refreshed from its template at start.
db::TableDef selection(const char *name) {
  TableBuilder t(name, kTmpAlias);
  t.number("GroupId")
      .number("SubGroup")
      .number("Item")
      .text("TypeID", 1)
      .number("Listing")
      .number("Sale")
      .number("Contact")
      .number("Prop")
      .number("Activity")
      .integer("Sys_No")
      .integer("SaleNum")
      .integer("Sper")
      .integer("Invoice")
      .text("SperLinkCode", 10)
      .text("Beds", 8)
      .number("ListPrice")
      .number("SalePrice")
      .date("ListDate")
      .date("SaleDate")
      .integer("Dom")
      .integer("SaleYYMM")
      .integer("ListYYMM")
      .text("SaleMonth", 6)
      .text("ListMonth", 6)
      .logical("OnMyMarketShare");
  t.calcTexts({"ListingAgentPhoto", "SperPhoto", "SperPhoto1", "SperPhoto2", "SperPhotoPic2", "Map", "Picture"},
              TableBuilder::kPicturePathWidth)
      .calcNumberedTexts("Picture", 2, 9, TableBuilder::kPicturePathWidth)
      .calc("DateStart", FieldType::Date)
      .calc("DateStop", FieldType::Date)
      .calc("DateToday", FieldType::Date);
  // Not unique: a screen may hand the same item twice, and that must not fail the hand-over.
  t.index("GroupOrder", {"GroupId", "SubGroup", "Item"});
  return t.def();
}

db::TableDef tmpRange() {
  TableBuilder t("TMPRANGE", kTmpAlias);
  t.date("DateStart").date("DateStop");
  return t.def();
}

// The listing-activity calendar that calendar reports print: each workstation builds its own for
// the run it prints, so another workstation's run never replaces it halfway.
db::TableDef calendar() {
  TableBuilder t("CALENDAR", kTmpAlias);
  t.number("Listing")
      .integer("TheYear")
      .integer("TheMonth")
      .integer("TheDay")
      .integer("TheRow")
      .integer("TheCol")
      .text("MonthName", 9)
      .text("Description", 200);
  // Read in its key's order: each listing's months in turn, oldest first, a week at a time.
  t.key({"Listing", "TheYear", "TheMonth", "TheRow", "TheCol"});
  return t.def();
}

}  // namespace

QList<db::TableDef> tmpTables() { return {selection("tmp"), selection("tmp1"), tmpRange(), calendar()}; }

}  // namespace kivo::schema
