// The record rules and calculated-field helpers on real tables of both engines and on in-memory rows.
#include "DataFixture.h"

#include "data/core/ActivityAdder.h"
#include "data/core/StdCalcFields.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/MemDataset.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QSet>

#include <algorithm>

using namespace kivo;
using kivo::test::ShellTest;

namespace {

// The date the rules stamp while fixedPermission() is in force. The tests that run without a
// permission object compare with the real current date instead.
const QDate kToday(2024, 3, 15);
// Lies far from kToday, so a date that was kept can be told from one the rule stamped.
const QDate kLongAgo(2001, 1, 1);

// ---- Phone, name, address and e-mail fields, computed as calculated fields

class PhoneFieldsTest : public ShellTest {
protected:
  // The input fields are 50 wide. The calculated ones get 200, because they hold several inputs
  // joined together with labels and separators.
  void SetUp() override {
    ShellTest::SetUp();
    for (const char *f : {"Tit_Init", "Surname", "Ph1", "Ph2", "Ph3", "Ph1Type", "Ph2Type", "Ph3Type", "Fax", "Email",
                          "Add1", "Add2", "Add3", "PostCode"})
      ds.addField(QLatin1String(f), db::FieldType::Alpha, 50);
    for (const char *f : {"Target", "MobilePhone", "WorkPhone", "HomePhone", "FullName", "FullEmail", "Address"})
      ds.addField(QLatin1String(f), db::FieldType::Alpha, 200);
  }
  // Stores one row from the map; a key must name a field added in SetUp. The row ends up posted,
  // so a test calls edit() before it lets a helper write into it.
  void fill(const QVariantMap &values) {
    ds.open();
    ds.append();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      ds.field(it.key()).setValue(it.value());
    // A failed ASSERT leaves just this helper, not the calling test, which would go on with a row
    // that is not stored.
    ASSERT_TRUE(ds.post());
  }
  db::MemDataset ds;
};

// Ph1 has a number but no type and is labelled as a plain phone. Ph3 has a type but no number, so
// its whole group drops out, label and separator included.
TEST_F(PhoneFieldsTest, GroupsLabelledInOrderWithoutEmptyNumbers) {
  fill({{"Ph1", "09 555 1234"},
        {"Ph1Type", ""},
        {"Ph2", "021 555"},
        {"Ph2Type", "Mob"},
        {"Ph3", ""},
        {"Ph3Type", "W"},
        {"Fax", "09 555 9999"},
        {"Email", "ann@example.nz"}});
  // The helpers write their results into fields of the current row, so the row is put back into
  // edit state first.
  ds.edit();
  // With these flags the labels are single letters, the groups are joined by a comma and a blank,
  // and the e-mail address is left out.
  CalcFullPhone(ds, QStringLiteral("Target"), true, false, false);
  EXPECT_EQ(ds.field("Target").asString(), QStringLiteral("P:09 555 1234, M:021 555, F:09 555 9999"));
  // The same call also fills the fields for single kinds of phone, not just the target it was
  // given: Ph2 has type Mob, so its number lands here.
  EXPECT_EQ(ds.field("MobilePhone").asString(), QStringLiteral("021 555"));
  // Ph3 carries the type W but no number, so there is nothing to put here.
  EXPECT_EQ(ds.field("WorkPhone").asString(), QString());

  // All three flags are reversed: labels become whole words, each group gets its own line and the
  // e-mail address joins the end. The new text replaces the earlier one in Target and is not added
  // to it.
  CalcFullPhone(ds, QStringLiteral("Target"), false, true, true);
  EXPECT_EQ(ds.field("Target").asString(),
            QStringLiteral("Phone: 09 555 1234\nMobile: 021 555\nFax: 09 555 9999\nEmail: ann@example.nz"));
  // Whole type match only: "Mob" is not "M".
  EXPECT_EQ(GetPhoneNoFromType(ds, QStringLiteral("M")), QString());
  // No phone slot has the type F here. The number comes from the Fax field, which this type stands
  // for.
  EXPECT_EQ(GetPhoneNoFromType(ds, QStringLiteral("F")), QStringLiteral("09 555 9999"));
}

// Add2 is a single blank and counts as empty, so the address gets no line for it. The postcode
// goes on the line of the last address part, after three blanks, and the text ends in a line
// break.
TEST_F(PhoneFieldsTest, NameAddressAndEmail) {
  fill({{"Tit_Init", "Mr J"},
        {"Surname", "Smith"},
        {"Email", "js@example.nz"},
        {"Add1", "12 Main Street"},
        {"Add2", " "},
        {"Add3", "Hamilton"},
        {"PostCode", "3204"}});
  ds.edit();
  CalcFullName(ds, QStringLiteral("FullName"));
  CalcFullEmail(ds);
  CalcFullAddress(ds, QStringLiteral("Address"));
  EXPECT_EQ(ds.field("FullName").asString(), QStringLiteral("Mr J Smith"));
  EXPECT_EQ(ds.field("FullEmail").asString(), QStringLiteral("\"Mr J Smith\" <js@example.nz>"));
  EXPECT_EQ(ds.field("Address").asString(), QStringLiteral("12 Main Street\nHamilton   3204\n"));

  // The setting is changed between two calls on the same row, so the helper has to see the new
  // value on its next call. It then writes the bare address over the one with the quoted name.
  kivoIni().writeBool(QStringLiteral("email"), QStringLiteral("nonames"), true);
  CalcFullEmail(ds);
  EXPECT_EQ(ds.field("FullEmail").asString(), QStringLiteral("js@example.nz"));
}

// ---- Contact rules on the CONTACT table

struct ContactCase {
  const char *name;
  const char *status;
  // The salesperson already on the contact before the post; empty leaves the rule to find one.
  const char *sper;
  // Handed to the rule as its second argument. It is used when the contact has no salesperson of
  // its own, and it comes before the signed-in one.
  const char *givenSper;
  const char *permissionSper;  // nullptr: no permission object
  const char *typeId;
  const char *expectedSper;
  const char *expectedTypeId;
};

class ContactRuleTest : public ShellTest, public ::testing::WithParamInterface<ContactCase> {};

// Follows the order in which the rule picks a salesperson. A status of SP or SOL gives O, even
// over a value already there (AB becomes O). Otherwise the contact's own value stays, then comes
// the given one, then the signed-in one, and with none of these the field stays empty.
TEST_P(ContactRuleTest, SalespersonAndTypes) {
  const ContactCase &c = GetParam();
  // Without this call there is no permission object, and so no signed-in salesperson for the rule
  // to fall back on.
  if (c.permissionSper)
    fixedPermission(QLatin1String(c.permissionSper));
  db::Table t(QStringLiteral("CONTACT"));
  // The rule runs inside post(), so the hook has to be in place before the row is posted. It
  // captures by reference, which works because the case outlives the table.
  t.beforePost = [&](db::Dataset &ds) { BeforePostContact(ds, QLatin1String(c.givenSper)); };
  t.open();
  t.append();
  t.field("Status").setAsString(QLatin1String(c.status));
  t.field("Sper").setAsString(QLatin1String(c.sper));
  t.field("TypeID").setAsString(QLatin1String(c.typeId));
  ASSERT_TRUE(t.post());
  // The test sets no code, so a positive one shows that the row was numbered on its way into the
  // table.
  EXPECT_GT(t.field("Code").asInteger(), 0);
  EXPECT_EQ(t.field("Sper").asString(), QLatin1String(c.expectedSper));
  EXPECT_EQ(t.field("TypeID").asString(), QLatin1String(c.expectedTypeId));
}

// In the comma cases a run of commas shrinks to one and leading commas go, while a single trailing
// comma stays: ",,BUY,,VEND" becomes "BUY,VEND", and "BUY,,,,VEND," becomes "BUY,VEND,".
INSTANTIATE_TEST_SUITE_P(
    Contacts, ContactRuleTest,
    ::testing::Values(ContactCase{"SalespersonBelongsToOffice", "SP", "AB", "", "KH", "", "O", ""},
                      ContactCase{"SolicitorBelongsToOffice", "SOL", "", "", nullptr, "", "O", ""},
                      ContactCase{"GivenSalesperson", "B", "", "JB", "KH", "", "JB", ""},
                      ContactCase{"SignedInSalesperson", "B", "", "", "KH", "", "KH", ""},
                      ContactCase{"OwnSalespersonKept", "B", "XY", "JB", "KH", "", "XY", ""},
                      ContactCase{"NobodyToAsk", "B", "", "", nullptr, "", "", ""},
                      ContactCase{"DoubleCommasTidied", "B", "KH", "", nullptr, ",,BUY,,VEND", "KH", "BUY,VEND"},
                      ContactCase{"LongCommaRunsTidied", "B", "KH", "", nullptr, "BUY,,,,VEND,", "KH", "BUY,VEND,"}),
    [](const auto &row) { return std::string(row.param.name); });

// One post has to fill every derived field: the search text from the digits of the phone and fax
// numbers, the first address line from number and street, both areas in square metres, and the two
// dates.
TEST_F(ShellTest, ContactPhoneSearchAddressAreasAndDates) {
  fixedPermission();
  db::Table t(QStringLiteral("CONTACT"));
  t.beforePost = [](db::Dataset &ds) { BeforePostContact(ds, QString()); };
  t.open();
  t.append();
  t.field("Ph1").setAsString(QStringLiteral("(09) 555-1234"));
  t.field("Fax").setAsString(QStringLiteral("09 555 9999"));
  t.field("StNo").setAsString(QStringLiteral("12A"));
  t.field("Street").setAsString(QStringLiteral("Main Street"));
  t.field("LandArea").setAsFloat(2);
  t.field("LandAreaUnit").setAsString(QStringLiteral("HA"));
  t.field("FloorArea").setAsFloat(1200);
  t.field("FloorAreaUnit").setAsString(QStringLiteral("F2"));
  ASSERT_TRUE(t.post());
  // The empty Ph2 and Ph3 leave their separators: three blanks between the two numbers.
  EXPECT_EQ(t.field("PhoneSearch").asString(), QStringLiteral("095551234   095559999"));
  EXPECT_EQ(t.field("Add1").asString(), QStringLiteral("12A Main Street"));
  // 2 hectares at 10,000 square metres each.
  EXPECT_EQ(t.field("LandAreaM2").asInteger(), 20000);
  // F2 is square feet: 1200 x 0.0929 is about 111.5, and the fraction is dropped, not rounded up.
  EXPECT_EQ(t.field("FloorAreaM2").asInteger(), 111);
  EXPECT_EQ(t.field("EntDate").asDate(), kToday);
  EXPECT_EQ(t.field("ChangeDate").asDate(), kToday);

  // An edit keeps the entry date.
  fixedPermission().SperCode = QStringLiteral("KH");
  // The row now goes through the rule as an edit. The entry date set here differs from today, so a
  // rule that filled it in on every post would show.
  t.edit();
  t.field("EntDate").setAsDate(kLongAgo);
  ASSERT_TRUE(t.post());
  EXPECT_EQ(t.field("EntDate").asDate(), kLongAgo);
}

// A new contact given its entry date (one read in from another office) keeps it; one without is
// entered today.
TEST_F(ShellTest, AGivenEntryDateIsKeptOnInsert) {
  fixedPermission();
  db::Table t(QStringLiteral("CONTACT"));
  t.beforePost = [](db::Dataset &ds) { BeforePostContact(ds, QString()); };
  t.open();
  // The invalid date stands for a contact that comes without an entry date.
  for (const QDate given : {kLongAgo, QDate()}) {
    t.append();
    t.field("Surname").setAsString(QStringLiteral("Given"));
    // The field is left untouched in the second round, so the rule meets a date that was never
    // set.
    if (given.isValid())
      t.field("EntDate").setAsDate(given);
    ASSERT_TRUE(t.post());
    EXPECT_EQ(t.field("EntDate").asDate(), given.isValid() ? given : kToday);
  }
}

// ---- Change dates on and off, for every rule that stamps

enum class Stamp { On, Off, NoPermission };

struct StampCase {
  const char *name;
  const char *table;
  // On and Off set the switch on a fixed permission object; NoPermission installs none.
  Stamp stamp;
};

class ChangeDateTest : public ShellTest, public ::testing::WithParamInterface<StampCase> {};

// Each row is posted with an old change date already in it. What the field holds afterwards shows
// whether the rule wrote over it.
TEST_P(ChangeDateTest, StampedOnlyWhileSwitchedOnOrNoPermission) {
  const StampCase &c = GetParam();
  if (c.stamp != Stamp::NoPermission)
    fixedPermission().StampChangeDate = c.stamp == Stamp::On;
  db::Table t(QLatin1String(c.table));
  const QString table = QLatin1String(c.table);
  // Picks the rule by table name. Any name other than CONTACT and ACTIVITY gets the ad text rule,
  // so a case for a further table needs a branch of its own here.
  t.beforePost = [table](db::Dataset &ds) {
    if (table == QLatin1String("CONTACT"))
      BeforePostContact(ds, QString());
    else if (table == QLatin1String("ACTIVITY"))
      BeforePostActivity(ds);
    else
      BeforePostAdText(ds);
  };
  t.open();
  t.append();
  t.field("ChangeDate").setAsDate(kLongAgo);
  ASSERT_TRUE(t.post());
  const QDate stamped = t.field("ChangeDate").asDate();
  switch (c.stamp) {
  case Stamp::On: EXPECT_EQ(stamped, kToday); break;
  case Stamp::Off: EXPECT_EQ(stamped, kLongAgo); break;
  // Having no permission object counts as switched on, and the date then comes from the system
  // clock, not from the fixture.
  case Stamp::NoPermission: EXPECT_EQ(stamped, QDate::currentDate()); break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ChangeDateTest,
    ::testing::Values(StampCase{"ContactOn", "CONTACT", Stamp::On}, StampCase{"ContactOff", "CONTACT", Stamp::Off},
                      StampCase{"ContactNoPermission", "CONTACT", Stamp::NoPermission},
                      StampCase{"ActivityOn", "ACTIVITY", Stamp::On}, StampCase{"ActivityOff", "ACTIVITY", Stamp::Off},
                      StampCase{"AdTextOn", "ADTEXT", Stamp::On}, StampCase{"AdTextOff", "ADTEXT", Stamp::Off}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- Vendor rules

struct VendorCase {
  const char *name;
  // Decides which vendor type is put in front of the labels: VEAP for P, VEND for A, VESA for S
  // and VEW for W. Q has none.
  const char *listingStatus;
  // Empty lets the rule choose a status from the listing: A for a prospect (P), D for a listed
  // property (A). A status already set is kept.
  const char *vendorStatus;
  const char *typeId;
  const char *expectedStatus;
  const char *expectedTypeId;
};

class VendorRuleTest : public ShellTest, public ::testing::WithParamInterface<VendorCase> {};

// The listing row is the source here and the vendor row the target: the rule reads the listing's
// status and salesperson while the vendor is being posted.
TEST_P(VendorRuleTest, StatusAndTypeFollowTheListing) {
  const VendorCase &c = GetParam();
  // An in-memory row with two fields is enough for the rule, so these cases need no LISTINGS row.
  db::MemDataset listing;
  listing.addField("Status", db::FieldType::Alpha, 4).addField("ListBy", db::FieldType::Alpha, 10);
  listing.open();
  listing.append();
  listing.field("Status").setAsString(QLatin1String(c.listingStatus));
  listing.field("ListBy").setAsString(QStringLiteral("JB"));
  listing.post();

  db::Table vendor(QStringLiteral("CONTACT"));
  // The hook holds a reference to the listing and reads its current row at post time, so the
  // listing must be filled and must outlive the vendor table.
  vendor.beforePost = [&](db::Dataset &ds) { BeforePostVendor(ds, listing, QString()); };
  vendor.open();
  vendor.append();
  vendor.field("Status").setAsString(QLatin1String(c.vendorStatus));
  vendor.field("TypeID").setAsString(QLatin1String(c.typeId));
  ASSERT_TRUE(vendor.post());
  EXPECT_EQ(vendor.field("Status").asString(), QLatin1String(c.expectedStatus));
  EXPECT_EQ(vendor.field("TypeID").asString(), QLatin1String(c.expectedTypeId));
  // JB appears nowhere but in the listing's ListBy, and no salesperson is passed in, so the value
  // must have come from the listing.
  EXPECT_EQ(vendor.field("Sper").asString(), QStringLiteral("JB"));
}

// OldVendorTypeReplaced, traced: "VEAP,BUY,VEND" loses both old vendor types, which leaves "BUY,",
// and VESA goes in front, giving "VESA,BUY,". With status Q nothing is put in front, but the
// leading comma of ",BUY" is still tidied away.
INSTANTIATE_TEST_SUITE_P(Vendors, VendorRuleTest,
                         ::testing::Values(VendorCase{"ProspectIsActive", "P", "", "BUY", "A", "VEAP,BUY"},
                                           VendorCase{"ListedIsDormantByDefault", "A", "", "BUY", "D", "VEND,BUY"},
                                           VendorCase{"OldVendorTypeReplaced", "S", "A", "VEAP,BUY,VEND", "A",
                                                      "VESA,BUY,"},
                                           VendorCase{"WithdrawnType", "W", "A", "BUY", "A", "VEW,BUY"},
                                           VendorCase{"StatusWithoutVendorType", "Q", "A", ",BUY", "A", "BUY"}),
                         [](const auto &row) { return std::string(row.param.name); });

// The vendor type put in front of labels that fill the field would cut the last label: the
// vendor's post is refused, naming the vendor, and the labels stay as they were.
TEST_F(ShellTest, VendorTypeThatDoesNotFitTheLabelsIsRefusedNamingTheVendor) {
  db::MemDataset listing;
  listing.addField("Status", db::FieldType::Alpha, 4).addField("ListBy", db::FieldType::Alpha, 10);
  listing.open();
  listing.append();
  listing.field("Status").setAsString(QStringLiteral("A"));
  listing.post();
  // Putting "VEND," in front adds 5 characters, and 56 + 5 = 61 is one more than the field's 60.
  const QString full = QStringLiteral("LABEL01,LABEL02,LABEL03,LABEL04,LABEL05,LABEL066,XYZ,ABC");  // 56
  addRow("CONTACT", {{"Code", 40}, {"Surname", "Fuller"}, {"TypeID", full}});
  db::Table vendor(QStringLiteral("CONTACT"));
  vendor.beforePost = [&](db::Dataset &ds) { BeforePostVendor(ds, listing, QString()); };
  vendor.open();
  ASSERT_TRUE(vendor.locate(QStringLiteral("Code"), 40));
  ASSERT_TRUE(vendor.edit());
  // The test touches just this field, so any change to TypeID is the rule's doing.
  vendor.field("Greeting").setAsString(QStringLiteral("Fred"));
  // Caught by hand instead of with EXPECT_THROW, because the message has to name the vendor and
  // the limit. Reaching the line after post() is itself a failure.
  try {
    vendor.post();
    ADD_FAILURE() << "posted as " << vendor.field("TypeID").asString().toStdString();
  } catch (const db::DbError &e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("Fuller"))) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QStringLiteral("at most 60"))) << e.message().toStdString();
  }
  // Drops the refused edit, so that the table can be refreshed and edited again below.
  vendor.cancel();
  // Asks the database with a query of its own, so the labels compared are the stored ones and not
  // those in the table's edit buffer.
  EXPECT_EQ(
      db::OpenQueryField(QStringLiteral("SELECT typeid FROM contact WHERE code = ?"), QStringLiteral("KIVO"), {40})
          .toString(),
      full);
  // One label fewer and it fits: VEND goes in front.
  db::ExecQuery(QStringLiteral("UPDATE contact SET typeid = ? WHERE code = ?"), QStringLiteral("KIVO"),
                {QStringLiteral("LABEL01,LABEL02,LABEL03,LABEL04,LABEL05,LABEL066,XYZ"), 40});
  // The update went past the open table, which has to read its rows again before the vendor is
  // edited. The shorter text has 52 characters, and 52 + 5 = 57 fits.
  vendor.refresh();
  ASSERT_TRUE(vendor.locate(QStringLiteral("Code"), 40));
  ASSERT_TRUE(vendor.edit());
  vendor.field("Greeting").setAsString(QStringLiteral("Fred"));
  ASSERT_TRUE(vendor.post());
  EXPECT_EQ(vendor.field("TypeID").asString(),
            QStringLiteral("VEND,LABEL01,LABEL02,LABEL03,LABEL04,LABEL05,LABEL066,XYZ"));
}

