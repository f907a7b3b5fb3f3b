// The listing data module base: codes, the edit cascade, copies on post, rights, the delete cascade, calculated fields
// and the selection state.
#include "ListDataFixture.h"

#include "data/core/KivoGlobalData.h"
#include "data/core/StdCalcFields.h"
#include "data/listings/FeaturesPages.h"

#include "richtext/RichText2PlainText.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Transaction.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace kivo;
using kivo::test::ListDataTest;
using kivo::test::ScriptedDialogs;

namespace {

using db::DatasetState;

// Shared by the edit, detail and delete tests, since the same refusal is expected from each of
// them.
const char *kRightsMessage = "Please contact your office administrator to modify listings";

// ---- Rights

struct RightsCase {
  const char *name;
  bool fullRights;
  // The salesperson the listing belongs to; KH is the signed-in user, so JB stands for somebody
  // else.
  const char *listBy;
  const char *status;
  bool allowed;
};

// The standard listing with the case's salesperson and status, open, for a user with the case's rights.
class ListingRightsTest : public ListDataTest, public ::testing::WithParamInterface<RightsCase> {
protected:
  // Listing and rights are set before the tables open, so the module meets the case's situation
  // from the start.
  void SetUp() override {
    ListDataTest::SetUp();
    addStandardListing(QLatin1String(GetParam().status), QLatin1String(GetParam().listBy));
    if (!GetParam().fullRights)
      restrictRights();
    openListing();
  }
};

// A refused edit has to leave no trace: edit() returns false, the listing stays in browsing, and
// the property is not pulled into editing. An allowed one takes the property along.
TEST_P(ListingRightsTest, EditAllowedOnlyWithTheRightOrOwnPendingListing) {
  const RightsCase &c = GetParam();
  TKivoStdListData &m = module();
  ScriptedDialogs dialogs;
  if (!c.allowed)
    dialogs.expect("message", kRightsMessage);
  EXPECT_EQ(m.Listings.edit(), c.allowed);
  EXPECT_EQ(m.Listings.state(), c.allowed ? DatasetState::Edit : DatasetState::Browse);
  // The cascade follows only an edit that was allowed.
  EXPECT_EQ(m.Prop.state(), c.allowed ? DatasetState::Edit : DatasetState::Browse);
  // Ends the edit of the allowed cases, so no half-made change is left for the teardown.
  m.Listings.cancel();
  dialogs.verify();
}

// Goes in through the details instead of the listing. A guard on the listing alone would let a
// user change the property or add an advert without the right.
TEST_P(ListingRightsTest, DetailsGuardedAsTheListing) {
  const RightsCase &c = GetParam();
  TKivoStdListData &m = module();
  ScriptedDialogs dialogs;
  // Two refusals are expected, one for the property edit and one for the new advert. The detail's
  // edit also reaches for the listing, and that must not bring a second message for the same
  // attempt.
  if (!c.allowed)
    dialogs.expect("message", kRightsMessage).times(2);
  EXPECT_EQ(m.Prop.edit(), c.allowed);
  EXPECT_EQ(m.Prop.state(), c.allowed ? DatasetState::Edit : DatasetState::Browse);
  EXPECT_EQ(m.Listings.state(), c.allowed ? DatasetState::Edit : DatasetState::Browse);
  // Both tables are taken back to browsing, so the advert below starts its own attempt and does
  // not profit from an edit already allowed.
  m.Listings.cancel();
  m.Prop.cancel();
  // An advert added to the listing is a change of it too.
  ASSERT_TRUE(m.AdText.locate("Code", 1));
  EXPECT_EQ(m.AdText.append(), c.allowed);
  EXPECT_EQ(m.AdText.state(), c.allowed ? DatasetState::Insert : DatasetState::Browse);
  dialogs.verify();
}

// The two refused cases without the right each break one condition: KH's own listing fails because
// it is active, JB's pending listing because it is not KH's. Only own and pending together are
// enough.
INSTANTIATE_TEST_SUITE_P(Rights, ListingRightsTest,
                         ::testing::Values(RightsCase{"OfficeRightAnyListing", true, "JB", "A", true},
                                           RightsCase{"OwnPendingListing", false, "KH", "P", true},
                                           RightsCase{"OwnActiveListing", false, "KH", "A", false},
                                           RightsCase{"OthersPendingListing", false, "JB", "P", false}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- New listing: codes and the details started with it

TEST_F(ListDataTest, NewListingTakesCodesAndStartsPropertyVendorAndAdvert) {
  addStandardListing();  // the details stand on listing 100's rows before the insert
  openListing();
  TKivoStdListData &m = module();
  // The append alone draws three codes, for listing, property and vendor, and starts the three
  // detail rows; nothing further is called before the checks.
  ASSERT_TRUE(m.Listings.append());

  // Remembered now, because the checks after the post look the stored rows up by these codes.
  const int code = m.Listings.field("Code").asInteger();
  const int vendor = m.Listings.field("Vendor").asInteger();
  const int property = m.Listings.field("Property").asInteger();
  // The standard listing uses listing 100, property 200 and vendor 300, so each new code must lie
  // above the one already taken.
  EXPECT_GT(code, 100);  // the counter starts above the highest code in the table
  EXPECT_GT(vendor, 300);
  EXPECT_GT(property, 200);
  EXPECT_EQ(m.Listings.field("CreationDate").asDate(), kToday);

  // New rows, not the previous listing's: their keys are the listing's new codes.
  EXPECT_EQ(m.Prop.state(), DatasetState::Insert);
  EXPECT_EQ(m.Prop.field("Code").asInteger(), property);
  EXPECT_EQ(m.Vendor.state(), DatasetState::Insert);
  EXPECT_EQ(m.Vendor.field("Code").asInteger(), vendor);
  EXPECT_EQ(m.AdText.state(), DatasetState::Insert);
  EXPECT_EQ(m.AdText.field("Listing").asInteger(), code);
  EXPECT_GT(m.AdText.field("Code").asInteger(), 0);

  // The values go straight into the detail tables, which are already in insertion; the single post
  // of the listing below stores them too.
  m.Prop.field("St_No").setAsString(QStringLiteral("7"));
  m.Prop.field("Street").setAsString(QStringLiteral("Queen Street"));
  m.Prop.field("Suburb").setAsString(QStringLiteral("Frankton"));
  m.Vendor.field("Surname").setAsString(QStringLiteral("Smith"));
  m.AdText.field("Heading").setAsString(QStringLiteral("New on the market"));
  ASSERT_TRUE(m.Listings.post());

  // Owner was not typed: the post links the new property to the new vendor.
  EXPECT_EQ(rows("PROPERTY",
                 QStringLiteral("Code = %1 and Street = 'Queen Street' and Owner = %2").arg(property).arg(vendor)),
            1);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = %1 and Surname = 'Smith'").arg(vendor)), 1);
  EXPECT_EQ(rows("ADTEXT", QStringLiteral("Listing = %1 and Heading = 'New on the market'").arg(code)), 1);
  // Nothing of the previous listing was touched.
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200 and Street = 'Main Street'")), 1);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = 300 and Surname = 'Jones'")), 1);
  // After the post the module still gives the codes of the property and vendor it has just made.
  EXPECT_EQ(m.LastPropertyCode(), property);
  EXPECT_EQ(m.LastVendorCode(), vendor);
  // The details follow the posted listing.
  EXPECT_EQ(m.Prop.state(), DatasetState::Browse);
  EXPECT_EQ(m.Prop.field("Code").asInteger(), property);
}

// Types only into the property and the vendor and reads the results from the listing, which keeps
// short copies of both so that it can be shown and sorted without them.
TEST_F(ListDataTest, PostCopiesAddressVendorAndDefaults) {
  openTables();
  TKivoStdListData &m = module();
  ASSERT_TRUE(m.Listings.append());
  m.Prop.field("St_No").setAsString(QStringLiteral("12A"));
  m.Prop.field("Street").setAsString(QStringLiteral("Main Street"));
  m.Prop.field("Suburb").setAsString(QStringLiteral("Hamilton"));
  m.Vendor.field("Surname").setAsString(QStringLiteral("Jones"));
  ASSERT_TRUE(m.Listings.post());

  db::Table &l = m.Listings;
  EXPECT_EQ(l.field("StreetShort").asString(), QStringLiteral("Main Street"));
  EXPECT_EQ(l.field("SuburbShort").asString(), QStringLiteral("Hamilton"));
  // The street number is filled with blanks on the left: 12A becomes seven blanks and three
  // characters. Compared as text, a 9 padded like this comes before 12A.
  EXPECT_EQ(l.field("St_NoShort").asString(), QStringLiteral("       12A"));
  EXPECT_EQ(l.field("VendorShort").asString(), QStringLiteral("Jones"));
  // None of these was typed. An empty status becomes A, the group follows from the status, and the
  // listing goes to the signed-in salesperson.
  EXPECT_EQ(l.field("Status").asString(), QStringLiteral("A"));
  EXPECT_EQ(l.field("GroupId").asString(), QStringLiteral("A"));
  EXPECT_EQ(l.field("ListBy").asString(), QStringLiteral("KH"));
  EXPECT_EQ(l.field("ChangeDate").asDate(), kToday);
  // The vendor's own rule ran: a vendor of an active listing.
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Surname = 'Jones'")), 1);
  // Only the beginning is compared, since the vendor's rule may add more to the type.
  EXPECT_TRUE(m.Vendor.field("TypeID").asString().startsWith(QLatin1String("VEND")))
      << m.Vendor.field("TypeID").asString().toStdString();
}

TEST_F(ListDataTest, CounterFailureUndoesTheInsert) {
  openTables();
  TKivoStdListData &m = module();
  // A counter that can never be taken: the LISTINGS counter row already at the largest code.
  db::GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("Listings"), QStringLiteral("code"));
  // 2147483647 is the largest signed 32-bit number, so there is no next code to give. The call
  // above takes a code first, so that the counter row this update changes is there.
  db::ExecQuery(QStringLiteral("UPDATE kivocounters SET lastcode = ? WHERE tablename = 'LISTINGS'"),
                QStringLiteral("KIVO"), {2147483647});
  // The failure comes while the new row is being prepared. The listing has to fall back to
  // browsing, and property and vendor must not be left in an insertion that belongs to no listing.
  EXPECT_THROW(m.Listings.append(), db::DbError);
  EXPECT_EQ(m.Listings.state(), DatasetState::Browse);
  EXPECT_NE(m.Prop.state(), DatasetState::Insert);
  EXPECT_NE(m.Vendor.state(), DatasetState::Insert);
}

struct GroupCase {
  const char *name;
  const char *status;
  // Differs from status only in the empty case, where the default A is filled in before the group
  // is worked out.
  const char *expectedStatus;
  const char *expectedGroup;
};

class ListingGroupTest : public ListDataTest, public ::testing::WithParamInterface<GroupCase> {};

// Changes the status of a stored listing and reads the group after the post. Listing 101 starts
// with group Z, which none of the rules hands out, so a Z afterwards means the group was left
// alone.
TEST_P(ListingGroupTest, GroupFollowsStatus) {
  addStandardListing();
  addRow("LISTINGS", {{"Code", 101}, {"Ref", "A00101"}, {"Status", "A"}, {"GroupId", "Z"}});
  TKivoStdListData &m = module();
  m.Listings.open();
  ASSERT_TRUE(m.Listings.locate("Code", 101));
  ASSERT_TRUE(m.Listings.edit());
  m.Listings.field("Status").setAsString(QLatin1String(GetParam().status));
  ASSERT_TRUE(m.Listings.post());
  EXPECT_EQ(m.Listings.field("Status").asString(), QLatin1String(GetParam().expectedStatus));
  EXPECT_EQ(m.Listings.field("GroupId").asString(), QLatin1String(GetParam().expectedGroup));
}

