// The label group chooser, the fax and e-mail conditions and the any-of / all-of code chooser,
// by their widgets' names.
#include "data/DataFixture.h"

#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "contacts/CodeListSelAndOr.h"
#include "contacts/FaxEmailSelection.h"
#include "contacts/GRCodeSel.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace kivo;
using kivo::test::whenShown;

namespace SelGroupFaxAndOrTest {

// Checks three choosers, each with its own fixture whose run arranges an action for the dialog and
// then opens it with the caller's variables passed by reference. The actions find widgets by name
// through child, which reports a missing one by its name, and press buttons through click. What
// the tests look at afterwards is the returned flag together with the variables, including what a
// cancel leaves alone. The label group and any-of / all-of tests need rows in the code table,
// while the fax and e-mail tests add none.
template <class W>
W *child(QWidget *d, const char *name) {
  W *w = d->findChild<W *>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

void click(QWidget *d, const char *name) { child<QAbstractButton>(d, name)->click(); }

// ---- Label groups

class LabelGroup : public kivo::test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The row without a code names the group: its description ends up in the caption. The last
    // number ties a row to its group, so OTH in 906 must not be listed for Group:905.
    addCode(9701, "CONTTYPE", "", "Investors", 905);
    addCode(9702, "CONTTYPE", "VIP*", "Very Important", 905);
    addCode(9703, "CONTTYPE", "INV", "Investor", 905);
    addCode(9704, "CONTTYPE", "LAND", "Landlord", 905);
    addCode(9705, "CONTTYPE", "OTH", "Other group", 906);
  }
  static bool run(QString &code, const std::function<void(TGroupCodeSel *)> &act) {
    whenShown<TGroupCodeSel>([act](TGroupCodeSel *d) {
      act(d);
      if (d->isVisible())
        d->reject();
    });
    return ShowGroupSelect(code);
  }
  // visualItemRect is in viewport coordinates, so the clicks must go to list->viewport().
  static QPoint at(QListWidget *list, int row) { return list->visualItemRect(list->item(row)).center(); }
  kivo::test::ScriptedDialogs dialogs;
};

TEST_F(LabelGroup, OneClickChoosesThatLabelAlone) {
  QString code = "Group:905";
  QString caption;
  QStringList lines;
  ASSERT_TRUE(run(code, [&](TGroupCodeSel *d) {
    caption = d->windowTitle();
    auto *list = child<QListWidget>(d, "lbCodes");
    for (int i = 0; i < list->count(); ++i)
      lines << list->item(i)->text();
    list->item(2)->setSelected(true);  // left over from an earlier click: a plain click replaces it
    // No OK follows: a plain click has to accept the dialog itself, since run rejects one that is
    // still open.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at(list, 0));
  }));
  EXPECT_EQ(caption, "SelectInvestors");
  // The lines come in description order, not in the order of the ids, and keep the star of VIP*.
  EXPECT_EQ(lines, QStringList({"Investor    INV", "Landlord    LAND", "Very Important    VIP*"}));
  EXPECT_EQ(code, "INV");
}

TEST_F(LabelGroup, CtrlClicksGatherSeveralWithoutStars) {
  QString code = "Group:905";
  ASSERT_TRUE(run(code, [&](TGroupCodeSel *d) {
    auto *list = child<QListWidget>(d, "lbCodes");
    // Row 2 is clicked before row 0, yet the answer is INV,VIP: it follows the list, not the
    // clicks, and VIP* loses its star.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at(list, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at(list, 0));
    EXPECT_TRUE(d->isVisible());
    click(d, "OKBtn");
  }));
  EXPECT_EQ(code, "INV,VIP");
}

TEST_F(LabelGroup, NoCurrentLabelCountsAsCancel) {
  QString code = "Group:905";
  EXPECT_FALSE(run(code, [](TGroupCodeSel *d) { click(d, "OKBtn"); }));
  EXPECT_EQ(code, "Group:905");
}

TEST_F(LabelGroup, CodeNamingNoGroupIsReported) {
  // The message is expected before the call that raises it; the x after Group: cannot be read as a
  // group number.
  dialogs.expect("message", "'x' is not a valid integer value").answer(Ok);
  QString code = "Group:x";
  EXPECT_FALSE(ShowGroupSelect(code));
  EXPECT_EQ(code, "Group:x");
}

// ---- Fax and e-mail

class FaxEmail : public ::testing::Test {
protected:
  // Choices last from one showing to the next as long as the form lives, so deleting it gives
  // every test the first-showing state.
  void TearDown() override { delete fFaxEmailSelection; }
  static bool run(quint8 &fax, quint8 &email, bool &exclude, const std::function<void(TfFaxEmailSelection *)> &act) {
    whenShown<TfFaxEmailSelection>([act](TfFaxEmailSelection *d) {
      act(d);
      if (d->isVisible())
        d->reject();
    });
    return ShowFaxEmailSelection(fax, email, exclude);
  }
};

