// The contact data modules on both engines: calculated fields of the contact table and of the
// Contact Database's list, the salesperson filter and rules, report rows, the selection reset,
// the list's refetch rule and the Combine Contacts cursor.
#include "DataFixture.h"

#include "data/contacts/ContListDS.h"
#include "data/contacts/StdContDS.h"

#include "db/Query.h"

#include <functional>

using namespace kivo;
using kivo::test::ShellTest;

namespace stdcontactds_test {

// Report rows as the modules hand them over.
class RecordingRows : public TReportRows {
public:
  // Empties the recorded rows but counts the call, so a test can tell that a clear was really
  // requested from a list that merely happens to be empty.
  void ClearTmp() override {
    rows.clear();
    ++clears;
  }
  void AddTmpRow(const TReportFields &fields) override { rows << fields; }
  QList<TReportFields> rows;
  int clears = 0;
};

// Base of every suite here. It supplies the signed-in salesperson KH, the codes behind the
// description fields, and helpers that write contacts straight to the table and read dataset rows
// back by Code.
class StdContactDSTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the set-up would carry on after a failed start.
    if (HasFatalFailure())
      return;
    // KH is the salesperson the tests rely on: addContact falls back to it, and the new-contact
    // test expects it in Sper.
    fixedPermission(QStringLiteral("KH"));
    addCode(9001, "LOOKFOR", "FB", "Family home", 0);
    addCode(9002, "LOOKFOR", "SEC", "Section", 0);
    // ZVEN goes in before ZBUY on purpose of order: the label case expects "Buyer, Vendor", so a
    // description list that followed the order of insertion here would fail.
    addCode(9003, "CONTTYPE", "ZVEN", "Vendor", 0);
    addCode(9004, "CONTTYPE", "ZBUY", "Buyer", 0);
  }
  // The module must go before the base fixture closes down. CreateContactListDS hands back an
  // existing module, so one left alive would carry its Selection and open datasets into the next
  // test.
  void TearDown() override {
    FreeContactListDS();
    ShellTest::TearDown();
  }

  // Writes a contact row directly, without the module. Defaults fill in just the keys that are
  // missing: an explicitly empty Sper or Surname stays empty, which the filter test needs for its
  // contact without a salesperson. Code always comes from the argument, even if the map holds one.
  static void addContact(int code, const QVariantMap &values) {
    QVariantMap row = values;
    row.insert(QStringLiteral("Code"), code);
    if (!row.contains(QStringLiteral("Surname")))
      row.insert(QStringLiteral("Surname"), QStringLiteral("Contact%1").arg(code));
    if (!row.contains(QStringLiteral("Sper")))
      row.insert(QStringLiteral("Sper"), QStringLiteral("KH"));
    addRow(QStringLiteral("CONTACT"), row);
  }

  // The module's list open on every contact, as the office sees them.
  static T__dmContactList &listOnAll() {
    // Rows are fetched when the list opens, so contacts must be added before this call to be in
    // it. The final true asks for a fetch even if the statement is unchanged.
    T__dmContactList &m = CreateContactListDS();
    m.OpenList(BuildContactListStatement(TContactSelection{}, QString(), true), QStringLiteral("Code"), true);
    return m;
  }

  // Returns the Code values in the dataset's current order, so comparing the result checks sorting
  // as well as content. The walk leaves the cursor at the end; locate a row again before reading
  // its fields.
  static QList<int> codes(db::Dataset &ds) {
    QList<int> out;
    for (ds.first(); !ds.eof(); ds.next())
      out << ds.field(QStringLiteral("Code")).asInteger();
    return out;
  }
};

// ---- Calculated fields, in the contact table and in the list