// A and C belong to group A, P and F to P, W and S to U. X is no status the rule knows, and the
// old group stays.
INSTANTIATE_TEST_SUITE_P(Statuses, ListingGroupTest,
                         ::testing::Values(GroupCase{"Empty", "", "A", "A"}, GroupCase{"Current", "C", "C", "A"},
                                           GroupCase{"Pending", "P", "P", "P"}, GroupCase{"Fallen", "F", "F", "P"},
                                           GroupCase{"Withdrawn", "W", "W", "U"}, GroupCase{"Sold", "S", "S", "U"},
                                           GroupCase{"OtherKept", "X", "X", "Z"}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- The edit cascade

TEST_F(ListDataTest, ListingEditPutsDetailsIntoEditing) {
  addStandardListing();
  openListing();
  TKivoStdListData &m = module();
  // Two adverts of the listing are stored, but the module's table shows one of them.
  EXPECT_EQ(m.AdText.recordCount(), 1);  // only the primary advert
  ASSERT_TRUE(m.Listings.edit());
  EXPECT_EQ(m.Prop.state(), DatasetState::Edit);
  EXPECT_EQ(m.Vendor.state(), DatasetState::Edit);
  EXPECT_EQ(m.AdText.state(), DatasetState::Edit);
  EXPECT_EQ(m.AdText.field("Code").asInteger(), 1);
  // Changed in the property, not in the listing. The post has to store the property and also renew
  // the listing's short copy of the street.
  m.Prop.field("Street").setAsString(QStringLiteral("High Street"));
  ASSERT_TRUE(m.Listings.post());
  EXPECT_EQ(m.Prop.state(), DatasetState::Browse);
  EXPECT_EQ(m.Listings.field("StreetShort").asString(), QStringLiteral("High Street"));
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200 and Street = 'High Street'")), 1);
}

// Covers both ways of giving up, a new listing and a changed one. In each the cancel must reach
// the details, because a detail left in editing could be written later without its listing.
TEST_F(ListDataTest, CancelledListingTakesItsDetailsChangesWithIt) {
  addStandardListing();
  openListing();
  TKivoStdListData &m = module();
  const int before = rows("PROPERTY", QStringLiteral("Code > 0"));

  // A new listing given up: no property, vendor or advert of it is written by a later move.
  ASSERT_TRUE(m.Listings.append());
  m.Prop.field("Street").setAsString(QStringLiteral("Queen Street"));
  m.Vendor.field("Surname").setAsString(QStringLiteral("Smith"));
  ASSERT_TRUE(m.Listings.cancel());
  for (db::Table *t : {&m.Prop, &m.Vendor, &m.AdText})
    EXPECT_EQ(t->state(), DatasetState::Browse) << t->objectName().toStdString();
  // Moving the listing is what would make a detail still being edited save itself, so the moves
  // come before the rows are counted.
  m.Listings.first();
  m.Listings.last();
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code > 0")), before);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Surname = 'Smith'")), 0);

  // An edit given up keeps the stored property.
  ASSERT_TRUE(m.Listings.edit());
  m.Prop.field("Street").setAsString(QStringLiteral("High Street"));
  ASSERT_TRUE(m.Listings.cancel());
  EXPECT_EQ(m.Prop.state(), DatasetState::Browse);
  // The property shows its stored street again, so the typed value is gone from the table's buffer
  // and not only from the database.
  EXPECT_EQ(m.Prop.field("Street").asString(), QStringLiteral("Main Street"));
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Street = 'High Street'")), 0);
}

struct DetailEditCase {
  const char *name;
  // Names the detail table to start from, so the same test runs for property, vendor and advert.
  db::Table TKivoStdListData::*detail;
};

class DetailEditTest : public ListDataTest, public ::testing::WithParamInterface<DetailEditCase> {};

// The cascade started from the other end: editing one detail puts the listing into editing, and
// the listing then takes the remaining details along. It has to stop there and not start over for
// the detail that began it.
TEST_P(DetailEditTest, DetailEditPutsListingIntoEditing) {
  addStandardListing();
  openListing();
  TKivoStdListData &m = module();
  ASSERT_TRUE((m.*GetParam().detail).edit());
  EXPECT_EQ(m.Listings.state(), DatasetState::Edit);
  for (db::Table *t : {&m.Prop, &m.Vendor, &m.AdText})
    EXPECT_EQ(t->state(), DatasetState::Edit) << t->objectName().toStdString();
  // Cancelling the listing is enough, because the cancel takes the details back as well.
  m.Listings.cancel();
}

INSTANTIATE_TEST_SUITE_P(Details, DetailEditTest,
                         ::testing::Values(DetailEditCase{"Property", &TKivoStdListData::Prop},
                                           DetailEditCase{"Vendor", &TKivoStdListData::Vendor},
                                           DetailEditCase{"Advert", &TKivoStdListData::AdText}),
                         [](const auto &row) { return std::string(row.param.name); });

// The link works in both directions, so it is tried once from the sale and once from its property.
TEST_F(ListDataTest, SaleAndItsPropertyEditTogether) {
  addRow("PROPERTY", {{"Code", 210}, {"St_No", "5"}, {"Street", "Hill Road"}});
  addRow("SALES", {{"Code", 50}, {"Property", 210}});
  TKivoStdListData &m = module();
  m.sales.open();
  m.propSales.open();
  ASSERT_TRUE(m.sales.edit());
  EXPECT_EQ(m.propSales.state(), DatasetState::Edit);
  // Both tables go back to browsing first; otherwise the second half would find the sale already
  // in editing and prove nothing.
  m.sales.cancel();
  m.propSales.cancel();
  ASSERT_TRUE(m.propSales.edit());
  EXPECT_EQ(m.sales.state(), DatasetState::Edit);
}

// A stored sale naming a property that has no row: typing into the property's fields starts one,
// as a screen's data source does. The sale's post writes it when a value is left in it, and
// nothing when the typing ended where it began (a blank property was written).
struct SalePropertyCase {
  const char *name;
  const char *street;  // left in the field; empty: typed and rubbed out
};
// GoogleTest uses this to name the case in its messages; without it a struct is printed as raw
// bytes.
void PrintTo(const SalePropertyCase &c, std::ostream *os) { *os << c.name; }

class SalePropertyTyped : public ListDataTest, public ::testing::WithParamInterface<SalePropertyCase> {};

// Property 210 has no row, so typing starts an insertion. Whether the sale's post stores it
// depends on what is left in the fields: "Hill Road" gives one row, a street typed and cleared
// gives none.
TEST_P(SalePropertyTyped, IsWrittenOnlyWithAValueLeft) {
  const QString street = QString::fromLatin1(GetParam().street);
  addRow("SALES", {{"Code", 50}, {"Property", 210}});
  TKivoStdListData &m = module();
  m.sales.open();
  m.propSales.open();
  // Goes through the data source, since on an empty table this starts a new row rather than
  // editing one.
  ASSERT_TRUE(m.PropSalesDS.edit());
  ASSERT_EQ(m.propSales.state(), DatasetState::Insert);
  m.propSales.field("Street").setAsString(QStringLiteral("Hill Road"));
  if (street.isEmpty())
    m.propSales.field("Street").clear();
  ASSERT_TRUE(m.sales.edit());
  // A change in the sale itself, so that its post has something to write in both cases.
  m.sales.field("CMAComment").setAsString(QStringLiteral("checked"));
  ASSERT_TRUE(m.sales.post());
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 210")), street.isEmpty() ? 0 : 1);
  EXPECT_EQ(rows("SALES", QStringLiteral("Code = 50 AND CMAComment = 'checked'")), 1);
  // In the rubbed-out case the pending insertion is dropped, not left open for a later move to
  // write.
  EXPECT_EQ(m.propSales.state(), DatasetState::Browse);
}

