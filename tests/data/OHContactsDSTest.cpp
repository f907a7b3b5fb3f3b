// Open-home visitor entry's tables on both engines: one visit for a repeated visitor and comment,
// "Other Visits" by date, no contact or visit from a save without a visitor or from closing, and
// the visitor filter on a salesperson code holding a quote.
#include "DataFixture.h"

#include "data/contacts/OHContDS.h"

using namespace kivo;
using kivo::test::ShellTest;

namespace ohcontactsds_test {

// Drives the open-home visitor module through the calls of a visitor entry and then counts rows in
// the tables. The helper opened() picks the listing, applies the visitor filter, sets the date and
// starts a new contact row, in that order; a test then chooses a known contact or fills in the new
// row, and SaveVisitor reports what it did as a SaveResult. The two contacts added here belong to
// different salespeople, so KH can choose just the first. A later count of 2 in CONTACT therefore
// means that no visitor was added.
class OHContactsDSTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is tested here;
    // otherwise the rows would be added to a database that may not be ready.
    if (HasFatalFailure())
      return;
    // Has to come before opened(), because the visitor filter and the Sper of a new contact follow
    // the acting salesperson.
    fixedPermission(QStringLiteral("KH"));
    addRow("LISTINGS", {{"Code", 40}, {"Ref", "L40"}});
    addRow("LISTINGS", {{"Code", 41}, {"Ref", "L41"}});
    addRow("CONTACT", {{"Code", 1}, {"Surname", "Hunt"}, {"Tit_Init", "J"}, {"Sper", "KH"}});
    addRow("CONTACT", {{"Code", 2}, {"Surname", "Other"}, {"Tit_Init", "A"}, {"Sper", "O'X"}});
  }

  // The module as opening leaves it: listing 40, the visitor filter, 12 May, a new visitor row.
  std::unique_ptr<T__dmOpenHomeContacts> opened(const QDate &date = QDate(2024, 5, 12)) {
    auto m = std::make_unique<T__dmOpenHomeContacts>();
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_TRUE(m->OpenListing(QStringLiteral("40")));
    m->ApplyVisitorFilter();
    m->SetVisitDate(date);
    m->StartVisitor();
    return m;
  }

  // Lists the module's visits as "description|contact name". They are sorted because the tests
  // check which visits show and not their order. The walk moves the cursor of Act1 to the end.
  static QStringList visitNames(T__dmOpenHomeContacts &m) {
    QStringList names;
    for (bool more = m.Act1.first(); more && !m.Act1.eof(); more = m.Act1.next())
      names << m.Act1.field("Description").asString() + QLatin1Char('|') + m.Act1.field("ContactName").asString();
    names.sort();
    return names;
  }
};

using Result = T__dmOpenHomeContacts::SaveResult;

// The number of visits also decides the expected answer: 1 means that the second save must report
// AlreadyRecorded, 2 that it must be saved.
struct RepeatCase {
  const char *name;
  const char *second;
  int visits;
};

class OHRepeatedVisit : public OHContactsDSTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(OHRepeatedVisit, SameVisitorAndCommentInAnyCaseIsRecordedOnce) {
  auto m = opened();
  ASSERT_TRUE(m->ChooseVisitor(1));
  EXPECT_EQ(m->SaveVisitor(QDate(2024, 5, 12), QStringLiteral("Liked the garden")), Result::Saved);
  // The visitor is chosen again because a save leaves a new blank row, and saving that would give
  // NoVisitor.
  ASSERT_TRUE(m->ChooseVisitor(1));
  const Result second = m->SaveVisitor(QDate(2024, 5, 12), QString::fromLatin1(GetParam().second));
  EXPECT_EQ(second, GetParam().visits == 1 ? Result::AlreadyRecorded : Result::Saved);
  EXPECT_EQ(rows("ACTIVITY"), GetParam().visits);
  // The same number as the count of all rows, so no visit may exist without this contact, listing,
  // type and completed mark.
  EXPECT_EQ(rows("ACTIVITY", "Contact = 1 and Listing = 40 and TypeID = 'V' and Completed = 'Y'"), GetParam().visits);
  EXPECT_EQ(rows("CONTACT"), 2);
}

INSTANTIATE_TEST_SUITE_P(Visits, OHRepeatedVisit,
                         ::testing::Values(RepeatCase{"SameText", "Liked the garden", 1},
                                           RepeatCase{"OtherCase", "LIKED THE GARDEN", 1},
                                           RepeatCase{"OtherComment", "Too small", 2}),
                         [](const auto &row) { return std::string(row.param.name); });

