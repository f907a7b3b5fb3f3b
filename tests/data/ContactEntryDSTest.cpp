// Contact entry's data module on both engines: next contact and activity count, last contact,
// quick follow-ups, the right to modify contacts, hiding, a stale post, groups and invoices.
#include "ContactEntryFixture.h"

#include "TestDatabase.h"

#include "data/core/StdCalcFields.h"

using namespace kivo;

namespace ContactEntryDSTest {

// Exercises the contact data module through its datasets, with no form involved. A typical test
// seeds rows with the fixture's helpers, creates the module, moves to a contact with ShowCode and
// then edits or filters through the module's contact and Activity datasets. Results are checked on
// two sides: calculated fields and dataset state on the module, and the rows that reached the
// tables. Dates are chosen around 15 March 2024, the day a new contact gets as its entry date,
// while the quick follow-up cases install a clock of their own.
class ContactEntryModule : public test::ContactEntryTest {
protected:
  // Tests that seed rows or change the user's rights do so before calling this, then keep the
  // reference for the rest of the test.
  T__dmContactEntry &module() { return CreateContactEntryDataModule(); }
  // Expected messages and their counts are scripted before the call that raises them.
  test::ScriptedDialogs dialogs;
};

// An office code names one contact: typed onto a second one (new or existing) it is refused with
// the "New Code" dialog's message and the row stays in editing; a contact keeping the code it
// has (older data holding it twice) still saves.
TEST_F(ContactEntryModule, AnOfficeCodeAnotherContactHoldsIsRefused) {
  addContact(3, {{"Surname", "Holder"}, {"LinkCode", "DUP"}});
  addContact(5, {{"Surname", "Typist"}});
  addContact(7, {{"Surname", "Older"}, {"LinkCode", "OLD"}});
  addContact(8, {{"Surname", "Twin"}, {"LinkCode", "OLD"}});
  T__dmContactEntry &m = module();
  // Two refusals follow, one from editing contact 5 and one from appending a new contact.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("This code is already taken!")).times(2);
  ASSERT_TRUE(m.contact.locate(QStringLiteral("Code"), 5));
  ASSERT_TRUE(m.contact.edit());
  m.contact.field(QStringLiteral("LinkCode")).setAsString(QStringLiteral("DUP"));
  EXPECT_FALSE(m.contact.post());
  EXPECT_EQ(m.contact.state(), db::DatasetState::Edit);
  // The refused post left the row in editing, so it has to be cancelled before a new row is
  // appended.
  ASSERT_TRUE(m.contact.cancel());
  ASSERT_TRUE(m.contact.append());
  m.contact.field(QStringLiteral("Surname")).setAsString(QStringLiteral("Newman"));
  m.contact.field(QStringLiteral("LinkCode")).setAsString(QStringLiteral("DUP"));
  EXPECT_FALSE(m.contact.post());
  ASSERT_TRUE(m.contact.cancel());
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("LinkCode = 'DUP'")), 1);

  // Contact 8 shares OLD with contact 7, but only its surname changes here, so the duplicate code
  // doesn't block the post.
  ASSERT_TRUE(m.contact.locate(QStringLiteral("Code"), 8));
  ASSERT_TRUE(m.contact.edit());
  m.contact.field(QStringLiteral("Surname")).setAsString(QStringLiteral("Renamed"));
  EXPECT_TRUE(m.contact.post());
  ASSERT_TRUE(m.contact.locate(QStringLiteral("Code"), 5));
  ASSERT_TRUE(m.contact.edit());
  m.contact.field(QStringLiteral("LinkCode")).setAsString(QStringLiteral("FREE"));
  EXPECT_TRUE(m.contact.post());
  EXPECT_EQ(rows(QStringLiteral("CONTACT"), QStringLiteral("LinkCode = 'FREE'")), 1);
  dialogs.verify();
}

// ---- Next contact and the activity count

TEST_F(ContactEntryModule, NextContactIsTheEarliestOpenActivityFromToday) {
  addContact(3, {{"Surname", "Harris"}});
  // In date order the furthest comes last; done ones in any case are skipped.
  addActivity(1, 3, QDate(2024, 3, 14), QStringLiteral("N"));  // before today
  // Lower-case t and y both count as completed, so the 16th and 17th are passed over although they
  // are nearer than the 20th.
  addActivity(2, 3, QDate(2024, 3, 16), QStringLiteral("t"));
  addActivity(3, 3, QDate(2024, 3, 17), QStringLiteral("y"));
  addActivity(4, 3, QDate(2024, 3, 20), QVariant());  // blank: still scheduled
  addActivity(5, 3, QDate(2024, 4, 30), QStringLiteral("N"));
  T__dmContactEntry &m = module();
  ASSERT_TRUE(m.ShowCode(3));
  EXPECT_EQ(m.contact.field("NextContact").asString(), QStringLiteral("20/03/2024"));
  // With no grid filter set, the count takes in past and completed activities too, unlike
  // NextContact.
  EXPECT_EQ(m.contact.field("ActivityCount").asInteger(), 5);
}