INSTANTIATE_TEST_SUITE_P(Sales, SalePropertyTyped,
                         ::testing::Values(SalePropertyCase{"Typed", "Hill Road"}, SalePropertyCase{"RubbedOut", ""}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- Sales rules

TEST_F(ListDataTest, NewSaleTakesPropertyPictureAndAddress) {
  // Only HOUSE1 has a file. That decides which of the two picture names typed below survives.
  addPicture(QStringLiteral("HOUSE1.jpg"));
  TKivoStdListData &m = module();
  m.sales.open();
  m.propSales.open();
  // Appending the sale draws a property code and starts the property row under the same code.
  ASSERT_TRUE(m.sales.append());
  const int property = m.sales.field("Property").asInteger();
  EXPECT_GT(property, 0);
  ASSERT_EQ(m.propSales.state(), DatasetState::Insert);
  EXPECT_EQ(m.propSales.field("Code").asInteger(), property);
  m.propSales.field("St_No").setAsString(QStringLiteral("14B"));
  m.propSales.field("Street").setAsString(QStringLiteral("park rd"));
  m.propSales.field("Suburb").setAsString(QStringLiteral("Frankton"));
  m.propSales.field("Picture").setAsString(QStringLiteral("HOUSE1"));
  m.sales.field("Picture").setAsString(QStringLiteral("NOFILE"));
  // The property is posted first, so its address is in its final form when the sale copies it.
  ASSERT_TRUE(m.propSales.post());
  ASSERT_TRUE(m.sales.post());
  EXPECT_GT(m.sales.field("Code").asInteger(), 0);
  // NOFILE names no picture file, so the sale takes the name from its property.
  EXPECT_EQ(m.sales.field("Picture").asString(), QStringLiteral("HOUSE1"));
  // Typed as "park rd": the address is tidied with capitals and the full word, and the sale
  // receives the tidied form.
  EXPECT_EQ(m.sales.field("StreetShort").asString(), QStringLiteral("Park Road"));
  EXPECT_EQ(m.sales.field("SuburbShort").asString(), QStringLiteral("Frankton"));
  // Compared with the padding function itself, so this check does not tie the test to a width.
  EXPECT_EQ(m.sales.field("StNoShort").asString(), PadStNoShort(QStringLiteral("14B")));
  EXPECT_EQ(m.sales.field("ChangeDate").asDate(), kToday);
}

// The reverse of the previous case: the property's GONE has no file, the sale's SALE7 has one.
// Posting the property without changing anything is enough to replace the name.
TEST_F(ListDataTest, SalePropertyTakesSalePictureWhenItHasNone) {
  addPicture(QStringLiteral("SALE7.bmp"));
  addRow("PROPERTY", {{"Code", 210}, {"Picture", "GONE"}});
  addRow("SALES", {{"Code", 50}, {"Property", 210}, {"Picture", "SALE7"}});
  TKivoStdListData &m = module();
  m.sales.open();
  m.propSales.open();
  ASSERT_TRUE(m.propSales.edit());
  ASSERT_TRUE(m.propSales.post());
  EXPECT_EQ(m.propSales.field("Picture").asString(), QStringLiteral("SALE7"));
}

// The sale stores neither address nor valuation; they are worked out from property 210 when the
// row is shown. Sale 51 names a property without a row, to show what is left then.
TEST_F(ListDataTest, SaleCalculationsFromItsProperty) {
  addCode(9001, "CATEGORY", "RES", "Residential", 0);
  addRow("PROPERTY", {{"Code", 210},
                      {"St_No", "5"},
                      {"Street", "Hill Road"},
                      {"Suburb", "Dinsdale"},
                      {"GV", 450000},
                      {"GV_Date", QDate(2023, 7, 1)},
                      {"LandArea", 809}});
  // The blanks around the picture name are there on purpose: the path PIC2/S50 expected below
  // shows that they are removed.
  addRow("SALES", {{"Code", 50},
                   {"Property", 210},
                   {"Category", "RES"},
                   {"Picture", " S50 "},
                   {"ListDate", QDate(2024, 1, 10)},
                   {"SaleDate", QDate(2024, 2, 9)}});
  addRow("SALES", {{"Code", 51}, {"Property", 999}, {"Category", "RES"}, {"ListDate", QDate(2024, 1, 10)}});
  TKivoStdListData &m = module();
  m.sales.open();
  ASSERT_TRUE(m.sales.locate("Code", 50));
  EXPECT_EQ(m.sales.field("street").asString(), QStringLiteral("5 Hill Road"));
  EXPECT_EQ(m.sales.field("suburb").asString(), QStringLiteral("Dinsdale"));
  EXPECT_EQ(m.sales.field("GV").asString(), QStringLiteral("$450,000"));
  EXPECT_EQ(m.sales.field("GV_Date").asDate(), QDate(2023, 7, 1));
  EXPECT_EQ(m.sales.field("LandArea").asString(), QStringLiteral("809"));
  EXPECT_EQ(m.sales.field("GVMonthYear").asString(), QStringLiteral("Jul 23"));
  EXPECT_EQ(m.sales.field("ListMonthYear").asString(), QStringLiteral("Jan 24"));
  EXPECT_EQ(m.sales.field("SaleMonthYear").asString(), QStringLiteral("Feb 24"));
  // Days on the market from 10 January to 9 February: 21 days to the end of January and 9 more
  // make 30.
  EXPECT_EQ(m.sales.field("DOM").asInteger(), 30);
  EXPECT_EQ(m.sales.field("pic2file").asString(), QStringLiteral("PIC2/S50"));
  EXPECT_EQ(m.sales.field("CatDesc").asString(), QStringLiteral("Residential"));

  ASSERT_TRUE(m.sales.locate("Code", 51));  // its property is gone
  EXPECT_EQ(m.sales.field("street").asString(), QString());
  // With no property the valuation reads 0, without the dollar sign, while the street is empty.
  EXPECT_EQ(m.sales.field("GV").asString(), QStringLiteral("0"));
  // Sale 51 has a listing date but no sale date, so there is no span to count and the result is 0.
  EXPECT_EQ(m.sales.field("DOM").asInteger(), 0);
  // The category is stored in the sale itself and so does not depend on the missing property.
  EXPECT_EQ(m.sales.field("CatDesc").asString(), QStringLiteral("Residential"));
}

// ---- Deleting a listing

TEST_F(ListDataTest, DeleteWithActivitiesClearedKeepsActivitiesButNotAdverts) {
  addStandardListing();
  openListing();
  TKivoStdListData &m = module();
  // Read before the deletion, because afterwards there is no property to take it from.
  const QString address = m.Prop.field("Address").asString();
  // Confirms the deletion but clears the box for the activities; the other boxes keep what the
  // question offered.
  answerDelete(true, {{"deleteActivity", false}});
  ASSERT_TRUE(m.Listings.deleteRecord());
  // The recorded question shows the offers before the answer changed them, which is why the
  // activities are still ticked in it.
  const Prompt asked = deletePrompt();
  EXPECT_TRUE(asked.fields.value("deleteVendor").toBool());
  EXPECT_TRUE(asked.fields.value("deleteActivity").toBool());
  EXPECT_EQ(asked.fields.value("listing").toString(), QStringLiteral("Ref: A00100 12A Main Street Status:A Type SOL"));
  EXPECT_FALSE(address.isEmpty());
  EXPECT_EQ(asked.fields.value("property").toString(), address);
  EXPECT_EQ(rows("LISTINGS"), 0);
  EXPECT_EQ(rows("ADTEXT"), 0);
  // The two activities keep naming listing 100 although it is gone: clearing the box leaves the
  // rows as they are.
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("Listing = 100")), 2);
  // Nothing else uses them: the ticked vendor and the property go too.
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = 300")), 0);
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200")), 0);
  EXPECT_TRUE(m.Listings.isEmpty());
  EXPECT_TRUE(m.AdText.isEmpty());
}

// Vendor 300 is shared with listing 101 and property 200 with sale 50. The vendor is ticked for
// deletion and stays all the same, since the check for other uses outranks the answer.
TEST_F(ListDataTest, DeleteKeepsVendorAndPropertyOthersUse) {
  addStandardListing();
  addRow("LISTINGS", {{"Code", 101}, {"Ref", "A00101"}, {"Vendor", 300}, {"Property", 201}});
  addRow("SALES", {{"Code", 50}, {"Property", 200}});
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 3}, {"Listing", 101}, {"TypeID", "N"}});
  openListing();
  TKivoStdListData &m = module();
  answerDelete(true);
  ASSERT_TRUE(m.Listings.deleteRecord());
  EXPECT_EQ(rows("LISTINGS"), 1);
  // Two activities of listing 100 and one of listing 101 were stored; with the box left ticked
  // only the last remains.
  EXPECT_EQ(rows("ACTIVITY"), 1);  // only the other listing's
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = 300")), 1);
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200")), 1);
  // The module moved on to the listing left.
  EXPECT_EQ(m.Listings.field("Code").asInteger(), 101);
}

// The box promises to keep a vendor "linked to another listing or sale": a sale naming the
// contact as its vendor or its buyer, and an office sale naming it as buyer, keep it.
struct KeptVendorCase {
  const char *name;
  const char *table;
  const char *keyField;   // the row's own key, 50
  const char *linkField;  // the field naming the vendor contact 300
};

class DeleteKeepsLinkedVendorTest : public ListDataTest, public ::testing::WithParamInterface<KeptVendorCase> {};

// Adds one row that names contact 300 and then deletes the listing with the vendor ticked. The
// listing has to go and the contact has to stay, whichever table holds the link.
TEST_P(DeleteKeepsLinkedVendorTest, TheTickedVendorStays) {
  const KeptVendorCase &c = GetParam();
  addStandardListing();
  // Built from the case's names, because the office sale has its key in SaleNum while the others
  // have theirs in Code.
  addRow(QLatin1String(c.table), {{QLatin1String(c.keyField), 50}, {QLatin1String(c.linkField), 300}});
  openListing();
  TKivoStdListData &m = module();
  answerDelete(true);
  ASSERT_TRUE(m.Listings.deleteRecord());
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Code = 100")), 0);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = 300")), 1);
}

// Each row tests one link by itself, so leaving out one of the three checks fails exactly one
// case.
INSTANTIATE_TEST_SUITE_P(Links, DeleteKeepsLinkedVendorTest,
                         ::testing::Values(KeptVendorCase{"SaleVendor", "SALES", "Code", "Vendor"},
                                           KeptVendorCase{"SaleBuyer", "SALES", "Code", "Buyer"},
                                           KeptVendorCase{"OfficeSaleBuyer", "RsSale", "SaleNum", "Buyer"}),
                         [](const auto &param) { return std::string(param.param.name); });

// A vendor deleted with the listing takes its activities along, as deleting a contact does: a
// call with the vendor must not stay on the to-do list naming a contact that is gone. A vendor
// kept keeps them.
class DeleteVendorActivitiesTest : public ListDataTest, public ::testing::WithParamInterface<bool> {};

// Runs once with the vendor deleted and once with it kept. The listing's activities are kept in
// both runs, so any activity that disappears went because of its contact.
TEST_P(DeleteVendorActivitiesTest, GoWithTheVendorOnly) {
  const bool vendorTicked = GetParam();
  addStandardListing();
  // Belongs to the vendor but to no listing. The row after it, for contact 301, has to survive in
  // both runs.
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 3}, {"Contact", 300}, {"Listing", 0}, {"TypeID", "T"}});
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 4}, {"Contact", 301}, {"Listing", 0}, {"TypeID", "T"}});
  openListing();
  TKivoStdListData &m = module();
  answerDelete(true, {{"deleteVendor", vendorTicked}, {"deleteActivity", false}});
  ASSERT_TRUE(m.Listings.deleteRecord());
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = 300")), vendorTicked ? 0 : 1);
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("Contact = 300")), vendorTicked ? 0 : 1);
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("Contact = 301")), 1);
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("Listing = 100")), 2);  // kept as asked
}

INSTANTIATE_TEST_SUITE_P(Vendor, DeleteVendorActivitiesTest, ::testing::Values(true, false),
                         [](const auto &param) { return std::string(param.param ? "Deleted" : "Kept"); });

// Answering no must stop the deletion before its first statement: deleteRecord() returns false,
// all rows are there, and the table still stands on listing 100.
TEST_F(ListDataTest, DeleteCancelledChangesNothing) {
  addStandardListing();
  openListing();
  TKivoStdListData &m = module();
  answerDelete(false);
  EXPECT_FALSE(m.Listings.deleteRecord());
  EXPECT_EQ(rows("LISTINGS"), 1);
  EXPECT_EQ(rows("ADTEXT"), 2);
  EXPECT_EQ(rows("ACTIVITY"), 2);
  EXPECT_EQ(m.Listings.field("Code").asInteger(), 100);
}

TEST_F(ListDataTest, SoldListingIsNotDeleted) {
  addStandardListing();
  // The office sale of listing 100 is what blocks the deletion. Its buyer is contact 301, not the
  // vendor, so the vendor check plays no part.
  addRow("RsSale", {{"SaleNum", 1}, {"Listing", 100}, {"Buyer", 301}});
  openListing();
  ScriptedDialogs dialogs;
  dialogs.expect("message",
                 "You Cannot delete this sale as it has been sold in the Office (you must first delete the Sale)");
  // Refused with a message, and no answer to the delete question is scripted, as it should not be
  // asked.
  EXPECT_FALSE(module().Listings.deleteRecord());
  EXPECT_EQ(rows("LISTINGS"), 1);
  EXPECT_EQ(rows("ADTEXT"), 2);
}

TEST_F(ListDataTest, DeleteNeedsTheRight) {
  // KH's own listing, but an active one: without the office right it cannot be deleted, just as it
  // cannot be edited.
  addStandardListing(QStringLiteral("A"), QStringLiteral("KH"));
  restrictRights();
  openListing();
  ScriptedDialogs dialogs;
  dialogs.expect("message", kRightsMessage);
  EXPECT_FALSE(module().Listings.deleteRecord());
  EXPECT_EQ(rows("LISTINGS"), 1);
}

TEST_F(ListDataTest, DeleteFailingPartWayLeavesEveryRow) {
  addStandardListing();
  openListing();
  TKivoStdListData &m = module();
  // The property check reads SALES: without that table the delete fails after the adverts, the
  // activities and the listing row went.
  db::ExecQuery(QStringLiteral("DROP TABLE sales"), QStringLiteral("KIVO"));
  // With every box left as offered, so the deletion gets as far as the check on the missing table.
  answerDelete(true);
  // The error must reach the caller. Adverts, activities and listing were already removed by then,
  // and the counts below show that they were brought back.
  EXPECT_THROW(m.Listings.deleteRecord(), db::DbError);
  EXPECT_EQ(rows("LISTINGS"), 1);
  EXPECT_EQ(rows("ADTEXT"), 2);
  EXPECT_EQ(rows("ACTIVITY"), 2);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = 300")), 1);
}

