// The code lists (CODEDATA with its list heads CODEHEAD) and the listing alteration audit tables.
#include "common/schema/TableBuilder.h"
#include "common/schema/Tables.h"

namespace kivo::schema {

namespace {

db::TableDef codeData() {
  TableBuilder t("CODEDATA");
  t.number("Code")
      .text("TypeID", 10)
      .text("Short", 4)
      .text("Description", 30)
      .number("GroupID")
      .text("Picture", 8)
      .text("ExtraString1", 30);
  // GroupDescIdx also serves the order asked for by field names, "TypeID;GroupID;Description".
  t.key({"Code"})
      .index("GroupDescIdx", {"TypeID", "GroupID", "Description"})
      .index("Desc_Idx", {"TypeID", "Description"});
  return t.def();
}

db::TableDef codeHead() {
  TableBuilder t("CODEHEAD");
  t.text("TypeID", 10).text("Return", 1).key({"TypeID"});
  return t.def();
}

db::TableDef listingAlterations() {
  TableBuilder t("LISTINGALTERATIONS");
  t.integer("Code")
      .integer("SystemNumber")
      .text("UpdateKind", 1)
      .text("Ref", 12)
      .text("TableName", 20)
      .text("FieldName", 30)
      .text("OldValue", 255)
      .text("NewValue", 255)
      .text("UserID", 10)
      .dateTime("ChangeTime");
  t.key({"Code", "SystemNumber"});
  return t.def();
}

db::TableDef alterationTableFields() {
  TableBuilder t("ALTERATIONTABLEFIELDS");
  t.text("TableName", 20).text("FieldName", 30);
  return t.def();
}

}  // namespace

QList<db::TableDef> codeTables() { return {codeData(), codeHead(), listingAlterations(), alterationTableFields()}; }

}  // namespace kivo::schema