struct CalcCase {
  const char *name;
  QVariantMap values;
  const char *field;
  const char *inContact;  // nullptr: the contact table has no such field
  const char *inList;     // nullptr: the list has no such field
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of a dump of the struct's bytes.
void PrintTo(const CalcCase &c, std::ostream *os) { *os << c.name; }

class StdContactDSCalc : public StdContactDSTest, public ::testing::WithParamInterface<CalcCase> {};

// Runs one case against both datasets, because the contact table and the list each have their own
// version of the calculated fields and the expected texts can differ.
TEST_P(StdContactDSCalc, ComputesTheField) {
  const CalcCase &c = GetParam();
  // Added before the list is opened, otherwise the list would have been fetched without contact 7.
  addContact(7, c.values);
  T__dmContactList &m = listOnAll();
  const QString field = QString::fromLatin1(c.field);
  // A null expectation skips the dataset because it lacks the field; an empty string is a real
  // expectation that the field comes out blank.
  if (c.inContact) {
    ASSERT_TRUE(m.contact.locate(QStringLiteral("Code"), 7));
    EXPECT_EQ(m.contact.field(field).asString(), QString::fromUtf8(c.inContact)) << "contact table";
  }
  if (c.inList) {
    ASSERT_TRUE(m.bdecdsContacts.locate(QStringLiteral("Code"), 7));
    EXPECT_EQ(m.bdecdsContacts.field(field).asString(), QString::fromUtf8(c.inList)) << "list";
  }
}

// Generic over the parameter type, so it serves each suite whose case struct has a name member.
// GoogleTest requires these names to be unique within a suite and made of letters and digits.
const auto calcName = [](const auto &row) { return std::string(row.param.name); };

// The price part appears above 100 and is shown in whole thousands: 450000 gives "$450k ", 101
// gives "$0k ", 100 gives nothing. The bedroom comment shows up in the list but not in the contact
// table, and zero bedrooms suppress it. "SEC, FB" is expected as "Family home, Section", so
// descriptions don't follow the stored order, and a blank after the comma is accepted. Codes must
// match whole: "ZVE" finds nothing although ZVEN exists.
INSTANTIATE_TEST_SUITE_P(
    Fields, StdContactDSCalc,
    ::testing::Values(CalcCase{"PriceBedsAndRequirements",
                               {{"Price", 450000}, {"Bedrooms", 3}, {"BedCmt", "+study"}, {"LookingFor", "FB,SEC"}},
                               "LookForDescPlus",
                               "$450k 3 Brms Family home, Section",
                               "$450k 3 Brms +studyFamily home, Section"},
                      CalcCase{"Price100HasNoPricePart",
                               {{"Price", 100}, {"LookingFor", "FB"}},
                               "LookForDescPlus",
                               "Family home",
                               "Family home"},
                      CalcCase{"Price101IsNoThousand", {{"Price", 101}}, "LookForDescPlus", "$0k ", "$0k "},
                      CalcCase{"NoBedroomsNoComment", {{"Bedrooms", 0}, {"BedCmt", "x"}}, "LookForDescPlus", "", ""},
                      CalcCase{"RequirementsDescribed",
                               {{"LookingFor", "SEC, FB"}},
                               "LookForDesc",
                               "Family home, Section",
                               "Family home, Section"},
                      CalcCase{
                          "LabelsDescribed", {{"TypeID", "ZBUY,ZVEN"}}, "TypeDesc", "Buyer, Vendor", "Buyer, Vendor"},
                      CalcCase{"UnknownCodeDescribesNothing", {{"TypeID", "ZVE"}}, "TypeDesc", "", ""},
                      CalcCase{"FullNameFromTitleAndSurname",
                               {{"Tit_Init", "Mr J"}, {"Surname", "O'Brien"}},
                               "FullName",
                               "Mr J O'Brien",
                               "Mr J O'Brien"},
                      CalcCase{"FullNameSurnameAlone", {{"Surname", "Smith"}}, "FullName", "Smith", "Smith"},
                      CalcCase{"EmailGood", {{"EMail", "ann@example.co.nz"}}, "EmailFlag", nullptr, "e"},
                      CalcCase{"EmailWithoutDomain", {{"EMail", "ann@"}}, "EmailFlag", nullptr, "?"},
                      CalcCase{"EmailWithBlank", {{"EMail", "ann smith@example.com"}}, "EmailFlag", nullptr, "?"},
                      CalcCase{"EmailEmpty", {{"EMail", ""}}, "EmailFlag", nullptr, ""},
                      CalcCase{"PhotoOfLinkCode", {{"LinkCode", "KH7"}}, "Photo", "contacts/KH7", nullptr},
                      CalcCase{"BusinessCardOfLinkCode", {{"LinkCode", "KH7"}}, "BusinessCard", "BCard/KH7", nullptr},
                      CalcCase{"NoPhotoWithoutLinkCode", {{"LinkCode", ""}}, "Photo", "", nullptr},
                      CalcCase{"NoBusinessCardWithoutLinkCode", {}, "BusinessCard", "", nullptr}),
    calcName);

TEST_F(StdContactDSTest, PhoneDetailsShortLabelsOneLineWithoutEmail) {
  addContact(7,
             {{"Ph1", "555 1234"}, {"Ph1Type", "Home"}, {"Ph2", "021 999"}, {"Ph2Type", "Mob"}, {"EMail", "a@b.co"}});
  T__dmContactList &m = listOnAll();
  ASSERT_TRUE(m.contact.locate(QStringLiteral("Code"), 7));
  ASSERT_TRUE(m.bdecdsContacts.locate(QStringLiteral("Code"), 7));
  const QString inContact = m.contact.field(QStringLiteral("PhoneDetails")).asString();
  EXPECT_TRUE(inContact.contains(QLatin1String("555 1234"))) << qPrintable(inContact);
  EXPECT_TRUE(inContact.contains(QLatin1String("021 999"))) << qPrintable(inContact);
  EXPECT_FALSE(inContact.contains(QLatin1Char('\n'))) << qPrintable(inContact);
  EXPECT_FALSE(inContact.contains(QLatin1String("a@b.co"))) << qPrintable(inContact);
  // Comparing with the contact table's text carries the checks above over to the list: both
  // numbers present, no line break, no e-mail address.
  EXPECT_EQ(m.bdecdsContacts.field(QStringLiteral("PhoneDetails")).asString(), inContact);
}

// ---- The salesperson: filter, new rows, posts

struct SperFilterCase {
  const char *name;
  bool office;
  QList<int> expected;
};
void PrintTo(const SperFilterCase &c, std::ostream *os) { *os << c.name; }

class StdContactDSSperFilter : public StdContactDSTest, public ::testing::WithParamInterface<SperFilterCase> {};

// The filter is expected to act only once it is switched on, and then to depend on who is signed
// in.
TEST_P(StdContactDSSperFilter, FilteredContactShowsTheSalespersonsRows) {
  addContact(1, {{"Sper", "KH"}});
  addContact(2, {{"Sper", "JB"}});
  addContact(3, {{"Sper", "KH"}});
  // A contact without a salesperson separates the two cases: KH must not see it, the office must.
  addContact(4, {{"Sper", ""}});
  // The sign-in is set before the module is created, so the module sees the intended user from the
  // start.
  UserPermission()->ActingAsOffice = GetParam().office;
  UserPermission()->SperCode = GetParam().office ? QStringLiteral("O") : QStringLiteral("KH");
  T__dmContactList &m = CreateContactListDS();
  EXPECT_EQ(codes(m.contact), (QList<int>{1, 2, 3, 4})) << "unfiltered: every row";
  m.contact.setFiltered(true);
  EXPECT_EQ(codes(m.contact), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sper, StdContactDSSperFilter,
                         ::testing::Values(SperFilterCase{"Salesperson", false, {1, 3}},
                                           SperFilterCase{"Office", true, {1, 2, 3, 4}}),
                         calcName);

TEST_F(StdContactDSTest, NewContactBelongsToTheSignedInSalespersonAndPostsByTheRules) {
  T__dmContactList &m = CreateContactListDS();
  ASSERT_TRUE(m.contact.append());
  // Sper is checked before the post, which shows that it is filled in when the row is appended and
  // not by the posting rules.
  EXPECT_EQ(m.contact.field(QStringLiteral("Sper")).asString(), QStringLiteral("KH"));
  m.contact.field(QStringLiteral("Surname")).setAsString(QStringLiteral("Newman"));
  ASSERT_TRUE(m.contact.post());
  // The contact rule gave the row its code.
  EXPECT_GT(m.contact.field(QStringLiteral("Code")).asInteger(), 0);
  // Counts in the database itself, so the test proves that the row was stored and not just held in
  // the dataset.
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("Surname = 'Newman' and Sper = 'KH'")), 1);
}

