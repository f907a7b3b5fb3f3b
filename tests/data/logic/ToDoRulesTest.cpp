// The to-do list's date windows, filter text and selection caption.
#include "data/contacts/ToDoDS.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace todorules_test {

// One tab with its start date and the first and last day it should show.
struct WindowCase {
  const char *name;
  ToDoTab tab;
  QDate start;
  bool includeEarlier;
  QDate first;  // invalid: no lower bound
  QDate last;
};

class ToDoWindowTable : public ::testing::TestWithParam<WindowCase> {};

// Both ends belong to the window, so a tab for a single day has the same date twice. Where no
// lower bound is expected, two invalid dates compare as equal.
TEST_P(ToDoWindowTable, TabGivesInclusiveDays) {
  const WindowCase &c = GetParam();
  const TToDoWindow w = ToDoDateWindow(c.tab, c.start, c.includeEarlier);
  EXPECT_EQ(w.First, c.first);
  EXPECT_EQ(w.Last, c.last);
}

const QDate kTenthMarch(2024, 3, 10);

// Next 7 Days ends eight days after the start, so 10 to 18 March covers nine days, while Next 30
// Days ends 30 days after it, on 9 April. Including earlier items removes only the lower bound;
// the last day stays. All still has an upper bound, the end of 2999.
INSTANTIATE_TEST_SUITE_P(
    Tabs, ToDoWindowTable,
    ::testing::Values(
        WindowCase{"Next7NineDays", ToDoTab::Next7Days, kTenthMarch, false, kTenthMarch, QDate(2024, 3, 18)},
        WindowCase{"Next7Earlier", ToDoTab::Next7Days, kTenthMarch, true, QDate(), QDate(2024, 3, 18)},
        WindowCase{"Next30", ToDoTab::Next30Days, kTenthMarch, false, kTenthMarch, QDate(2024, 4, 9)},
        WindowCase{"Today", ToDoTab::Today, kTenthMarch, false, kTenthMarch, kTenthMarch},
        WindowCase{"TodayEarlier", ToDoTab::Today, kTenthMarch, true, QDate(), kTenthMarch},
        WindowCase{"TomorrowNewYear", ToDoTab::Tomorrow, QDate(2023, 12, 31), false, QDate(2024, 1, 1),
                   QDate(2024, 1, 1)},
        WindowCase{"TomorrowLeapDay", ToDoTab::Tomorrow, QDate(2024, 2, 28), false, QDate(2024, 2, 29),
                   QDate(2024, 2, 29)},
        WindowCase{"ADate", ToDoTab::ADate, QDate(2025, 7, 4), false, QDate(2025, 7, 4), QDate(2025, 7, 4)},
        WindowCase{"All", ToDoTab::All, kTenthMarch, false, kTenthMarch, QDate(2999, 12, 31)},
        WindowCase{"AllEarlier", ToDoTab::All, kTenthMarch, true, QDate(), QDate(2999, 12, 31)}),
    [](const auto &row) { return std::string(row.param.name); });

// A filter and the exact text it should give. The braces below fill TToDoFilter by position, so
// changing the order of its members changes what these cases mean.
struct FilterCase {
  const char *name;
  TToDoFilter filter;
  const char *text;
};

class ToDoFilterTable : public ::testing::TestWithParam<FilterCase> {};

// The text is compared letter by letter, including the change from "TypeID" for the first type to
// "typeID" for the later ones.
TEST_P(ToDoFilterTable, PartsInButtonOrderJoinedWithAnd) {
  EXPECT_EQ(ToDoFilterText(GetParam().filter), QString::fromUtf8(GetParam().text));
}

// The order of the letters given does not matter: "TV" still gives V before T, following the fixed
// order V, O, A, L, M, N, T. A quote in a code is doubled, as in 'O''X', or it would end the text
// early. The letter F adds no condition and no empty brackets, and a code is ignored when its flag
// is false, so a filter with nothing to restrict is empty text.
INSTANTIATE_TEST_SUITE_P(
    Filters, ToDoFilterTable,
    ::testing::Values(
        FilterCase{"VisitsTasksMine",
                   {false, QStringLiteral("TV"), true, QStringLiteral("AB")},
                   "Completed <> 'Y' and (TypeID = 'V' or typeID = 'T') and sper = 'AB'"},
        FilterCase{"AllTypesMine", {false, QString(), true, QStringLiteral("AB")}, "Completed <> 'Y' and sper = 'AB'"},
        FilterCase{
            "QuoteInCode", {false, QString(), true, QStringLiteral("O'X")}, "Completed <> 'Y' and sper = 'O''X'"},
        FilterCase{"ShowCompletedEveryone", {true, QString(), false, QStringLiteral("AB")}, ""},
        FilterCase{"OneTypeOnly", {true, QStringLiteral("L"), false, QString()}, "(TypeID = 'L')"},
        FilterCase{"EveryButtonOrder",
                   {true, QStringLiteral("TNMLAOV"), false, QString()},
                   "(TypeID = 'V' or typeID = 'O' or typeID = 'A' or typeID = 'L' or typeID = 'M' or typeID = 'N' or "
                   "typeID = 'T')"},
        FilterCase{"AlterationLetterIgnored", {false, QStringLiteral("F"), false, QString()}, "Completed <> 'Y'"}),
    [](const auto &row) { return std::string(row.param.name); });

// Names are joined with a comma and a blank, and " for " comes before the tab; a single name gets
// no comma.
TEST(ToDoCaption, TypesThenTab) {
  EXPECT_EQ(ToDoSelectionCaption({QStringLiteral("Visits"), QStringLiteral("Tasks")}, QStringLiteral("Next 7 Days")),
            QStringLiteral("Visits, Tasks for Next 7 Days"));
  EXPECT_EQ(ToDoSelectionCaption({QStringLiteral("All")}, QStringLiteral("Today")), QStringLiteral("All for Today"));
}

// A description, the letter file given beside it, and the name that should win.
struct LetterNameCase {
  const char *name;
  const char *description;
  const char *letterFile;
  const char *expected;
};

class ToDoLetterName : public ::testing::TestWithParam<LetterNameCase> {};

// LetterFileOf is called on the class without an object, so the rule can be tested without
// creating T__dmToDo or opening a database.
TEST_P(ToDoLetterName, TextAfterMarkerElseTheGivenFile) {
  const LetterNameCase &c = GetParam();
  EXPECT_EQ(T__dmToDo::LetterFileOf(QString::fromUtf8(c.description), QString::fromUtf8(c.letterFile)),
            QString::fromUtf8(c.expected));
}

// The marker may stand anywhere in the description; what follows it is taken without the leading
// blank and wins over the given file. The match depends on case, so "letter to send:" falls back
// to given.rtf. Slashes of either kind are left as they are.
INSTANTIATE_TEST_SUITE_P(
    Names, ToDoLetterName,
    ::testing::Values(
        LetterNameCase{"Marker", "Letter to Send: Contacts\\Thanks.rtf", "ignored", "Contacts\\Thanks.rtf"},
        LetterNameCase{"MarkerInside", "Follow up - Letter to Send:Vendors/Price.rtf", "", "Vendors/Price.rtf"},
        LetterNameCase{"NoMarker", "Contacts/Thanks.rtf", "Contacts/Thanks.rtf", "Contacts/Thanks.rtf"},
        LetterNameCase{"OtherCaseIsNoMarker", "letter to send: x.rtf", "given.rtf", "given.rtf"}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace todorules_test
