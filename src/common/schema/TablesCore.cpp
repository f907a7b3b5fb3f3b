// The twelve core tables of the data folder: contacts, listings, properties, activities, sales, adverts and settings.
#include "common/schema/TableBuilder.h"
#include "common/schema/Tables.h"

namespace kivo::schema {

namespace {

using db::FieldType;

// Describes the core tables one function at a time: each fills a local TableBuilder with stored
// fields, then calculated fields where it has them, then keys and indexes where they are declared,
// and returns the finished definition. coreTables gathers the results in one list and is the only
// way out of the anonymous namespace. The functions share no state and may run in any order.
// transferTables also reads that list and copies the stored fields, keys and indexes of six of
// these tables, so a stored change to one of those six alters the layout expected of an unpacked
// transfer as well.
db::TableDef contact() {
  TableBuilder t("CONTACT");
  // These stored fields end up in three layouts: CONTACT itself and, through storedCopy, both the
  // vendors and the buyers table of a transfer. Adding, resizing or reordering one here changes
  // all three. SPERSOL is different: sperSol lists its contact fields by hand, so a width changed
  // here, such as Surname at 50, has to be changed there separately.
  t.integer("Code")
      .text("LinkCode", 10)
      .text("Surname", 50)
      .text("Tit_Init", 30)
      .text("Greeting", 30)
      .text("FormalGreeting", 30)
      .text("LegalName", 80)
      .text("Company", 40)
      .text("Spouse", 50)
      .text("Occupation", 50)
      .text("StNo", 10)
      .text("Street", 30)
      .texts({"Add1", "Add2", "Add3"}, 30)
      .integer("PostCode")
      .texts({"Ph1", "Ph2", "Ph3"}, 20)
      .texts({"Ph1Type", "Ph2Type", "Ph3Type"}, 4)
      .text("Fax", 20)
      .text("EMail", 50)
      .text("PhoneSearch", 60)
      .text("Status", 4)
      .date("StatusDate")
      .text("TypeID", 60)
      .text("Sper", 10)
      .text("Sol", 10)
      .text("LookingFor", 60)
      .number("Price")
      .number("Bedrooms")
      .text("BedCmt", 10)
      .text("Category", 4)
      .text("Style", 20)
      .text("Location", 20)
      .number("LandArea")
      .text("LandAreaUnit", 4)
      .integer("LandAreaM2")
      .number("FloorArea")
      .text("FloorAreaUnit", 4)
      .integer("FloorAreaM2")
      .integer("Production")
      .text("Comment", 40)
      .memo("ExtraComments", 40)
      .numberedTexts("Other", 1, 5, 50)
      .integer("Note")
      .logical("NoSpam")
      .text("OutlookEntryID", 50)
      .date("EntDate")
      .date("ChangeDate")
      .date("LastContact");
  // Calculated fields belong to the definition but not to the stored layout. storedCopy walks only
  // storedFields, so the vendors and buyers copies have none of them, and code reading a transfer
  // must work from the stored fields above.
  t.calcText("FullName", 80)
      .calcText("FullEmail", 100)
      .calcTexts({"PhoneDetails", "FullPhone", "FullPhoneMultiLine"}, 120)
      .calcTexts({"MobilePhone", "HomePhone", "WorkPhone"}, 42)
      .calcText("AddressMultiLine", 180)
      .calcText("NameCompany", 100)
      .calcText("TypeDesc", 150)
      .calcText("LookForDesc", 100)
      .calcText("LookForDescPlus", 150)
      .calcText("details", 150)
      .calcText("PropStNo", 20)
      .calcText("PropStreet", 40)
      .calcText("PropSuburb", 40)
      .calcText("PropGV", 20)
      .calcText("PropLandArea", 20)
      .calcText("PropRates", 20)
      .calcText("PropBeds", 10)
      .calcText("PropLegal", 200)
      .calcText("PropPhotoPath", TableBuilder::kPicturePathWidth)
      .calcTexts({"Photo", "BusinessCard"}, 20)
      .calcText("NextContact", 20)
      .calc("ActivityCount", FieldType::Long);
  // Status_LinkCode: the salesperson choice at every start reads the salespeople (status "SP") in
  // link-code order; without it that read walks every contact.
  // LowerSurname_Order: the contact picker's list by surname (a blank with the empty text, then by
  // code), whose first window would otherwise sort every contact.
  t.key({"Code"})
      .index("LinkCode_Order", {"LinkCode"})
      .index("Status_LinkCode", {"Status", "LinkCode"})
      .lowerOrEmptyIndex("LowerSurname_Order", {"Surname", "Code"});
  return t.def();
}

// A listing points to its property by the code in Property, which the activity chooser matches
// against PROPERTY.Code to show an address. The short street, number and suburb are stored here as
// well because the indexes below sort on them, and an index can only use fields of its own table.
// The stored part also forms the listings table of a transfer.
db::TableDef listings() {
  TableBuilder t("LISTINGS");
  t.number("Code")
      .text("Ref", 12)
      .number("Property")
      .number("Vendor")
      .text("Status", 4)
      .date("StatusDate")
      .text("GroupId", 1)
      .text("ListType", 4)
      .text("Category", 4)
      .text("Style", 20)
      .number("Bedrooms")
      .text("BedCmt", 10)
      .date("ListDate")
      .number("ListPrice")
      .number("CurrPrice")
      .date("CurrDate")
      .text("PriceComment", 40)
      .date("ExpiryDate")
      .date("AuctionDate")
      .text("AuctionDetails", 60)
      .text("ListBy", 10)
      .text("ListBy2", 10)
      .text("ExcAgent", 10)
      .text("Solictior", 10)
      .text("Tenant", 10)
      .text("TenancyComment", 30)
      .text("Chattels", 50)
      .memo("ChattelsExtra", 10)
      .text("KeyDetails", 40)
      .text("BuyerReq", 80)
      .text("CmaComment", 40)
      .money("AdVendBudget")
      .integer("Production")
      .text("ProductionCmt", 10)
      .numberedTexts("Pic", 1, 5, 30)
      .logical("HasPhoto")
      .number("CustomSort")
      .memo("WebSite", 10)
      .integer("Temperature")
      .text("VendorPassword", 10)
      .integer("RealENZNumber")
      .integer("Open2ViewNumber")
      .text("AllvaneUniqueID", 12)
      .text("TradeMeFeatured", 1)
      .text("St_NoShort", 10)
      .text("StreetShort", 20)
      .text("SuburbShort", 12)
      .text("VendorShort", 10)
      .date("CreationDate")
      .date("ChangeDate");
  // The two pic calls continue one run of numbers: 2 to 5 at width 40, then 6 to 19 at width 50,
  // eighteen fields in all. The suffix "file" keeps them apart from the stored Pic fields, which
  // are numbered 1 to 5. When extending the run, start after 19 so that no name is defined twice.
  t.calcText("DisplayPrice", 50)
      .calcText("CatDesc", 20)
      .calcText("StyleCat", 30)
      .calcText("ChattelsDesc", 160)
      .calcText("StreetAdd", 40)
      .calcText("Suburb", 20)
      .calcText("NextOHDate", 60)
      .calc("NextOHDateTime", FieldType::Timestamp)
      .calcNumberedTexts("pic", 2, 5, 40, "file")
      .calcNumberedTexts("pic", 6, 19, 50, "file")
      .calcText("BuyerReqDesc", 200)
      .calcText("ChattlesFullDesc", 500)
      .calcText("ListTypeDesc", 20)
      .calcText("StatusDesc", 30)
      .calcText("PropAddress", 60)
      .calcText("Address", 40);
  // The Gallery's orders: street then number; price; suburb, street, number.
  t.key({"Code"})
      .index("Ref_Order", {"Ref"})
      .index("Street_Order", {"StreetShort", "St_NoShort"})
      .index("CurrPrice_Order", {"CurrPrice"})
      .index("Suburb_Order", {"SuburbShort", "StreetShort", "St_NoShort"});
  return t.def();
}

// The index named "code" covers the same field as the key, but it must stay. The read-in's detail
// links look for an index of that name, and storedCopy hands this one on to the transfer's
// property table. For vendors and buyers transferTables adds such an index itself; for properties
// it relies on this line.
db::TableDef property() {
  TableBuilder t("PROPERTY");
  t.number("Code")
      .text("St_No", 30)
      .text("Street", 30)
      .text("Suburb", 30)
      .text("District", 30)
      .integer("PostCode")
      .text("Lot", 20)
      .text("DP", 20)
      .text("CT", 20)
      .memo("Legal", 10)
      .number("RollNo")
      .number("GV")
      .date("GV_Date")
      .number("LV")
      .number("LandArea")
      .text("LandAreaUnit", 4)
      .integer("LandAreaM2")
      .text("FloorArea", 10)
      .text("FloorAreaUnit", 4)
      .integer("FloorAreaM2")
      .text("YearBuilt", 12)
      .text("Rates", 10)
      .text("Tenure", 4)
      .integer("Beds")
      .integer("Bathrooms")
      .text("BathroomsComment", 20)
      .integer("Garaging")
      .text("GaragingComment", 20)
      .integer("LivingAreas")
      .text("LivingAreasComment", 20)
      .text("Picture", 8)
      .text("Map", 8)
      .integer("PosX")
      .integer("PosY")
      .number("Owner")
      .integer("TradeMeSuburbID");
  // The widths follow from the stored parts. 61 holds St_No (30), one separator and Street (30);
  // 92 holds those, another separator and Suburb (30). ACTIVITY uses the same two figures for
  // ListingAddressShort and ListingAddress, so widening a stored part here means working out the
  // sums again in both tables.
  t.calcTexts({"StNoStreet", "StreetStNo"}, 61)
      .calcText("Address", 92)
      .calcText("TenureDesc", 15)
      .calcText("LegalDesc", 200)
      .calcText("MapFileName", TableBuilder::kPicturePathWidth)
      .calcText("AddressFull", 80)
      .calcText("StreetFull", 60);
  // LowerStreet_Order: "Lookup Sale" ordered by street (a blank with the empty text), whose first
  // window would otherwise sort every sale with its property's street.
  t.key({"Code"}).index("code", {"Code"}).lowerOrEmptyIndex("LowerStreet_Order", {"Street", "Code"});
  return t.def();
}

// The key needs both fields because activities keep their office's Sys_no and Code when they
// travel in a transfer. Rows (1, 100) and (2, 100) are therefore two different activities, and a
// lookup by Code alone may find the wrong one.
db::TableDef activity() {
  TableBuilder t("ACTIVITY");
  t.integer("Sys_no")
      .integer("Code")
      .number("Contact")
      .number("Listing")
      .text("TypeID", 2)
      .date("Date_")
      .time("Time_")
      .text("Duration", 6)
      .text("Description", 120)
      .text("Completed", 1)
      .text("ShowOn", 10)
      .integer("RepeatIn")
      .text("Sper", 10)
      .money("Cost")
      .money("VendorFunded")
      .money("SperFunded")
      .money("OtherFunded")
      .text("PaperCode", 6)
      .integer("AdNumber")
      .text("AdvertSize", 15)
      .text("Position_", 15)
      .integer("PrintOrder")
      .text("AltType", 3)
      .integer("Note")
      .memo("BigDescription", 1)
      .date("ChangeDate");
  // ListingRef must remain a calculated field. The transfer copy leaves calculated fields out and
  // then appends a stored ListingRef of the same width, 12, to name the listing by a code both
  // offices know. If it became a stored field here, transferTables would define it twice in one
  // table.
  t.calcText("DescPlus", 130)
      .calcText("ContactFullName", 80)
      .calcText("ListingAddressShort", 61)
      .calcText("ListingRef", 12)
      .calcText("ContactName", 80)
      .calcText("ListingAddress", 92)
      .calcText("Address", 92)
      .calcText("Vendor", 80)
      .calcText("ListCode", 12)
      .calcText("ListDetails", 150)
      .calc("LastContDate", FieldType::Date);
  // Within a listing or contact the date, then the time, orders the rows; a listing's history
  // reads newest first.
  t.key({"Sys_no", "Code"})
      .index("List_Type_Date_Order", {"Listing", "TypeID", "Date_"})
      .descendingIndex("Listing_Date_Idx", {"Listing", "Date_", "Time_"})
      .index("Cont_Idx", {"Contact", "Date_", "Time_"})
      .index("Completed_Order", {"Completed", "Date_", "Time_"})
      // The to-do list's "My Activity Only": one salesperson's open activities in date order, an
      // index range however few of the office's open activities are theirs (read on
      // Completed_Order, a salesperson with none passes over every open activity twice: the
      // first rows and the count).
      .index("Completed_Sper_Order", {"Completed", "Sper", "Date_", "Time_"});
  return t.def();
}

// A sale has its own ListDate, ListPrice, Category and short address fields beside the codes of
// its property, vendor and buyer. They are declared separately from those of LISTINGS, so a change
// of type or width there does not reach this table. StreetShort, for instance, is 12 wide here and
// 20 there.
db::TableDef sales() {
  TableBuilder t("SALES");
  t.number("Code")
      .text("Ref", 12)
      .number("Property")
      .number("Vendor")
      .number("Buyer")
      .date("SaleDate")
      .number("SalePrice")
      .date("ListDate")
      .number("ListPrice")
      .number("Beds")
      .text("Category", 4)
      .text("SoldBy", 10)
      .text("ListBy", 10)
      .text("Source", 1)
      .text("CMAComment", 40)
      .text("Picture", 12)
      .text("StreetShort", 12)
      .text("SuburbShort", 12)
      .text("StNoShort", 10)
      .date("ChangeDate");
  // Street, suburb, GV and land area are calculated here, while PROPERTY stores fields of those
  // names. They therefore cannot be used in an index of SALES; an order by street has to use the
  // stored StreetShort or go through the property.
  t.calcText("street", 40)
      .calcText("suburb", 30)
      .calcText("GV", 15)
      .calc("GV_Date", FieldType::Date)
      .calcText("LandArea", 15)
      .calcTexts({"GVMonthYear", "ListMonthYear", "SaleMonthYear"}, 10)
      .calc("DOM", FieldType::Long)
      .calcText("CatDesc", 20)
      .calcNumberedTexts("pic", 2, 5, 40, "file");
  // The read-ins walk the sales of a property by date and look a sale up by its listing's
  // reference before adding one; the Gallery's sales page and the sales reports select a period of
  // sale dates.
  t.key({"Code"})
      .index("Property_SaleDate", {"Property", "SaleDate"})
      .index("SaleDate_Order", {"SaleDate"})
      .index("Ref_Idx", {"Ref"});
  return t.def();
}

// With no key declared, storedCopy finds an empty key list and gives the transfer's advert table
// no key either. That copy also gets the listing's Ref as its first field, since the Listing
// number kept here belongs to the installation that wrote it. Within one database, adverts are
// reached through Prop_idx, by listing and then advert number.
db::TableDef adText() {
  TableBuilder t("ADTEXT");
  t.integer("Code")
      .number("Listing")
      .integer("AdNo")
      .text("AdPaper", 6)
      .text("Heading", 50)
      .memo("Text", 10)
      .memo("Features", 10)
      .memo("AdFeatures", 10)
      .memo("OtherFeatures", 10)
      .date("ChangeDate");
  // The prefix "Features0" is deliberate: it keeps the five calculated parts from colliding with
  // the stored memo Features. The seven AdFeature parts likewise differ from the stored AdFeatures
  // by the missing "s", so take care when renaming either group.
  t.calcNumberedTexts("Features0", 1, 5, 7000)
      .calcText("PlainTextFeatures", 1024)
      .calcNumberedTexts("AdFeature", 1, 7, 255)
      .calc("AdLength", FieldType::Long);
  // No key: the code changes on every save, and nothing refers to it.
  t.index("Prop_idx", {"Listing", "AdNo"});
  return t.def();
}

// Neither a key nor an index is declared, so the definition itself does not keep two rows from
// having the same Code. Code is 6 wide, as are ADTEXT.AdPaper and ACTIVITY.PaperCode, and the
// three widths should change together.
db::TableDef adPaper() {
  TableBuilder t("ADPAPER");
  t.text("Code", 6).text("Description", 40).text("Paper", 40).text("Email", 60).memo("EmailTemplate", 10);
  return t.def();
}

// Bank, branch, account and suffix are text because their leading zeros count: "0012" stays four
// characters, where a number field would give back 12. SPERS uses the same widths of 2, 4, 7 and 4
// for its own account fields.
db::TableDef systemFile() {
  TableBuilder t("SYSTEM");
  t.integer("Sys_No")
      .text("CompanyName", 60)
      .texts({"Add1", "Add2", "Add3"}, 30)
      .text("Phone", 30)
      .text("Fax", 30)
      .text("WebSite", 64)
      .text("Branch", 4)
      .text("GSTNumber", 10)
      .number("GSTRate")
      .text("Bank", 2)
      .text("BankBranch", 4)
      .text("Account", 7)
      .text("Suffix", 4)
      .text("Sper", 10)
      .text("SperName", 40)
      .text("SperPhoto", 8)
      .text("LoginPassword", 128)  // the start-up password or its hash; widened by schema step 13
      .text("Logo", 10)
      .text("ListPrefix", 5)
      .text("ProspectPrefix", 4)
      .text("ListCodesKeep", 30)
      .text("ListCodesOutput", 30)
      .date("LastTransfer")
      .text("Franchise", 30)
      .logical("Residential")
      .logical("Rural")
      .logical("Commercial")
      .text("PrivateClause", 100)
      .text("FromClause", 80)
      .text("CMAClause", 150)
      .numberedTexts("ContactLbl", 1, 5, 30)
      .text("CPOffice", 50)
      .text("CPManager", 40)
      .text("CPAuctioneer", 40)
      .text("CPOfficeAuctions", 40)
      .smallInt("CPFirstCondition");
  // These values are worked out when a row is read and take no space in the stored table. The two
  // photo and logo paths use the shared kPicturePathWidth, as the picture paths of CONTACT,
  // PROPERTY and the report selection do, so the path limit is changed in one place.
  t.calc("TodaysDate", FieldType::Timestamp)
      .calcText("TodaysLongDate", 40)
      .calcText("VersionNumber", 20)
      .calcText("SperNameA", 50)
      .calcTexts({"SperPhone1", "SperPhone2"}, 30)
      .calcText("SperPhotoFullPath", TableBuilder::kPicturePathWidth)
      .calcText("FromClauseSper", 100)
      .calcText("PrivateClauseCompany", 150)
      .calcText("CompanyPhFax", 120)
      .calcText("PreparedFull", 150)
      .calcText("logofullpath", TableBuilder::kPicturePathWidth)
      .calcText("LogedInSper", 20);
  return t.def();
}

// Declared beside SYSTEM and never read; one field keeps it a valid table.
db::TableDef officeSystem() {
  TableBuilder t("OFFICESYSTEM");
  t.integer("Sys_No");
  return t.def();
}

// The salesperson's link code is the key, not a number, so giving a salesperson a new code means
// changing it wherever it is stored. CONTACT.LinkCode, ACTIVITY.Sper and the Sper of the
// accounting tables are all 10 wide like this one; a longer code would need all of them widened.
db::TableDef spers() {
  TableBuilder t("SPERS");
  t.text("LinkCode", 10)
      .logical("PermissionModifyListing")
      .logical("PermissionModifyContact")
      .money("MonthGoal")
      .number("DefaultLCommission")
      .number("DefaultSCommission")
      .text("LCommissionComment", 30)
      .text("SCommissionComment", 30)
      .number("TaxRatePercent")
      .number("ComYTD")
      .number("TaxYTD")
      .integer("LastInvoice")
      .text("Gst_number", 10)
      .text("IRDNo", 12)
      .text("RealENZNumber", 10)
      .memo("DefCategory", 15)
      .number("BonusPeriod")
      .text("Bank", 2)
      .text("Branch", 4)
      .text("Account", 7)
      .text("Suffix", 4)
      .text("GLAccount", 10)
      .text("GLBranch", 10)
      .text("GLDepartment", 10);
  t.key({"LinkCode"});
  return t.def();
}

// The key allows one memo per Code, so changing a note's text updates its row and does not add a
// second one.
db::TableDef notes() {
  TableBuilder t("NOTES");
  t.integer("Code").memo("Note", 30).key({"Code"});
  return t.def();
}

// No key is declared, so the same sale and salesperson can appear in more than one row; code that
// adds rows has to check for repeats itself if it needs them to be unique.
db::TableDef rsSale() {
  TableBuilder t("RsSale");
  t.number("SaleNum").number("Listing").number("Buyer").text("Sper", 10);
  return t.def();
}

}  // namespace

// A table function not named in this list stays unused, and transferTables throws NotFound if a
// table it copies is missing. The list is returned by value, so a caller that keeps references to
// its entries, as transferTables does, must first hold the list in a variable of its own.
QList<db::TableDef> coreTables() {
  return {contact(), listings(),   property(),     activity(), sales(), adText(),
          adPaper(), systemFile(), officeSystem(), spers(),    notes(), rsSale()};
}

}  // namespace kivo::schema