struct VendorOfferCase {
  const char *name;
  const char *typeId;
  const char *status;
  bool ticked;
};

class VendorOfferTest : public ListDataTest, public ::testing::WithParamInterface<VendorOfferCase> {};

// The box for the vendor starts ticked only for a contact that is nothing but a vendor and whose
// status is D. The answer is no, since only the question is of interest.
TEST_P(VendorOfferTest, OnlyAPlainDeadVendorIsOfferedTicked) {
  const VendorOfferCase &c = GetParam();
  addStandardListing();
  openListing();
  TKivoStdListData &m = module();
  // The vendor's edit brings the listing into editing, so the post of the listing below stores the
  // vendor with it.
  ASSERT_TRUE(m.Vendor.edit());
  m.Vendor.field("TypeID").setAsString(QLatin1String(c.typeId));
  m.Vendor.field("Status").setAsString(QLatin1String(c.status));
  ASSERT_TRUE(m.Listings.post());  // the vendor rule may retype it; what is stored is offered
  // Read back after the post and used in the expected text, because the rule that runs on saving
  // may have changed the type that was typed.
  const QString typeId = m.Vendor.field("TypeID").asString();
  answerDelete(false);
  EXPECT_FALSE(m.Listings.deleteRecord());
  const Prompt asked = deletePrompt();
  EXPECT_EQ(asked.fields.value("deleteVendor").toBool(), c.ticked);
  EXPECT_EQ(asked.fields.value("vendor").toString(),
            QStringLiteral("Mr A Jones Type ") + typeId + QStringLiteral(" Status ") + QLatin1String(c.status));
}

// The second case differs from the first in the type alone, the third in the status alone, so each
// condition is shown to count by itself.
INSTANTIATE_TEST_SUITE_P(DeleteOffers, VendorOfferTest,
                         ::testing::Values(VendorOfferCase{"PlainVendorDead", "VEND", "D", true},
                                           VendorOfferCase{"VendorAndBuyer", "VEND,BUY", "D", false},
                                           VendorOfferCase{"VendorStillActive", "VEND", "A", false}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- Calculated fields of the listing

struct OpenHomeCase {
  const char *name;
  QList<QVariantMap> activities;
  // The text shown for the open home: empty when none is coming, "!" when its duration cannot be
  // read as a number.
  const char *expected;
  // The same open home as a date and time; invalid when none is coming.
  QDateTime expectedTime;
};

class OpenHomeTest : public ListDataTest, public ::testing::WithParamInterface<OpenHomeCase> {};

TEST_P(OpenHomeTest, NextOpenHome) {
  addRow("LISTINGS", {{"Code", 100}, {"Ref", "A00100"}});
  addRow("LISTINGS", {{"Code", 101}, {"Ref", "A00101"}});
  // Another listing's open home sorts right after this one's: never shown here.
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 90}, {"Listing", 101}, {"TypeID", "O"}, {"Date_", kToday}});
  // The activities are numbered from 1 in the order of the case, well below the 90 of the other
  // listing's open home.
  int code = 1;
  // Taken by value, since the keys of the row are added to the map and the parameter itself is
  // constant.
  for (QVariantMap a : GetParam().activities) {
    a.insert("Sys_no", 1);
    a.insert("Code", code++);
    a.insert("Listing", 100);
    addRow("ACTIVITY", a);
  }
  TKivoStdListData &m = module();
  m.Listings.open();
  ASSERT_TRUE(m.Listings.locate("Code", 100));
  EXPECT_EQ(m.Listings.field("NextOHDate").asString(), QLatin1String(GetParam().expected));
  EXPECT_EQ(m.Listings.field("NextOHDateTime").asDateTime(), GetParam().expectedTime);
}

// Seen from 15 March 2024: the open home of the 14th is over, so the one of the 22nd is shown.
// Thirty minutes from 10:00am give "to 10:30am". "1hr" is no number, so the text is "!" but the
// time still stands. A coming activity of type V does not count as an open home.
INSTANTIATE_TEST_SUITE_P(
    OpenHomes, OpenHomeTest,
    ::testing::Values(
        OpenHomeCase{"YesterdayAndNextWeek",
                     {{{"TypeID", "O"}, {"Date_", QDate(2024, 3, 14)}, {"Time_", QTime(13, 0)}},
                      {{"TypeID", "O"}, {"Date_", QDate(2024, 3, 22)}, {"Time_", QTime(14, 15)}}},
                     "Friday 22 Mar At 2:15pm",
                     QDateTime(QDate(2024, 3, 22), QTime(14, 15))},
        OpenHomeCase{"SaturdayMorningHalfHour",
                     {{{"TypeID", "O"}, {"Date_", QDate(2024, 3, 16)}, {"Time_", QTime(10, 0)}, {"Duration", "30"}}},
                     "Saturday 16 Mar At 10:00am to 10:30am",
                     QDateTime(QDate(2024, 3, 16), QTime(10, 0))},
        OpenHomeCase{"DurationNoNumber",
                     {{{"TypeID", "O"}, {"Date_", QDate(2024, 3, 16)}, {"Time_", QTime(10, 0)}, {"Duration", "1hr"}}},
                     "!",
                     QDateTime(QDate(2024, 3, 16), QTime(10, 0))},
        OpenHomeCase{"OnlyPastOpenHomeAndOtherActivities",
                     {{{"TypeID", "O"}, {"Date_", QDate(2024, 3, 1)}}, {{"TypeID", "V"}, {"Date_", QDate(2024, 4, 1)}}},
                     "",
                     QDateTime()}),
    [](const auto &row) { return std::string(row.param.name); });

// Without the activity table the open-home look-up raises an error. It is reported and stays
// inside that one calculation: the field is empty, and the price after it is still worked out.
TEST_F(ListDataTest, OpenHomeLookupFailureIsReportedAndTheRestCalculated) {
  addRow("LISTINGS", {{"Code", 100}, {"Ref", "A00100"}, {"CurrPrice", 450000}});
  db::ExecQuery(QStringLiteral("DROP TABLE activity"), QStringLiteral("KIVO"));
  ScriptedDialogs dialogs;
  // The calculation may run more than once for the row, so the number of messages is left open;
  // saw() below makes sure there was at least one.
  dialogs
      .expect("message", QRegularExpression(QStringLiteral(
                             "^Exception Generated in calculation of Next Open Home time, this could be serious\n.+")))
      .anyNumberOfTimes();
  TKivoStdListData &m = module();
  m.Listings.open();
  EXPECT_TRUE(dialogs.saw("message", QStringLiteral("Next Open Home")));
  EXPECT_EQ(m.Listings.field("NextOHDate").asString(), QString());
  EXPECT_EQ(m.Listings.field("DisplayPrice").asString(), QStringLiteral("$450,000"));
}

TEST_F(ListDataTest, ListingDescriptionsPicturesAndAddressFromTheGlobalModule) {
  addCode(9001, "CATEGORY", "RES", "Residential", 0);
  addCode(9002, "CHATTELS", "DW", "Dishwasher", 0);
  addCode(9003, "CHATTELS", "BL", "Blinds", 0);
  addRow("PROPERTY", {{"Code", 200}, {"St_No", "12A"}, {"Street", "Main Street"}, {"Suburb", "Hamilton"}});
  addRow("LISTINGS", {{"Code", 100},
                      {"Ref", " A00100 "},
                      {"Property", 200},
                      {"Category", "RES"},
                      {"Style", "Villa"},
                      {"Chattels", "DW,BL"},
                      {"CurrPrice", 450000}});
  addRow("LISTINGS", {{"Code", 101}, {"Ref", "A00101"}, {"Property", 999}});
  // The descriptions and addresses come by way of the global module, whose tables may have been
  // read before these rows were added; the refresh lets it see them.
  dmKivoGlobal()->tListingRef.refresh();
  TKivoStdListData &m = module();
  m.Listings.open();
  ASSERT_TRUE(m.Listings.locate("Code", 100));
  db::Table &l = m.Listings;
  EXPECT_EQ(l.field("StreetAdd").asString(), QStringLiteral("12A Main Street"));
  EXPECT_EQ(l.field("Suburb").asString(), QStringLiteral("Hamilton"));
  EXPECT_EQ(l.field("CatDesc").asString(), QStringLiteral("Residential"));
  // Style and category description are joined into one text.
  EXPECT_EQ(l.field("StyleCat").asString(), QStringLiteral("Villa Residential"));
  // The stored reference has blanks around it; the picture path is built from the trimmed form.
  EXPECT_EQ(l.field("pic2file").asString(), QStringLiteral("PIC2/A00100"));
  EXPECT_EQ(l.field("pic19file").asString(), QStringLiteral("PIC19/A00100"));
  // Stored as "DW,BL" but shown as "Blinds, Dishwasher", so the descriptions do not follow the
  // stored order.
  EXPECT_EQ(l.field("ChattelsDesc").asString(), QStringLiteral("Blinds, Dishwasher"));
  EXPECT_EQ(l.field("DisplayPrice").asString(), QStringLiteral("$450,000"));

  ASSERT_TRUE(m.Listings.locate("Code", 101));  // its property is missing
  // Property 999 has no row. The address fields must be empty and not still show Main Street from
  // the listing before.
  EXPECT_EQ(l.field("StreetAdd").asString(), QString());
  EXPECT_EQ(l.field("Suburb").asString(), QString());
  // No price is stored for listing 101, and the display text says so in words instead of showing
  // zero.
  EXPECT_EQ(l.field("DisplayPrice").asString(), QStringLiteral("By Negotiation"));
}

// With the automatic calculation off the tables open and show their stored fields while the
// calculated ones stay empty, which spares the look-ups behind them.
TEST_F(ListDataTest, CalculationsSwitchedOffLeaveFieldsEmpty) {
  addRow("LISTINGS", {{"Code", 100}, {"Ref", "A00100"}, {"CurrPrice", 450000}});
  addRow("CONTACT", {{"Code", 7}, {"Surname", "Brown"}, {"Sper", "KH"}});
  TKivoStdListData &m = module();
  // Set before the tables open; rows calculated during the opening would otherwise hold their
  // values already.
  m.Listings.setAutoCalcFields(false);
  m.Contact.setAutoCalcFields(false);
  m.Listings.open();
  m.Contact.open();
  EXPECT_EQ(m.Listings.field("DisplayPrice").asString(), QString());
  EXPECT_EQ(m.Listings.field("pic2file").asString(), QString());
  EXPECT_EQ(m.Contact.field("FullName").asString(), QString());
  m.Listings.setAutoCalcFields(true);
  // Switching the calculation on is followed by a refresh, so that the rows are read again and
  // their fields filled.
  m.Listings.refresh();
  EXPECT_EQ(m.Listings.field("DisplayPrice").asString(), QStringLiteral("$450,000"));
}

// ---- Property, activity and contact calculations

