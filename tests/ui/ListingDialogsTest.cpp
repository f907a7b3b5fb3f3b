// The shared listing and code-list dialogs on a database, driven by their widget names: the code
// and status choosers, the sort order and the advertising insertion.
#include "ui/AdIns.h"
#include "ui/ListingCustomSort.h"
#include "ui/SelectDBCode.h"
#include "ui/SelectListingStatus.h"

#include "ModalDriver.h"
#include "data/DataFixture.h"

#include "data/core/KivoGlobalData.h"
#include "data/listings/CustomSortOrder.h"
#include "db/BDESupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using kivo::test::whenModal;

namespace ListingDialogsTest {

// Finds a widget by type and object name, so renaming one in a form breaks the tests here. The
// result is null when nothing fits; click and highlight need the widget to exist.
template <class W>
W *child(QWidget *form, const char *name) {
  return form->findChild<W *>(QLatin1String(name));
}
// Sends a real press and release, so the button's own handling runs as it would for the user.
void click(QWidget *form, const char *name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }
// Highlights a row of a grid as the user's click would.
void highlight(QWidget *form, const char *grid, int row) {
  auto *view = child<QTableView>(form, grid);
  view->setCurrentIndex(view->model()->index(row, 0));
}

// Gives the dialogs known codes to offer: three categories and two listing statuses. The tests arm
// whenModal before they open a dialog, since the opening call returns only after the callback has
// pressed a button. The fixtures for sorting and advertising build on this one and call its SetUp
// first.
class ListingDialogsTest : public kivo::test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    addCode(9301, "CATEGORY", "RES", "Residential", 1);
    addCode(9302, "CATEGORY", "COM", "Commercial", 1);
    addCode(9303, "CATEGORY", "LIF", "Lifestyle", 1);
    addCode(9311, "LSTAT", "CUR", "Current", 1);
    addCode(9312, "LSTAT", "SOLD", "Sold", 1);
  }
  void TearDown() override {
    // These two dialogs are kept between calls and remember their last choices, so each test has
    // to begin without them.
    delete kivo::fListingSelectCustomSortOrder.data();
    delete kivo::AddAdIns.data();
    ShellTest::TearDown();
  }
};

TEST_F(ListingDialogsTest, SelectCodeGivesTheHighlightedShortOnlyOnOk) {
  kivo::TfSelectDBCode dlg(QStringLiteral("CATEGORY"));
  EXPECT_EQ(dlg.windowTitle(), "Select Code");
  auto *grid = child<QTableView>(&dlg, "dbgCode");
  ASSERT_NE(grid, nullptr);
  // Compared with a count from the table, not with 3, so category rows from elsewhere do not upset
  // it. The check after it makes sure that row 2 exists to be highlighted.
  ASSERT_EQ(grid->model()->rowCount(), rows(QStringLiteral("CODEDATA"), QStringLiteral("TypeID = 'CATEGORY'")));
  ASSERT_GE(grid->model()->rowCount(), 3);
  EXPECT_EQ(grid->model()->columnCount(), 2);
  EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Short");
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Description");

  // A marker value: after Cancel it shows that the string was not written at all, not even
  // emptied.
  QString code = QStringLiteral("untouched");
  whenModal([](QWidget *w) {
    // A row is highlighted before Cancel as well, to show that the highlight alone hands nothing
    // back.
    highlight(w, "dbgCode", 1);
    click(w, "bbCancel");
  });
  EXPECT_FALSE(dlg.SelectCode(code));
  EXPECT_EQ(code, "untouched");

  whenModal([&](QWidget *w) {
    highlight(w, "dbgCode", 2);
    click(w, "bbOK");
  });
  EXPECT_TRUE(dlg.SelectCode(code));
  // The expected code is looked up from the description in the highlighted row, so the test holds
  // whatever order the grid uses.
  const QString description = grid->model()->data(grid->model()->index(2, 1)).toString();
  EXPECT_EQ(code,
            kivo::db::OpenQueryField(QStringLiteral("SELECT short FROM codedata WHERE typeid = ? AND description = ?"),
                                     QStringLiteral("KIVO"), {QStringLiteral("CATEGORY"), description})
                .toString());
  // Without this, a lookup that found nothing would match an empty code.
  EXPECT_FALSE(code.isEmpty());
}