TEST_F(ContactEntryModule, NoOpenActivityAheadShowsNone) {
  addContact(3, {{"Surname", "Harris"}});
  addActivity(1, 3, QDate(2024, 3, 14), QStringLiteral("N"));
  addActivity(2, 3, QDate(2024, 3, 20), QStringLiteral("Y"));
  addContact(4, {{"Surname", "Other"}});
  addActivity(3, 4, QDate(2024, 3, 18), QStringLiteral("N"));  // another contact's
  T__dmContactEntry &m = module();
  ASSERT_TRUE(m.ShowCode(3));
  // Contact 3 has one open activity already past and one ahead but completed. If the search
  // weren't limited to the contact, the other one's activity would give 18/03/2024.
  EXPECT_EQ(m.contact.field("NextContact").asString(), QStringLiteral("None"));
}

TEST_F(ContactEntryModule, ActivityCountFollowsTheGridFilterBlankCompletedIsScheduled) {
  addContact(3, {{"Surname", "Harris"}});
  addActivity(1, 3, QDate(2024, 3, 14), QStringLiteral("Y"), QStringLiteral("N"));
  addActivity(2, 3, QDate(2024, 3, 16), QVariant(), QStringLiteral("N"));
  addActivity(3, 3, QDate(2024, 3, 17), QStringLiteral("N"), QStringLiteral("T"));
  T__dmContactEntry &m = module();
  ASSERT_TRUE(m.ShowCode(3));
  m.SetActivityFilter(1, 6);  // scheduled notes
  // Activity 1 is a note but completed, and activity 3 is open but of type T, which leaves
  // activity 2 with its blank Completed.
  EXPECT_EQ(m.Activity.recordCount(), 1);
  EXPECT_EQ(m.contact.field("ActivityCount").asInteger(), 1);
  EXPECT_EQ(m.Activity.field("Code").asInteger(), 2);
  m.SetActivityFilter(2, 0);  // completed
  EXPECT_EQ(m.contact.field("ActivityCount").asInteger(), 1);
  EXPECT_EQ(m.Activity.recordCount(), 1);
  // Zero for both arguments lifts the filter, so the count returns to all three.
  m.SetActivityFilter(0, 0);
  EXPECT_EQ(m.contact.field("ActivityCount").asInteger(), 3);
}

// ---- Last contact

TEST_F(ContactEntryModule, ACompletedActivityOnlyMovesLastContactForward) {
  addContact(3, {{"Surname", "Harris"}, {"LastContact", QDate(2024, 3, 10)}});
  T__dmContactEntry &m = module();
  ASSERT_TRUE(m.ShowCode(3));
  // An ASSERT inside a lambda leaves only the lambda, which is why the calls are wrapped in
  // ASSERT_NO_FATAL_FAILURE. No contact is set on the row, as it is inserted under the contact
  // shown.
  auto post = [&](const QDate &date) {
    ASSERT_TRUE(m.Activity.insert());
    m.Activity.field("Date_").setAsDate(date);
    m.Activity.field("TypeID").setAsString(QStringLiteral("N"));
    m.Activity.field("Completed").setAsString(QStringLiteral("Y"));
    ASSERT_TRUE(m.Activity.post());
  };
  // 1 March is earlier than the stored 10 March, so the date stays; 12 March below is later and
  // replaces it.
  ASSERT_NO_FATAL_FAILURE(post(QDate(2024, 3, 1)));
  EXPECT_EQ(storedContact(3, "LastContact"), QStringLiteral("10/03/2024"));
  ASSERT_NO_FATAL_FAILURE(post(QDate(2024, 3, 12)));
  EXPECT_EQ(storedContact(3, "LastContact"), QStringLiteral("12/03/2024"));
  // Moving LastContact must not leave the contact row open for editing.
  EXPECT_EQ(m.contact.state(), db::DatasetState::Browse);
}

// ---- Quick follow-ups

struct QuickCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char *name;
  QDate today;
  QDate expected;
};

