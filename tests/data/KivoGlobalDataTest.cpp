// The global data module: the GST warning, the alteration audit, adverts of one listing, look-ups and DeleteListing.
#include "DataFixture.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/StatementCount.h"

#include <QSet>

using namespace kivo;
using kivo::test::ScriptedDialogs;
using kivo::test::ShellTest;

namespace {

// ---- Creation: the tax-rate warning

struct GstCase {
  const char *name;
  // Written to the GSTRate system field before the module exists, because the test expects the
  // warning from the creation call itself.
  double rate;
  bool warns;
};

class GstWarningTest : public ShellTest, public ::testing::WithParamInterface<GstCase> {};

// Creates the module twice while the dialog script holds at most one message, so a warning
// repeated by the second call would not fit the script. The rows with a usable rate script no
// message at all.
TEST_P(GstWarningTest, OnlyAZeroRateWarnsAndOnlyOnce) {
  setSystemField(QStringLiteral("GSTRate"), GetParam().rate);
  ScriptedDialogs dialogs;
  if (GetParam().warns)
    dialogs.expect("message", "Warning: GST Rate in the system file is set to 0!").type(MsgType::Information);
  // Creation comes after both the rate and the dialog script are in place: the warning is raised
  // inside this call, and an expectation added later would miss it.
  Create_dmKivoGlobal();
  Create_dmKivoGlobal();  // exists: nothing more
  ASSERT_NE(dmKivoGlobal(), nullptr);
  dialogs.verify();
}

// The negative row pins the comparison down: 0.0 warns but -1.0 does not, so a check written as
// "zero or less" would fail here.
INSTANTIATE_TEST_SUITE_P(Rates, GstWarningTest,
                         ::testing::Values(GstCase{"Zero", 0.0, true}, GstCase{"Usual", 15.0, false},
                                           GstCase{"Negative", -1.0, false}),
                         [](const auto &row) { return std::string(row.param.name); });

// Walks the list in the order the dataset itself delivers and compares whole lines, so a changed
// code, description or order each shows up. The expected order is by falling code, 500 down to
// 100.
TEST_F(ShellTest, TemperatureListHottestFirst) {
  Create_dmKivoGlobal();
  db::MemDataset &t = dmKivoGlobal()->cdsListingTemperature;
  QStringList seen;
  // Starts with first() because the cursor's place after creation is not part of what is tested.
  for (t.first(); !t.eof(); t.next())
    seen << t.field("Code").asString() + QLatin1Char(' ') + t.field("Description").asString();
  EXPECT_EQ(seen, QStringList({"500 Very Hot", "400 Hot", "300 Warm", "200 Cool", "100 Cold"}));
}

// ---- The alteration audit

TEST_F(ShellTest, AlterationsAppendedWithCodeSystemNumberAndTime) {
  fixedPermission();
  // The system number must be stored before the module is created and writes its audit rows; the
  // rows are expected to carry this 4 although AddListingAlteration is not given it.
  setSystemField(QStringLiteral("Sys_No"), 4);
  Create_dmKivoGlobal();
  // The values go by position: update kind, listing reference, table, field, old value, new value,
  // user. The column checks below show which ends up where, so swapping two strings here would
  // compile and fail only there.
  dmKivoGlobal()->AddListingAlteration({"U", "A00012", "listings", "CurrPrice", "450000", "465000", "KH"});
  // Only an update names its table and values.
  dmKivoGlobal()->AddListingAlteration({"I", "A00013", "listings", "Ref", "x", "y", "JB"});

  db::Table t(QStringLiteral("LISTINGALTERATIONS"));
  t.open();
  // Both calls must have appended a row of their own before the look-ups by reference make sense.
  ASSERT_EQ(t.recordCount(), 2);
  ASSERT_TRUE(t.locate("Ref", QStringLiteral("A00012")));
  // Kept for the comparison with the second row: the caller passes no code, so the audit has to
  // give two alterations two different ones.
  const int first = t.field("Code").asInteger();
  EXPECT_GT(first, 0);
  EXPECT_EQ(t.field("SystemNumber").asInteger(), 4);
  EXPECT_EQ(t.field("UpdateKind").asString(), QStringLiteral("U"));
  EXPECT_EQ(t.field("TableName").asString(), QStringLiteral("listings"));
  EXPECT_EQ(t.field("FieldName").asString(), QStringLiteral("CurrPrice"));
  EXPECT_EQ(t.field("OldValue").asString(), QStringLiteral("450000"));
  EXPECT_EQ(t.field("NewValue").asString(), QStringLiteral("465000"));
  EXPECT_EQ(t.field("UserID").asString(), QStringLiteral("KH"));
  // An exact time can be expected because the tests run with the clock standing at 15 March 2024,
  // 10:30.
  EXPECT_EQ(t.field("ChangeTime").asDateTime(), QDateTime(QDate(2024, 3, 15), QTime(10, 30)));

  ASSERT_TRUE(t.locate("Ref", QStringLiteral("A00013")));
  EXPECT_NE(t.field("Code").asInteger(), first);
  EXPECT_EQ(t.field("UpdateKind").asString(), QStringLiteral("I"));
  // The insertion was called with "listings" and "x", yet the columns are expected to be null, not
  // merely empty: for kind "I" the arguments are dropped rather than stored.
  EXPECT_TRUE(t.field("TableName").isNull());
  EXPECT_TRUE(t.field("OldValue").isNull());
}

// ---- Adverts of one listing

class ExtraAdvertsTest : public ShellTest {
protected:
  // The base set-up runs first, since the module is created on top of what it prepares; dm is
  // taken only after the creation.
  void SetUp() override {
    ShellTest::SetUp();
    Create_dmKivoGlobal();
    dm = dmKivoGlobal();
  }
  // Borrowed from the global module accessor and not deleted by the fixture. Null until SetUp has
  // run.
  TdmKivoGlobal *dm = nullptr;
};

// The next number is the highest of this listing plus one. Listing 9 holds 1 and 3, so the new
// advert gets 4; counting rows would give 3, and looking across listings would give 9 because of
// listing 10's advert 8.
TEST_F(ExtraAdvertsTest, NewAdvertNumberedAfterTheHighest) {
  addRow("ADTEXT", {{"Code", 1}, {"Listing", 9}, {"AdNo", 1}, {"AdPaper", "HER"}});
  addRow("ADTEXT", {{"Code", 2}, {"Listing", 9}, {"AdNo", 3}, {"AdPaper", "HER"}});
  addRow("ADTEXT", {{"Code", 3}, {"Listing", 10}, {"AdNo", 8}, {"AdPaper", "HER"}});
  dm->OpenListingAdverts(9);
  // Two of the three rows belong to listing 9, so OpenListingAdverts has narrowed the table to the
  // listing asked for.
  EXPECT_EQ(dm->tExtraAdds.recordCount(), 2);
  ASSERT_TRUE(dm->tExtraAdds.append());
  EXPECT_EQ(dm->tExtraAdds.field("AdNo").asInteger(), 4);
  EXPECT_TRUE(dm->tExtraAdds.field("AdPaper").isNull());  // no primary advert to start from
  // An advert that is not the primary one is refused without a paper code, so one has to be typed
  // before the post can succeed.
  dm->tExtraAdds.field("AdPaper").setAsString(QStringLiteral("POST"));
  ASSERT_TRUE(dm->tExtraAdds.post());
  // The test never sets Listing: the new row takes it from the listing the adverts were opened
  // for.
  EXPECT_EQ(dm->tExtraAdds.field("Listing").asInteger(), 9);
  EXPECT_EQ(rows(QStringLiteral("ADTEXT"), QStringLiteral("Listing = 9")), 3);
}

// The stored advert has no AdNo at all, and that makes it the primary one here. It does not count
// as a number, so the first extra advert is 1 and its starting paper code is ADVRT1, while heading
// and text are copied from the primary.
TEST_F(ExtraAdvertsTest, PrimaryAdvertLendsHeadingAndText) {
  addRow("ADTEXT", {{"Code", 1}, {"Listing", 9}, {"Heading", "Sunny family home"}, {"Text", "Four bedrooms"}});
  dm->OpenListingAdverts(9);
  ASSERT_TRUE(dm->tExtraAdds.append());
  EXPECT_EQ(dm->tExtraAdds.field("AdNo").asInteger(), 1);
  EXPECT_EQ(dm->tExtraAdds.field("AdPaper").asString(), QStringLiteral("ADVRT1"));
  EXPECT_EQ(dm->tExtraAdds.field("Heading").asString(), QStringLiteral("Sunny family home"));
  EXPECT_EQ(dm->tExtraAdds.field("Text").asString(), QStringLiteral("Four bedrooms"));
  // The new advert was wanted for its starting values alone, so it is given up instead of being
  // stored.
  dm->tExtraAdds.cancel();
}

// Each new extra advert starts with a paper code of its own, within the field's six characters:
// from the tenth the prefix is shortened rather than the number cut (advert 10 held "ADVRT1",
// advert 1's code, and an insertion for "ADVRT1" found advert 1).
TEST_F(ExtraAdvertsTest, EveryNewAdvertStartsWithACodeOfItsOwn) {
  addRow("ADTEXT", {{"Code", 1}, {"Listing", 9}, {"Heading", "Primary"}, {"Text", "Primary text"}});
  dm->OpenListingAdverts(9);
  // Each advert is posted before the next is appended, since the next number is worked out from
  // those there already. Twelve rounds cross the step from one digit to two: ADVRT9 fills six
  // characters, ADVRT10 would need seven, hence ADVR10.
  for (int i = 1; i <= 12; ++i) {
    ASSERT_TRUE(dm->tExtraAdds.append());
    ASSERT_TRUE(dm->tExtraAdds.post()) << i;
  }
  QStringList codes;
  db::Query q;
  // The primary advert has no AdNo and is left out by the condition; ordering by AdNo lines the
  // codes up with the numbers 1 to 12.
  q.setSql(QStringLiteral("SELECT AdNo, AdPaper FROM ADTEXT WHERE Listing = 9 AND AdNo IS NOT NULL ORDER BY AdNo"));
  q.open();
  for (q.first(); !q.eof(); q.next())
    codes << q.fieldAt(1).asString();
  EXPECT_EQ(codes, QStringList({"ADVRT1", "ADVRT2", "ADVRT3", "ADVRT4", "ADVRT5", "ADVRT6", "ADVRT7", "ADVRT8",
                                "ADVRT9", "ADVR10", "ADVR11", "ADVR12"}));
  // States the rule itself, twelve different codes, apart from the exact spelling checked above.
  EXPECT_EQ(int(QSet<QString>(codes.begin(), codes.end()).size()), 12);
  // The way back from code to advert: a search for ADVR10 has to find advert 10 and not advert 1.
  EXPECT_EQ(db::OpenQueryField(QStringLiteral("SELECT AdNo FROM ADTEXT WHERE Listing = 9 AND AdPaper = ?"),
                               QStringLiteral("KIVO"), {QStringLiteral("ADVR10")})
                .toInt(),
            10);
}

// AdNo 0 marks a primary advert as a missing number does. A paper code typed into it is answered
// with a message and cleared, but the post goes through, so the other changes of the row are not
// lost.
TEST_F(ExtraAdvertsTest, PrimaryAdvertLosesPaperCodeAndIsSaved) {
  addRow("ADTEXT", {{"Code", 1}, {"Listing", 9}, {"AdNo", 0}, {"Heading", "Primary"}});
  dm->OpenListingAdverts(9);
  ScriptedDialogs dialogs;
  dialogs.expect("message", "You cannot change the Paper Code for the primary advert").type(MsgType::Error);
  ASSERT_TRUE(dm->tExtraAdds.edit());
  dm->tExtraAdds.field("AdPaper").setAsString(QStringLiteral("HER"));
  // True in spite of the error message: the rule corrects the row and lets the save go on, unlike
  // the missing code of an extra advert, which stops it.
  ASSERT_TRUE(dm->tExtraAdds.post());
  EXPECT_TRUE(dm->tExtraAdds.field("AdPaper").isNull());
  EXPECT_EQ(dm->tExtraAdds.field("ChangeDate").asDate(), QDate::currentDate());
}

// The opposite outcome to the primary advert: the post returns false and the row stays in editing,
// so the user can fill in the code. After the cancel the stored code HER is still there.
TEST_F(ExtraAdvertsTest, OtherAdvertWithoutPaperCodeStaysInEditing) {
  addRow("ADTEXT", {{"Code", 1}, {"Listing", 9}, {"AdNo", 2}, {"AdPaper", "HER"}});
  dm->OpenListingAdverts(9);
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Adverts that are not the primary add must have a Paper Code");
  ASSERT_TRUE(dm->tExtraAdds.edit());
  dm->tExtraAdds.field("AdPaper").clear();
  EXPECT_FALSE(dm->tExtraAdds.post());
  EXPECT_EQ(dm->tExtraAdds.state(), db::DatasetState::Edit);
  dm->tExtraAdds.cancel();
  EXPECT_EQ(rows(QStringLiteral("ADTEXT"), QStringLiteral("AdPaper = 'HER'")), 1);
}

// ---- Look-ups

TEST_F(ShellTest, ListingLookupsByRefCodeAndContact) {
  // Property 9 is given no street number, to show how an address is put together without one. The
  // module is not created explicitly in this test, so the look-ups must work without the caller
  // doing that.
  addRow("LISTINGS", {{"Code", 5}, {"Ref", "A00005"}, {"Property", 8}});
  addRow("LISTINGS", {{"Code", 6}, {"Ref", "A00006"}, {"Property", 9}});
  addRow("PROPERTY", {{"Code", 8}, {"St_No", "12A"}, {"Street", "Main Street"}, {"Suburb", "Hillcrest"}});
  addRow("PROPERTY", {{"Code", 9}, {"Street", "Bare Road"}, {"Suburb", "Dinsdale"}});
  addRow("CONTACT", {{"Code", 3}, {"LinkCode", "KH"}});

  EXPECT_TRUE(DoesListingRefExist(QStringLiteral("A00005")));
  // References match exactly: the lower-case form is refused here, and so is A0000 below, which is
  // only the beginning of both stored references.
  EXPECT_FALSE(DoesListingRefExist(QStringLiteral("a00005")));
  EXPECT_FALSE(DoesListingRefExist(QStringLiteral("A0000")));

  // The second argument decides whether the suburb follows the street after a comma.
  EXPECT_EQ(GetListingAddress(5, true), QStringLiteral("12A Main Street, Hillcrest"));
  EXPECT_EQ(GetListingAddress(5, false), QStringLiteral("12A Main Street"));
  // Without a street number the address begins with the street itself, with no leading blank.
  EXPECT_EQ(GetListingAddress(6, true), QStringLiteral("Bare Road, Dinsdale"));
  // An unknown code gives nothing and leaves the listing table where it was.
  EXPECT_EQ(GetListingAddress(99, true), QString());
  // A successful look-up moves the module's listing table, here to listing 6; the failed one for
  // 99 must not move it on, so the table still stands on 6.
  EXPECT_EQ(dmKivoGlobal()->tListingRef.field("Code").asInteger(), 6);

  EXPECT_EQ(ContactCodeToLinkCode(3), QStringLiteral("KH"));
  // There is no contact 4, and the answer is an empty string, not an error.
  EXPECT_EQ(ContactCodeToLinkCode(4), QString());
}

// ---- DeleteListing

class DeleteListingTest : public ShellTest {
protected:
  // Two complete listings that share nothing, so a test can tell a deletion that reaches too far
  // from one that stops too early. Tests that need a shared property or vendor add the extra row
  // themselves.
  void SetUp() override {
    ShellTest::SetUp();
    // Listing 5 (A00005) with property 8, vendor 30, two adverts and two activities; listing 6
    // with its own property 9 and vendor 31; an unrelated activity of listing 6.
    addRow("LISTINGS", {{"Code", 5}, {"Ref", "A00005"}, {"Property", 8}, {"Vendor", 30}});
    addRow("LISTINGS", {{"Code", 6}, {"Ref", "A00006"}, {"Property", 9}, {"Vendor", 31}});
    addRow("PROPERTY", {{"Code", 8}, {"Street", "Main Street"}});
    addRow("PROPERTY", {{"Code", 9}, {"Street", "Side Road"}});
    addRow("CONTACT", {{"Code", 30}, {"Surname", "Vendor of five"}});
    addRow("CONTACT", {{"Code", 31}, {"Surname", "Vendor of six"}});
    addRow("ADTEXT", {{"Code", 1}, {"Listing", 5}, {"AdNo", 0}});
    addRow("ADTEXT", {{"Code", 2}, {"Listing", 5}, {"AdNo", 1}});
    addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 1}, {"Listing", 5}});
    addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 2}, {"Listing", 5}});
    addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 3}, {"Listing", 6}});
  }

  // The row counts of the five tables a deletion touches, compared as one value. The order of the
  // members matters, because counts() and the expected values fill them by position.
  struct Counts {
    int listings, properties, contacts, adverts, activities;
    bool operator==(const Counts &) const = default;
  };
  // Counts anew from the tables at each call, so a value taken before a deletion can be compared
  // with one taken after it.
  static Counts counts() {
    return {rows(QStringLiteral("LISTINGS")), rows(QStringLiteral("PROPERTY")), rows(QStringLiteral("CONTACT")),
            rows(QStringLiteral("ADTEXT")), rows(QStringLiteral("ACTIVITY"))};
  }
};