// ---- Property rules: street, units and areas typed with their words

struct PropertyCase {
  const char *name;
  // The area as typed, possibly with its unit and other words after the number.
  const char *land;
  // The unit already on the row. A unit typed with the area replaces it; with no area typed it
  // stays as it is.
  const char *landUnit;
  const char *floor;
  const char *expectedLand;
  const char *expectedLandUnit;
  int expectedLandM2;  // -1: not set
  const char *expectedFloor;
  const char *expectedFloorUnit;
  int expectedFloorM2;  // -1: not set
};

class PropertyRuleTest : public ShellTest, public ::testing::WithParamInterface<PropertyCase> {};

// A read-in row holds the land area as typed text; the rule cleans it the same way.
TEST_P(PropertyRuleTest, AreasCleaned) {
  const PropertyCase &c = GetParam();
  db::MemDataset p;
  // Both areas are text fields here, so that the words typed after the number reach the rule.
  p.addField("Code", db::FieldType::Long)
      .addField("Street", db::FieldType::Alpha, 30)
      .addField("LandArea", db::FieldType::Alpha, 20)
      .addField("LandAreaUnit", db::FieldType::Alpha, 4)
      .addField("LandAreaM2", db::FieldType::Long)
      .addField("FloorArea", db::FieldType::Alpha, 10)
      .addField("FloorAreaUnit", db::FieldType::Alpha, 4)
      .addField("FloorAreaM2", db::FieldType::Long)
      .addField("Owner", db::FieldType::Number);
  p.open();
  p.append();
  p.field("Street").setAsString(QStringLiteral("queen st"));
  p.field("LandArea").setAsString(QLatin1String(c.land));
  p.field("LandAreaUnit").setAsString(QLatin1String(c.landUnit));
  p.field("FloorArea").setAsString(QLatin1String(c.floor));
  // Called directly on a row still being appended, not through a post. The rule accepts null for
  // both the listing and the vendor, and returns the property's code.
  const int code = BeforePostProperty(p, nullptr, nullptr);
  EXPECT_GT(code, 0);
  // The street is tidied in the same pass: words get capitals and the short form is written out.
  EXPECT_EQ(p.field("Street").asString(), QStringLiteral("Queen Street"));
  EXPECT_EQ(p.field("LandArea").asString(), QLatin1String(c.expectedLand));
  EXPECT_EQ(p.field("LandAreaUnit").asString(), QLatin1String(c.expectedLandUnit));
  // An area that was not worked out must stay null, which is not the same as zero, so it gets a
  // check of its own.
  if (c.expectedLandM2 < 0)
    EXPECT_TRUE(p.field("LandAreaM2").isNull());
  else
    EXPECT_EQ(p.field("LandAreaM2").asInteger(), c.expectedLandM2);
  EXPECT_EQ(p.field("FloorArea").asString(), QLatin1String(c.expectedFloor));
  EXPECT_EQ(p.field("FloorAreaUnit").asString(), QLatin1String(c.expectedFloorUnit));
  if (c.expectedFloorM2 < 0)
    EXPECT_TRUE(p.field("FloorAreaM2").isNull());
  else
    EXPECT_EQ(p.field("FloorAreaM2").asInteger(), c.expectedFloorM2);
}