// The base fixture already brings in the test class, so only the parameter interface is added.
class QuickFollowUp : public ContactEntryModule, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(QuickFollowUp, OneMonthFrom31JanuaryIsTheLastOfFebruary) {
  // The date is captured by value, so the clock doesn't depend on the parameter later on. The code
  // KH is expected again as the activity's Sper.
  CreateUserPermission([d = GetParam().today] { return QDateTime(d, QTime(9, 0)); }).SperCode = QStringLiteral("KH");
  addContact(3, {{"Surname", "Harris"}, {"Ph1", "09 555 1234"}, {"Ph1Type", "H"}});
  T__dmContactEntry &m = module();
  ASSERT_TRUE(m.ShowCode(3));
  // One month on from the 31st has no matching day in February, so the date falls back to the
  // month's last day: 31 January 2024 gives 29 February.
  ASSERT_TRUE(m.AddQuickFollowUp(1, true));
  // A separate table object reads what was stored, not what the module holds in memory.
  db::Table stored(QStringLiteral("ACTIVITY"));
  stored.open();
  ASSERT_EQ(stored.recordCount(), 1);
  EXPECT_EQ(stored.field("Date_").asDate(), GetParam().expected);
  EXPECT_EQ(stored.field("TypeID").asString(), QStringLiteral("N"));
  EXPECT_EQ(stored.field("Completed").asString(), QStringLiteral("N"));
  EXPECT_EQ(stored.field("Sper").asString(), QStringLiteral("KH"));
  EXPECT_TRUE(stored.field("Description").asString().startsWith(QStringLiteral("Phone ")));
  EXPECT_TRUE(stored.field("Description").asString().contains(QStringLiteral("09 555 1234")));
  // NextContact has to show the new activity without another ShowCode.
  EXPECT_EQ(m.contact.field("NextContact").asString(), GetParam().expected.toString(QStringLiteral("dd/MM/yyyy")));
}

// The same start day runs in a leap and a common year, giving 29 and 28 February; the last
// argument names each case from its name field.
INSTANTIATE_TEST_SUITE_P(Years, QuickFollowUp,
                         ::testing::Values(QuickCase{"LeapYear", QDate(2024, 1, 31), QDate(2024, 2, 29)},
                                           QuickCase{"CommonYear", QDate(2023, 1, 31), QDate(2023, 2, 28)}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ContactEntryModule, NoFollowUpForANewContactNotYetSaved) {
  T__dmContactEntry &m = module();
  // The row is inserted but not posted, so there is no stored contact for an activity to belong
  // to.
  ASSERT_TRUE(m.contact.insert());
  EXPECT_FALSE(m.AddQuickFollowUp(1, false));
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY")), 0);
}

// ---- The right to modify contacts

TEST_F(ContactEntryModule, WithoutTheRightNothingChanges) {
  addContact(3, {{"Surname", "Harris"}});
  // Replaces the whole set of rights, so the right to modify listings alone must not open
  // contacts.
  UserPermission()->Rights = TPermission::ModifyListings;
  T__dmContactEntry &m = module();
  ASSERT_TRUE(m.ShowCode(3));
  dialogs.expect("message", T__dmContactEntry::kNoPermission).times(3);
  EXPECT_FALSE(m.contact.edit());
  EXPECT_FALSE(m.contact.insert());
  EXPECT_FALSE(m.contact.deleteRecord());
  EXPECT_EQ(m.contact.state(), db::DatasetState::Browse);
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), 1);
}

TEST_F(ContactEntryModule, NewContactGetsTheRulesAndTodayAsEntryDate) {
  T__dmContactEntry &m = module();
  ASSERT_TRUE(m.contact.insert());
  EXPECT_EQ(m.contact.field("Sper").asString(), QStringLiteral("KH"));
  EXPECT_EQ(m.contact.field("EntDate").asDate(), QDate(2024, 3, 15));
  // The defaults filled in by the insert, such as Sper and EntDate, don't count as entries; only
  // the company typed below does.
  EXPECT_FALSE(m.NewContactHasEntries());
  m.contact.field("Company").setAsString(QStringLiteral("Acme"));
  EXPECT_TRUE(m.NewContactHasEntries());
}

// ---- Hiding

TEST_F(ContactEntryModule, HidePlansOnTheModule) {
  addContact(3, {{"Surname", "Harris"}});
  T__dmContactEntry &m = module();
  ASSERT_TRUE(m.contact.insert());
  // An untouched new row is simply cancelled, so hiding stores no blank contact.
  EXPECT_EQ(m.HidePlan(), (TContactHidePlan{false, ContactHideStep::Cancel}));
  m.contact.field("Ph1").setAsString(QStringLiteral("09 555 1234"));
  // A phone number alone is enough to change the plan: the flag turns true and Cancel comes as a
  // second step beside Post.
  EXPECT_EQ(m.HidePlan(), (TContactHidePlan{true, ContactHideStep::Post, ContactHideStep::Cancel}));
  ASSERT_TRUE(m.ApplyHideStep(ContactHideStep::Post));
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), 2);

  ASSERT_TRUE(m.ShowCode(3));
  ASSERT_TRUE(m.contact.edit());
  m.contact.field("Surname").setAsString(QStringLiteral("Harrison"));
  // A changed existing contact is planned as a plain Post, with the flag false and no second step.
  EXPECT_EQ(m.HidePlan(), (TContactHidePlan{false, ContactHideStep::Post}));
  ASSERT_TRUE(m.ApplyHideStep(ContactHideStep::Post));
  EXPECT_EQ(storedContact(3, "Surname"), QStringLiteral("Harrison"));
}