TEST_F(DeleteListingTest, DependentRowsGoTogether) {
  ASSERT_TRUE(DeleteListing(QStringLiteral("A00005")));
  // From 2 listings, 2 properties, 2 contacts, 2 adverts and 3 activities to 1, 1, 1, 0 and 1.
  // Both adverts belonged to listing 5, so none is left.
  EXPECT_EQ(counts(), (Counts{1, 1, 1, 0, 1}));
  // The counts alone could hide that the wrong rows went; these look for the property, vendor and
  // activity of listing 6.
  EXPECT_EQ(rows(QStringLiteral("PROPERTY"), QStringLiteral("Code = 9")), 1);
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("Code = 31")), 1);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Listing = 6")), 1);
}

// The reference is compared with its case, so a00005 does not reach A00005, and an empty reference
// matches no listing. In both cases the answer is false and no row goes.
TEST_F(DeleteListingTest, UnknownRefDeletesNothing) {
  const Counts before = counts();
  EXPECT_FALSE(DeleteListing(QStringLiteral("a00005")));
  EXPECT_FALSE(DeleteListing(QString()));
  EXPECT_EQ(counts(), before);
}

// Property 8 is held by a sale and vendor 30 by another listing, each through a different table.
// The listing still goes with its adverts; only the shared rows stay.
TEST_F(DeleteListingTest, SharedPropertyAndVendorAreKept) {
  addRow("SALES", {{"Code", 40}, {"Property", 8}});
  addRow("LISTINGS", {{"Code", 7}, {"Ref", "A00007"}, {"Property", 9}, {"Vendor", 30}});
  ASSERT_TRUE(DeleteListing(QStringLiteral("A00005")));
  EXPECT_EQ(rows(QStringLiteral("PROPERTY"), QStringLiteral("Code = 8")), 1);  // a sale's property
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("Code = 30")), 1);  // vendor of A00007
  EXPECT_EQ(rows(QStringLiteral("ADTEXT")), 0);
}