// ---- Report rows

TEST_F(StdContactDSTest, ContactTableReportRowCarriesTheArgumentsAndTheContact) {
  addContact(5, {{"Sper", "JB"}});
  T__dmContactList &m = CreateContactListDS();
  RecordingRows rows;
  m.SetReportRows(&rows);
  ASSERT_TRUE(m.contact.locate(QStringLiteral("Code"), 5));
  // The qualified name picks the base class's version, which reports the contact table's current
  // row and passes listing 44 and property 55 through unchanged. The list's own version, tested
  // below, works the property out from the listing.
  m.TStdContactDS::AddCurrentToReport(3, 2, QStringLiteral("V"), 44, 55);
  ASSERT_EQ(rows.rows.size(), 1);
  const TReportFields &f = rows.rows.first();
  // The group isn't among the arguments; the row is expected in group 1. The first argument, 3,
  // lands in Item and the second, 2, in SubGroup.
  EXPECT_EQ(f.GroupId, 1);
  EXPECT_EQ(f.SubGroup, 2);
  EXPECT_EQ(f.Item, 3);
  EXPECT_EQ(f.TypeID, QStringLiteral("V"));
  EXPECT_EQ(f.Listing, 44);
  EXPECT_EQ(f.Prop, 55);
  EXPECT_EQ(f.Contact, 5);
  EXPECT_EQ(f.SperLinkCode, QStringLiteral("JB"));
  m.ClearReportTmp();
  EXPECT_EQ(rows.clears, 1);
  EXPECT_TRUE(rows.rows.isEmpty());
}

