// The bedroom range chooser by its widgets' names: ranges shown as entries, entries written back
// as ranges, the undefined-number box by kind, clear and cancel.
#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "contacts/BedsSel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::whenShown;

namespace SelBedroomsTest {

// Plays a user on the bedroom range form and checks what comes back. A test hands run a range and
// an action; run arranges for the action to work on the form once it shows, then opens the form
// through ShowBedroomsSel, which writes into the caller's range. Afterwards the test compares the
// returned flag and the range's fields. Widget states such as isVisible have to be noted inside
// the action, while the form is still open.
class Bedrooms : public ::testing::Test {
protected:
  void TearDown() override { delete BedroomsSel; }  // each test starts from a new form

  static bool run(TNumRange &range, const QString &kind, const std::function<void(TBedroomsSel *)> &act) {
    whenShown<TBedroomsSel>([act](TBedroomsSel *d) {
      act(d);
      // An action that leaves the form open would keep ShowBedroomsSel from returning, so the form
      // is rejected here.
      if (d->isVisible())
        d->reject();
    });
    return ShowBedroomsSel(range, 0, kind);
  }
  static void click(QWidget *d, const char *name) { d->findChild<QAbstractButton *>(name)->click(); }
  static bool checked(QWidget *d, const char *name) { return d->findChild<QAbstractButton *>(name)->isChecked(); }
  kivo::test::ScriptedDialogs dialogs;
};

struct Choice {
  const char *name;
  const char *entry;
  // The numbers stand in the order Active, From, To, Mode, so {1, 4, 9, 1} is an active range from
  // 4 to 9 in mode 1.
  TNumRange expected;
};
void PrintTo(const Choice &c, std::ostream *os) { *os << c.name; }

class BedroomsChoice : public Bedrooms, public ::testing::WithParamInterface<Choice> {};

TEST_P(BedroomsChoice, EntryWritesItsRange) {
  TNumRange range{0, 0, 0, 0};
  ASSERT_TRUE(run(range, "C", [](TBedroomsSel *d) {
    click(d, GetParam().entry);
    // Both boxes are filled whichever entry was clicked. rbCustom must give 5 to 7, while
    // rbTwoOrThree must still give 2 to 3.
    d->findChild<QSpinBox *>("udFrom")->setValue(5);
    d->findChild<QSpinBox *>("udTo")->setValue(7);
    click(d, "OKBtn");
  }));
  EXPECT_EQ(range.Active, GetParam().expected.Active);
  EXPECT_EQ(range.From, GetParam().expected.From);
  EXPECT_EQ(range.To, GetParam().expected.To);
  EXPECT_EQ(range.Mode, GetParam().expected.Mode);
}

template <class P>
std::string bedroomsCaseName(const ::testing::TestParamInfo<P> &row) {
  return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Entries, BedroomsChoice,
                         ::testing::Values(Choice{"TwoOrThree", "rbTwoOrThree", {1, 2, 3, 1}},
                                           Choice{"FourOrMoreMeansUpToNine", "rbFourOrMore", {1, 4, 9, 1}},
                                           Choice{"OneOrTwo", "rbOneOrTwo", {1, 1, 2, 1}},
                                           Choice{"CustomTakesTheBoxes", "rbCustom", {1, 5, 7, 1}},
                                           Choice{"AnyIsInactive", "rbAny", {0, 0, 0, 1}}),
                         bedroomsCaseName<Choice>);

TEST_F(Bedrooms, FourToFiveReopensAsFourOrMore) {
  // The 5 is below the 9 that rbFourOrMore writes, so pressing OK alone widens the range to 4 to
  // 9.
  TNumRange range{1, 4, 5, 1};
  bool four = false;
  ASSERT_TRUE(run(range, "C", [&](TBedroomsSel *d) {
    four = checked(d, "rbFourOrMore");
    click(d, "OKBtn");
  }));
  EXPECT_TRUE(four);
  EXPECT_EQ(range.To, 9);  // OK writes the entry's range
}

TEST_F(Bedrooms, OwnRangeOpensAsCustomWithItsNumbersAndOkKeepsIt) {
  TNumRange range{1, 5, 6, 1};
  bool custom = false, panel = false;
  ASSERT_TRUE(run(range, "C", [&](TBedroomsSel *d) {
    custom = checked(d, "rbCustom");
    panel = d->findChild<QWidget *>("pnlCustom")->isVisible();
    click(d, "OKBtn");
  }));
  EXPECT_TRUE(custom);
  EXPECT_TRUE(panel);
  EXPECT_EQ(range.Active, 1);
  EXPECT_EQ(range.From, 5);
  EXPECT_EQ(range.To, 6);
}

TEST_F(Bedrooms, UndefinedNumberBoxOnlyForListings) {
  TNumRange range{1, 2, 2, 2};
  // Starts as true so that the check fails unless the form was really looked at.
  bool shownForContacts = true;
  ASSERT_TRUE(run(range, "C", [&](TBedroomsSel *d) {
    shownForContacts = d->findChild<QCheckBox *>("cbUndefined")->isVisible();
    click(d, "OKBtn");
  }));
  EXPECT_FALSE(shownForContacts);
  EXPECT_EQ(range.Mode, 2);  // ticked from the range, hidden or not

  // Mode goes back to 1, so the box must open unticked this time; ticking it has to bring the 2
  // back.
  range = {1, 2, 2, 1};
  QString text;
  ASSERT_TRUE(run(range, "L", [&](TBedroomsSel *d) {
    auto *box = d->findChild<QCheckBox *>("cbUndefined");
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isChecked());
    text = box->text();
    box->setChecked(true);
    click(d, "OKBtn");
  }));
  EXPECT_EQ(text, "Show Properties with undefined number");
  EXPECT_EQ(range.Mode, 2);
  EXPECT_EQ(range.From, 2);
}

TEST_F(Bedrooms, ClearMakesTheRangeInactiveAndCancelChangesNothing) {
  TNumRange range{1, 3, 4, 1};
  // No OK is pressed: btnClear has to close the form with success by itself, as run would reject a
  // form left open.
  EXPECT_TRUE(run(range, "C", [](TBedroomsSel *d) { click(d, "btnClear"); }));
  EXPECT_EQ(range.Active, 0);

  range = {1, 3, 4, 1};
  EXPECT_FALSE(run(range, "C", [](TBedroomsSel *d) {
    click(d, "rbOne");
    click(d, "CancelBtn");
  }));
  EXPECT_EQ(range.Active, 1);
  EXPECT_EQ(range.From, 3);
  EXPECT_EQ(range.To, 4);
}

}  // namespace SelBedroomsTest