TEST_F(DeleteListingTest, VendorASaleStillNamesIsKept) {
  // The sale names property 99, not 8, so the two checks come apart: the vendor is kept while the
  // property of the same listing is deleted.
  addRow("SALES", {{"Code", 40}, {"Property", 99}, {"Vendor", 30}});
  ASSERT_TRUE(DeleteListing(QStringLiteral("A00005")));
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("Code = 30")), 1);
  EXPECT_EQ(rows(QStringLiteral("PROPERTY"), QStringLiteral("Code = 8")), 0);
}

// The buyer of a sale is kept as well: the sales history names the buyer.
TEST_F(DeleteListingTest, VendorWhoBoughtASaleIsKept) {
  addRow("SALES", {{"Code", 40}, {"Property", 99}, {"Buyer", 30}});
  ASSERT_TRUE(DeleteListing(QStringLiteral("A00005")));
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("Code = 30")), 1);
  EXPECT_EQ(rows(QStringLiteral("LISTINGS"), QStringLiteral("Code = 5")), 0);
}

// The vendor deleted with the listing takes its own activities along; another's stay.
TEST_F(DeleteListingTest, DeletedVendorTakesItsActivitiesAlong) {
  // Listing is 0 in both rows, so they can be reached only through their contact and not by the
  // deletion of listing 5's activities.
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 4}, {"Contact", 30}, {"Listing", 0}});
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 5}, {"Contact", 31}, {"Listing", 0}});
  ASSERT_TRUE(DeleteListing(QStringLiteral("A00005")));
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("Code = 30")), 0);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 30")), 0);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 31")), 1);
}

