// The property inspection editor's tables on both engines: a visit is saved only against an agent,
// contact and listing found or picked, carries them and the visit rules, and the next visit
// starts on the last one's date.
#include "DataFixture.h"

#include "data/contacts/PropertyInspectionData.h"

using namespace kivo;
using kivo::test::ShellTest;

namespace ohcontactsinspection_test {

// Tests the data module behind the inspection editor by finding or picking an agent, a contact and
// a listing, saving, and reading the activity table back. StartVisit comes first and opens a new
// activity row; SaveVisit returns the names of what is still missing, and an empty list means that
// the visit was written. The contact table holds agents and buyers alike: contact 1 is a current
// agent, contact 2 a past one, and contact 3 a buyer looked after by KH.
class PropertyInspectionDataTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure())
      return;
    fixedPermission(QStringLiteral("KH"));
    addRow("CONTACT", {{"Code", 1}, {"LinkCode", "KH"}, {"Surname", "Hill"}, {"Status", "SP"}, {"TypeID", "CURR"}});
    addRow("CONTACT", {{"Code", 2}, {"LinkCode", "OLD"}, {"Surname", "Gone"}, {"Status", "SP"}, {"TypeID", "PAST"}});
    addRow("CONTACT", {{"Code", 3}, {"LinkCode", "BUY001"}, {"Surname", "Buyer"}, {"Sper", "KH"}});
    addRow("PROPERTY", {{"Code", 7}, {"St_No", "12"}, {"Street", "Main Street"}});
    addRow("LISTINGS", {{"Code", 40}, {"Ref", "L1040"}, {"Property", 7}});
  }

  static QString stored(const char *field) {
    db::Table t(QStringLiteral("ACTIVITY"));
    t.open();
    return t.isEmpty() ? QStringLiteral("<none>") : t.field(field).asString();
  }
};

// The last member is the exact list that SaveVisit must return, in the order agent, contact,
// listing, comment.
struct MissingCase {
  const char *name;
  const char *agent, *contact, *listing, *comment;
  QStringList missing;
};

class InspectionSave : public PropertyInspectionDataTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(InspectionSave, NamesWhatIsMissingAndWritesNothing) {
  const MissingCase &c = GetParam();
  T__dmPropertyInspections m;
  m.StartVisit();
  // The answers of the three finds are not checked, because a find that fails is what several rows
  // are about.
  m.FindSper(QString::fromLatin1(c.agent));
  m.FindContact(QString::fromLatin1(c.contact));
  m.FindListing(QString::fromLatin1(c.listing));
  m.tActivity.field("Description").setAsString(QString::fromLatin1(c.comment));
  EXPECT_EQ(m.SaveVisit(), c.missing);
  EXPECT_EQ(rows("ACTIVITY"), c.missing.isEmpty() ? 1 : 0);
}