// Acres, traced: the typed word replaces the unit M2 with AC, and 3 x 4046.86 = 12140.58 is stored
// as 12140. In TypingErrorEndsCleanUp the land text has no number: it is put in capitals and the
// rule stops there, so the floor area after it keeps its words and gets neither unit nor square
// metres.
INSTANTIATE_TEST_SUITE_P(
    Areas, PropertyRuleTest,
    ::testing::Values(
        PropertyCase{"HectaresApprox", "2.5 ha approx", "", "", "2.5", "HA", 25000, "", "", -1},
        PropertyCase{"Acres", "3 acres", "M2", "", "3", "AC", 12140, "", "", -1},
        PropertyCase{"HectUnitBecomesHa", "2", "HECT", "", "2", "HA", 20000, "", "", -1},
        PropertyCase{"SquareFeetFloorKeepsLandUnit", "", "M2", "1200 sq ft", "", "M2", -1, "1200", "F2", 111},
        PropertyCase{"FloorMetres", "", "", "180m2", "", "", -1, "180", "", 0},
        PropertyCase{"TypingErrorEndsCleanUp", "abc", "M2", "1200 sq ft", "ABC", "M2", -1, "1200 sq ft", "", -1}),
    [](const auto &row) { return std::string(row.param.name); });

// Runs the rule on the real table with a listing and a vendor at hand: the 4 bedrooms of the
// listing become Beds, and the vendor's code becomes Owner.
TEST_F(ShellTest, PropertyOnTableTakesBedsFromListingsAndOwnerFromVendor) {
  addRow("LISTINGS", {{"Code", 5}, {"Ref", "A00005"}, {"Bedrooms", 4}});
  db::Table listing(QStringLiteral("LISTINGS"));
  listing.open();
  db::Table vendor(QStringLiteral("CONTACT"));
  vendor.open();
  // The vendor is posted before the property, so the contact table stands on a stored row with
  // code 77 when the property rule reads it.
  vendor.append();
  vendor.field("Code").setAsInteger(77);
  ASSERT_TRUE(vendor.post());

  db::Table prop(QStringLiteral("PROPERTY"));
  prop.beforePost = [&](db::Dataset &ds) { BeforePostProperty(ds, &listing, &vendor); };
  prop.open();
  prop.append();
  prop.field("FloorArea").setAsString(QStringLiteral("1200 sq ft"));
  ASSERT_TRUE(prop.post());
  EXPECT_EQ(prop.field("Beds").asInteger(), 4);
  EXPECT_EQ(prop.field("Owner").asInteger(), 77);
  EXPECT_EQ(prop.field("FloorAreaM2").asInteger(), 111);
}