TEST_F(ListingDialogsTest, ChangeStatusCancelledGivesNothingAndOkTheHighlightedStatus) {
  QString status;
  QStringList labels;
  int width = 0, columns = 0;
  QString caption;
  // The texts and sizes are copied out while the dialog is open and checked once the call has
  // returned.
  whenModal([&](QWidget *w) {
    caption = w->windowTitle();
    for (const char *name : {"Label1", "Label2", "Label3"})
      labels << child<QLabel>(w, name)->text();
    auto *grid = child<QTableView>(w, "DBGrid1");
    width = grid->horizontalHeader()->sectionSize(0);
    columns = grid->model()->columnCount();
    highlight(w, "DBGrid1", 1);
    click(w, "bbCancel");
  });
  kivo::ShowSelectListingStatus(status);
  EXPECT_EQ(status, QString());
  EXPECT_EQ(caption, "Change Status");
  EXPECT_EQ(labels, (QStringList{"Select the Status you want to change to", "Note that Sales History Records are not",
                                 "Created when SOLD is Selected"}));
  EXPECT_EQ(width, 150);
  EXPECT_EQ(columns, 1);

  QString shown;
  whenModal([&](QWidget *w) {
    auto *grid = child<QTableView>(w, "DBGrid1");
    highlight(w, "DBGrid1", 1);
    // Remembers the text the user would see in row 1, from which the short code is looked up
    // below.
    shown = grid->model()->data(grid->model()->index(1, 0)).toString();
    click(w, "bbOK");
  });
  kivo::ShowSelectListingStatus(status);
  // An empty text would find no code, and the comparison after it could then pass with both sides
  // empty.
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(status,
            kivo::db::OpenQueryField(QStringLiteral("SELECT short FROM codedata WHERE typeid = ? AND description = ?"),
                                     QStringLiteral("KIVO"), {QStringLiteral("LSTAT"), shown})
                .toString());
}

class CustomSortDialog : public ListingDialogsTest {
protected:
  void SetUp() override {
    ListingDialogsTest::SetUp();
    // Starts with a sort value of 3.0, so that keeping, replacing and clearing it can be told
    // apart.
    addRow("LISTINGS", {{"Code", 1}, {"Ref", "A1"}, {"CustomSort", 3.0}});
    // The open home that "Next Open Home Time" is to take its value from: listing 1, today at
    // 10:00.
    addRow("ACTIVITY",
           {{"Code", 1}, {"Listing", 1}, {"TypeID", "O"}, {"Date_", QDate::currentDate()}, {"Time_", QTime(10, 0)}});
  }
  static QVariant stored() {
    return kivo::db::OpenQueryField(QStringLiteral("SELECT customsort FROM listings WHERE code = 1"),
                                    QStringLiteral("KIVO"));
  }
  // Shows the dialog, picks a choice (none: as it stands) and presses a button.
  static bool run(const char *choice, const char *button, QString *checkedBefore = nullptr) {
    whenModal([=](QWidget *w) {
      // Read before the choice below is applied; afterwards it would report that choice and not
      // what the dialog opened with. The pointer is to the caller's local, which lives until the
      // dialog has closed.
      if (checkedBefore)
        for (QRadioButton *r : w->findChildren<QRadioButton *>())
          if (r->isChecked())
            *checkedBefore = r->text();
      if (choice)
        child<QRadioButton>(w, choice)->setChecked(true);
      click(w, button);
    });
    return kivo::ShowSelectListingCustomSortOrder();
  }
};

