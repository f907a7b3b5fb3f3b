// The other tables of the data folder: reports, templates, features entry, suburbs, portals, logins and accounts.
#include "common/schema/TableBuilder.h"
#include "common/schema/Tables.h"

namespace kivo::schema {

namespace {

using db::FieldType;

// Builds the definitions of the tables outside the core set, from report and template lists to
// portal codes and logins. Each function fills its own TableBuilder and returns the result, and
// otherTables puts them into one list; nothing is shared between the calls. Many keys combine two
// or three fields, which both limits what may be repeated and sets the order in which rows are
// read. The accounting tables are the exception to one function per table: they come from a single
// function that is given the name.
db::TableDef rpts() {
  TableBuilder t("RPTS");
  t.text("Code", 4)
      .text("Description", 32)
      .text("LongDescription", 255)
      .text("Heading", 60)
      .text("EditHeading", 1)
      .text("Main", 32)
      .text("RptList", 2)
      .text("RptProg", 1)
      .text("Picture", 8)
      .text("DateOptions", 4)
      .integer("MaxWords")
      .logical("Residential")
      .logical("Rural")
      .logical("Commercial")
      .logical("display");
  t.key({"Code"});
  return t.def();
}

// No key or index is declared, so rows can be told apart only by their contents. The five
// selection lists share one width of 240, set in a single call; giving one of them another width
// means taking it out of that call.
db::TableDef rptHead() {
  TableBuilder t("RPTHEAD");
  t.text("StatusList", 100)
      .texts({"CategoryList", "StreetList", "SuburbList", "BuyerRequires", "HouseStyle"}, 240)
      .text("ListTypeList", 200)
      .text("Beds", 15)
      .text("ActivityType", 30)
      .text("ActivityDateRange", 50)
      .integer("ListedLessThan")
      .integer("ListedMoreThan")
      .integer("SalesInLast");
  return t.def();
}

db::TableDef taskTemplateHeader() {
  TableBuilder t("TASKTEMPLATEHEADER");
  t.integer("Code").text("ShortCode", 4).text("Description", 60).text("Target", 1).key({"Code"});
  return t.def();
}

// The task-template files carry these fields in this order; every copy of the system must agree.
db::TableDef taskTemplateItems() {
  TableBuilder t("TASKTEMPLATEITEMS");
  t.text("ShortCode", 4)
      .integer("LineOrder")
      .text("Description", 120)
      .text("ActivityType", 2)
      .text("ActivityDescription", 120)
      .number("DaysAfterStart")
      .text("TargetAgent", 1)
      .logical("OnCalendar")
      .logical("ForContact")
      .logical("ForListing")
      .logical("ForSale")
      .logical("ByDefault");
  t.key({"ShortCode", "LineOrder"});
  return t.def();
}

db::TableDef advertTemplateHeader() {
  TableBuilder t("ADVERTTEMPLATEHEADER");
  t.integer("Code").text("Description", 60).key({"Code"});
  return t.def();
}

// LineOrder is part of the key, so each group numbers its own lines and the body text is put
// together by reading them in key order. A text longer than 255 characters has to be split over
// several lines.
db::TableDef advertTemplateItems() {
  TableBuilder t("ADVERTTEMPLATEITEMS");
  t.integer("GroupID").integer("LineOrder").text("BodyText", 255).key({"GroupID", "LineOrder"});
  return t.def();
}

// Text is 120 wide to match ACTIVITY.Description, so a standard text fits an activity in full;
// keep the two widths equal.
db::TableDef activityText() {
  TableBuilder t("ACTIVITYTEXT");
  t.integer("Code").text("Text", 120).key({"Code"});
  return t.def();
}

db::TableDef totd() {
  TableBuilder t("TOTD");
  t.memo("tip", 10);
  return t.def();
}

// The same Display_Name may occur under several TypeIDs but only once under each, so a lookup by
// display name must give the type too.
db::TableDef letFd() {
  TableBuilder t("LETFD");
  t.text("TypeID", 4).text("Display_Name", 40).text("Field", 40).text("FileID", 30).key({"TypeID", "Display_Name"});
  return t.def();
}

// The only field is an auto-increment number, so a row carries nothing but the number it was
// given.
db::TableDef letTmp() {
  TableBuilder t("LETTMP");
  t.autoInc("Code");
  return t.def();
}

// Pages follow the primary order within their category, fields theirs within the page.
db::TableDef exHead() {
  TableBuilder t("EXHEAD");
  t.integer("Code")
      .text("Category", 4)
      .integer("PageID")
      .text("Heading", 30)
      .text("ShowHeading", 1)
      .integer("HeadingFont")
      .integer("FieldHeadingFont")
      .integer("FieldFont");
  t.key({"Category", "Code"});
  return t.def();
}

// The position is part of the key. Fields of a page are read from the top down and then across,
// and two fields of one page cannot share a position: (3, 40, 10) can exist once. Moving a field
// changes its key, so swapping two fields needs a spare position in between.
db::TableDef exFlds() {
  TableBuilder t("EXFLDS");
  t.integer("Link")
      .text("Name", 30)
      .text("TypeID", 1)
      .text("Lookup", 10)
      .integer("Top")
      .integer("Across")
      .integer("Width")
      .integer("Height");
  t.key({"Link", "Top", "Across"});
  return t.def();
}

db::TableDef fonts() {
  TableBuilder t("FONTS");
  t.integer("Code").text("Description", 30).text("Font", 50).key({"Code"});
  return t.def();
}

db::TableDef suburbs() {
  TableBuilder t("SUBURBS");
  t.text("Suburb", 30).texts({"FromREINZ", "FromListingTransfers", "OnMarketShare"}, 1).key({"Suburb"});
  return t.def();
}

db::TableDef areas() {
  TableBuilder t("AREAS");
  t.text("Area", 30).memo("Streets", 30).key({"Area"});
  return t.def();
}

db::TableDef suburbTranslation() {
  TableBuilder t("SUBURBTRANSLATION");
  t.text("Suburb", 30).text("AllvaneSuburb", 40).text("AllvaneRegion", 40).key({"Suburb"});
  return t.def();
}

db::TableDef listingCategory() {
  TableBuilder t("LISTINGCATEGORY");
  t.text("ShortCode", 4)
      .text("Description", 30)
      .text("Allvane", 30)
      .text("TradeMe", 2)
      .integer("RealENZ_ListingType")
      .integer("RealENZ_ListingClassCode");
  t.key({"ShortCode"});
  return t.def();
}

// The upload time is kept for each profile, listing and photo number, so one photo sent under two
// profiles has two rows. Sending it again under the same profile must update WhenUploaded, because
// a second row would break the key.
db::TableDef photosOnline() {
  TableBuilder t("PHOTOSONLINE");
  t.text("ProfileName", 16).text("ListingRef", 12).integer("PhotoNumber").dateTime("WhenUploaded");
  t.key({"ProfileName", "ListingRef", "PhotoNumber"});
  return t.def();
}

// The two numbered calls declare forty fields: Features 1 to 35 at width 60, and five
// one-character Pic fields whose suffix "_Online" sets them apart from the Pic names in LISTINGS.
// Ref as the key allows one row for each listing reference.
db::TableDef realEnzMain() {
  TableBuilder t("REALENZ_MAIN");
  t.text("Ref", 12)
      .integer("ListingType")
      .integer("ListingClassCode")
      .integer("SubDivisionNumber")
      .integer("SaleType")
      .text("PricingCode", 10)
      .number("PriceCurrent")
      .number("PriceMin")
      .number("PriceMax")
      .integer("PubAddrWeb")
      .text("NewConstructionYN", 1)
      .integer("NoOfStories")
      .integer("Bathrooms")
      .integer("Ensuites")
      .numberedTexts("Features", 1, 35, 60)
      .numberedTexts("Pic", 1, 5, 1, "_Online");
  t.key({"Ref"});
  return t.def();
}

db::TableDef realEnzListingClass() {
  TableBuilder t("REALENZ_LISTINGCLASS");
  t.integer("Code").text("Description", 40).integer("ListingClass").key({"Code"});
  return t.def();
}

db::TableDef realEnzNoOfStories() {
  TableBuilder t("REALENZ_NOOFSTORIES");
  t.integer("Code").text("Description", 30).key({"Code"});
  return t.def();
}

db::TableDef realEnzPricingCodes() {
  TableBuilder t("REALENZ_PRICINGCODES");
  t.text("PricingCode", 10).text("Description", 40).key({"PricingCode"});
  return t.def();
}

// The key is the last field, the number. District and area names are repeated on every subdivision
// that belongs to them, so they cannot identify a row.
db::TableDef realEnzSubdivisions() {
  TableBuilder t("REALENZ_SUBDIVISIONS");
  t.integer("DistrictNumber")
      .text("District", 30)
      .text("MainArea", 30)
      .text("Subdivision", 30)
      .integer("SubdivisionNumber");
  t.key({"SubdivisionNumber"});
  return t.def();
}

// Names from other agency systems are looked up without regard to case.
db::TableDef agentCodeTranslation() {
  TableBuilder t("AGENTCODETRANSLATION");
  t.text("ExternalAgentName", 50).text("VendaraAgentCode", 10);
  t.index("ExternalAgentName_Order", {"ExternalAgentName"}, true);
  return t.def();
}

db::TableDef brackleyExtra() {
  TableBuilder t("BrackleyExtra");
  t.text("Ref", 12).text("Comment", 10).dateTime("LastTransfer").key({"Ref"});
  return t.def();
}

// Created with the blank set and otherwise unused.
db::TableDef propertyStuff() {
  TableBuilder t("PropertyStuff");
  t.text("Ref", 12);
  return t.def();
}

// Password holds a password hash (at most 127 characters) or, in rows from older copies, the
// 30-character one-way scramble; the login widens an older, narrower column.
db::TableDef password() {
  TableBuilder t("PASSWORD");
  t.text("UserName", 10).text("Password", 128).key({"UserName"});
  return t.def();
}

db::TableDef invoiceContact() {
  TableBuilder t("InvoiceContact");
  t.integer("Code")
      .text("Contact", 10)
      .text("Invoice", 10)
      .text("InvoiceType", 1)
      .date("InvoiceDate")
      .memo("Description", 32)
      .number("Amount")
      .number("AmountGST")
      .number("AmountPaid");
  // The total is calculated from the row and never stored, so it cannot be used in an index or a
  // stored-field copy.
  t.calc("InvoiceTotal", FieldType::Number);
  t.key({"Code"});
  return t.def();
}

// The accounting add-on's tables: this system only renames salesperson codes in their Sper.
db::TableDef accountsTable(const char *name) {
  // The name is the only thing that differs between calls, so a field added here appears in all of
  // the accounting tables.
  TableBuilder t(name);
  t.text("Sper", 10);
  return t.def();
}

}  // namespace

// A new table function has to be added here to take effect, since the functions cannot be reached
// from outside this namespace.
QList<db::TableDef> otherTables() {
  return {rpts(),
          rptHead(),
          taskTemplateHeader(),
          taskTemplateItems(),
          advertTemplateHeader(),
          advertTemplateItems(),
          activityText(),
          totd(),
          letFd(),
          letTmp(),
          exHead(),
          exFlds(),
          fonts(),
          suburbs(),
          areas(),
          suburbTranslation(),
          listingCategory(),
          photosOnline(),
          realEnzMain(),
          realEnzListingClass(),
          realEnzNoOfStories(),
          realEnzPricingCodes(),
          realEnzSubdivisions(),
          agentCodeTranslation(),
          brackleyExtra(),
          propertyStuff(),
          password(),
          invoiceContact(),
          accountsTable("DebtorsHeader"),
          accountsTable("DebtorsItems"),
          accountsTable("SperCom"),
          accountsTable("SperInvoiceHeader"),
          accountsTable("SperInvoiceRecovery")};
}

}  // namespace kivo::schema