// ---- Activities

TEST_F(ShellTest, ActivityGetsSystemNumberCodeAndSalesperson) {
  fixedPermission(QStringLiteral("KH"));
  // The number set here is what the rule copies into each new activity.
  setSystemField(QStringLiteral("Sys_No"), 7);
  db::Table t(QStringLiteral("ACTIVITY"));
  t.beforePost = [](db::Dataset &ds) { BeforePostActivity(ds); };
  t.open();
  t.append();
  ASSERT_TRUE(t.post());
  EXPECT_EQ(t.field("Sys_no").asInteger(), 7);
  EXPECT_GT(t.field("Code").asInteger(), 0);
  EXPECT_EQ(t.field("Sper").asString(), QStringLiteral("KH"));

  t.append();
  // A salesperson already on the row is kept; KH, the signed-in one, is just for an empty field.
  t.field("Sper").setAsString(QStringLiteral("O"));
  ASSERT_TRUE(t.post());
  EXPECT_EQ(t.field("Sper").asString(), QStringLiteral("O"));
}

TEST_F(ShellTest, AdTextGetsFreshCodeAndLosesControlCharacters) {
  db::Table t(QStringLiteral("ADTEXT"));
  t.beforePost = [](db::Dataset &ds) { BeforePostAdText(ds); };
  t.open();
  t.append();
  // Holds a tab and the characters 1 and 3. They are removed with nothing put in their place, so
  // the words on either side run together.
  t.field("Text").setAsString(QStringLiteral("Sunny\tand%1warm%2.").arg(QChar(1), QChar(3)));
  ASSERT_TRUE(t.post());
  const int first = t.field("Code").asInteger();
  EXPECT_EQ(t.field("Text").asString(), QStringLiteral("Sunnyandwarm."));
  // Nothing is changed in this edit, yet the post gives the text a new, higher code. A code read
  // before a post therefore no longer finds the row afterwards.
  t.edit();
  ASSERT_TRUE(t.post());
  EXPECT_GT(t.field("Code").asInteger(), first);
}