TEST_F(ListDataTest, PropertyAddressTenureAndLegal) {
  addCode(9001, "TENURE", "FH", "Freehold", 0);
  addRow("PROPERTY", {{"Code", 200},
                      {"St_No", "12A"},
                      {"Street", "Main Street"},
                      {"Suburb", "Hamilton"},
                      {"Tenure", "FH"},
                      {"Lot", "4"},
                      {"CT", "SA12/34"},
                      {"Legal", "Part Allotment 7"}});
  TKivoStdListData &m = module();
  // The property table normally follows the current listing. There is no listing here, so the link
  // is removed to let the row show.
  m.Prop.clearMasterLink();
  m.Prop.open();
  EXPECT_EQ(m.Prop.field("StreetStNo").asString(), QStringLiteral("12A Main Street"));
  EXPECT_EQ(m.Prop.field("Address").asString(), QStringLiteral("12A Main Street, Hamilton"));
  EXPECT_EQ(m.Prop.field("TenureDesc").asString(), QStringLiteral("Freehold"));
  // Lot and title come with their labels and the free text follows as it is, separated by single
  // blanks.
  EXPECT_EQ(m.Prop.field("LegalDesc").asString(), QStringLiteral("Lot: 4 CT: SA12/34 Part Allotment 7"));
  // With the full address switched off, street and number disappear from both fields and the
  // address is reduced to the suburb. The refresh makes the stored row go through the calculation
  // again.
  m.FullAddress = false;
  m.Prop.refresh();
  EXPECT_EQ(m.Prop.field("StreetStNo").asString(), QString());
  EXPECT_EQ(m.Prop.field("Address").asString(), QStringLiteral("Hamilton"));
}

// Both activities carry the alteration kind PRC, but only the one of type F shows it before its
// description; for type N the field is ignored.
TEST_F(ListDataTest, AlterationActivityShowsItsKind) {
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 1}, {"TypeID", "F"}, {"AltType", "PRC"}, {"Description", "Price cut"}});
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 2}, {"TypeID", "N"}, {"AltType", "PRC"}, {"Description", "Rang"}});
  TKivoStdListData &m = module();
  m.Activity.clearMasterLink();
  m.Activity.open();
  ASSERT_TRUE(m.Activity.locate("Code", 1));
  EXPECT_EQ(m.Activity.field("DescPlus").asString(), QStringLiteral("PRC Price cut"));
  ASSERT_TRUE(m.Activity.locate("Code", 2));
  EXPECT_EQ(m.Activity.field("DescPlus").asString(), QStringLiteral("Rang"));
}

TEST_F(ListDataTest, BuyerRequirementsSummary) {
  addCode(9001, "LOOKFOR", "HSE", "House", 0);
  addCode(9002, "LOOKFOR", "SEC", "Section", 0);
  addCode(9003, "CONTTYPE", "BUY", "Buyer", 0);
  addRow("CONTACT", {{"Code", 7},
                     {"Surname", "Brown"},
                     {"Tit_Init", "Ms"},
                     {"Sper", "KH"},
                     {"TypeID", "BUY"},
                     {"LookingFor", "HSE,SEC"},
                     {"Price", 450000},
                     {"Bedrooms", 3},
                     {"Add1", "4 Elm Grove"},
                     {"Location", "North"},
                     {"Style", "Modern"}});
  TKivoStdListData &m = module();
  m.Contact.open();
  ASSERT_TRUE(m.Contact.locate("Code", 7));
  EXPECT_EQ(m.Contact.field("FullName").asString(), QStringLiteral("Ms Brown"));
  EXPECT_EQ(m.Contact.field("TypeDesc").asString(), QStringLiteral("Buyer"));
  EXPECT_EQ(m.Contact.field("LookForDesc").asString(), QStringLiteral("House, Section"));
  // The short form of the wishes: 450000 becomes $450k and the bedrooms are abbreviated, followed
  // by the descriptions of the codes looked for.
  EXPECT_EQ(m.Contact.field("LookForDescPlus").asString(), QStringLiteral("$450k 3 Brms House, Section"));
  // The long form starts with the contact's address and gives the price in plain digits, so the
  // two summaries are put together separately.
  EXPECT_EQ(m.Contact.field("details").asString(),
            QStringLiteral("4 Elm Grove   450000  Beds 3  North  Modern  House, Section"));
}

// The salesperson KH sees one of the two contacts. The switch to acting as the office is looked at
// when the table is read, so after the refresh both appear.
TEST_F(ListDataTest, ContactsOfTheActingSalespersonOnlyUnlessTheOffice) {
  addRow("CONTACT", {{"Code", 7}, {"Surname", "Brown"}, {"Sper", "KH"}});
  addRow("CONTACT", {{"Code", 8}, {"Surname", "Green"}, {"Sper", "JB"}});
  TKivoStdListData &m = module();
  m.Contact.open();
  EXPECT_EQ(m.Contact.recordCount(), 1);
  EXPECT_EQ(m.Contact.field("Surname").asString(), QStringLiteral("Brown"));
  UserPermission()->ActingAsOffice = true;
  m.Contact.refresh();
  EXPECT_EQ(m.Contact.recordCount(), 2);
}

TEST_F(ListDataTest, ContactsOwnPropertyAndPhoto) {
  // The picture that stands in for a contact without a photo of its own; the last checks expect
  // its path.
  addPicture(QStringLiteral("nopic.bmp"));
  addPicture(QStringLiteral("OWN1.jpg"));
  addRow("PROPERTY", {{"Code", 200},
                      {"St_No", "9"},
                      {"Street", "Oak Street"},
                      {"Suburb", "Hamilton"},
                      {"GV", 350000},
                      {"Rates", "2100"},
                      {"Beds", 3},
                      {"Owner", 7},
                      {"Picture", "OWN1"}});
  addRow("PROPERTY", {{"Code", 201}, {"Street", "Elm Street"}});
  addRow("CONTACT", {{"Code", 7}, {"Surname", "Brown"}, {"Sper", "KH"}});
  addRow("CONTACT", {{"Code", 8}, {"Surname", "Green"}, {"Sper", "KH"}});
  TKivoStdListData &m = module();
  // Turns on the look-up of the contact's own property, and is set before the contacts open so
  // that their first calculation includes it.
  m.ContactProperty = true;
  m.chkProp.open();
  // Places the look-up table on a property that is not Brown's. The calculation has to search this
  // same table for owner 7, and the last check shows it returned to 201.
  ASSERT_TRUE(m.chkProp.locate("Code", 201));
  m.Contact.open();
  ASSERT_TRUE(m.Contact.locate("Code", 7));
  EXPECT_EQ(m.Contact.field("PropStreet").asString(), QStringLiteral("Oak Street"));
  EXPECT_EQ(m.Contact.field("PropGV").asString(), QStringLiteral("350000"));
  EXPECT_EQ(m.Contact.field("PropBeds").asString(), QStringLiteral("3"));
  EXPECT_TRUE(m.Contact.field("PropPhotoPath").asString().endsWith(QLatin1String("OWN1.jpg")));
  ASSERT_TRUE(m.Contact.locate("Code", 8));
  EXPECT_EQ(m.Contact.field("PropStreet").asString(), QString());
  EXPECT_TRUE(m.Contact.field("PropPhotoPath").asString().endsWith(QLatin1String("nopic.bmp")));
  // The look-up table is back where it stood.
  EXPECT_EQ(m.chkProp.field("Code").asInteger(), 201);
}

TEST_F(ListDataTest, PhotoPathUnderADeepPicturesFolderComesWhole) {
  // Deeper than the old field widths allowed for: a cut path would name no file.
  const QString deep =
      pictures.filePath(QStringLiteral("office-pictures-of-the-agency/kept-for-the-reports/and-letters"));
  ASSERT_TRUE(QDir().mkpath(deep));
  QFile photo(deep + QStringLiteral("/OWN1.jpg"));
  ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
  photo.close();
  // The setting is changed before the contacts open, so the path is built from the deep folder.
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), deep + QLatin1Char('/'));
  addRow("PROPERTY", {{"Code", 200}, {"Street", "Oak Street"}, {"Owner", 7}, {"Picture", "OWN1"}});
  addRow("CONTACT", {{"Code", 7}, {"Surname", "Brown"}, {"Sper", "KH"}});
  TKivoStdListData &m = module();
  m.ContactProperty = true;
  m.Contact.open();
  ASSERT_TRUE(m.Contact.locate("Code", 7));
  const QString path = m.Contact.field("PropPhotoPath").asString();
  // Makes sure the folder is long enough to test anything: a path of up to 100 characters would
  // not show a cut.
  EXPECT_GT(path.size(), 100);
  // Asks the file system instead of comparing text, since what counts is that the path still opens
  // the photo.
  EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(ListDataTest, SalespersonAndSolicitorRules) {
  setSystemField(QStringLiteral("Sys_No"), 4);
  TKivoStdListData &m = module();
  m.Spers.open();
  ASSERT_TRUE(m.Spers.append());
  m.Spers.field("LinkCode").setAsString(QStringLiteral("AD"));
  m.Spers.field("Surname").setAsString(QStringLiteral("Adams"));
  m.Spers.field("Ph1").setAsString(QStringLiteral("07 555 1234"));
  ASSERT_TRUE(m.Spers.post());
  // Posting a salesperson also writes a contact row, marked SP and given to the office (O), with
  // the surname taken over.
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Surname = 'Adams' and Status = 'SP' and Sper = 'O'")), 1);
  EXPECT_EQ(m.Spers.field("ChangeDate").asDate(), kToday);
  EXPECT_EQ(m.Spers.field("FullName").asString(), QStringLiteral("Adams"));
  EXPECT_EQ(m.Spers.field("FullPhone").asString(), QStringLiteral("Phone: 07 555 1234"));

  // Only solicitors with a link code are listed.
  addRow("CONTACT",
         {{"Code", 40}, {"Status", "SOL"}, {"Surname", "Smith"}, {"Company", "Smith Law"}, {"LinkCode", "SL"}});
  // A solicitor without a link code. The table opens after both rows are stored and must leave
  // this one out.
  addRow("CONTACT", {{"Code", 41}, {"Status", "SOL"}, {"Surname", "Nolink"}});
  m.Sol.open();
  EXPECT_EQ(m.Sol.recordCount(), 1);
  EXPECT_EQ(m.Sol.field("NameCompany").asString(), QStringLiteral("Smith of Smith Law"));
  ASSERT_TRUE(m.Sol.edit());
  // The user's change of status is overruled on saving: the row is stored as SOL again, because
  // otherwise it would drop out of the solicitors' own table.
  m.Sol.field("Status").setAsString(QStringLiteral("B"));
  ASSERT_TRUE(m.Sol.post());
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = 40 and Status = 'SOL' and Sper = 'O'")), 1);
}

TEST_F(ListDataTest, NewActivityOfTheListingBySignedInSalesperson) {
  // The new activity is expected to carry this system number, which the test does not set in the
  // row itself.
  setSystemField(QStringLiteral("Sys_No"), 4);
  addStandardListing();
  openListing();
  TKivoStdListData &m = module();
  // Salesperson and listing are filled in on appending: KH is signed in and listing 100 is the
  // current one.
  ASSERT_TRUE(m.Activity.append());
  EXPECT_EQ(m.Activity.field("Sper").asString(), QStringLiteral("KH"));
  EXPECT_EQ(m.Activity.field("Listing").asInteger(), 100);
  m.Activity.field("TypeID").setAsString(QStringLiteral("N"));
  m.Activity.field("Description").setAsString(QStringLiteral("Vendor rang"));
  ASSERT_TRUE(m.Activity.post());
  // The standard listing brings two activities, so the new code must be above 2. It is checked
  // after the post, which is where the row has to have one.
  EXPECT_GT(m.Activity.field("Code").asInteger(), 2);
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("Listing = 100 and Sys_no = 4 and Description = 'Vendor rang'")), 1);
}