// ---- Another workstation

TEST_F(ContactEntryModule, PostRefusedForAnotherWorkstationsChangeKeepsTheEdit) {
  addContact(3, {{"Surname", "Harris"}});
  T__dmContactEntry &m = module();
  ASSERT_TRUE(m.ShowCode(3));
  ASSERT_TRUE(m.contact.edit());
  m.contact.field("Surname").setAsString(QStringLiteral("Mine"));
  // The order matters: the edit is already open when the other workstation saves, so the post
  // below meets a row changed since it was read.
  test::configureSecondWorkstation(QStringLiteral("OTHER"));
  ASSERT_NO_FATAL_FAILURE(
      test::saveOnSecondWorkstation(QStringLiteral("OTHER"), QStringLiteral("CONTACT"), 3, "Surname", "Theirs"));
  EXPECT_THROW(m.ApplyHideStep(ContactHideStep::Post), db::DbError);
  // After the exception the typed surname is still in the open edit, while the table keeps the
  // other workstation's value.
  EXPECT_EQ(m.contact.state(), db::DatasetState::Edit);
  EXPECT_EQ(m.contact.field("Surname").asString(), QStringLiteral("Mine"));
  EXPECT_EQ(storedContact(3, "Surname"), QStringLiteral("Theirs"));
}

// ---- Groups, invoices, vendor

TEST_F(ContactEntryModule, ElevenGroupsGiveNineButtons) {
  addElevenGroups();
  const QList<TGroupButton> buttons = GroupButtons(T__dmContactEntry::GroupCodeRows());
  // Eleven groups are cut to nine buttons, so index 8 is the last one.
  ASSERT_EQ(buttons.size(), 9);
  EXPECT_EQ(buttons[0].code, QStringLiteral("G1"));
  EXPECT_EQ(buttons[8].code, QStringLiteral("Group:9"));
  EXPECT_EQ(buttons[8].hint, QStringLiteral("Group 9"));
}

TEST_F(ContactEntryModule, InvoiceBalanceCountsReceiptsNegative) {
  // Invoices are matched by the contact's LinkCode, HAR1, not by its number 3.
  addContact(3, {{"Surname", "Harris"}, {"LinkCode", "HAR1"}});
  addRow(QStringLiteral("InvoiceContact"), {{"Code", 1}, {"Contact", "HAR1"}, {"InvoiceType", "I"}, {"Amount", 100.0}});
  addRow(QStringLiteral("InvoiceContact"), {{"Code", 2}, {"Contact", "HAR1"}, {"InvoiceType", "R"}, {"Amount", 40.0}});
  addRow(QStringLiteral("InvoiceContact"), {{"Code", 3}, {"Contact", "OTHER"}, {"InvoiceType", "I"}, {"Amount", 7.0}});
  T__dmContactEntry &m = module();
  ASSERT_TRUE(m.ShowCode(3));
  // 100 invoiced less 40 received gives 60; the 7 belonging to OTHER stays out.
  EXPECT_DOUBLE_EQ(m.InvoiceBalance(), 60.0);
  EXPECT_EQ(FormatInvoiceBalance(m.InvoiceBalance()), QStringLiteral("60.00"));
}

TEST_F(ContactEntryModule, VendorListingRefNamesTheListing) {
  addContact(3, {{"Surname", "Harris"}});
  addContact(4, {{"Surname", "Buyer"}});
  // Vendor holds the contact's Code, which ties the listing to contact 3.
  addRow(QStringLiteral("LISTINGS"), {{"Code", 10}, {"Ref", "A00010"}, {"Vendor", 3}});
  T__dmContactEntry &m = module();
  ASSERT_TRUE(m.ShowCode(3));
  EXPECT_EQ(m.VendorListingRef(), QStringLiteral("A00010"));
  ASSERT_TRUE(m.ShowCode(4));
  // A contact who is no listing's vendor gives an empty string, and the reference found for
  // contact 3 must not linger.
  EXPECT_EQ(m.VendorListingRef(), QString());
}

}  // namespace ContactEntryDSTest