// With the date set to 12 May, only the visit to listing 40 on that day shows; the task of the
// same day is left out. A blank date brings in everything recorded for listing 40, the task
// included, but still nothing of listing 41. The task has contact 0, so its name part is empty: "a
// task|".
TEST_F(OHContactsDSTest, OtherVisitsShowThatDaysVisitsOrEveryActivityWhenTheDateIsBlank) {
  addRow("ACTIVITY", {{"Sys_no", 1},
                      {"Code", 1},
                      {"Contact", 1},
                      {"Listing", 40},
                      {"TypeID", "V"},
                      {"Date_", QDate(2024, 5, 12)},
                      {"Description", "on the day"}});
  addRow("ACTIVITY", {{"Sys_no", 1},
                      {"Code", 2},
                      {"Contact", 1},
                      {"Listing", 40},
                      {"TypeID", "V"},
                      {"Date_", QDate(2024, 5, 13)},
                      {"Description", "next day"}});
  addRow("ACTIVITY", {{"Sys_no", 1},
                      {"Code", 3},
                      {"Contact", 0},
                      {"Listing", 40},
                      {"TypeID", "T"},
                      {"Date_", QDate(2024, 5, 12)},
                      {"Description", "a task"}});
  addRow("ACTIVITY", {{"Sys_no", 1},
                      {"Code", 4},
                      {"Contact", 1},
                      {"Listing", 41},
                      {"TypeID", "V"},
                      {"Date_", QDate(2024, 5, 12)},
                      {"Description", "other listing"}});
  auto m = opened();
  EXPECT_EQ(visitNames(*m), QStringList{"on the day|J Hunt"});
  // A null QDate is the blank date.
  m->SetVisitDate(QDate());
  EXPECT_EQ(visitNames(*m), (QStringList{"a task|", "next day|J Hunt", "on the day|J Hunt"}));
  m->SetVisitDate(QDate(2024, 5, 13));
  EXPECT_EQ(visitNames(*m), QStringList{"next day|J Hunt"});
}

TEST_F(OHContactsDSTest, ASaveWithoutAVisitorWritesNoContactAndNoVisit) {
  auto m = opened();
  EXPECT_EQ(m->SaveVisitor(QDate(2024, 5, 12), QStringLiteral("Nice")), Result::NoVisitor);
  EXPECT_FALSE(m->ChooseVisitor(0));  // the picker cancelled
  EXPECT_EQ(m->SaveVisitor(QDate(2024, 5, 12), QStringLiteral("Nice")), Result::NoVisitor);
  m->StartVisitor();
  m->contact.field("Greeting").setAsString("Hi");  // no surname, initials or company
  EXPECT_EQ(m->SaveVisitor(QDate(2024, 5, 12), QStringLiteral("Nice")), Result::NoVisitor);
  m->CancelVisitor();
  // Releasing the module right after the cancel must not write the pending row either, which is
  // why the counts are taken after it.
  m.reset();
  EXPECT_EQ(rows("CONTACT"), 2);
  EXPECT_EQ(rows("ACTIVITY"), 0);
}

TEST_F(OHContactsDSTest, ClosingCancelsTheNamedVisitorWaitingForASave) {
  auto m = opened();
  m->contact.field("Surname").setAsString("Newman");
  m->CancelVisitor();
  EXPECT_EQ(rows("CONTACT"), 2);
  // The cancel has dropped the new row, so nothing is left to save, although a surname had been
  // typed.
  EXPECT_EQ(m->SaveVisitor(QDate(2024, 5, 12), QStringLiteral("Nice")), Result::NoVisitor);
  EXPECT_EQ(rows("ACTIVITY"), 0);
}

TEST_F(OHContactsDSTest, ANamedNewVisitorIsSavedWithTheVisitAndANewRowStarts) {
  auto m = opened();
  m->contact.field("Surname").setAsString("Newman");
  EXPECT_EQ(m->SaveVisitor(QDate(2024, 5, 12), QStringLiteral("Keen")), Result::Saved);
  EXPECT_EQ(rows("CONTACT", "Surname = 'Newman' and Sper = 'KH'"), 1);
  db::Table stored(QStringLiteral("CONTACT"));
  stored.open();
  // Fatal if not found, because the code used in the next query is read from the row that locate()
  // stands on.
  ASSERT_TRUE(stored.locate("Surname", QStringLiteral("Newman")));
  const int code = stored.field("Code").asInteger();
  // Codes 1 and 2 belong to the fixture's contacts, so the new contact must have been given one
  // beyond them.
  EXPECT_GT(code, 2);
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("Contact = %1 and Listing = 40 and TypeID = 'V' and Completed = 'Y' and "
                                            "ShowOn <> 'Y' and Date_ = '2024-05-12' and Description = 'Keen'")
                                 .arg(code)),
            1);
  EXPECT_EQ(m->contact.state(), db::DatasetState::Insert);
  // The answer is NoVisitor and not AlreadyRecorded, although day and comment are the same: the
  // row started by the last save is blank.
  EXPECT_EQ(m->SaveVisitor(QDate(2024, 5, 12), QStringLiteral("Keen")), Result::NoVisitor);
  // The name is the initials, a space and the surname; with no initials it begins with the space.
  EXPECT_EQ(visitNames(*m), QStringList{"Keen| Newman"});
}