struct RepeatCase {
  const char *name;
  // Counts days, as 7 does, except that 31 means a month; 0 means the task does not repeat.
  int repeatIn;
  QDate date;
  QDate next;  // invalid: no copy
};

class CompleteActivityTest : public ShellTest, public ::testing::WithParamInterface<RepeatCase> {};

// Completing marks the current row as done, dates the contact's last contact by the activity and,
// for a repeating task, adds an open copy on the next date. The table is left on the completed
// row, not on the copy.
TEST_P(CompleteActivityTest, RepeatingTaskGetsItsNextCopy) {
  const RepeatCase &c = GetParam();
  fixedPermission(QStringLiteral("KH"));
  // An old date, so that the one CompleteActivity writes can be told from it.
  addRow("CONTACT", {{"Code", 3}, {"LastContact", QDate(2000, 1, 1)}});
  db::Table contact(QStringLiteral("CONTACT"));
  contact.open();

  db::Table act(QStringLiteral("ACTIVITY"));
  act.beforePost = [](db::Dataset &ds) { BeforePostActivity(ds); };
  act.open();
  act.append();
  act.field("Contact").setAsInteger(3);
  act.field("TypeID").setAsString(QStringLiteral("T"));
  act.field("Description").setAsString(QStringLiteral("Ring the vendor"));
  act.field("Date_").setAsDate(c.date);
  act.field("RepeatIn").setAsInteger(c.repeatIn);
  act.field("Completed").setAsString(QStringLiteral("N"));
  // Differs from the signed-in KH. The copy must carry JB over, where a copy with an empty field
  // would have been given KH by the rule.
  act.field("Sper").setAsString(QStringLiteral("JB"));
  ASSERT_TRUE(act.post());
  const int code = act.field("Code").asInteger();

  CompleteActivity(act, &contact);

  EXPECT_EQ(act.field("Code").asInteger(), code);
  EXPECT_EQ(act.field("Completed").asString(), QStringLiteral("Y"));
  EXPECT_EQ(contact.field("LastContact").asDate(), c.date);

  // A second table reads what was stored, and does not move the first one off its row.
  db::Table check(QStringLiteral("ACTIVITY"));
  check.open();
  if (!c.next.isValid()) {
    EXPECT_EQ(check.recordCount(), 1);
    return;
  }
  ASSERT_EQ(check.recordCount(), 2);
  // The completed row now holds Y, so N can match nothing but the copy.
  ASSERT_TRUE(check.locate("Completed", QStringLiteral("N")));
  EXPECT_EQ(check.field("Date_").asDate(), c.next);
  EXPECT_NE(check.field("Code").asInteger(), code);
  EXPECT_EQ(check.field("Sper").asString(), QStringLiteral("JB"));
  EXPECT_EQ(check.field("Description").asString(), QStringLiteral("Ring the vendor"));
  EXPECT_EQ(check.field("RepeatIn").asInteger(), c.repeatIn);
}

