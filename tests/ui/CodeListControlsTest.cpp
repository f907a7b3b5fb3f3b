// The code combo, the code-list edit and its "Choices Dialog", driven by their widget names.
#include "CodeListFixture.h"

#include "WhenShown.h"

#include "data/core/DataSource.h"
#include "db/MemDataset.h"
#include "ui/DBCode.h"
#include "ui/codelist.h"
#include "ui/codelistSel.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace kivo;
using kivo::test::CodeListTest;
using kivo::test::ScriptedDialogs;
using kivo::test::whenShown;

namespace {

// Keeps the rows in the order shown, so a comparison with the result checks order as well as
// content.
QStringList texts(const QListWidget *list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    out << list->item(i)->text();
  return out;
}

// The recursive match reaches entries below a head as well as top-level ones. The null answer lets
// a test assert that a text is absent; elsewhere the caller relies on the text being there.
QTreeWidgetItem *treeItem(QTreeWidget *tree, const QString &text) {
  const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

// Opens the dialog on `list`, lets `act` work on it, and answers what it returns.
QString runChooser(const QString &typeId, const QString &current, bool groups,
                   std::function<void(TCodeListDlg *)> act) {
  // Has to be set up before Execute, which comes back only once the dialog is closed: the clicks
  // in act run while Execute is still waiting.
  whenShown<TCodeListDlg>([act](TCodeListDlg *d) {
    act(d);
    if (d->isVisible())  // a failed check above must not leave the dialog up
      d->reject();
  });
  TCodeListDlg dlg;
  return dlg.Execute(typeId, current, groups, false);
}

void clickOk(TCodeListDlg *d) { QTest::mouseClick(d->findChild<QPushButton *>("OKBtn"), Qt::LeftButton); }

// ---- Round trips: what comes back when the user just presses OK

struct RoundTrip {
  // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
  // digits or underscores.
  const char *name;
  const char *current;
  // Descriptions expected on the chosen side when the dialog opens, whereas current and answer
  // hold codes.
  QStringList preChosen;
  const char *answer;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in RoundTrip's namespace;
// without it a failure would print the parameter as raw bytes.
void PrintTo(const RoundTrip &c, std::ostream *os) { *os << c.name; }

class ChooserRoundTrip : public CodeListTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(ChooserRoundTrip, PreChoosesWholeCodesAndAnswersInListOrder) {
  QStringList shown;
  // Capturing by reference is fine here because the lambda runs inside runChooser, while shown is
  // still alive.
  const QString answer = runChooser("NUMS", QLatin1String(GetParam().current), false, [&](TCodeListDlg *d) {
    shown = texts(d->findChild<QListWidget *>("DstList"));
    clickOk(d);
  });
  EXPECT_EQ(shown, GetParam().preChosen);
  EXPECT_EQ(answer, QLatin1String(GetParam().answer));
}

// Known codes come back in the list's order, then unknown ones in their stored order: "ZZ,2,Q"
// ticks only Two and gives "2,ZZ,Q". Codes are compared whole, so "12" ticks neither One nor Two.
// Blanks around a code and empty items are dropped, so " AB ,, 1 " gives "AB,1".
INSTANTIATE_TEST_SUITE_P(Lists, ChooserRoundTrip,
                         ::testing::Values(RoundTrip{"Empty", "", {}, ""}, RoundTrip{"One", "2", {"Two"}, "2"},
                                           RoundTrip{"SeveralInListOrder", "2,1", {"One", "Two"}, "1,2"},
                                           RoundTrip{"SubstringOfAnotherIsNotTicked", "12", {"Twelve"}, "12"},
                                           RoundTrip{"StoredOneTwelveNeverTicksTwo", "1,12", {"One", "Twelve"}, "1,12"},
                                           RoundTrip{"PrefixIsNotTicked", "AB", {"Alphabet"}, "AB"},
                                           RoundTrip{"BlanksAndEmptyItems", " AB ,, 1 ", {"Alphabet", "One"}, "AB,1"},
                                           // Codes the list does not offer cannot be taken off here: kept.
                                           RoundTrip{"UnknownCodesKept", "ZZ,2,Q", {"Two"}, "2,ZZ,Q"},
                                           RoundTrip{"CaseCounts", "ab", {}, "ab"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(CodeListTest, ChoosingTwelveThenAlphaAnswersInTheListsOrder) {
  const QString answer = runChooser("NUMS", "", false, [](TCodeListDlg *d) {
    auto *tree = d->findChild<QTreeWidget *>("SrcList");
    tree->setCurrentItem(treeItem(tree, "Twelve"));
    QTest::mouseClick(d->findChild<QToolButton *>("IncludeBtn"), Qt::LeftButton);
    tree->setCurrentItem(treeItem(tree, "Alpha"));
    QTest::mouseClick(d->findChild<QToolButton *>("IncludeBtn"), Qt::LeftButton);
    // The chosen side shows the order of picking, Twelve before Alpha, while the answer below
    // follows the source list and gives "A,12".
    EXPECT_EQ(texts(d->findChild<QListWidget *>("DstList")), (QStringList{"Twelve", "Alpha"}));
    EXPECT_TRUE(d->findChild<QToolButton *>("ExcludeBtn")->isEnabled());
    clickOk(d);
  });
  EXPECT_EQ(answer, "A,12");
}

TEST_F(CodeListTest, ExcludingTakesOffTheSelectedEntries) {
  const QString answer = runChooser("NUMS", "1,2,12", false, [](TCodeListDlg *d) {
    auto *chosen = d->findChild<QListWidget *>("DstList");
    // The stored "1,2,12" is shown in the list's order, One, Twelve, Two, so row 1 is Twelve and
    // not the second stored code. Taking it off leaves "1,2".
    chosen->item(1)->setSelected(true);  // Twelve
    QTest::mouseClick(d->findChild<QToolButton *>("ExcludeBtn"), Qt::LeftButton);
    clickOk(d);
  });
  EXPECT_EQ(answer, "1,2");
}

TEST_F(CodeListTest, CancelAnswersTheCurrentListUnchanged) {
  const QString answer = runChooser("NUMS", "2,ZZ", false, [](TCodeListDlg *d) {
    // Empties the chosen side first, so that the answer can only come from the list handed in. ZZ,
    // which the list does not offer, has to survive as well.
    QTest::mouseClick(d->findChild<QToolButton *>("ExAllBtn"), Qt::LeftButton);
    EXPECT_EQ(d->findChild<QListWidget *>("DstList")->count(), 0);
    EXPECT_FALSE(d->findChild<QToolButton *>("ExcludeBtn")->isEnabled());
    QTest::mouseClick(d->findChild<QPushButton *>("CancelBtn"), Qt::LeftButton);
  });
  EXPECT_EQ(answer, "2,ZZ");
}

TEST_F(CodeListTest, GroupsShowEntriesUnderTheirHeadsWithoutTheAllRows) {
  const QString answer = runChooser("GRP", "SECT", true, [](TCodeListDlg *d) {
    auto *tree = d->findChild<QTreeWidget *>("SrcList");
    // A failed ASSERT leaves only this lambda, before the null items below would be used;
    // runChooser then rejects the dialog so that Execute can return.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Houses");
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Land");
    ASSERT_EQ(tree->topLevelItem(1)->childCount(), 1);  // Allotment is left out
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "Section");
    EXPECT_EQ(treeItem(tree, "All"), nullptr);
    // A head chosen as well adds no empty element to the answer.
    tree->setCurrentItem(tree->topLevelItem(0));
    // Including a head adds no code. Villa then joins the already chosen Section, and because
    // Houses stands before Land the answer is "VILL,SECT", without a leading comma.
    QTest::mouseClick(d->findChild<QToolButton *>("IncludeBtn"), Qt::LeftButton);
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));  // Villa
    QTest::mouseClick(d->findChild<QToolButton *>("IncludeBtn"), Qt::LeftButton);
    clickOk(d);
  });
  EXPECT_EQ(answer, "VILL,SECT");
}

// ---- The code-list edit

class CodeListEditTest : public CodeListTest {
protected:
  void SetUp() override {
    CodeListTest::SetUp();
    // The width of 60 is the limit that the refusal test below counts on.
    rows.addField("Types", db::FieldType::Alpha, 60);
    rows.open();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
    // half-built record.
    ASSERT_TRUE(rows.append());
    rows.field("Types").setAsString("12");
    ASSERT_TRUE(rows.post());
    // The form owns the edit through Qt's parent link, so the fixture does not delete it.
    edit = new TCodeList(&form);
    edit->setGroupID("NUMS");
    edit->setCaption("Numbers");
    edit->setDataSource(&source, "Types");
    form.show();
    edit->setGeometry(10, 20, 100, 22);
  }
  QWidget form;
  db::MemDataset rows;
  // Built from the address of rows, so it is declared after it and destroyed before it.
  DataSource source{&rows};
  TCodeList *edit = nullptr;
};

TEST_F(CodeListEditTest, ButtonInTheEditOpensTheDialogAndSetsTheField) {
  // Inside the edit's right end, the text stopping before it: wherever a layout puts the edit,
  // against a window's edge too, the button is seen with it.
  const QRect button = edit->button()->geometry();
  EXPECT_EQ(edit->button()->parentWidget(), edit);
  EXPECT_TRUE(edit->rect().contains(button)) << button.x() << "," << button.y();
  // QRect::right() is the last pixel inside, 99 for an edit 100 wide. Comparing with width minus 2
  // lets the button stand flush or one pixel in, and the same holds at 180 after the resize.
  EXPECT_GE(button.right(), edit->width() - 2);
  EXPECT_EQ(edit->textMargins().right(), button.width());
  edit->resize(180, 22);
  EXPECT_GE(edit->button()->geometry().right(), edit->width() - 2) << "it follows the edit's width";
  EXPECT_EQ(edit->text(), "12");
  QString caption;
  whenShown<TCodeListDlg>([&](TCodeListDlg *d) {
    caption = d->windowTitle();
    auto *tree = d->findChild<QTreeWidget *>("SrcList");
    tree->setCurrentItem(treeItem(tree, "Two"));
    QTest::mouseClick(d->findChild<QToolButton *>("IncludeBtn"), Qt::LeftButton);
    clickOk(d);
  });
  QTest::mouseClick(edit->button(), Qt::LeftButton);
  EXPECT_EQ(caption, "Numbers");
  // The choice opens an edit on the record and leaves it unposted; Twelve stands before Two in the
  // list, hence "12,2".
  EXPECT_EQ(rows.state(), db::DatasetState::Edit);
  EXPECT_EQ(rows.field("Types").asString(), "12,2");
  EXPECT_EQ(edit->text(), "12,2");
}

// An office's own labels (not in the list) stay when the user chooses more; a choice that would
// not fit the field is refused with a message and the record left alone.
TEST_F(CodeListEditTest, OwnLabelsStayAndAChoiceThatDoesNotFitIsRefused) {
  ASSERT_TRUE(rows.edit());
  rows.field("Types").setAsString("XYZ,12,ABC");
  ASSERT_TRUE(rows.post());
  whenShown<TCodeListDlg>([](TCodeListDlg *d) {
    auto *tree = d->findChild<QTreeWidget *>("SrcList");
    tree->setCurrentItem(treeItem(tree, "Two"));
    QTest::mouseClick(d->findChild<QToolButton *>("IncludeBtn"), Qt::LeftButton);
    clickOk(d);
  });
  EXPECT_TRUE(edit->choose());
  // The listed codes move to the front in list order, and the office's own labels follow in the
  // order they were stored, XYZ before ABC.
  EXPECT_EQ(rows.field("Types").asString(), "12,2,XYZ,ABC");
  ASSERT_TRUE(rows.post());

  // Five labels of 7, one of 8, then 3, 3 and 2 characters make 51, and eight commas bring it to
  // 59. Adding ",2" would need 61, one more than the field holds.
  const QString full = QStringLiteral("LABEL01,LABEL02,LABEL03,LABEL04,LABEL05,LABEL066,XYZ,ABC,12");  // 59
  ASSERT_TRUE(rows.edit());
  rows.field("Types").setAsString(full);
  ASSERT_TRUE(rows.post());
  ScriptedDialogs dialogs;
  // Registered before choose() is called, because the message comes up while that call is running.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("holds at most 60"));
  whenShown<TCodeListDlg>([](TCodeListDlg *d) {
    auto *tree = d->findChild<QTreeWidget *>("SrcList");
    tree->setCurrentItem(treeItem(tree, "Two"));
    QTest::mouseClick(d->findChild<QToolButton *>("IncludeBtn"), Qt::LeftButton);
    clickOk(d);
  });
  EXPECT_FALSE(edit->choose());
  // Browse shows that the refusal left no edit open, so there is nothing for the user to cancel.
  EXPECT_EQ(rows.state(), db::DatasetState::Browse);
  EXPECT_EQ(rows.field("Types").asString(), full);
  dialogs.verify();
}

TEST_F(CodeListEditTest, CancelLeavesTheRecordAlone) {
  whenShown<TCodeListDlg>([](TCodeListDlg *d) {
    QTest::mouseClick(d->findChild<QToolButton *>("ExAllBtn"), Qt::LeftButton);
    QTest::mouseClick(d->findChild<QPushButton *>("CancelBtn"), Qt::LeftButton);
  });
  // False means nothing was set, even though the chosen side was emptied before Cancel; the record
  // does not enter Edit either.
  EXPECT_FALSE(edit->choose());
  EXPECT_EQ(rows.state(), db::DatasetState::Browse);
  EXPECT_EQ(rows.field("Types").asString(), "12");
}

// ---- The code combo

class CodeComboTest : public CodeListTest {
protected:
  void SetUp() override {
    CodeListTest::SetUp();
    addCode(9301, "STAT", "L", "Listed", 0);
    addCode(9302, "STAT", "S", "Sold", 0);
    addCode(9303, "STAT", "W", "", 0);  // a row without a description
    // Return decides what a choice stores: with "S" picking Sold stores the code S, with "D"
    // picking Bungalow stores the word Bungalow.
    addRow("CODEHEAD", {{"TypeID", "STAT"}, {"Return", "S"}});
    addCode(9311, "STYLED", "BV", "Bungalow", 0);
    addCode(9312, "STYLED", "VI", "Villa", 0);
    addRow("CODEHEAD", {{"TypeID", "STYLED"}, {"Return", "D"}});
    rows.addField("Status", db::FieldType::Alpha, 30);
    rows.open();
  }
  // A combo on a record holding `value`.
  TDBCode *comboOn(const QString &list, const QString &value, bool editable = true) {
    // EXPECT and not ASSERT, since a fatal assertion needs a function returning void. Each call
    // adds a record and makes it current, so a second combo in the same test starts on its own
    // value.
    EXPECT_TRUE(rows.append());
    rows.field("Status").setAsString(value);
    EXPECT_TRUE(rows.post());
    auto *combo = new TDBCode(&form);
    combo->setEditable(editable);
    combo->setGroupID(list);
    combo->setDataSource(&source, "Status");
    // Called by hand, and last, after the list, the source and the field have been set.
    combo->Loaded();
    return combo;
  }
  void pick(TDBCode *combo, const QString &description) {
    const int i = combo->findText(description);
    ASSERT_GE(i, 0);
    combo->setCurrentIndex(i);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent here to stand for the click.
    Q_EMIT combo->activated(i);
  }
  QWidget form;
  db::MemDataset rows;
  DataSource source{&rows};
};

TEST_F(CodeComboTest, ShowsTheDescriptionAndStoresTheChosenCode) {
  TDBCode *combo = comboOn("STAT", "L");
  EXPECT_EQ(combo->Return(), "S");
  EXPECT_EQ(combo->currentText(), "Listed");
  pick(combo, "Sold");
  EXPECT_EQ(rows.state(), db::DatasetState::Edit);
  ASSERT_TRUE(rows.post());
  EXPECT_EQ(rows.field("Status").asString(), "S");
}

TEST_F(CodeComboTest, ACodeNotInTheListShowsAsItselfAndTypedTextIsStoredAsTyped) {
  TDBCode *combo = comboOn("STAT", "ZZ");
  EXPECT_EQ(combo->currentText(), "ZZ");
  // Selects the old text so that typing replaces it; otherwise the box would hold ZZ and MINE
  // together.
  combo->lineEdit()->selectAll();
  QTest::keyClicks(combo->lineEdit(), "MINE");
  EXPECT_EQ(combo->TheValue(), "MINE");
  ASSERT_TRUE(rows.post());
  EXPECT_EQ(rows.field("Status").asString(), "MINE");
}

TEST_F(CodeComboTest, TypingADescriptionInAnyCaseStoresItsCode) {
  TDBCode *combo = comboOn("STAT", "");
  QTest::keyClicks(combo->lineEdit(), "sold");
  ASSERT_TRUE(rows.post());
  // A typed description is matched without regard to case, unlike the codes in the dialog, where
  // "ab" does not tick AB.
  EXPECT_EQ(rows.field("Status").asString(), "S");
}

TEST_F(CodeComboTest, AListStoringDescriptionsStoresTheDescription) {
  TDBCode *combo = comboOn("STYLED", "Villa", false);
  EXPECT_EQ(combo->Return(), "D");
  EXPECT_EQ(combo->currentText(), "Villa");
  pick(combo, "Bungalow");
  ASSERT_TRUE(rows.post());
  EXPECT_EQ(rows.field("Status").asString(), "Bungalow");
}

TEST_F(CodeComboTest, ARowWithABlankDescriptionIsNeverOfferedNorStoredByClearing) {
  TDBCode *combo = comboOn("STAT", "L");
  // STAT has three rows, but W has no description, so only Listed and Sold are offered and
  // Shorts() leaves W out too.
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->Shorts(), (QStringList{"L", "S"}));
  // Clearing the box clears the field; it must not store the code of the blank row.
  combo->lineEdit()->selectAll();
  // Leaves an empty text, which would equal the description of row W if that row took part in the
  // match.
  QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
  ASSERT_TRUE(rows.post());
  EXPECT_EQ(rows.field("Status").asString(), "");
  // A field holding that row's code shows the code, not an empty box.
  TDBCode *other = comboOn("STAT", "W");
  EXPECT_EQ(other->currentText(), "W");
}

TEST_F(CodeComboTest, FollowsTheRecordAndEscPutsTheFieldBack) {
  TDBCode *combo = comboOn("STAT", "L");
  ASSERT_TRUE(rows.append());
  rows.field("Status").setAsString("S");
  ASSERT_TRUE(rows.post());
  // The appended record is now the current one, and the combo shows it without being told; first()
  // below takes it back to L.
  EXPECT_EQ(combo->currentText(), "Sold");
  rows.first();
  EXPECT_EQ(combo->currentText(), "Listed");
  QTest::keyClicks(combo->lineEdit(), "x");
  // Drops the typed x before anything is posted, so the box returns to the description of the
  // stored L.
  QTest::keyClick(combo, Qt::Key_Escape);
  EXPECT_EQ(combo->currentText(), "Listed");
}

}  // namespace