// The deletion is all or nothing: an error in the middle reaches the caller as an exception, and
// the listing, property and vendor removed before it come back.
TEST_F(DeleteListingTest, FailureMidwayLeavesEverythingAsItWas) {
  Create_dmKivoGlobal();
  const Counts before = counts();
  // The adverts go fourth, after the listing, property and vendor: take their table away.
  db::ExecQuery(QStringLiteral("ALTER TABLE adtext RENAME TO adtext_away"), QStringLiteral("KIVO"));
  // The exception has to come out of DeleteListing, since a plain false would look like an unknown
  // reference.
  EXPECT_THROW(DeleteListing(QStringLiteral("A00005")), db::DbError);
  db::ExecQuery(QStringLiteral("ALTER TABLE adtext_away RENAME TO adtext"), QStringLiteral("KIVO"));
  // Counted only after the table has its name back, because counts() reads ADTEXT too.
  EXPECT_EQ(counts(), before);
  EXPECT_TRUE(DoesListingRefExist(QStringLiteral("A00005")));
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("Code = 30")), 1);
}

TEST_F(DeleteListingTest, OpenModuleTablesSeeTheDeletion) {
  Create_dmKivoGlobal();
  // The look-up also makes the module read its listing table before the deletion, so the checks
  // below show that rows already read are brought up to date.
  ASSERT_TRUE(DoesListingRefExist(QStringLiteral("A00005")));
  ASSERT_TRUE(DeleteListing(QStringLiteral("A00005")));
  EXPECT_FALSE(DoesListingRefExist(QStringLiteral("A00005")));
  EXPECT_EQ(dmKivoGlobal()->tListingRef.recordCount(), 1);
}

}  // namespace