struct ListReportCase {
  const char *name;
  int listing;
  int expectedListing;
  int expectedProp;
};
void PrintTo(const ListReportCase &c, std::ostream *os) { *os << c.name; }

class StdContactDSListReport : public StdContactDSTest, public ::testing::WithParamInterface<ListReportCase> {};

// The list's version looks the property up from the listing. Listing 32 gives property 78; listing
// 0 gives property 0; the unknown listing 40 is still reported as 40, but with property 0.
TEST_P(StdContactDSListReport, ListRowTakesThePropertyOfTheListing) {
  const ListReportCase &c = GetParam();
  // Two listings with different properties, so a lookup that stops at the wrong row shows up as 77
  // instead of 78.
  addRow(QStringLiteral("LISTINGS"), {{"Code", 31}, {"Ref", "A031"}, {"Property", 77}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 32}, {"Ref", "A032"}, {"Property", 78}});
  addContact(1, {{"Sper", "KH"}});
  addContact(2, {{"Sper", "JB"}});
  T__dmContactList &m = listOnAll();
  RecordingRows rows;
  m.SetReportRows(&rows);
  // The contact table stands elsewhere: the list's row is the one reported.
  ASSERT_TRUE(m.contact.locate(QStringLiteral("Code"), 1));
  ASSERT_TRUE(m.bdecdsContacts.locate(QStringLiteral("Code"), 2));
  // 999 is a decoy property: no case expects it back, so a version that passed the argument
  // through would fail.
  m.AddCurrentToReport(0, 1, QStringLiteral("B"), c.listing, 999);
  ASSERT_EQ(rows.rows.size(), 1);
  const TReportFields &f = rows.rows.first();
  EXPECT_EQ(f.Contact, 2);
  EXPECT_EQ(f.SperLinkCode, QStringLiteral("JB"));
  EXPECT_EQ(f.TypeID, QStringLiteral("B"));
  EXPECT_EQ(f.Listing, c.expectedListing);
  EXPECT_EQ(f.Prop, c.expectedProp);
}

INSTANTIATE_TEST_SUITE_P(Listing, StdContactDSListReport,
                         ::testing::Values(ListReportCase{"FoundListing", 32, 32, 78},
                                           ListReportCase{"NoListing", 0, 0, 0},
                                           ListReportCase{"UnknownListing", 40, 40, 0}),
                         calcName);

// ---- The selection

TEST_F(StdContactDSTest, ModuleStartsWithAnyOfLabelsAndNoActivityCriteria) {
  T__dmContactList &m = CreateContactListDS();
  EXPECT_EQ(m.Selection.LabelsAnyOf, 1);
  EXPECT_TRUE(m.Selection.LabelCodes.isEmpty());
  EXPECT_TRUE(m.Selection.StatusCodes.isEmpty());
  EXPECT_EQ(m.Selection.ActivityCriteria.Use, QStringLiteral("N"));
  EXPECT_EQ(m.Selection.PriceRange.Active, 0);
  EXPECT_EQ(m.Selection.PriceRange.To, 999999999);
  EXPECT_TRUE(m.contact.isActive());
}