// Monthly shows that 31 is not a count of days: 31 days after 31 January 2024 is 2 March, but the
// copy falls on 29 February, the last day of the next month. Yearly lands on 28 February 2025, as
// 29 February does not exist that year.
INSTANTIATE_TEST_SUITE_P(Repeats, CompleteActivityTest,
                         ::testing::Values(RepeatCase{"Monthly", 31, QDate(2024, 1, 31), QDate(2024, 2, 29)},
                                           RepeatCase{"Weekly", 7, QDate(2024, 3, 10), QDate(2024, 3, 17)},
                                           RepeatCase{"Yearly", 365, QDate(2024, 2, 29), QDate(2025, 2, 28)},
                                           RepeatCase{"NotRepeating", 0, QDate(2024, 3, 10), QDate()}),
                         [](const auto &row) { return std::string(row.param.name); });

// The result tells whether a row was added. The second call differs from the first in letter case
// alone and is refused; the third has another date and is a new activity.
TEST_F(ShellTest, AddActivityDateAddsOneRowPerContactListingDateAndDescription) {
  const QDate day(2024, 5, 1);
  EXPECT_TRUE(AddActivityDate(3, 9, QStringLiteral("L"), day, true, false, QStringLiteral("Appraisal letter")));
  EXPECT_FALSE(AddActivityDate(3, 9, QStringLiteral("L"), day, true, false, QStringLiteral("APPRAISAL LETTER")));
  EXPECT_TRUE(
      AddActivityDate(3, 9, QStringLiteral("L"), day.addDays(1), true, false, QStringLiteral("Appraisal letter")));
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 2);

  db::Table t(QStringLiteral("ACTIVITY"));
  t.open();
  // The two flags are show and completed, in that order: true, false gives Y here and N in
  // Completed.
  EXPECT_EQ(t.field("ShowOn").asString(), QStringLiteral("Y"));
  EXPECT_EQ(t.field("Completed").asString(), QStringLiteral("N"));
  EXPECT_GT(t.field("Code").asInteger(), 0);
}

// A description longer than the field is stored cut to its width; the same text again is the
// same activity, not another one each time.
TEST_F(ShellTest, AddActivityDateKnowsALongDescriptionItStoredCut) {
  const QDate day(2024, 5, 1);
  // 50 characters four times over, 200 in all.
  const QString note = QStringLiteral("Rang about the open home on Sunday and the offer. ").repeated(4);
  // Taken from the table's schema, so the test still holds if the field is made wider or narrower;
  // the check below makes sure the text is longer than the field.
  const int width = db::registry().get(QStringLiteral("ACTIVITY")).findField(QStringLiteral("Description"))->size;
  ASSERT_GT(note.size(), width);
  EXPECT_TRUE(AddActivityDate(3, 9, QStringLiteral("N"), day, false, true, note));
  // Looking for the full 200 characters would miss the stored row, which holds the cut text. The
  // new text has to be cut to the same width before it is compared.
  EXPECT_FALSE(AddActivityDate(3, 9, QStringLiteral("N"), day, false, true, note));
  TActivityAdder adder;
  // The adder has to apply the same cut and also ignore case.
  EXPECT_FALSE(adder.AddDate(3, 9, QStringLiteral("N"), day, false, true, note.toUpper()));
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 1);
  db::Table t(QStringLiteral("ACTIVITY"));
  t.open();
  EXPECT_EQ(t.field("Description").asString(), note.left(width));
}