TEST_F(ListDataTest, AdvertFeatureGroupsOfTheListingsCategory) {
  // Units have two headed pages; residential listings have none.
  for (const auto &[code, heading] : {std::pair{1, "Interior"}, std::pair{2, "Outside"}})
    addRow("EXHEAD",
           {{"Code", code}, {"Category", "UW"}, {"PageID", code}, {"Heading", heading}, {"ShowHeading", "Y"}});
  // Loads the pages under UW, the code that category U of listing 100 leads to, so that the text
  // is built on the same pages the module will use.
  const QList<FeaturesPageRow> pages = LoadFeaturesPages(QStringLiteral("UW"));
  ASSERT_EQ(pages.size(), 2);
  // One feature on each page, so each ends up in a group field of its own: Bedrooms in the first,
  // Pool in the second.
  const QString features = buildFeaturesText({{pages[0].page, {{FeatureKind::Short, "Bedrooms", "2", false}}},
                                              {pages[1].page, {{FeatureKind::Check, "Pool", QString(), true}}}});
  addRow("LISTINGS", {{"Code", 100}, {"Category", "U"}});
  addRow("LISTINGS", {{"Code", 101}, {"Category", "RES"}});
  addRow("ADTEXT", {{"Code", 1}, {"Listing", 100}, {"Features", features}});
  addRow("ADTEXT", {{"Code", 2}, {"Listing", 101}, {"Features", features}});
  TKivoStdListData &m = module();
  m.Listings.open();
  m.AdText.open();
  ASSERT_TRUE(m.Listings.locate("Code", 100));
  // A short feature shows its name and value, the ticked one only its name. The third group has no
  // page and stays empty.
  EXPECT_EQ(m.AdText.field("Features01").asString(), QStringLiteral("Bedrooms:2"));
  EXPECT_EQ(m.AdText.field("Features02").asString(), QStringLiteral("Pool"));
  EXPECT_EQ(m.AdText.field("Features03").asString(), QString());
  const QString plain = m.AdText.field("PlainTextFeatures").asString();
  EXPECT_TRUE(plain.contains(QLatin1String("Bedrooms"))) << plain.toStdString();
  // The stored text is rich text; a font size command left in it would mean that the formatting
  // was not removed.
  EXPECT_FALSE(plain.contains(QLatin1String("\\fs"))) << plain.toStdString();

  ASSERT_TRUE(m.Listings.locate("Code", 101));  // same text, read for a residential listing
  // The groups depend on the listing's category, not on the advert's text: the same features give
  // no groups for a listing whose category has no headed pages, while the plain text is the same.
  EXPECT_EQ(m.AdText.field("Features01").asString(), QString());
  EXPECT_EQ(m.AdText.field("PlainTextFeatures").asString(), plain);
}

TEST_F(ListDataTest, CurrentListingAddedAsOneReportRow) {
  addRow("LISTINGS", {{"Code", 100},
                      {"Ref", "A00100"},
                      {"Property", 200},
                      {"ListDate", QDate(2024, 3, 5)},
                      {"Bedrooms", 3},
                      {"ListPrice", 450000},
                      {"ListBy", "JB"}});
  addRow("CONTACT", {{"Code", 7}, {"Surname", "Brown"}, {"Sper", "KH"}});
  TKivoStdListData &m = module();
  m.Listings.open();
  m.Contact.open();
  Create_ReportDS();
  TReportDS &report = *ReportDS();
  // Starts from an empty report table, so that the single row counted below is the one added here.
  m.ClearReportTmp(report);
  // The numbers 2 and 5 arrive as SubGroup and Item, and L as the type. The rest is taken from the
  // rows on which the listing and contact tables stand.
  m.AddCurrentToReport(report, 2, 5, QStringLiteral("L"));

  db::Table tmp(QStringLiteral("tmp"));
  tmp.open();
  ASSERT_EQ(tmp.recordCount(), 1);
  EXPECT_EQ(tmp.field("GroupId").asInteger(), 1);
  EXPECT_EQ(tmp.field("SubGroup").asInteger(), 2);
  EXPECT_EQ(tmp.field("Item").asInteger(), 5);
  EXPECT_EQ(tmp.field("TypeID").asString(), QStringLiteral("L"));
  EXPECT_EQ(tmp.field("Listing").asInteger(), 100);
  EXPECT_EQ(tmp.field("Prop").asInteger(), 200);
  // Days on the market up to the test's date: from 5 to 15 March 2024 are 10 days.
  EXPECT_EQ(tmp.field("Dom").asInteger(), 10);
  EXPECT_EQ(tmp.field("Beds").asString(), QStringLiteral("3"));
  EXPECT_EQ(tmp.field("ListPrice").asFloat(), 450000.0);
  EXPECT_EQ(tmp.field("ListDate").asDate(), QDate(2024, 3, 5));
  EXPECT_EQ(tmp.field("SperLinkCode").asString(), QStringLiteral("JB"));
  EXPECT_EQ(tmp.field("Contact").asInteger(), 7);

  // A sale has no place here: said so, and only the contact is filled.
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Should not get Sales in KivoStdData reports");
  // A row is still added for the sale, as the count of 2 shows, but its listing number stays 0 and
  // only the contact is taken over.
  m.AddCurrentToReport(report, 2, 6, QStringLiteral("S"));
  tmp.refresh();
  EXPECT_EQ(tmp.recordCount(), 2);
  ASSERT_TRUE(tmp.locate("Item", 6));
  EXPECT_EQ(tmp.field("Listing").asInteger(), 0);
  EXPECT_EQ(tmp.field("Contact").asInteger(), 7);

  m.ClearReportTmp(report);
  tmp.refresh();
  EXPECT_TRUE(tmp.isEmpty());
}

// ---- Operations

struct FeaturesCategoryCase {
  const char *name;
  const char *category;
  // The code under which the feature pages are kept, not the listing's own category.
  const char *features;
};

class FeaturesCategoryTest : public ListDataTest, public ::testing::WithParamInterface<FeaturesCategoryCase> {};

TEST_P(FeaturesCategoryTest, FromTheListingsCategory) {
  addRow("LISTINGS", {{"Code", 100}, {"Category", GetParam().category}});
  TKivoStdListData &m = module();
  m.Listings.open();
  EXPECT_EQ(m.GetFeaturesCategory(), QLatin1String(GetParam().features));
}

// Categories U and UWU share UW, COM leads to C, and the others tried here, including an empty
// category, fall back to R1.
INSTANTIATE_TEST_SUITE_P(
    Categories, FeaturesCategoryTest,
    ::testing::Values(FeaturesCategoryCase{"Unit", "U", "UW"}, FeaturesCategoryCase{"UnitWalkUp", "UWU", "UW"},
                      FeaturesCategoryCase{"Commercial", "COM", "C"}, FeaturesCategoryCase{"Residential", "RES", "R1"},
                      FeaturesCategoryCase{"Lifestyle", "L", "R1"}, FeaturesCategoryCase{"Empty", "", "R1"}),
    [](const auto &row) { return std::string(row.param.name); });

// Names are given without an ending, and both a jpg and a bmp file are found. Blanks around the
// name do not matter.
TEST_F(ListDataTest, PictureExistsOnlyForPlainNamesWithAFile) {
  addPicture(QStringLiteral("A00100.jpg"));
  addPicture(QStringLiteral("B7.bmp"));
  addPicture(QStringLiteral("VNZ.jpg"));
  TKivoStdListData &m = module();
  EXPECT_TRUE(m.PictureExists(QStringLiteral("A00100")));
  EXPECT_TRUE(m.PictureExists(QStringLiteral(" B7 ")));
  // VNZ.jpg is there, yet the answer is no: this name is turned away whatever the folder holds.
  EXPECT_FALSE(m.PictureExists(QStringLiteral("VNZ")));
  EXPECT_FALSE(m.PictureExists(QString()));
  EXPECT_FALSE(m.PictureExists(QStringLiteral("C9")));
  // A name that leads out of the pictures folder is not a plain name and is refused.
  EXPECT_FALSE(m.PictureExists(QStringLiteral("../B7")));
}

// The vendor is only being looked at when the address is copied, so the method has to store the
// change itself and return the vendor to browsing. The suburb goes into Add2.
TEST_F(ListDataTest, CopyAddressToVendorPostsABrowsingVendor) {
  addStandardListing();
  openListing();
  TKivoStdListData &m = module();
  m.CopyAddressToVendor();
  EXPECT_EQ(m.Vendor.state(), DatasetState::Browse);
  EXPECT_EQ(
      rows("CONTACT", QStringLiteral("Code = 300 and StNo = '12A' and Street = 'Main Street' and Add2 = 'Hamilton'")),
      1);
  // Gives up whatever editing of the listing the change of its vendor may have set off.
  m.Listings.cancel();
}

TEST_F(ListDataTest, ResetSelectionEmptiesStateAndSetsTheSoldDates) {
  // Commas separate the references, and quotes hold together one that contains a blank: two
  // entries, A* and B 1, are expected.
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("ListingReferenceFilter"),
                        QStringLiteral("A*,\"B 1\""));
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("SalesGoBackMonths"), QStringLiteral("3"));
  TKivoStdListData &m = module();
  // The lists are held by pointer and made when first needed. This one is filled before the reset
  // to show that it is emptied but not thrown away.
  m.SelectionLists[TKivoStdListData::slSuburbs] = std::make_unique<QStringList>(QStringList{"Hamilton"});
  m.ListPriceRange = {true, 100000, 500000, 1};
  m.ActivityFilter.Active = QStringLiteral("Y");
  m.SelectionDates[TKivoStdListData::sdExpiryTo] = QStringLiteral("01/01/2025");
  m.PhotoFilter = 1;
  m.OnlyMyListings = m.OnlyMySales = true;

  m.ResetSelection();
  EXPECT_TRUE(m.SelectionLists[TKivoStdListData::slSuburbs]->isEmpty());
  // Nobody made this list here, but the settings hold references for it, so the reset has to
  // create it before filling it.
  ASSERT_TRUE(m.SelectionLists[TKivoStdListData::slListingRefs]);
  EXPECT_EQ(*m.SelectionLists[TKivoStdListData::slListingRefs], QStringList({"A*", "B 1"}));
  EXPECT_FALSE(m.SelectionLists[TKivoStdListData::slStreets]);  // a list nobody made stays unmade
  EXPECT_FALSE(m.ListPriceRange.Active);
  EXPECT_NE(m.ActivityFilter.Active, QStringLiteral("Y"));
  EXPECT_EQ(m.SelectionDates[TKivoStdListData::sdExpiryTo], QString());
  // Three months back from 15 March 2024 is December, and the range starts on the first of that
  // month. It ends on the current day.
  EXPECT_EQ(m.SelectionDates[TKivoStdListData::sdSoldFrom], QStringLiteral("01/12/2023"));
  EXPECT_EQ(m.SelectionDates[TKivoStdListData::sdSoldTo], QStringLiteral("15/03/2024"));
  EXPECT_EQ(m.PhotoFilter, 0);
  EXPECT_FALSE(m.OnlyMyListings);
  EXPECT_FALSE(m.OnlyMySales);
}

