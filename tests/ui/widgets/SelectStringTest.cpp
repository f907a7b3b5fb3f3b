// The string chooser and its comma text.
#include "ui/SelectString.h"

#include "WhenShown.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One row of the round-trip table: the items, and the exact comma text they must produce and be
// read back from. The name becomes the end of the test's name, so it must be unique and made of
// letters and digits.
struct CommaCase {
  const char *name;
  QStringList items;
  QString text;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommaCase; it makes a failing row show its name.
void PrintTo(const CommaCase &c, std::ostream *os) { *os << c.name; }

class CommaText : public ::testing::TestWithParam<CommaCase> {};

// Both directions use the same row, so a text that reads correctly but is not what the writer
// produces does not belong in the table.
TEST_P(CommaText, WritesAndReadsBack) {
  EXPECT_EQ(kivo::StringsToCommaText(GetParam().items), GetParam().text);
  EXPECT_EQ(kivo::CommaTextToStrings(GetParam().text), GetParam().items);
}

// Blanks, commas and quotes each cause an item to be quoted, and a quote inside is doubled. An
// empty item is written as a pair of quotes, so A,"",B reads back as three items.
INSTANTIATE_TEST_SUITE_P(Items, CommaText,
                         ::testing::Values(CommaCase{"Plain", {"Auckland", "Hamilton"}, "Auckland,Hamilton"},
                                           CommaCase{"Blank", {"North Shore", "Orewa"}, "\"North Shore\",Orewa"},
                                           CommaCase{"Comma", {"Smith, J"}, "\"Smith, J\""},
                                           CommaCase{"Quote", {"The \"Big\" House"}, "\"The \"\"Big\"\" House\""},
                                           CommaCase{"EmptyItem", {"A", "", "B"}, "A,\"\",B"},
                                           CommaCase{"NoItems", {}, ""}),
                         [](const auto &row) { return std::string(row.param.name); });

// Rows count from 0 and are added to the selection without clearing it first, so several rows stay
// selected only in a list that allows it.
void selectRows(kivo::TfSelectStrings *f, std::initializer_list<int> rows) {
  auto *lb = f->findChild<QListWidget *>("lbSelect");
  for (int r : rows)
    lb->item(r)->setSelected(true);
}

TEST(SelectStrings, ChosenItemsComeBackInListOrder) {
  kivo::TfSelectStrings form;
  // The callback has to be registered before SelectStrings is called, because that call returns
  // only once the form has been answered.
  kivo::test::whenShown<kivo::TfSelectStrings>([](kivo::TfSelectStrings *f) {
    // Selected in the order 3, 0, 1 but expected back as rows 0, 1, 3; row 2, Manukau, is left
    // out.
    selectRows(f, {3, 0, 1});
    QTest::mouseClick(f->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
  });
  QString chosen = "unchanged";
  EXPECT_TRUE(form.SelectStrings({"Papakura", "North Shore", "Manukau", "Smith, J"}, chosen, 2, true));
  EXPECT_EQ(chosen, "Papakura,\"North Shore\",\"Smith, J\"");
  EXPECT_EQ(kivo::CommaTextToStrings(chosen), (QStringList{"Papakura", "North Shore", "Smith, J"}));
}

TEST(SelectStrings, CancelLeavesTheAnswerAlone) {
  kivo::TfSelectStrings form;
  kivo::test::whenShown<kivo::TfSelectStrings>([](kivo::TfSelectStrings *f) {
    selectRows(f, {0});
    QTest::mouseClick(f->findChild<QPushButton *>("bbCancel"), Qt::LeftButton);
  });
  // The marker text shows that a cancelled form writes nothing to the caller's string, even with a
  // row selected.
  QString chosen = "unchanged";
  EXPECT_FALSE(form.SelectStrings({"A", "B"}, chosen, 1, false));
  EXPECT_EQ(chosen, "unchanged");
}

TEST(SelectStrings, DoubleClickInASingleChoiceListAnswersThatItemAlone) {
  kivo::TfSelectStrings form;
  kivo::test::whenShown<kivo::TfSelectStrings>([](kivo::TfSelectStrings *f) {
    auto *lb = f->findChild<QListWidget *>("lbSelect");
    // Row 0 is selected beforehand so that the answer "C" proves the double click replaced the
    // selection instead of adding to it.
    lb->item(0)->setSelected(true);
    const QRect r = lb->visualItemRect(lb->item(2));
    // A press, then the double click as the window system delivers it.
    QTest::mousePress(lb->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    // The event goes to the viewport, where an item view receives its mouse input and whose
    // coordinates visualItemRect uses.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(r.center()), lb->viewport()->mapToGlobal(QPointF(r.center())),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lb->viewport(), &dbl);
  });
  QString chosen;
  EXPECT_TRUE(form.SelectStrings({"A", "B", "C"}, chosen, 1, false));
  EXPECT_EQ(chosen, "C");
}

}  // namespace