TEST_F(ShellTest, AnActivityAdderAddsManyRowsThroughOneTableAsAddActivityDateDoes) {
  fixedPermission(QStringLiteral("KH"));
  setSystemField(QStringLiteral("Sys_No"), 7);
  const QDate day(2024, 5, 1);
  TActivityAdder adder;
  EXPECT_TRUE(adder.AddDate(3, 9, QStringLiteral("L"), day, false, true, QStringLiteral("Welcome")));
  EXPECT_TRUE(adder.AddDate(4, 0, QStringLiteral("L"), day, false, true, QStringLiteral("Welcome")));
  // The same letter again, in another case, is not a second activity.
  EXPECT_FALSE(adder.AddDate(3, 9, QStringLiteral("L"), day, false, true, QStringLiteral("WELCOME")));
  // A row another table adds while the adder stays open is seen by it.
  EXPECT_TRUE(AddActivityDate(5, 0, QStringLiteral("L"), day, false, true, QStringLiteral("Welcome")));
  // The adder has not added this row itself, so a list of just its own additions would not be
  // enough to refuse it.
  EXPECT_FALSE(adder.AddDate(5, 0, QStringLiteral("L"), day, false, true, QStringLiteral("Welcome")));
  EXPECT_TRUE(adder.AddDate(5, 0, QStringLiteral("L"), day.addDays(1), false, true, QStringLiteral("Welcome")));
  EXPECT_TRUE(adder.AddDate(6, 0, QStringLiteral("L"), day, false, true, QStringLiteral("Welcome")));
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 5);

  db::Table t(QStringLiteral("ACTIVITY"));
  t.open();
  QSet<int> codes;
  QList<int> contacts;
  for (t.first(); !t.eof(); t.next()) {
    const int contact = t.field("Contact").asInteger();
    contacts << contact;
    // Names the contact in the message of any check that fails inside the loop.
    SCOPED_TRACE(contact);
    EXPECT_EQ(t.field("TypeID").asString(), QStringLiteral("L"));
    EXPECT_EQ(t.field("Description").asString(), QStringLiteral("Welcome"));
    EXPECT_EQ(t.field("Completed").asString(), QStringLiteral("Y"));
    EXPECT_EQ(t.field("ShowOn").asString(), QStringLiteral("N"));
    EXPECT_EQ(t.field("Sper").asString(), QStringLiteral("KH"));
    EXPECT_EQ(t.field("Listing").asInteger(), contact == 3 ? 9 : 0);
    EXPECT_EQ(t.field("Sys_no").asInteger(), 7);
    EXPECT_GT(t.field("Code").asInteger(), 0);
    codes.insert(t.field("Code").asInteger());
  }
  // Codes stay distinct although four rows came from the adder and one from a table opened in
  // between.
  EXPECT_EQ(codes.size(), 5);
  // Sorted, so that the comparison does not rest on the order in which the table returns its rows.
  // Contact 5 appears twice, once for each date.
  std::sort(contacts.begin(), contacts.end());
  EXPECT_EQ(contacts, (QList<int>{3, 4, 5, 5, 6}));
}

// A batch of activities held and then written at once stores what adding them one by one
// stores: the same rows in the same order, their codes taken in turn, and none that is already
// stored or came earlier in the batch (the same contact, listing, date and description in any
// case, a long description as it was stored cut).
TEST_F(ShellTest, AnActivityAdderHoldingABatchWritesWhatAddingEachRowWould) {
  fixedPermission(QStringLiteral("KH"));
  setSystemField(QStringLiteral("Sys_No"), 7);
  const QDate day(2024, 5, 1);
  const QString note = QStringLiteral("Rang about the open home on Sunday and the offer. ").repeated(4);
  const struct {
    int contact, listing;
    const char *type;
    int days;
    bool showOn, completed;
    QString description;
  } adds[] = {{3, 9, "L", 0, false, true, QStringLiteral("Welcome")},
              {4, 0, "L", 0, false, true, QStringLiteral("Welcome")},
              {3, 9, "L", 0, false, true, QStringLiteral("WELCOME")},
              {5, 0, "L", 0, false, true, QStringLiteral("Welcome")},  // stored before the batch
              {5, 0, "L", 1, false, true, QStringLiteral("Welcome")},
              {3, 7, "L", 0, true, false, QStringLiteral("Welcome")},
              {6, 0, "N", 0, false, true, note},
              {6, 0, "N", 0, false, true, note.toUpper()},
              {8, 0, "L", 0, false, true, QStringLiteral("Ünïcode brief")},
              {8, 0, "L", 0, false, true, QStringLiteral("üNÏCODE BRIEF")},
              {0, 0, "L", 0, false, true, QStringLiteral("Welcome")}};
  // Each row of ACTIVITY in code order, its code counted from the first.
  const auto stored = [] {
    db::Query q(QStringLiteral("KIVO"));
    q.setSql(QStringLiteral("SELECT * FROM activity ORDER BY code"));
    q.open();
    QList<QVariantList> out;
    // Not set yet; the first row read supplies it.
    int first = -1;
    for (q.first(); !q.eof(); q.next()) {
      QVariantList row;
      for (int i = 0; i < q.fieldCount(); ++i)
        row << q.fieldAt(i).value();
      const int code = q.field(QStringLiteral("Code")).asInteger();
      if (first < 0)
        first = code;
      // Deleting the rows need not set the numbering back, so the two runs may start at different
      // codes. Counted from the first row the codes compare equal: 12, 13, 14 and 40, 41, 42 both
      // become 0, 1, 2.
      row[q.fieldIndex(QStringLiteral("Code"))] = code - first;
      out << row;
    }
    return out;
  };
  // Does the same work both ways, starting from an empty table. With hold, the rows are collected
  // and written by Flush(); without it, each AddDate writes its own.
  const auto add = [&](bool hold) {
    db::ExecQuery(QStringLiteral("DELETE FROM activity"), QStringLiteral("KIVO"));
    // Puts one activity in the table beforehand, in lower case, for the entry for contact 5 on the
    // same day to run into.
    EXPECT_TRUE(AddActivityDate(5, 0, QStringLiteral("L"), day, false, true, QStringLiteral("welcome")));
    TActivityAdder adder;
    int added = 0;
    db::Transaction batch(QStringLiteral("KIVO"), db::Transaction::Mode::Immediate);
    // Comes before the first AddDate, so that the whole list is handled one way.
    adder.Hold(hold);
    for (const auto &a : adds)
      added += adder.AddDate(a.contact, a.listing, QLatin1String(a.type), day.addDays(a.days), a.showOn, a.completed,
                             a.description)
                   ? 1
                   : 0;
    if (hold) {
      // All 11 entries are held, repeats included: they are weeded out when the batch is written,
      // not when it is added.
      EXPECT_EQ(adder.HeldCount(), int(std::size(adds)));
      // Replaces the count from the loop, since just the flush knows how many rows were really
      // written.
      added = adder.Flush();
      EXPECT_EQ(adder.HeldCount(), 0);
    }
    // Comes after the flush, so that the held rows are written within this transaction.
    batch.commit();
    return added;
  };
  // Of the 11 entries four are repeats: WELCOME for contact 3, the row stored beforehand for
  // contact 5, the long note in capitals, and the accented text in the other case. That leaves 7,
  // and 8 rows with the one stored first. Contact 3 with listing 7 counts as new, because the
  // listing differs.
  EXPECT_EQ(add(false), 7);
  const QList<QVariantList> oneByOne = stored();
  ASSERT_EQ(oneByOne.size(), 8);
  EXPECT_EQ(add(true), 7);
  EXPECT_EQ(stored(), oneByOne);
}