// A missing setting and one that is no number ("soon") both count as 12 months, so the sold range
// starts on 1 March 2023.
TEST_F(ListDataTest, SalesGoBackMonthsDefaultsToAYear) {
  TKivoStdListData &m = module();
  EXPECT_EQ(m.SalesGoBackMonths(), 12);
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("SalesGoBackMonths"), QStringLiteral("soon"));
  EXPECT_EQ(m.SalesGoBackMonths(), 12);
  m.ResetSelection();
  EXPECT_EQ(m.SelectionDates[TKivoStdListData::sdSoldFrom], QStringLiteral("01/03/2023"));
}

// ---- A listing and its details saved as one

TEST_F(ListDataTest, AListingWhoseOwnWriteIsStaleWritesNoneOfItsDetails) {
  addStandardListing();
  openListing();
  TKivoStdListData &m = module();
  ASSERT_TRUE(m.Listings.edit());
  m.Prop.field("Street").setAsString(QStringLiteral("High Street"));
  m.Vendor.field("Surname").setAsString(QStringLiteral("Smith"));
  m.AdText.field("Heading").setAsString(QStringLiteral("Sunny"));
  // Another workstation saves the same listing meanwhile.
  test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  // A failed assertion inside a helper ends only the helper; the macro ends the test too, so the
  // post below is not tried without the competing save.
  ASSERT_NO_FATAL_FAILURE(test::saveOnSecondWorkstation(QStringLiteral("KIVO2"), QStringLiteral("LISTINGS"), 100,
                                                        QStringLiteral("Status"), QStringLiteral("C")));
  EXPECT_THROW(m.Listings.post(), db::DbError);

  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200 and Street = 'Main Street'")), 1);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = 300 and Surname = 'Jones'")), 1);
  EXPECT_EQ(rows("ADTEXT", QStringLiteral("Code = 1 and Heading = 'Primary'")), 1);
  // Every edit is still there to be fixed and saved again.
  EXPECT_EQ(m.Listings.state(), DatasetState::Edit);
  EXPECT_EQ(m.Prop.state(), DatasetState::Edit);
  EXPECT_EQ(m.Prop.field("Street").asString(), QStringLiteral("High Street"));
  EXPECT_EQ(m.Vendor.state(), DatasetState::Edit);
  EXPECT_EQ(m.Vendor.field("Surname").asString(), QStringLiteral("Smith"));
  EXPECT_EQ(m.AdText.state(), DatasetState::Edit);
  EXPECT_EQ(m.AdText.field("Heading").asString(), QStringLiteral("Sunny"));
}

// The advert is the last detail a listing posts with itself: when it fails, the property and the
// vendor were written already in the listing's transaction. Whether its rule refuses silently or
// its post raises, for a new listing and for a listing being changed, none of the rows is kept,
// every edit stays to be saved again, and saving again stores each row once.
struct FailingAdvertCase {
  const char *name;
  // Chooses between appending and editing, and with it the state, Insert or Edit, to which all
  // four tables must return.
  bool newListing;
  bool raises;  // an error rather than a silent refusal
};

class FailingAdvertTest : public ListDataTest, public ::testing::WithParamInterface<FailingAdvertCase> {};

// Replaces the advert's own rule with one that fails while a flag is set. The first post must
// leave no row behind, and the second, with the flag cleared, must store each row exactly once.
TEST_P(FailingAdvertTest, NothingOfTheListingIsKeptAndItSavesAgain) {
  addStandardListing();
  openListing();
  TKivoStdListData &m = module();
  // Taken before the edit begins; the same numbers must hold after the failure, and one more of
  // each after a new listing is finally saved.
  const int properties = rows("PROPERTY"), contacts = rows("CONTACT"), listings = rows("LISTINGS"),
            adverts = rows("ADTEXT");
  ASSERT_TRUE(GetParam().newListing ? m.Listings.append() : m.Listings.edit());
  if (GetParam().newListing)
    m.Listings.field("Ref").setAsString(QStringLiteral("A00200"));
  m.Prop.field("Street").setAsString(QStringLiteral("High Street"));
  m.Vendor.field("Surname").setAsString(QStringLiteral("Smith"));
  m.AdText.field("Heading").setAsString(QStringLiteral("Sunny"));
  // Copied before it is replaced, so the module's own rule still runs and the failure comes in
  // addition to it.
  const db::Dataset::Event rule = m.AdText.beforePost;
  bool failing = true;
  // Refers to failing by reference, so clearing that flag further down changes what the handler
  // does without installing another one.
  m.AdText.beforePost = [&](db::Dataset &ds) {
    rule(ds);
    if (!failing)
      return;
    if (GetParam().raises)
      throw db::DbError(db::DbErrorKind::General, QStringLiteral("The disk is full"), QStringLiteral("ADTEXT"));
    // Stops the post without an error, which is why post() returns false in this case instead of
    // throwing.
    db::abortSilently();
  };
  if (GetParam().raises)
    EXPECT_THROW(m.Listings.post(), db::DbError);
  else
    EXPECT_FALSE(m.Listings.post());

  EXPECT_EQ(rows("PROPERTY"), properties);
  EXPECT_EQ(rows("CONTACT"), contacts);
  EXPECT_EQ(rows("LISTINGS"), listings);
  EXPECT_EQ(rows("ADTEXT"), adverts);
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Street = 'High Street'")), 0);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Surname = 'Smith'")), 0);
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200 and Street = 'Main Street'")), 1);
  // A new listing must return to insertion, not to editing: if its details took themselves for
  // stored rows, the second save would try to update rows that do not exist.
  const DatasetState editing = GetParam().newListing ? DatasetState::Insert : DatasetState::Edit;
  for (db::Table *t : {&m.Listings, &m.Prop, &m.Vendor, &m.AdText})
    EXPECT_EQ(t->state(), editing) << t->objectName().toStdString();
  EXPECT_EQ(m.Prop.field("Street").asString(), QStringLiteral("High Street"));
  EXPECT_EQ(m.Vendor.field("Surname").asString(), QStringLiteral("Smith"));
  EXPECT_EQ(m.AdText.field("Heading").asString(), QStringLiteral("Sunny"));

  failing = false;
  ASSERT_TRUE(m.Listings.post());
  // A changed listing adds no rows, a new one adds one to each table; a larger number would mean
  // that the failed attempt had been stored after all.
  const int added = GetParam().newListing ? 1 : 0;
  EXPECT_EQ(rows("PROPERTY"), properties + added);
  EXPECT_EQ(rows("CONTACT"), contacts + added);
  EXPECT_EQ(rows("LISTINGS"), listings + added);
  EXPECT_EQ(rows("ADTEXT"), adverts + added);
  // Read from the saved listing, so the same checks serve both cases: 200 and 300 for the changed
  // listing, the newly drawn codes for the new one.
  const int property = m.Listings.field("Property").asInteger(), vendor = m.Listings.field("Vendor").asInteger();
  EXPECT_EQ(
      rows("PROPERTY", QStringLiteral("Code = %1 and Street = 'High Street' and Owner = %2").arg(property).arg(vendor)),
      1);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = %1 and Surname = 'Smith'").arg(vendor)), 1);
  EXPECT_EQ(
      rows("ADTEXT", QStringLiteral("Listing = %1 and Heading = 'Sunny'").arg(m.Listings.field("Code").asInteger())),
      1);
}

INSTANTIATE_TEST_SUITE_P(Advert, FailingAdvertTest,
                         ::testing::Values(FailingAdvertCase{"NewListingRefused", true, false},
                                           FailingAdvertCase{"NewListingRaising", true, true},
                                           FailingAdvertCase{"ChangedListingRefused", false, false},
                                           FailingAdvertCase{"ChangedListingRaising", false, true}),
                         [](const auto &row) { return std::string(row.param.name); });

// ---- A property deleted as unused while another workstation links a listing to it

// Workstation A deletes property 201 as unused (the rule both delete paths share) in a thread of
// its own, with its own connection; `middle` runs between the check-and-delete and the commit.
class PropertyDeleter {
public:
  // The thread starts at once, in the constructor. Without a middle step the empty function is
  // skipped and the commit follows straight after the deletion.
  explicit PropertyDeleter(std::function<void()> middle = {})
      : m_thread([this, middle = std::move(middle)] {
          // An exception leaving a thread's function would end the whole program, so it is turned
          // into text that the test can compare.
          try {
            // Opened before the check, so that looking for users of the property and deleting it
            // form one unit until the commit.
            db::Transaction tx(QStringLiteral("KIVO"), db::Transaction::Mode::Immediate);
            DeletePropertyIfUnused(201);
            // Set after the deletion but before the commit: a test that sees it knows that the
            // other side now has an uncommitted deletion open.
            checked = true;
            if (middle)
              middle();
            tx.commit();
          } catch (const std::exception &e) {
            error = e.what();
          }
          // Closes the connections this thread opened, after the transaction has gone out of scope
          // and on the way through an error as well.
          db::closeConnections();
          done = true;
        }) {}
  // A std::thread destroyed while still joinable ends the program, so leaving a test early through
  // a failed assertion must join too.
  ~PropertyDeleter() { join(); }
  // May be called more than once: after the first join the thread is no longer joinable, and the
  // destructor's call does nothing.
  void join() {
    if (m_thread.joinable())
      m_thread.join();
  }
  // Atomic because the test reads them while the thread is running. The error text is a plain
  // string written before done is set, so it can be read once the thread has been joined.
  std::atomic<bool> checked{false}, done{false};
  std::string error;

private:
  std::thread m_thread;  // last: started once the flags exist
};

// How long one side keeps its transaction open, so that the other has time to run into it and has
// to wait.
constexpr auto kHold = std::chrono::milliseconds(300);

class LinkWhileDeletingTest : public ListDataTest {
protected:
  // Property 201 has no listing or sale naming it, so the deletion would go through if nobody
  // linked to it in the meantime.
  void SetUp() override {
    ListDataTest::SetUp();
    addStandardListing();
    addRow("PROPERTY", {{"Code", 201}, {"Street", "Side Road"}});
    openListing();
  }
  // Only puts the change into the edited row; the test decides when to post it and thereby when
  // the link reaches the database.
  void linkToProperty201() {
    ASSERT_TRUE(module().Listings.edit());
    module().Listings.field("Property").setAsInteger(201);
  }
};

TEST_F(LinkWhileDeletingTest, TheDeleteWaitsSeesTheListingAndKeepsTheProperty) {
  // An outer transaction around the post: the listing is written inside it, but the link to 201 is
  // not yet visible to others as committed.
  db::Transaction tx(QStringLiteral("KIVO"));  // B's listing saved, not yet committed
  linkToProperty201();
  ASSERT_TRUE(module().Listings.post());
  PropertyDeleter a;
  // Gives the thread time to reach its check. If that check did not wait, it would see no user of
  // property 201, and done would be set by now.
  std::this_thread::sleep_for(kHold);
  EXPECT_FALSE(a.done) << "the check did not wait for the listing being linked";
  tx.commit();
  // The join comes before the error and the rows are read, so the deletion's decision has been
  // made by then.
  a.join();
  EXPECT_EQ(a.error, std::string());
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 201")), 1);
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Code = 100 and Property = 201")), 1);
}