TEST_F(FaxEmail, FirstShowingAsksForAnEmailAddressAndLeavesOptedOutOut) {
  quint8 fax = 9, email = 9;
  bool exclude = false;
  QString caption;
  ASSERT_TRUE(run(fax, email, exclude, [&](TfFaxEmailSelection *d) {
    caption = d->windowTitle();
    EXPECT_EQ(child<QCheckBox>(d, "cbExcludeOptedOut")->text(), "Exclude those who have \"Opted Out\"");
    click(d, "OKBtn");
  }));
  EXPECT_EQ(caption, "Fax and Email Selection");
  EXPECT_EQ(fax, 0);
  EXPECT_EQ(email, 1);
  EXPECT_TRUE(exclude);
}

TEST_F(FaxEmail, ShowsItsOwnLastChoicesAndCancelWritesNothing) {
  quint8 fax = 0, email = 0;
  bool exclude = true;
  ASSERT_TRUE(run(fax, email, exclude, [](TfFaxEmailSelection *d) {
    click(d, "rbFaxMustNot");
    click(d, "rbEmailNone");
    child<QCheckBox>(d, "cbExcludeOptedOut")->setChecked(false);
    click(d, "OKBtn");
  }));
  EXPECT_EQ(fax, 2);
  EXPECT_EQ(email, 0);
  EXPECT_FALSE(exclude);

  fax = 1;  // the caller's values are not shown
  ASSERT_TRUE(run(fax, email, exclude, [](TfFaxEmailSelection *d) {
    EXPECT_TRUE(child<QRadioButton>(d, "rbFaxMustNot")->isChecked());
    click(d, "rbEmailMust");
    click(d, "OKBtn");
  }));
  EXPECT_EQ(fax, 2);
  EXPECT_EQ(email, 1);

  // rbFaxMust would write 1; after Cancel the 2 from the showing before must still be there.
  EXPECT_FALSE(run(fax, email, exclude, [](TfFaxEmailSelection *d) {
    click(d, "rbFaxMust");
    click(d, "CancelBtn");
  }));
  EXPECT_EQ(fax, 2);
}

TEST_F(FaxEmail, ClearSetsNoSelection) {
  quint8 fax = 1, email = 1;
  bool exclude = false;
  ASSERT_TRUE(run(fax, email, exclude, [](TfFaxEmailSelection *d) {
    // Moves the form away from the cleared state, so that btnClear has something to undo; btnClear
    // also has to close the form with success.
    click(d, "rbFaxMust");
    click(d, "btnClear");
  }));
  EXPECT_EQ(fax, 0);
  EXPECT_EQ(email, 0);
  EXPECT_TRUE(exclude);
}

// ---- Any of or all of

class AndOr : public kivo::test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    addCode(9801, "LBLS", "A", "Alpha", 1);
    addCode(9802, "LBLS", "B", "Beta", 1);
  }
  static bool run(QString &chosen, bool &anyOf, const std::function<void(TCodeListDlgWithAndOr *)> &act) {
    whenShown<TCodeListDlgWithAndOr>([act](TCodeListDlgWithAndOr *d) {
      act(d);
      if (d->isVisible())
        d->reject();
    });
    TCodeListDlgWithAndOr form;
    return ShowCodeListDlgWithAndOr(form, "LBLS", "A", chosen, anyOf, false, false);
  }
};

TEST_F(AndOr, AllOfIsChosenOnOk) {
  QString chosen;
  bool anyOf = true;
  bool shownAny = false;
  ASSERT_TRUE(run(chosen, anyOf, [&](TCodeListDlgWithAndOr *d) {
    shownAny = child<QRadioButton>(d, "rbAnyOf")->isChecked();
    EXPECT_EQ(child<QRadioButton>(d, "rbAllOf")->text(), "Must be in all of the selected Groups");
    auto *tree = child<QTreeWidget>(d, "SrcList");
    // A is already chosen through the argument in run, so adding Beta is enough for A,B.
    tree->setCurrentItem(tree->findItems("Beta", Qt::MatchExactly).first());
    click(d, "IncludeBtn");
    click(d, "rbAllOf");
    click(d, "OKBtn");
  }));
  EXPECT_TRUE(shownAny);
  EXPECT_FALSE(anyOf);
  EXPECT_EQ(chosen, "A,B");
}

TEST_F(AndOr, AllOfOpensOnTheSecondEntryAndCancelKeepsTheFlag) {
  QString chosen;
  bool anyOf = false;
  bool shownAll = false;
  EXPECT_FALSE(run(chosen, anyOf, [&](TCodeListDlgWithAndOr *d) {
    shownAll = child<QRadioButton>(d, "rbAllOf")->isChecked();
    click(d, "rbAnyOf");
    click(d, "CancelBtn");
  }));
  EXPECT_TRUE(shownAll);
  EXPECT_FALSE(anyOf);
  // chosen was empty before the call: the codes handed in come back even on a cancel, while anyOf
  // keeps its value.
  EXPECT_EQ(chosen, "A");
}

}  // namespace SelGroupFaxAndOrTest