// ---- Sales history

TEST_F(ShellTest, SalesHistoryRowFromListingAndProperty) {
  fixedPermission();
  // List price and ListBy differ from the sale price and seller passed in below, so the checks
  // show which of the two sources each sales field is filled from.
  addRow("LISTINGS", {{"Code", 5},
                      {"Ref", "A00005"},
                      {"Property", 8},
                      {"Bedrooms", 3},
                      {"ListPrice", 500000},
                      {"Category", "RES"},
                      {"ListBy", "KH"},
                      {"CmaComment", "Good buy"},
                      {"ListDate", QDate(2024, 1, 2)}});
  addRow("PROPERTY", {{"Code", 8}, {"St_No", "12A"}, {"Street", "Main Street"}, {"Suburb", "Hillcrest"}});
  db::Table listing(QStringLiteral("LISTINGS"));
  listing.open();
  db::Table prop(QStringLiteral("PROPERTY"));
  prop.open();

  CreateSalesHistoryRecord(listing, prop, 480000, QStringLiteral("JB"), QDate(2024, 3, 1));

  db::Table sales(QStringLiteral("SALES"));
  sales.open();
  ASSERT_EQ(sales.recordCount(), 1);
  EXPECT_GT(sales.field("Code").asInteger(), 0);
  EXPECT_EQ(sales.field("Ref").asString(), QStringLiteral("A00005"));
  EXPECT_EQ(sales.field("Picture").asString(), QStringLiteral("A00005"));
  EXPECT_EQ(sales.field("Property").asInteger(), 8);
  EXPECT_EQ(sales.field("Beds").asInteger(), 3);
  EXPECT_EQ(sales.field("Source").asString(), QStringLiteral("O"));
  EXPECT_EQ(sales.field("SalePrice").asInteger(), 480000);
  EXPECT_EQ(sales.field("SoldBy").asString(), QStringLiteral("JB"));
  EXPECT_EQ(sales.field("CMAComment").asString(), QStringLiteral("Good buy"));
  // The street number is padded on the left to ten characters, 7 blanks and "12A", so that as text
  // 9 sorts before 12.
  EXPECT_EQ(sales.field("StNoShort").asString(), QStringLiteral("       12A"));
  EXPECT_EQ(sales.field("StreetShort").asString(), QStringLiteral("Main Street"));
  EXPECT_EQ(sales.field("ChangeDate").asDate(), kToday);
}

// Sales made one after another through one table kept open, as a read-in makes them: a sale that
// cannot be made (its listing lacks a field the row copies, after the row was started and given
// its code) leaves nothing in the table for the next sale's append to write.
TEST_F(ShellTest, SalesHistoryRowsThroughAKeptTableLeaveNothingOfOneThatFailed) {
  fixedPermission();
  addRow("LISTINGS", {{"Code", 5}, {"Ref", "A00005"}, {"Property", 8}, {"CmaComment", "Good buy"}});
  addRow("PROPERTY", {{"Code", 8}, {"St_No", "3"}, {"Street", "Main Street"}, {"Suburb", "Hillcrest"}});
  db::Table listing(QStringLiteral("LISTINGS"));
  listing.open();
  db::Table prop(QStringLiteral("PROPERTY"));
  prop.open();
  // Has the other fields the sales row copies, but no CmaComment. The failure therefore comes
  // part-way through filling the new row.
  db::MemDataset withoutComment;
  withoutComment.addField(QStringLiteral("Ref"), db::FieldType::Alpha, 10);
  withoutComment.addField(QStringLiteral("Property"), db::FieldType::Long);
  withoutComment.addField(QStringLiteral("ListDate"), db::FieldType::Date);
  withoutComment.addField(QStringLiteral("ListPrice"), db::FieldType::Number);
  withoutComment.addField(QStringLiteral("Category"), db::FieldType::Alpha, 4);
  withoutComment.addField(QStringLiteral("Bedrooms"), db::FieldType::Number);
  withoutComment.open();
  withoutComment.append();
  withoutComment.field("Ref").setAsString(QStringLiteral("B00001"));
  withoutComment.field("Property").setAsInteger(8);
  ASSERT_TRUE(withoutComment.post());
  db::Table sales(QStringLiteral("SALES"));
  sales.open();

  EXPECT_THROW(CreateSalesHistoryRecord(sales, withoutComment, prop, 1, QStringLiteral("JB"), QDate(2024, 3, 1)),
               db::DbError);
  // The half-filled row must have been given up. Still in the insert state, it could be written by
  // the next append on this table.
  EXPECT_EQ(sales.state(), db::DatasetState::Browse);
  // The same open table is used again right after the failure, which is the situation in a read-in
  // of many sales.
  CreateSalesHistoryRecord(sales, listing, prop, 480000, QStringLiteral("JB"), QDate(2024, 3, 2));
  EXPECT_EQ(sales.field("Ref").asString(), QStringLiteral("A00005")) << "the table ends on the new row";
  CreateSalesHistoryRecord(sales, listing, prop, 490000, QStringLiteral("KH"), QDate(2024, 3, 3));

  db::Table stored(QStringLiteral("SALES"));
  stored.open();
  // Two rows from three calls: nothing of the failed sale, whose reference was B00001, has reached
  // the table.
  ASSERT_EQ(stored.recordCount(), 2);
  QSet<int> codes;
  for (stored.first(); !stored.eof(); stored.next()) {
    EXPECT_EQ(stored.field("Ref").asString(), QStringLiteral("A00005"));
    EXPECT_EQ(stored.field("CMAComment").asString(), QStringLiteral("Good buy"));
    codes.insert(stored.field("Code").asInteger());
  }
  EXPECT_EQ(codes.size(), 2);
}

}  // namespace