// The first row shows that the start of a code in any case is enough: "kh", "buy" and "l10" find
// KH, BUY001 and L1040. OLD is in the contact table, but as a past agent it must count as missing.
INSTANTIATE_TEST_SUITE_P(
    Visits, InspectionSave,
    ::testing::Values(MissingCase{"AllFound", "kh", "buy", "l10", "Liked it", {}},
                      MissingCase{"NoListing", "KH", "BUY001", "", "Liked it", {"listing"}},
                      MissingCase{"ListingNotFound", "KH", "BUY001", "L99", "Liked it", {"listing"}},
                      MissingCase{"AgentNotCurrent", "OLD", "BUY001", "L1040", "Liked it", {"agent"}},
                      MissingCase{"NothingFound", "ZZ", "ZZ", "ZZ", "", {"agent", "contact", "listing", "comment"}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(PropertyInspectionDataTest, AFindThatFailsLaterWithdrawsTheEarlierChoice) {
  T__dmPropertyInspections m;
  m.StartVisit();
  ASSERT_TRUE(m.FindSper("KH"));
  ASSERT_TRUE(m.FindContact("BUY001"));
  ASSERT_TRUE(m.FindListing("L1040"));
  EXPECT_FALSE(m.FindListing("L1040X"));  // typed on past the listing: the table still stands on it
  m.tActivity.field("Description").setAsString("Liked it");
  // The save goes by the outcome of the last find and not by the row the table stands on.
  EXPECT_EQ(m.SaveVisit(), QStringList{"listing"});
  EXPECT_TRUE(m.PickListing(40));
  // The refused save left the activity row open with its comment, so picking the listing is all
  // that was needed.
  EXPECT_EQ(m.SaveVisit(), QStringList{});
  EXPECT_EQ(rows("ACTIVITY"), 1);
}

TEST_F(PropertyInspectionDataTest, ASavedVisitCarriesItsLinksAndTheNextStartsOnItsDate) {
  T__dmPropertyInspections m;
  m.StartVisit();
  EXPECT_EQ(m.tActivity.field("Date_").asDate(), QDate(2024, 3, 15));
  ASSERT_TRUE(m.PickSper(1));
  ASSERT_TRUE(m.PickContact(3));
  ASSERT_TRUE(m.PickListing(40));
  // Picking listing 40 must also bring up its property, number 7, whose address is made from the
  // street number and the street.
  EXPECT_EQ(m.tProperty.field("Address").asString().contains(QLatin1String("12 Main Street")), true)
      << m.tProperty.field("Address").asString().toStdString();
  m.tActivity.field("Date_").setAsDate(QDate(2024, 3, 9));
  m.tActivity.field("Description").setAsString("Liked the view");
  ASSERT_EQ(m.SaveVisit(), QStringList{});
  EXPECT_EQ(stored("Contact"), QStringLiteral("3"));
  EXPECT_EQ(stored("Listing"), QStringLiteral("40"));
  EXPECT_EQ(stored("Sper"), QStringLiteral("KH"));
  EXPECT_EQ(stored("TypeID"), QStringLiteral("V"));
  EXPECT_EQ(stored("Completed"), QStringLiteral("Y"));
  EXPECT_NE(stored("Code"), QStringLiteral("0"));
  EXPECT_EQ(m.tActivity.state(), db::DatasetState::Insert);
  // The new row takes 9 March from the visit just saved, not the 15 March that the first one
  // started with.
  EXPECT_EQ(m.tActivity.field("Date_").asDate(), QDate(2024, 3, 9));
  EXPECT_EQ(m.RememberedDate(), QDate(2024, 3, 9));
}

TEST_F(PropertyInspectionDataTest, OpeningForAContactTakesItsSalespersonAsTheAgent) {
  T__dmPropertyInspections m;
  m.StartVisit();
  EXPECT_FALSE(m.UseContact(99));
  ASSERT_TRUE(m.UseContact(3));
  m.tActivity.field("Description").setAsString("Liked it");
  // Only the listing is named, so the contact has settled both itself and, through its Sper of KH,
  // the agent.
  EXPECT_EQ(m.Missing(), QStringList{"listing"});
  ASSERT_TRUE(m.PickListing(40));
  ASSERT_EQ(m.SaveVisit(), QStringList{});
  EXPECT_EQ(stored("Sper"), QStringLiteral("KH"));
}

// Everything a save needs is filled in, so the missing SaveVisit call is the only reason for the
// table to stay empty. The block ends the module's life before the rows are counted.
TEST_F(PropertyInspectionDataTest, AnUnsavedVisitIsCancelledWithTheModule) {
  {
    T__dmPropertyInspections m;
    m.StartVisit();
    m.PickSper(1);
    m.PickContact(3);
    m.PickListing(40);
    m.tActivity.field("Description").setAsString("Not saved");
  }
  EXPECT_EQ(rows("ACTIVITY"), 0);
}

}  // namespace ohcontactsinspection_test