TEST_F(StdContactDSTest, ResetSelectionKeepsLabelsSurnameAndActivityTexts) {
  T__dmContactList &m = CreateContactListDS();
  // A reference to the module's own selection, so the effect of the reset below is visible through
  // it.
  TContactSelection &s = m.Selection;
  s.SurnameStart = QStringLiteral("M");
  s.LabelCodes = QStringList{QStringLiteral("VEND")};
  s.LabelsAnyOf = 0;
  s.LookingForCodes = QStringList{QStringLiteral("FB")};
  s.StatusCodes = QStringList{QStringLiteral("A")};
  s.CategoryCodes = QStringList{QStringLiteral("RES")};
  s.StyleCodes = QStringList{QStringLiteral("Villa")};
  s.LocationCodes = QStringList{QStringLiteral("Beach")};
  // Every range gets a lower bound of 10, so the check after the reset can tell a range that was
  // switched off from one that was wiped.
  for (TNumRange *r : {&s.PriceRange, &s.BedroomRange, &s.LandAreaRange, &s.FloorAreaRange, &s.ProductionRange})
    *r = TNumRange{1, 10, 20, 1};
  s.ActivityCriteria.Use = QStringLiteral("Y");
  s.ActivityCriteria.TypeID = QStringLiteral("O");
  s.CompanyValues = QStringList{QStringLiteral("Acme")};
  s.FaxMode = 1;

  // Expected to empty the requirement, status, category, style and location lists, switch off the
  // ranges and set the activity criteria to "N", while the bounds and activity texts survive for
  // later use.
  m.ResetSelection();

  EXPECT_EQ(s.SurnameStart, QStringLiteral("M"));
  EXPECT_EQ(s.LabelCodes, QStringList{QStringLiteral("VEND")});
  EXPECT_EQ(s.LabelsAnyOf, 0);
  for (const QStringList *l : {&s.LookingForCodes, &s.StatusCodes, &s.CategoryCodes, &s.StyleCodes, &s.LocationCodes})
    EXPECT_TRUE(l->isEmpty());
  for (const TNumRange *r : {&s.PriceRange, &s.BedroomRange, &s.LandAreaRange, &s.FloorAreaRange, &s.ProductionRange}) {
    EXPECT_EQ(r->Active, 0);
    EXPECT_EQ(r->From, 10) << "only switched off";
  }
  EXPECT_EQ(s.ActivityCriteria.Use, QStringLiteral("N"));
  EXPECT_EQ(s.ActivityCriteria.TypeID, QStringLiteral("O"));
  // The screen's own values are the screen's clear, not the module's reset.
  EXPECT_EQ(s.CompanyValues, QStringList{QStringLiteral("Acme")});
  EXPECT_EQ(s.FaxMode, 1);
  // Goes further than the module's reset: company values and fax mode are cleared too, and the
  // labels still stay.
  s.ClearConstraintsExceptLabels();
  EXPECT_TRUE(s.CompanyValues.isEmpty());
  EXPECT_EQ(s.FaxMode, 0);
  EXPECT_EQ(s.LabelCodes, QStringList{QStringLiteral("VEND")});
}

// ---- The list: fetched again only when the statement changes or when asked

TEST_F(StdContactDSTest, ListKeepsItsRowsForTheSameStatementAndRefetchesWhenAsked) {
  addContact(1, {{"Surname", "Brown"}});
  addContact(2, {{"Surname", "Adams"}});
  T__dmContactList &m = CreateContactListDS();
  // Kept in a variable because the refetch rule compares statements; reusing this one is what
  // makes the second OpenList count as unchanged.
  const TContactListStatement all = BuildContactListStatement(TContactSelection{}, QStringLiteral("KH"), false);
  // OpenList returns whether it fetched. Sorted by lower-case surname, Adams (2) comes before
  // Brown (1).
  EXPECT_TRUE(m.OpenList(all, QStringLiteral("LowerSurname"), false));
  EXPECT_EQ(codes(m.bdecdsContacts), (QList<int>{2, 1}));

  // Written behind the list's back: contact 3 can appear in the list only after a new fetch, so it
  // marks whether one took place.
  addContact(3, {{"Surname", "Carter"}});
  EXPECT_FALSE(m.OpenList(all, QStringLiteral("Code"), false)) << "same statement: rows kept";
  EXPECT_EQ(codes(m.bdecdsContacts), (QList<int>{1, 2})) << "the order is taken all the same";

  // A different selection yields a different statement, which triggers a fetch without being asked
  // for; Carter is the one surname starting with C.
  TContactSelection surnameC;
  surnameC.SurnameStart = QStringLiteral("C");
  EXPECT_TRUE(
      m.OpenList(BuildContactListStatement(surnameC, QStringLiteral("KH"), false), QStringLiteral("Code"), false));
  EXPECT_EQ(codes(m.bdecdsContacts), (QList<int>{3}));

  EXPECT_TRUE(m.OpenList(all, QStringLiteral("Code"), true));
  EXPECT_EQ(codes(m.bdecdsContacts), (QList<int>{1, 2, 3}));
}