// A visitor added by "Save" is an active contact, as one added by "Add or Edit Contact" is (the
// Contact Database's selections and the buyer matching only see contacts of a status); a known
// visitor keeps the status the agent gave it.
TEST_F(OHContactsDSTest, AVisitorAddedBySaveIsActiveAndAChosenOneKeepsItsStatus) {
  addRow("CONTACT", {{"Code", 3}, {"Surname", "Past"}, {"Tit_Init", "P"}, {"Sper", "KH"}, {"Status", "C"}});
  auto m = opened();
  m->contact.field("Surname").setAsString("Newman");
  ASSERT_EQ(m->SaveVisitor(QDate(2024, 5, 12), QStringLiteral("Keen")), Result::Saved);
  m->contact.field("Surname").setAsString("Addwell");
  // Stores the contact on its own, without a visit. Addwell must still be in the table after the
  // CancelVisitor below.
  m->AddOrEditVisitor();
  ASSERT_TRUE(m->ChooseVisitor(3));
  ASSERT_EQ(m->SaveVisitor(QDate(2024, 5, 12), QStringLiteral("Back again")), Result::Saved);
  m->CancelVisitor();
  EXPECT_EQ(rows("CONTACT", "Surname = 'Newman' and Status = 'A'"), 1);
  EXPECT_EQ(rows("CONTACT", "Surname = 'Addwell' and Status = 'A'"), 1);
  EXPECT_EQ(rows("CONTACT", "Code = 3 and Status = 'C'"), 1);
}

TEST_F(OHContactsDSTest, ASaveWithoutADateOrListingWritesNothing) {
  auto m = opened();
  ASSERT_TRUE(m->ChooseVisitor(1));
  EXPECT_EQ(m->SaveVisitor(QDate(), QStringLiteral("Keen")), Result::NoDate);
  T__dmOpenHomeContacts none;
  EXPECT_FALSE(none.OpenListing(QStringLiteral("99")));
  // Reopens the listings on a filter that matches no row, so the module has no current listing.
  // The failed OpenListing alone does not establish that here.
  none.Listings.close();
  none.Listings.setFilter(QStringLiteral("Code = 99"));
  none.Listings.setFiltered(true);
  none.Listings.open();
  ASSERT_TRUE(none.ChooseVisitor(1));
  EXPECT_EQ(none.SaveVisitor(QDate(2024, 5, 12), QStringLiteral("Keen")), Result::NoListing);
  EXPECT_EQ(rows("ACTIVITY"), 0);
}

// The two flags are the expected answers when choosing contact 1, who belongs to KH, and contact
// 2, who belongs to O'X.
struct FilterCase {
  const char *name;
  const char *sper;
  bool hunt, other;
};

class OHVisitorFilter : public OHContactsDSTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(OHVisitorFilter, ShowsOnlyTheActingSalespersonsContacts) {
  const FilterCase &c = GetParam();
  TPermission &p = fixedPermission(QString::fromLatin1(c.sper));
  // The permission is changed through the reference before opened() applies the filter. Only the
  // code "O" acts as the office, and the office may choose both contacts.
  p.ActingAsOffice = p.SperCode == QLatin1String("O");
  auto m = opened();
  EXPECT_EQ(m->ChooseVisitor(1), c.hunt);
  EXPECT_EQ(m->ChooseVisitor(2), c.other);
  m->StartVisitor();
  // A new visitor is the acting salesperson's (as far as Sper holds the code).
  EXPECT_EQ(m->contact.field("Sper").asString(), QString::fromLatin1(c.sper).left(10));
  m->CancelVisitor();
}

// Put between quotes as it stands, the third code would turn the condition into Sper = 'KH' or
// Sper <> '' and show both contacts. It has to be compared as one odd code that matches nobody, so
// both flags are false. The new visitor then gets its first ten characters, "KH' or Spe".
INSTANTIATE_TEST_SUITE_P(Visits, OHVisitorFilter,
                         ::testing::Values(FilterCase{"Own", "KH", true, false},
                                           FilterCase{"CodeWithAQuote", "O'X", false, true},
                                           FilterCase{"QuoteThatWouldWidenTheFilter", "KH' or Sper <> '", false, false},
                                           FilterCase{"Office", "O", true, true}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace ohcontactsds_test
