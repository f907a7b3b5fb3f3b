// The Contact Database and the To Do list shown a second time, as the main menu shows them after
// the user closed them, cost the database no more statements than their first showing: nothing is
// prepared again, rebuilt or left open by the close.
#include "data/DataFixture.h"

#include "contacts/ContactEntry.h"
#include "contacts/ContactList.h"
#include "contacts/SelDate.h"
#include "contacts/ToDo.h"
#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactEntryDS.h"
#include "data/contacts/ToDoDS.h"
#include "data/listings/ListEnqDS.h"
#include "db/StatementCount.h"

#include "TempSettings.h"

#include <QApplication>
#include <QTest>

#include <functional>

using namespace kivo;

namespace SecondShowingTest {

// Differences between two readings of the statement counters, with executed and prepared
// statements kept apart: a query may be run again without being prepared again.
struct Cost {
  qint64 run = 0;
  qint64 prepared = 0;
};

// What `show` costs until the events it posted are handled.
Cost costOf(const std::function<void()> &show) {
  // Handles events left over from earlier steps first, so that their statements are not charged to
  // this showing.
  QApplication::processEvents();
  const db::StatementCount before = db::statementCount();
  show();
  // Handling one event may post another, so several passes are made to catch work that the window
  // puts off until after it is shown.
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents();
  const db::StatementCount after = db::statementCount();
  return {after.run - before.run, after.prepared - before.prepared};
}

class SecondShowing : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure())
      return;
    fixedPermission(QStringLiteral("KH"));
    // Of the 60 contacts, the 20 whose code is divisible by 3 get status "C" and the other 40 get
    // "A".
    for (int code = 1; code <= 60; ++code)
      addRow(QStringLiteral("CONTACT"), {{"Code", code},
                                         {"Surname", QStringLiteral("Contact %1").arg(code)},
                                         {"Status", code % 3 ? QStringLiteral("A") : QStringLiteral("C")},
                                         {"Sper", QStringLiteral("KH")}});
    // Open tasks for contacts 1 to 30, one a day: code 1 falls on 2 March 2024 and code 30 on 31
    // March.
    for (int code = 1; code <= 30; ++code)
      addRow(QStringLiteral("ACTIVITY"), {{"Sys_no", 1},
                                          {"Code", code},
                                          {"Contact", code},
                                          {"TypeID", QStringLiteral("T")},
                                          {"Date_", QDate(2024, 3, 1).addDays(code)},
                                          {"Description", QStringLiteral("Ring back")},
                                          {"Completed", QStringLiteral("N")},
                                          {"Sper", QStringLiteral("KH")}});
  }
  // Windows are freed before the data modules they are paired with, so that no window outlives its
  // data. Keep that order when adding one.
  void TearDown() override {
    delete ToDoList.data();
    delete SelDate.data();
    Free_dmToDo();
    FreeContactEntry();
    FreeContactEntryDataModule();
    FreeContactList();
    FreeContactListDS();
    FreeListingEnquiryDataModule();
    ShellTest::TearDown();
  }

  test::TempSettings settings;
};

TEST_F(SecondShowing, TheContactDatabaseCostsNoMoreTheSecondTime) {
  const Cost first = costOf([] { ShowContactDatabase(); });
  // If the first showing cost nothing, the comparisons below would say nothing about reuse.
  ASSERT_GT(first.run, 0);
  // Closed as the user closes it, with Escape.
  QTest::keyClick(ContactListForm(), Qt::Key_Escape);
  QApplication::processEvents();
  ASSERT_FALSE(ContactListForm()->isVisible());
  const Cost second = costOf([] { ShowContactDatabase(); });
  EXPECT_TRUE(ContactListForm()->isVisible());
  // An upper bound, not an equality: a later showing may well be cheaper because forms and queries
  // already exist.
  EXPECT_LE(second.run, first.run);
  EXPECT_LE(second.prepared, first.prepared);
  // Closes by code this time, so that both ways of closing are followed by a measured showing.
  ContactListForm()->close();
  const Cost third = costOf([] { ShowContactDatabase(); });
  EXPECT_TRUE(ContactListForm()->isVisible());
  EXPECT_LE(third.run, first.run);
  EXPECT_LE(third.prepared, first.prepared);
}

TEST_F(SecondShowing, TheToDoListCostsNoMoreTheSecondTime) {
  // The creating call is inside the measured part both times, so building the list again on the
  // second showing would count against it.
  const Cost first = costOf([] { CreateToDoList()->ShowAll(); });
  ASSERT_GT(first.run, 0);
  QTest::keyClick(ToDoList.data(), Qt::Key_Escape);
  QApplication::processEvents();
  // Reading the pointer here also relies on Escape hiding the list and not deleting it.
  ASSERT_FALSE(ToDoList->isVisible());
  const Cost second = costOf([] { CreateToDoList()->ShowAll(); });
  EXPECT_TRUE(ToDoList->isVisible());
  EXPECT_LE(second.run, first.run);
  EXPECT_LE(second.prepared, first.prepared);
}

}  // namespace SecondShowingTest