TEST_F(StdContactDSTest, RefreshListFetchesAgainAndStaysOnTheRow) {
  addContact(1, {});
  addContact(2, {});
  T__dmContactList &m = listOnAll();
  ASSERT_TRUE(m.bdecdsContacts.locate(QStringLiteral("Code"), 2));
  addContact(3, {});
  // The fetch must bring in contact 3 and then return to the row by its Code, so the user doesn't
  // lose their place.
  m.RefreshList();
  EXPECT_EQ(m.bdecdsContacts.field(QStringLiteral("Code")).asInteger(), 2);
  EXPECT_EQ(m.bdecdsContacts.recordCount(), 3);
}

TEST_F(StdContactDSTest, ContactFollowsTheListOnlyWhileLinked) {
  addContact(1, {});
  addContact(2, {});
  T__dmContactList &m = listOnAll();
  // From here on, moving in the list moves the contact table to the same contact.
  m.LinkContactToList();
  ASSERT_TRUE(m.bdecdsContacts.locate(QStringLiteral("Code"), 2));
  EXPECT_EQ(m.contact.field(QStringLiteral("Code")).asInteger(), 2);
  // The edit goes through the contact table while linked; the count at the end proves that it
  // reached one row, the located one.
  ASSERT_TRUE(m.contact.edit());
  m.contact.field(QStringLiteral("Status")).setAsString(QStringLiteral("C"));
  ASSERT_TRUE(m.contact.post());
  m.UnlinkContactFromList();
  // Once unlinked, the contact table must offer both contacts again rather than stay tied to the
  // list's current row.
  EXPECT_EQ(m.contact.recordCount(), 2);
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("Status = 'C'")), 1);
}

TEST_F(StdContactDSTest, CloneShowsOnlyTheChosenCodesWithTheirCalculatedFields) {
  addContact(1, {{"EMail", "a@b.co"}});
  addContact(2, {{"EMail", "bad"}});
  addContact(3, {});
  T__dmContactList &m = listOnAll();
  ASSERT_TRUE(m.bdecdsContacts.locate(QStringLiteral("Code"), 3));
  // The codes are given as 2, 1 but the clone is expected to show 1, 2: the argument chooses rows
  // and doesn't set their order.
  m.OpenCloneOn({2, 1});
  EXPECT_EQ(codes(m.cdsContactsClone), (QList<int>{1, 2}));
  ASSERT_TRUE(m.cdsContactsClone.locate(QStringLiteral("Code"), 2));
  EXPECT_EQ(m.cdsContactsClone.field(QStringLiteral("EmailFlag")).asString(), QStringLiteral("?"));
  EXPECT_EQ(m.bdecdsContacts.field(QStringLiteral("Code")).asInteger(), 3) << "the list's own cursor stays";
  // A second call replaces the earlier choice instead of adding to it.
  m.OpenCloneOn({3});
  EXPECT_EQ(codes(m.cdsContactsClone), (QList<int>{3}));
}

TEST_F(StdContactDSTest, CreateContactListDSCreatesOnce) {
  T__dmContactList &a = CreateContactListDS();
  // Serves as a marker: a second module, or a re-initialised one, would come back with a blank
  // surname start.
  a.Selection.SurnameStart = QStringLiteral("Q");
  T__dmContactList &b = CreateContactListDS();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(dmContactList(), &a);
  EXPECT_EQ(b.Selection.SurnameStart, QStringLiteral("Q"));
}

}  // namespace stdcontactds_test
