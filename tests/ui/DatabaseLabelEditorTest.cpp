// The contact label editor and the new-label dialog, driven by their widget names.
#include "CodeListFixture.h"

#include "WhenShown.h"

#include "db/BDESupport.h"
#include "db/Sql.h"
#include "ui/DatabaseLabelEditor.h"
#include "ui/MaintCodeData.h"
#include "ui/NewDatabaseLabel.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace kivo;
using kivo::test::CodeListTest;
using kivo::test::ScriptedDialogs;
using kivo::test::whenShown;

namespace {

// Drives the label editor and its new-label dialog as a user would, finding widgets by object
// name, and checks the tree, the edited row and the CODEDATA rows left behind. Both windows block
// while open, so whenShown gets its callback before the call or click that opens them.
// ScriptedDialogs supplies the answers to the questions asked on the way. The first fixture
// replaces the contact labels with six known rows, while ShippedLabelsTest works on the labels a
// new database comes with.
class LabelEditorTest : public CodeListTest {
protected:
  void SetUp() override {
    CodeListTest::SetUp();
    // Clears the contact labels already there, so the tree holds exactly the rows added below and
    // tests can count on their positions.
    db::ExecQuery("DELETE FROM codedata WHERE typeid = ?", "KIVO", {"CONTTYPE"});
    // The arguments are code, list, short code, description and group. A row with a blank short
    // code is the head of its group, and rows with one hang under the head with the same group
    // number.
    addCode(9400, "CONTTYPE", "", "Vendors", 3);  // a lower code, a later group
    addCode(9401, "CONTTYPE", "", "All", 1);
    addCode(9402, "CONTTYPE", "ALL", "All contacts", 1);
    addCode(9403, "CONTTYPE", "", "Buyers", 2);
    addCode(9404, "CONTTYPE", "AB", "Active buyer", 2);
    addCode(9405, "CONTTYPE", "INV", "Investor", 2);
  }
  void TearDown() override {
    // The pointers are null when a test did not open that window, and deleting null does nothing.
    // The windows go before the base class takes down what they work on.
    delete fDatabaseLabelEditor.data();
    delete fNewDatabaseLabel.data();
    delete MaintOther.data();
    CodeListTest::TearDown();
  }
  // Opens the editor, lets `act` work on it, and closes it when `act` did not.
  static void run(std::function<void(TfDatabaseLabelEditor *)> act) {
    // The callback holds its own copy of act, since it runs later, from inside the call that shows
    // the editor.
    whenShown<TfDatabaseLabelEditor>([act](TfDatabaseLabelEditor *f) {
      act(f);
      if (f->isVisible()) {
        // The edit is dropped before the window closes, so a test that stops halfway leaves no row
        // in Edit behind it.
        f->AllCodes().cancel();
        f->reject();
      }
    });
    ShowDatabaseLabelEditor();
  }
  static QTreeWidget *tree(TfDatabaseLabelEditor *f) { return f->findChild<QTreeWidget *>("tvCodes"); }
  static void select(TfDatabaseLabelEditor *f, const QString &text) {
    // The match is on the full node text, so callers have to give the padding too, as in "AB   -
    // Active buyer". Labels lie below their heads, hence the recursive search.
    const auto found = tree(f)->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(found.size(), 1) << qPrintable(text);
    tree(f)->setCurrentItem(found.first());
  }
  static void click(TfDatabaseLabelEditor *f, const char *name) {
    QWidget *w = f->findChild<QWidget *>(QLatin1String(name));
    ASSERT_NE(w, nullptr) << name;
    QTest::mouseClick(w, Qt::LeftButton);
  }
  static QStringList childTexts(QTreeWidgetItem *item) {
    QStringList out;
    // Goes one level down, which is enough for a head and its labels.
    for (int i = 0; i < item->childCount(); ++i)
      out << item->child(i)->text(0);
    return out;
  }
  // Answers the next "New Database Label" dialog with these entries.
  static void answerNewLabel(const QString &name, const QString &shortCode) {
    // The texts are captured by value, because this function has returned by the time the dialog
    // appears.
    whenShown<TfNewDatabaseLabel>([name, shortCode](TfNewDatabaseLabel *d) {
      QTest::keyClicks(d->findChild<QLineEdit *>("eLabel"), name);
      QTest::keyClicks(d->findChild<QLineEdit *>("eShort"), shortCode);
      QTest::mouseClick(d->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
      // OK does nothing while it is disabled. The dialog would then stay open and hold up the
      // test, so it is closed here.
      if (d->isVisible())
        d->reject();
    });
  }
};

TEST_F(LabelEditorTest, TreeShowsHeadsByGroupWithTheirLabelsAndTheRowsDetails) {
  run([](TfDatabaseLabelEditor *f) {
    QTreeWidget *t = tree(f);
    ASSERT_EQ(t->topLevelItemCount(), 3);
    EXPECT_EQ(t->topLevelItem(0)->text(0), "All");
    EXPECT_EQ(t->topLevelItem(1)->text(0), "Buyers");
    // Vendors has the lowest code, 9400, but group 3, so it comes last: groups decide the order.
    EXPECT_EQ(t->topLevelItem(2)->text(0), "Vendors");
    EXPECT_EQ(childTexts(t->topLevelItem(1)), (QStringList{"AB   - Active buyer", "INV  - Investor"}));
    EXPECT_TRUE(f->findChild<QPushButton *>("bbDeleteNode")->isEnabled());

    select(f, "INV  - Investor");
    // Selecting a node moves the editor's table to that row, and the bound edits follow it.
    EXPECT_EQ(f->AllCodes().field("Code").asInteger(), 9405);
    EXPECT_EQ(f->findChild<QLineEdit *>("dbeDescription")->text(), "Investor");
    EXPECT_FALSE(f->findChild<QLineEdit *>("dbeShort")->isHidden());
    EXPECT_TRUE(f->findChild<QLineEdit *>("dbePicture")->isHidden());
    select(f, "Buyers");
    // A head has no short code to edit and shows the picture field in its place; for a label it is
    // the other way round.
    EXPECT_TRUE(f->findChild<QLineEdit *>("dbeShort")->isHidden());
    EXPECT_FALSE(f->findChild<QLineEdit *>("dbePicture")->isHidden());
  });
}

TEST(LabelNodeText, ShortCodesTakeFourPlaces) {
  EXPECT_EQ(FormatLabelNodeText("AB", "Active buyer"), "AB   - Active buyer");
  // The fifth letter is cut off, as the short code gets four places and no more. Shorter codes are
  // padded, and a blank one leaves the description without the dash.
  EXPECT_EQ(FormatLabelNodeText("ABCDE", "Long"), "ABCD - Long");
  EXPECT_EQ(FormatLabelNodeText("  ", "Head"), "Head");
}

TEST_F(LabelEditorTest, NewLabelGoesUnderTheSelectedLabelsHeadWithTheNextCode) {
  // Read before the editor opens, because the new row must get the next code after it.
  const int highest = highestCode();
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Create New Database Label under button Buyers").answer(Yes);
  run([](TfDatabaseLabelEditor *f) {
    // The selected node is a label, not a head. The new one becomes its sibling: the question
    // names Buyers, and group 2 is taken over.
    select(f, "AB   - Active buyer");
    // Has to come before the click, which does not return until the dialog is closed. The blanks
    // and small letters show that the name is trimmed and the code is put in capitals.
    answerNewLabel(" Renter ", "ren");
    click(f, "bbNewNode");
    ASSERT_NE(tree(f)->currentItem(), nullptr);
    EXPECT_EQ(tree(f)->currentItem()->text(0), "REN  - Renter");
    EXPECT_EQ(tree(f)->currentItem()->parent()->text(0), "Buyers");
  });
  db::Table t("CODEDATA");
  t.open();
  ASSERT_TRUE(t.locate("Short", "REN"));
  EXPECT_EQ(t.field("Description").asString(), "Renter");
  EXPECT_EQ(t.field("TypeID").asString(), "CONTTYPE");
  EXPECT_EQ(t.field("GroupID").asInteger(), 2);
  EXPECT_EQ(t.field("Code").asInteger(), highest + 1);
}

TEST_F(LabelEditorTest, AShortCodeAnyListUsesIsRefused) {
  // The code sits in a different list from the contact labels, yet it blocks a new label just as
  // INV does from their own list.
  addCode(9501, "LOOKFOR", "GAR", "Garage", 1);
  // Counted after the extra row is added, so an unchanged count means that neither attempt made a
  // row.
  const int before = rows("CODEDATA");
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Create New Database Label under button").answer(Yes).times(2);
  dialogs.expect("message", "That short code already exists").type(MsgType::Error).times(2);
  run([](TfDatabaseLabelEditor *f) {
    select(f, "Buyers");
    answerNewLabel("Investor two", "INV");
    click(f, "bbNewNode");
    answerNewLabel("Garage owner", "GAR");
    click(f, "bbNewNode");
    // Still the two labels from SetUp, so the refused ones did not appear in the tree either.
    EXPECT_EQ(tree(f)->topLevelItem(1)->childCount(), 2);
  });
  EXPECT_EQ(rows("CODEDATA"), before);
}

TEST_F(LabelEditorTest, NewIsOffInTheAllGroupAndWithoutASelectionOnlyAsks) {
  ScriptedDialogs dialogs;
  // This shorter question is the one asked when no head is known; even a Yes to it makes no row.
  dialogs.expect("message", "Create New Label Button?").answer(Yes);
  const int before = rows("CODEDATA");
  run([](TfDatabaseLabelEditor *f) {
    select(f, "Vendors");
    // Clearing the current item leaves the editor without a selection, whatever was chosen before.
    tree(f)->setCurrentItem(nullptr);
    click(f, "bbNewNode");  // nothing selected: asks, makes nothing
    select(f, "ALL  - All contacts");
    // Group 1 is the "All" group. The action and the button are switched off together there, and
    // selecting Vendors brings the button back.
    EXPECT_FALSE(f->NewLabelAction()->isEnabled());
    EXPECT_FALSE(f->findChild<QPushButton *>("bbNewNode")->isEnabled());
    select(f, "Vendors");
    EXPECT_TRUE(f->findChild<QPushButton *>("bbNewNode")->isEnabled());
  });
  EXPECT_EQ(rows("CODEDATA"), before);
}

TEST_F(LabelEditorTest, DeletingRefusesHeadsWithLabelsAndAsksTwiceInTheAllGroup) {
  ScriptedDialogs dialogs;
  dialogs.expect("message", "You cannot delete this Label as it has children").type(MsgType::Error);
  // Two times: once for INV and once for "ALL". Buyers is turned down before this question, since
  // it has labels under it.
  dialogs.expect("message", "Are you sure you want to delete this label?").answer(Yes).times(2);
  dialogs.expect("message", "Deleting the \"All\" label could potentially cause many problems").answer(No);
  run([](TfDatabaseLabelEditor *f) {
    select(f, "Buyers");
    click(f, "bbDeleteNode");
    select(f, "INV  - Investor");
    click(f, "bbDeleteNode");
    // The tree drops the deleted label at once, without the editor being opened again.
    EXPECT_EQ(childTexts(tree(f)->topLevelItem(1)), QStringList{"AB   - Active buyer"});
    select(f, "ALL  - All contacts");
    click(f, "bbDeleteNode");  // stopped at the second question
  });
  EXPECT_EQ(rows("CODEDATA", "Code = 9403"), 1);
  EXPECT_EQ(rows("CODEDATA", "Code = 9405"), 0);
  EXPECT_EQ(rows("CODEDATA", "Code = 9402"), 1);
}

TEST_F(LabelEditorTest, FixProblemsTrimsLeadingBlanksOfEveryListsCodes) {
  // Three rows begin with a blank but two questions are expected: the head, with its blank short
  // code, is passed over and keeps its description. GAR shows that other lists are mended as well.
  addCode(9601, "CONTTYPE", "LES", " Lessee", 2);
  addCode(9602, "LOOKFOR", "GAR", "  Garage", 1);
  addCode(9603, "CONTTYPE", "", " Spaced head", 4);
  ScriptedDialogs dialogs;
  dialogs.expect("message", "This will attempt to fix any problems with databasing labels, continue?").answer(Yes);
  dialogs.expect("message", "may be an invalid name (begins with a space), fix (recomended)?").answer(Yes).times(2);
  dialogs.expect("message", "Completed");
  run([](TfDatabaseLabelEditor *f) {
    click(f, "bbFixProblems");
    // The node is found under its trimmed text, so the tree is up to date after the repair.
    EXPECT_EQ(tree(f)->findItems("LES  - Lessee", Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
  });
  EXPECT_EQ(rows("CODEDATA", "Description = 'Lessee'"), 1);
  EXPECT_EQ(rows("CODEDATA", "Description = 'Garage'"), 1);
  EXPECT_EQ(rows("CODEDATA", "Description = ' Spaced head'"), 1);
}

TEST_F(LabelEditorTest, ABlankDescriptionIsRefusedAndClosingAsksAboutTheEdit) {
  ScriptedDialogs dialogs;
  dialogs.expect("message", "You need to to give this code a description").type(MsgType::Error);
  dialogs.expect("message", "There exists data which has not been saved, save it?").answer(No);
  run([](TfDatabaseLabelEditor *f) {
    select(f, "INV  - Investor");
    auto *description = f->findChild<QLineEdit *>("dbeDescription");
    description->selectAll();
    // With the whole text selected, one Backspace empties the field and starts the edit.
    QTest::keyClick(description, Qt::Key_Backspace);
    EXPECT_EQ(f->AllCodes().state(), db::DatasetState::Edit);
    click(f, "nbPost");
    // The refused post leaves the row in Edit, so the description can still be put right.
    EXPECT_EQ(f->AllCodes().state(), db::DatasetState::Edit);
    // The edit is still open, so closing asks about it. The answer No drops the change and the
    // stored row keeps "Investor".
    click(f, "bbClose");
    EXPECT_FALSE(f->isVisible());
  });
  EXPECT_EQ(rows("CODEDATA", "Code = 9405 and Description = 'Investor'"), 1);
}

TEST_F(LabelEditorTest, ClosingWithAChangedRowSavesItOnYes) {
  ScriptedDialogs dialogs;
  dialogs.expect("message", "There exists data which has not been saved, save it?").answer(Yes);
  run([](TfDatabaseLabelEditor *f) {
    select(f, "INV  - Investor");
    // Nothing is selected first, so the letter goes in at the end and makes "Investors".
    QTest::keyClicks(f->findChild<QLineEdit *>("dbeDescription"), "s");
    click(f, "bbClose");
    EXPECT_FALSE(f->isVisible());
  });
  EXPECT_EQ(rows("CODEDATA", "Code = 9405 and Description = 'Investors'"), 1);
}

// ---- The new-label dialog

struct LabelEntry {
  const char *name;
  const char *label;
  const char *shortCode;
  // Whether the OK button is enabled once both texts have been typed.
  bool ok;
};
// Gives GoogleTest a readable name for a failing entry.
void PrintTo(const LabelEntry &c, std::ostream *os) { *os << c.name; }

class NewLabelEntries : public ::testing::TestWithParam<LabelEntry> {};

TEST_P(NewLabelEntries, OkOnlyForANameAndAFittingShortCode) {
  TfNewDatabaseLabel dialog;
  dialog.show();
  QTest::keyClicks(dialog.findChild<QLineEdit *>("eLabel"), QLatin1String(GetParam().label));
  QTest::keyClicks(dialog.findChild<QLineEdit *>("eShort"), QLatin1String(GetParam().shortCode));
  EXPECT_EQ(dialog.findChild<QPushButton *>("bbOK")->isEnabled(), GetParam().ok);
  // The dialog returns the code trimmed and in capitals even when OK is off, so "abcd" reads as
  // "ABCD".
  EXPECT_EQ(dialog.shortCode(), QString::fromLatin1(GetParam().shortCode).toUpper().trimmed());
}

// A code of three or four letters passes. A shorter one passes when it ends in a star, so "AB" is
// refused while "A*" and "*" are taken. A name made of blanks counts as no name.
INSTANTIATE_TEST_SUITE_P(
    Entries, NewLabelEntries,
    ::testing::Values(LabelEntry{"FourLetters", "Buyer", "abcd", true},
                      LabelEntry{"ThreeLetters", "Buyer", "ABC", true}, LabelEntry{"TwoLetters", "Buyer", "AB", false},
                      LabelEntry{"TwoEndingInStar", "Buyer", "A*", true}, LabelEntry{"StarAlone", "Buyer", "*", true},
                      LabelEntry{"NoShortCode", "Buyer", "", false}, LabelEntry{"NoName", "", "ABCD", false},
                      LabelEntry{"BlanksForAName", "   ", "ABCD", false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(NewLabelDialog, ShowsEmptyEachTimeAndAnswersOnlyOnOk) {
  // Marker texts, so that a cancelled dialog writing to its arguments would show.
  QString name = "unchanged", code = "unchanged";
  whenShown<TfNewDatabaseLabel>([](TfNewDatabaseLabel *d) {
    QTest::keyClicks(d->findChild<QLineEdit *>("eLabel"), "Tenant");
    QTest::keyClicks(d->findChild<QLineEdit *>("eShort"), "TEN");
    QTest::mouseClick(d->findChild<QPushButton *>("bbCancel"), Qt::LeftButton);
  });
  EXPECT_FALSE(ShowNewDataBaseLabel(name, code));
  EXPECT_EQ(name, "unchanged");
  whenShown<TfNewDatabaseLabel>([](TfNewDatabaseLabel *d) {
    // The texts typed before Cancel must be gone when the dialog is shown again.
    EXPECT_TRUE(d->findChild<QLineEdit *>("eLabel")->text().isEmpty());
    EXPECT_TRUE(d->findChild<QLineEdit *>("eShort")->text().isEmpty());
    QTest::keyClicks(d->findChild<QLineEdit *>("eLabel"), "Tenant ");
    QTest::keyClicks(d->findChild<QLineEdit *>("eShort"), "ten");
    QTest::mouseClick(d->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
  });
  EXPECT_TRUE(ShowNewDataBaseLabel(name, code));
  EXPECT_EQ(name, "Tenant");
  EXPECT_EQ(code, "TEN");
  // This test has no fixture to free the dialog, so it does so itself.
  delete fNewDatabaseLabel.data();
}

// ---- Short codes typed over in the details, on the shipped labels

class ShippedLabelsTest : public kivo::test::ShellTest {
protected:
  void TearDown() override {
    // Freed before the base class tears down, as in the first fixture.
    delete fDatabaseLabelEditor.data();
    kivo::test::ShellTest::TearDown();
  }
  static void run(std::function<void(TfDatabaseLabelEditor *)> act) {
    whenShown<TfDatabaseLabelEditor>([act](TfDatabaseLabelEditor *f) {
      act(f);
      if (f->isVisible()) {
        // Cancelled first, so that closing has no unsaved change to ask about.
        f->AllCodes().cancel();
        f->reject();
      }
    });
    ShowDatabaseLabelEditor();
  }
  // Selects the label, types `shortCode` over its short code and presses Post.
  static void retype(TfDatabaseLabelEditor *f, const QString &node, const QString &shortCode) {
    auto *t = f->findChild<QTreeWidget *>("tvCodes");
    const auto found = t->findItems(node, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << qPrintable(node);
    t->setCurrentItem(found.first());
    auto *edit = f->findChild<QLineEdit *>("dbeShort");
    // The old code is replaced as a whole; otherwise the new letters would be added to it.
    edit->selectAll();
    QTest::keyClicks(edit, shortCode);
    // The result is left for the caller to check: Browse when the post went through, Edit when it
    // was refused.
    QTest::mouseClick(f->findChild<QToolButton *>("nbPost"), Qt::LeftButton);
  }
};

// Contacts carry labels by short code: a code they carry is not typed over (they would lose the
// label), nor is a code given to a second row; a code nobody carries can be changed.
TEST_F(ShippedLabelsTest, AShortCodeContactsCarryOrAnotherRowHasIsNotTypedOver) {
  // The contact carries two codes in one field, one of them in small letters: "vend" still counts
  // as a use of VEND.
  addRow("CONTACT", {{"Code", 501}, {"Surname", "Vendor now"}, {"TypeID", "VEAP, vend"}});
  // VEWX starts with VEW but is a different code, so this contact must not stop VEW from being
  // changed below.
  addRow("CONTACT", {{"Code", 502}, {"Surname", "Longer code"}, {"TypeID", "VEWX"}});
  ScriptedDialogs dialogs;
  dialogs.expect("message", "The short code \"VEND\" is used by 1 contacts, which would lose it").type(MsgType::Error);
  dialogs.expect("message", "That short code already exists").type(MsgType::Error);
  run([](TfDatabaseLabelEditor *f) {
    retype(f, "VEND - Current Vendor", "VENX");
    EXPECT_EQ(f->AllCodes().state(), db::DatasetState::Edit);
    // Ends the refused edit, so that the next retype starts from an unchanged row.
    f->AllCodes().cancel();
    // No contact carries VEW, so what stops this one is the other row that already has VEAP.
    retype(f, "VEW  - Withdrawn Vendor", "VEAP");
    EXPECT_EQ(f->AllCodes().state(), db::DatasetState::Edit);
    f->AllCodes().cancel();
    // A code that is free and carried by nobody goes through, and the table is back in Browse.
    retype(f, "VEW  - Withdrawn Vendor", "VEWD");
    EXPECT_EQ(f->AllCodes().state(), db::DatasetState::Browse);
  });
  dialogs.verify();
  EXPECT_EQ(rows("CODEDATA", "TypeID = 'CONTTYPE' and Short = 'VEND' and Description = 'Current Vendor'"), 1);
  EXPECT_EQ(rows("CODEDATA", "Short = 'VENX'"), 0);
  EXPECT_EQ(rows("CODEDATA", "Short = 'VEAP'"), 1);
  EXPECT_EQ(rows("CODEDATA", "TypeID = 'CONTTYPE' and Short = 'VEWD' and Description = 'Withdrawn Vendor'"), 1);
  EXPECT_EQ(rows("CONTACT", "Code = 501 and TypeID = 'VEAP, vend'"), 1);
}

// A new office's vendor types are a group of their own, not the "All" group: "New" adds a vendor
// label under them.
TEST_F(ShippedLabelsTest, ANewOfficeAddsALabelUnderTheVendors) {
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Create New Database Label under button Vendors").answer(Yes);
  run([](TfDatabaseLabelEditor *f) {
    auto *t = f->findChild<QTreeWidget *>("tvCodes");
    const auto found = t->findItems("VEND - Current Vendor", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    t->setCurrentItem(found.first());
    auto *newButton = f->findChild<QPushButton *>("bbNewNode");
    // Pressing a disabled button would do nothing, so the test stops here with a clear failure
    // instead of a missing row later.
    ASSERT_TRUE(newButton->isEnabled());
    whenShown<TfNewDatabaseLabel>([](TfNewDatabaseLabel *d) {
      QTest::keyClicks(d->findChild<QLineEdit *>("eLabel"), "Vendor Moving Away");
      QTest::keyClicks(d->findChild<QLineEdit *>("eShort"), "VEMA");
      QTest::mouseClick(d->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
      if (d->isVisible())
        d->reject();
    });
    QTest::mouseClick(newButton, Qt::LeftButton);
  });
  dialogs.verify();
  // The group is looked up through VEND instead of being written into the test, so the new label
  // is compared with its sibling whatever number the shipped data uses.
  const int group = db::sql::scalar(db::connection("KIVO"),
                                    "SELECT groupid FROM codedata WHERE typeid = 'CONTTYPE' AND short = 'VEND'")
                        .toInt();
  // In group 1 the New button would be off, so the vendors need a group other than that one.
  EXPECT_NE(group, 1);
  EXPECT_EQ(rows("CODEDATA", QStringLiteral("TypeID = 'CONTTYPE' and Short = 'VEMA' and Description = 'Vendor Moving "
                                            "Away' and GroupID = %1")
                                 .arg(group)),
            1);
}

// Lists share short codes (the shipped listing and contact statuses both have "A"): a row whose
// code another list also has is still mended, only a code typed anew must be free.
TEST_F(ShippedLabelsTest, FixProblemsMendsARowWhoseCodeAnotherListAlsoHas) {
  // Puts a blank before the description of one shipped row, and so gives the repair something to
  // find.
  db::ExecQuery("UPDATE codedata SET description = ? WHERE typeid = ? AND short = ?", "KIVO",
                {" Available", "LSTAT", "A"});
  ScriptedDialogs dialogs;
  dialogs.expect("message", "This will attempt to fix any problems with databasing labels, continue?").answer(Yes);
  // The text begins with the row's own description, blank included.
  dialogs.expect("message", " Available may be an invalid name (begins with a space), fix (recomended)?").answer(Yes);
  dialogs.expect("message", "Completed");
  run([](TfDatabaseLabelEditor *f) {
    QTest::mouseClick(f->findChild<QPushButton *>("bbFixProblems"), Qt::LeftButton);
  });
  dialogs.verify();
  EXPECT_EQ(rows("CODEDATA", "TypeID = 'LSTAT' and Short = 'A' and Description = 'Available'"), 1);
  // The other list keeps its "A": the repair neither changed nor removed the row that shares the
  // code.
  EXPECT_EQ(rows("CODEDATA", "TypeID = 'BSTATUS' and Short = 'A'"), 1);
}

}  // namespace