TEST_F(CustomSortDialog, CancelAndKeepChangeNothingOpenHomesAndClearDo) {
  QString first;
  EXPECT_FALSE(run("rbNextOpenHomeTime", "bbCancel", &first));
  EXPECT_EQ(first, "Keep Current Custom Order");
  EXPECT_DOUBLE_EQ(stored().toDouble(), 3.0);
  // Pressing OK is not enough for a true result: these two choices give false and leave the 3.0 in
  // place.
  EXPECT_FALSE(run("rbKeepCurrent", "bbOK"));
  EXPECT_FALSE(run("rbAdvert", "bbOK"));
  EXPECT_DOUBLE_EQ(stored().toDouble(), 3.0);

  EXPECT_TRUE(run("rbNextOpenHomeTime", "bbOK"));
  // The value is the day number plus the time as a part of the day: 10:00 adds 10/24, about
  // 0.4167.
  EXPECT_DOUBLE_EQ(stored().toDouble(), kivo::DayNumberOf(QDate::currentDate()) + 10.0 / 24);
  QString remembered;
  EXPECT_TRUE(run("rbClearCustomSort", "bbOK", &remembered));
  EXPECT_EQ(remembered, "Next Open Home Time");  // the kept form shows its last choice
  EXPECT_TRUE(stored().isNull());
}

class AdInsDialog : public ListingDialogsTest {
protected:
  void SetUp() override {
    ListingDialogsTest::SetUp();
    // The code fills the combo box, while paper and description make up the text of the insertion:
    // "The Press" and "Saturday" give "Advert in The Press - Saturday".
    addRow("ADPAPER", {{"Code", "PRESS"}, {"Paper", "The Press"}, {"Description", "Saturday"}});
    addRow("ADPAPER", {{"Code", "STAR"}, {"Paper", "The Star"}, {"Description", "Weekly"}});
    kivo::Create_dmKivoGlobal();
  }
};

TEST_F(AdInsDialog, CancelLeavesTheDataAndOkFillsItFromThePublicationChosen) {
  kivo::TAdInsData data;
  // Known values, so that a Cancel which wrote to the data would show.
  data.Description = QStringLiteral("before");
  data.Cost = 3.0f;
  QStringList papers;
  QDate shownDate;
  whenModal([&](QWidget *w) {
    EXPECT_EQ(w->windowTitle(), "Add Advertising Insertions");
    auto *paper = child<QComboBox>(w, "cbPaperCode");
    for (int i = 0; i < paper->count(); ++i)
      papers << paper->itemText(i);
    shownDate = child<QDateEdit>(w, "dtpDate")->date();
    // Both fields are changed before Cancel: the caller's data must not follow, yet the form
    // itself still holds the 99 when it is next opened.
    paper->setCurrentText(QStringLiteral("STAR"));
    QTest::keyClicks(child<QLineEdit>(w, "FCost"), "99");
    click(w, "bbCancel");
  });
  EXPECT_FALSE(kivo::ShowAddAdIns(data));
  EXPECT_EQ(data.Description, "before");
  EXPECT_FLOAT_EQ(data.Cost, 3.0f);
  EXPECT_EQ(papers, (QStringList{"PRESS", "STAR"}));
  EXPECT_EQ(shownDate, QDate::currentDate());

  QString kept;
  whenModal([&](QWidget *w) {
    auto *cost = child<QLineEdit>(w, "FCost");
    kept = cost->text();
    // The kept 99 has to go first, or the typed digits would be added to it.
    cost->clear();
    QTest::keyClicks(cost, "12.5.x3");  // the second "." and the letter are refused
    EXPECT_EQ(cost->text(), "12.53");
    child<QComboBox>(w, "cbPaperCode")->setCurrentText(QStringLiteral("PRESS"));
    child<QDateEdit>(w, "dtpDate")->setDate(QDate(2024, 3, 15));
    click(w, "bbOK");
  });
  EXPECT_TRUE(kivo::ShowAddAdIns(data));
  EXPECT_EQ(kept, "99");  // the kept form shows the last values
  EXPECT_EQ(data.PaperCode, "PRESS");
  EXPECT_EQ(data.Description, "Advert in The Press - Saturday");
  EXPECT_FLOAT_EQ(data.Cost, 12.53f);
  // Days are counted from 30 December 1899: 1 January 2024 is 45292, and 15 March lies 74 days
  // later. The value is whole because no time of day goes with it.
  EXPECT_DOUBLE_EQ(data.Date, 45366.0);
}

}  // namespace ListingDialogsTest