namespace {

// ---- Creation: the tables a screen reads later are opened without a statement

struct DeferredTableCase {
  const char *name;
  // A pointer to a member, so one test body can reach a different table of the module in each
  // case.
  db::Table TdmKivoGlobal::*table;
  const char *from;  // its reads, as the statement log shows them
  // A calculated field the module works out, and what its first record's value holds.
  const char *calculated = nullptr;
  const char *calculatedHolds = nullptr;
};

// The text in the third column must match the logged statement exactly, with the table name in
// lower case and in quotes. Cases without a calculated field leave the last two members null, and
// the test skips that check.
const DeferredTableCase kDeferredTables[] = {
    {"Contacts", &TdmKivoGlobal::tContact, "FROM \"contact\"", "FullName", "Brown"},
    {"Listings", &TdmKivoGlobal::tListingRef, "FROM \"listings\""},
    {"PropertyOfTheListing", &TdmKivoGlobal::tLProperty, "FROM \"property\"", "StNoStreet", "Queen"},
    {"Publications", &TdmKivoGlobal::tAdPaper, "FROM \"adpaper\""},
    {"Sales", &TdmKivoGlobal::tSale, "FROM \"sales\""},
    {"Salespeople", &TdmKivoGlobal::tSpers, "FROM \"spers\""},
    {"AuditedFields", &TdmKivoGlobal::tAlterationFields, "FROM \"alterationtablefields\""},
    {"ThisOfficesActivities", &TdmKivoGlobal::tActivity, "FROM \"activity\""},
};

class GlobalDataDeferredTables : public ShellTest, public ::testing::WithParamInterface<DeferredTableCase> {
protected:
  // Rows are added against their sorted order: Green before Brown, B007 before A005, the other
  // office's activity before this one's. A table that lost its order, filter or link would then
  // show a different first record.
  void SetUp() override {
    ShellTest::SetUp();
    setSystemField(QStringLiteral("Sys_No"), 4);
    addRow("CONTACT", {{"Code", 6}, {"Sper", "KH"}, {"Surname", "Green"}});
    addRow("CONTACT", {{"Code", 3}, {"Sper", "KH"}, {"Surname", "Brown"}});
    addRow("LISTINGS", {{"Code", 7}, {"Ref", "B007"}, {"Property", 9}});
    addRow("LISTINGS", {{"Code", 5}, {"Ref", "A005"}, {"Property", 8}});
    addRow("PROPERTY", {{"Code", 9}, {"St_No", "2"}, {"Street", "King St"}});
    addRow("PROPERTY", {{"Code", 8}, {"St_No", "1"}, {"Street", "Queen St"}});
    addRow("ADPAPER", {{"Code", "HER"}, {"Description", "Herald"}});
    addRow("SALES", {{"Code", 30}, {"Vendor", 6}, {"Buyer", 3}});
    addRow("SPERS", {{"LinkCode", "KH"}});
    addRow("ALTERATIONTABLEFIELDS", {{"TableName", "listings"}, {"FieldName", "CurrPrice"}});
    addRow("ACTIVITY", {{"Sys_no", 5}, {"Code", 1}, {"Description", "Another office's"}});
    addRow("ACTIVITY", {{"Sys_no", 4}, {"Code", 2}, {"Description", "This office's"}});
  }
};

// The module opens the table without reading it, and its first use shows the record, the count and
// the calculated fields a plain open of it (its order, filter and link) shows.
TEST_P(GlobalDataDeferredTables, OpenedWithoutAStatementAndReadAtTheFirstUse) {
  const DeferredTableCase &c = GetParam();
  ScriptedDialogs dialogs;
  {
    // The log lives only as long as this block, so it covers the creation and not the reads made
    // further down.
    const db::StatementLog log;
    Create_dmKivoGlobal();
    EXPECT_EQ(log.matching(QLatin1String(c.from)), 0) << log.statements().join(u'\n').toStdString();
  }
  db::Table &t = dmKivoGlobal()->*c.table;
  ASSERT_TRUE(t.isActive());
  // Asked before the table is used in any other way, since the first real use performs the read
  // and ends the pending state.
  EXPECT_TRUE(t.firstReadPending());

  // The yardstick: the same table opened directly, with index and filter copied from the module's
  // table, so both should deliver the same rows in the same order.
  db::Table plain(t.tableName());
  plain.setIndexName(t.indexName());
  plain.setFilter(t.filter());
  plain.setFiltered(t.filtered());
  // Declared outside the block below because plain keeps a link to it; it has to live as long as
  // plain does.
  std::optional<db::Table> listings;
  if (t.master()) {  // the property of the listing first in Ref order
    listings.emplace(QStringLiteral("LISTINGS"));
    listings->setIndexName(QStringLiteral("Ref_Order"));
    listings->open();
    // The property's Code follows the listing's Property. In reference order A005 comes first, so
    // the property shown is 8, Queen St.
    plain.setMasterLink(&*listings, {QStringLiteral("Code")}, {QStringLiteral("Property")});
  }
  plain.open();
  // Guards the comparison: two empty tables would agree without proving anything.
  ASSERT_FALSE(plain.isEmpty());
  ASSERT_FALSE(t.isEmpty());
  EXPECT_FALSE(t.firstReadPending());
  EXPECT_EQ(t.bookmark(), plain.bookmark());
  EXPECT_EQ(t.recordCount(), plain.recordCount());
  for (int i = 0; i < plain.fieldCount(); ++i) {
    // The plain table has none of the module's handlers, so its calculated fields cannot serve as
    // the expected value.
    if (!plain.fieldDefs()[i].calculated) {  // worked out by the module's handlers only
      EXPECT_EQ(t.fieldAt(i).value(), plain.fieldAt(i).value()) << plain.fieldDefs()[i].name.toStdString();
    }
  }
  // Shows that the module's calculation also runs when the read is put off: the first contact's
  // name holds Brown and the first property's street holds Queen.
  if (c.calculated) {
    EXPECT_TRUE(t.field(QLatin1String(c.calculated)).asString().contains(QLatin1String(c.calculatedHolds)))
        << t.field(QLatin1String(c.calculated)).asString().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, GlobalDataDeferredTables, ::testing::ValuesIn(kDeferredTables),
                         [](const auto &row) { return std::string(row.param.name); });

// Only the settings row is read by the module's creation, which then filters this office's
// activities by it.
TEST_F(ShellTest, CreationReadsOnlyTheSettingsRow) {
  setSystemField(QStringLiteral("Sys_No"), 4);
  const db::StatementLog log;
  Create_dmKivoGlobal();
  // Picks the table reads out of the log by the way their statements begin. One is expected, and
  // the next check shows that it is the one on the system table.
  QStringList reads = log.statements().filter(QStringLiteral("SELECT kivo_rowid"));
  EXPECT_EQ(reads.size(), 1) << reads.join(u'\n').toStdString();
  EXPECT_EQ(log.matching(QStringLiteral("FROM \"system\"")), 1) << log.statements().join(u'\n').toStdString();
  // The filter carries the number 4 read from the settings row, which is why that single read
  // cannot be put off like the others.
  EXPECT_EQ(dmKivoGlobal()->tActivity.filter(), QStringLiteral("sys_no = 4"));
}

}  // namespace