// The opposite order: the deletion is made first and held open while the listing is being linked.
// The post has to wait for the commit and then find that property 201 is gone.
TEST_F(LinkWhileDeletingTest, TheLinkWaitsFindsThePropertyGoneAndSavesNothing) {
  PropertyDeleter a([] { std::this_thread::sleep_for(kHold); });
  // Waits in steps of 10 milliseconds, for about 10 seconds at most, until the deletion has been
  // made. It stops early when the thread has ended, so a failure there does not cost the full
  // time.
  for (int i = 0; i < 1000 && !a.checked && !a.done; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(a.checked) << a.error;
  linkToProperty201();
  // A change in the listing's present property, 200, that is saved together with the listing. It
  // shows below whether the refused save also took back its details.
  module().Prop.field("Street").setAsString(QStringLiteral("High Street"));
  EXPECT_THROW(module().Listings.post(), db::DbError);
  a.join();
  EXPECT_EQ(a.error, std::string());
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 201")), 0);
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Property = 201")), 0);
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200 and Street = 'Main Street'")), 1);
  // The listing stays in editing, so the user can choose another property and save again.
  EXPECT_EQ(module().Listings.state(), DatasetState::Edit);
}

// ---- The same for a sale, which names a property and a vendor too

// Sale 50 of the standard listing's property 200 and vendor 300, open with its property; property
// 201 is the one being deleted.
class SaleLinkWhileDeletingTest : public ListDataTest {
protected:
  // The sale already has a valid property and vendor, so in the tests the change to 201 or to a
  // missing row is the one thing that can be refused.
  void SetUp() override {
    ListDataTest::SetUp();
    addStandardListing();
    addRow("PROPERTY", {{"Code", 201}, {"Street", "Side Road"}});
    addRow("SALES", {{"Code", 50}, {"Property", 200}, {"Vendor", 300}});
    TKivoStdListData &m = module();
    m.sales.open();
    m.propSales.open();
    ASSERT_TRUE(m.sales.locate("Code", 50));
  }
  void linkSaleToProperty201() {
    ASSERT_TRUE(module().sales.edit());
    module().sales.field("Property").setAsInteger(201);
  }
};

// As for the listing: while the sale's link is uncommitted the deletion has to wait, and after the
// commit it finds sale 50 using property 201 and leaves it.
TEST_F(SaleLinkWhileDeletingTest, TheDeleteWaitsSeesTheSaleAndKeepsTheProperty) {
  db::Transaction tx(QStringLiteral("KIVO"));  // B's sale saved, not yet committed
  linkSaleToProperty201();
  ASSERT_TRUE(module().sales.post());
  PropertyDeleter a;
  std::this_thread::sleep_for(kHold);
  EXPECT_FALSE(a.done) << "the check did not wait for the sale being linked";
  tx.commit();
  a.join();
  EXPECT_EQ(a.error, std::string());
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 201")), 1);
  EXPECT_EQ(rows("SALES", QStringLiteral("Code = 50 and Property = 201")), 1);
}

// The sale meets a deletion that has been made but not committed. Its post waits and is then
// refused with a message of its own, since a bare database error would not tell the user what
// happened.
TEST_F(SaleLinkWhileDeletingTest, TheSaleWaitsFindsThePropertyGoneAndSavesNothing) {
  PropertyDeleter a([] { std::this_thread::sleep_for(kHold); });
  for (int i = 0; i < 1000 && !a.checked && !a.done; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(a.checked) << a.error;
  linkSaleToProperty201();
  module().propSales.field("Street").setAsString(QStringLiteral("High Street"));
  QString refusal;
  // Caught by hand because the message is compared. If the post raised nothing, refusal would stay
  // empty and the comparison would fail.
  try {
    module().sales.post();
  } catch (const db::DbError &e) {
    refusal = e.message();
  }
  EXPECT_EQ(refusal, QStringLiteral("The property of this sale was deleted by another user"));
  a.join();
  EXPECT_EQ(a.error, std::string());
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 201")), 0);
  EXPECT_EQ(rows("SALES", QStringLiteral("Property = 201")), 0);
  // The sale's own property, written first in the same transaction, went back with it.
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200 and Street = 'Main Street'")), 1);
  EXPECT_EQ(module().sales.state(), DatasetState::Edit);
  EXPECT_EQ(module().propSales.state(), DatasetState::Edit);
  // The typed street is still in the property's buffer although its write was taken back, so
  // saving again does not need it typed a second time.
  EXPECT_EQ(module().propSales.field("Street").asString(), QStringLiteral("High Street"));
}

// The sale's own row is up to date and only its property has changed elsewhere. The error from the
// property's write must also keep the new price from being stored.
TEST_F(SaleLinkWhileDeletingTest, ASaleWhosePropertyWriteIsStaleIsNotSaved) {
  TKivoStdListData &m = module();
  ASSERT_TRUE(m.sales.edit());
  m.sales.field("SalePrice").setAsInteger(650000);
  m.propSales.field("Street").setAsString(QStringLiteral("High Street"));
  // Another workstation saves the same property meanwhile.
  test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  // The other workstation changes the suburb, a different field from the street edited here. That
  // is enough to make the edit stale, because the check concerns the row.
  ASSERT_NO_FATAL_FAILURE(test::saveOnSecondWorkstation(QStringLiteral("KIVO2"), QStringLiteral("PROPERTY"), 200,
                                                        QStringLiteral("Suburb"), QStringLiteral("Frankton")));
  EXPECT_THROW(m.sales.post(), db::DbError);
  EXPECT_EQ(rows("SALES", QStringLiteral("Code = 50 and SalePrice = 650000")), 0);
  // The stored property has the other workstation's suburb and the old street: this side overwrote
  // nothing.
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200 and Street = 'Main Street' and Suburb = 'Frankton'")), 1);
  EXPECT_EQ(m.sales.state(), DatasetState::Edit);
  EXPECT_EQ(m.propSales.field("Street").asString(), QStringLiteral("High Street"));
}

struct SaleParentCase {
  const char *name;
  // The link field that is set to 999; it is also the column name under which that value is
  // stored.
  const char *field;
  const char *refusal;
};

// Code 999 names no row: a sale newly naming it is refused, one that already named it still saves.
class SaleNamingAMissingRowTest : public SaleLinkWhileDeletingTest,
                                  public ::testing::WithParamInterface<SaleParentCase> {};

// The link is changed from an existing row to one that does not exist, so the check runs and the
// sale keeps its stored property and vendor.
TEST_P(SaleNamingAMissingRowTest, NewlyNamedIsRefused) {
  TKivoStdListData &m = module();
  ASSERT_TRUE(m.sales.edit());
  m.sales.field(GetParam().field).setAsInteger(999);
  QString refusal;
  try {
    m.sales.post();
  } catch (const db::DbError &e) {
    refusal = e.message();
  }
  EXPECT_EQ(refusal, QLatin1String(GetParam().refusal));
  EXPECT_EQ(rows("SALES", QStringLiteral("Code = 50 and Property = 200 and Vendor = 300")), 1);
  EXPECT_EQ(m.sales.state(), DatasetState::Edit);
}

// Here 999 is in the stored sale already and the edit does not touch it. Only a changed link is
// checked; otherwise an old sale whose property or vendor is gone could not be saved any more.
TEST_P(SaleNamingAMissingRowTest, AlreadyNamedStillSaves) {
  QVariantMap sale{{"Code", 51}, {"Property", 200}, {"Vendor", 300}};
  // Replaces the property or the vendor set in the line above, so the row has one missing link and
  // one valid one.
  sale.insert(QLatin1String(GetParam().field), 999);
  addRow("SALES", sale);
  TKivoStdListData &m = module();
  // The sales table was opened in the set-up, before this row was added, so it has to be read
  // again to find it.
  m.sales.refresh();
  ASSERT_TRUE(m.sales.locate("Code", 51));
  ASSERT_TRUE(m.sales.edit());
  m.sales.field("SalePrice").setAsInteger(650000);
  ASSERT_TRUE(m.sales.post());
  EXPECT_EQ(rows("SALES", QStringLiteral("Code = 51 and SalePrice = 650000")), 1);
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 999")), 0) << "no blank property was made for it";
}

INSTANTIATE_TEST_SUITE_P(
    Parents, SaleNamingAMissingRowTest,
    ::testing::Values(SaleParentCase{"Property", "Property", "The property of this sale was deleted by another user"},
                      SaleParentCase{"Vendor", "Vendor", "The vendor of this sale was deleted by another user"}),
    [](const auto &row) { return std::string(row.param.name); });

// A new listing names the property and vendor its post inserts, which need no lock; one set to
// name another row instead (999, none) is still checked and refused, and nothing of it is saved.
class NewListingNamingAMissingRowTest : public LinkWhileDeletingTest,
                                        public ::testing::WithParamInterface<SaleParentCase> {};

// Drives one new listing through both outcomes. Naming 999 fails the post and takes the new
// property and vendor back with it; naming the listing's own row again makes the same listing
// save.
TEST_P(NewListingNamingAMissingRowTest, NewlyNamedIsRefusedItsOwnAreSaved) {
  TKivoStdListData &m = module();
  const int listingsBefore = rows("LISTINGS"), propertiesBefore = rows("PROPERTY"), contactsBefore = rows("CONTACT");
  ASSERT_TRUE(m.Listings.append());
  m.Listings.field("Ref").setAsString(QStringLiteral("N00001"));
  m.Prop.field("Street").setAsString(QStringLiteral("New Road"));
  m.Vendor.field("Surname").setAsString(QStringLiteral("Newman"));
  // The code drawn by the append, kept because the next line overwrites it and the second save
  // needs it back.
  const int own = m.Listings.field(GetParam().field).asInteger();
  m.Listings.field(GetParam().field).setAsInteger(999);
  QString refusal;
  try {
    m.Listings.post();
  } catch (const db::DbError &e) {
    refusal = e.message();
  }
  EXPECT_EQ(refusal, QLatin1String(GetParam().refusal));
  // All three counts must be as before: property and vendor are inserted in the same transaction
  // as the listing and may not outlive its refusal.
  EXPECT_EQ(rows("LISTINGS"), listingsBefore);
  EXPECT_EQ(rows("PROPERTY"), propertiesBefore) << "the new property went back with the listing";
  EXPECT_EQ(rows("CONTACT"), contactsBefore) << "the new vendor went back with the listing";
  // Still an insertion, so the second post creates the rows rather than trying to change them.
  EXPECT_EQ(m.Listings.state(), DatasetState::Insert);

  // Named back to its own new row, the listing saves with its property and vendor.
  m.Listings.field(GetParam().field).setAsInteger(own);
  ASSERT_TRUE(m.Listings.post());
  // Read again after the post; one of the two is the code that was put back, and the stored rows
  // must match both.
  const int property = m.Listings.field("Property").asInteger(), vendor = m.Listings.field("Vendor").asInteger();
  EXPECT_EQ(
      rows("LISTINGS", QStringLiteral("Ref = 'N00001' and Property = %1 and Vendor = %2").arg(property).arg(vendor)),
      1);
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = %1 and Street = 'New Road'").arg(property)), 1);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Code = %1 and Surname = 'Newman'").arg(vendor)), 1);
}

// Uses the same case type as the sales tests; only the messages differ, since they name the
// listing.
INSTANTIATE_TEST_SUITE_P(Parents, NewListingNamingAMissingRowTest,
                         ::testing::Values(SaleParentCase{"Property", "Property",
                                                          "The property of this listing was deleted by another user"},
                                           SaleParentCase{"Vendor", "Vendor",
                                                          "The vendor of this listing was deleted by another user"}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
