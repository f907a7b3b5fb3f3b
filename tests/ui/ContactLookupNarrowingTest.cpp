// The contact picker's list narrowing as the user types: after every step of a typing sequence
// (more characters, backspace, paste, toggles) the rows are exactly those of a full search, and
// "%" and "_" are found as themselves, in the list and through the picker's search box.
#include "data/contacts/ContactLookupList.h"
#include "ui/NewContactLookup.h"

#include "LookupFixture.h"
#include "WhenShown.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace {

using kivo::ContactLookupFilter;
using kivo::ContactLookupList;

// One state of the picker's search: the text as typed, in UTF-8 and in either case, the e-mail
// restriction and the salesperson.
struct Step {
  const char *text;
  bool emailOnly;
  const char *sper;
};

// The steps are applied in order to one list, so each starts from the rows the step before it
// left. The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
struct Sequence {
  const char *name;
  std::vector<Step> steps;
  bool lastStepNarrows;  // the last step searches only the rows shown before it
};
// GoogleTest finds this by argument-dependent lookup and prints the name with a failure, not the
// bytes of the struct.
void PrintTo(const Sequence &s, std::ostream *os) { *os << s.name; }

class ContactLookupData : public kivo::test::LookupFixture {
protected:
  void SetUp() override {
    LookupFixture::SetUp();
    // Best_Buy and Bestxbuy differ only where "_" as a wildcard would match both, and "100" is in
    // both 100% Homes and Tuesday_100 while "100%" is in the first alone. Of these rows only 7 and
    // 10 have an e-mail address, so the e-mail restriction changes what "s" lists.
    kivo::test::addContacts({{6, "100% Homes", "HOM1", "", "AB", "B", ""},
                             {7, "Best_Buy", "BES1", "b@example.nz", "CD", "B", ""},
                             {8, "Bestxbuy", "BES2", "", "AB", "B", ""},
                             {9, "Smyth", "SMY1", "", "CD", "B", ""},
                             {10, "SMITH-JONES", "SMI3", "sj@example.nz", "AB", "B", ""},
                             {11, "Tuesday_100", "TUE1", "", "AB", "B", ""}});
  }

  static ContactLookupFilter filterOf(const Step &step) {
    // The text is compared with LowerSurname, so "SM" has to become "sm" here to find Smyth.
    return ContactLookupFilter{true, QString::fromUtf8(step.text).toLower(), step.emailOnly,
                               QString::fromUtf8(step.sper)};
  }
  static void open(ContactLookupList &list) {
    list.setSql(kivo::ContactLookupSql(QStringLiteral("Surname")).sql);
    list.open();
  }
  static QList<int> codes(ContactLookupList &list) {
    QList<int> out;
    for (list.first(); !list.eof(); list.next())
      out << list.field(QStringLiteral("Code")).asInteger();
    return out;
  }
  // The rows a search of every row gives, on a list of its own.
  static QList<int> fullSearch(const ContactLookupFilter &filter) {
    // A list just opened has no earlier search to narrow from, so its answer can't repeat a
    // mistake that narrowing made in the list under test.
    ContactLookupList fresh;
    open(fresh);
    fresh.applyFilter(filter, QStringLiteral("LowerSurname"));
    return codes(fresh);
  }
};

class ContactLookupNarrowing : public ContactLookupData, public testing::WithParamInterface<Sequence> {};

TEST_P(ContactLookupNarrowing, EveryStepShowsWhatAFullSearchShows) {
  ContactLookupList list;
  open(list);
  const std::vector<Step> &steps = GetParam().steps;
  int testedBeforeLast = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const ContactLookupFilter filter = filterOf(steps[i]);
    // Read before applyFilter replaces the rows: this is how many rows a narrowing step has to go
    // through.
    const int shownBefore = list.recordCount();
    list.applyFilter(filter, QStringLiteral("LowerSurname"));
    EXPECT_EQ(codes(list), fullSearch(filter)) << "after typing \"" << steps[i].text << "\"";
    if (i + 1 == steps.size())
      testedBeforeLast = shownBefore;
  }
  // The count is still that of the last step, since codes() only walks the list and fullSearch()
  // filters a list of its own. Equal rows alone would not show whether the step narrowed or
  // started again, so the work done is checked too.
  if (GetParam().lastStepNarrows)
    EXPECT_EQ(list.rowsTested(), testedBeforeLast);
  else
    EXPECT_EQ(list.rowsTested(), list.allRowCount());
}

// A step may narrow only when every row it wants is already shown. "mit" to "smith-" qualifies, as
// a surname holding the second holds the first, though the text grew at both ends. "best" to
// "bext" does not, nor does a change from AB to CD, whose rows were never shown. In
// EmailToggleSearchesAgain the last step is "s" to "sm" with the restriction unchanged, so it
// narrows.
INSTANTIATE_TEST_SUITE_P(
    Typing, ContactLookupNarrowing,
    testing::Values(
        Sequence{"OneCharacterAtATime",
                 {{"s", false, ""}, {"sm", false, ""}, {"smi", false, ""}, {"smit", false, ""}, {"smith", false, ""}},
                 true},
        Sequence{"Backspace", {{"s", false, ""}, {"sm", false, ""}, {"smi", false, ""}, {"sm", false, ""}}, false},
        Sequence{"BackspaceToNothing", {{"b", false, ""}, {"br", false, ""}, {"b", false, ""}, {"", false, ""}}, false},
        Sequence{"PasteAroundTheText", {{"mit", false, ""}, {"smith-", false, ""}}, true},
        Sequence{"PasteReplacingTheText", {{"smi", false, ""}, {"bro", false, ""}}, false},
        Sequence{"EditInTheMiddle", {{"best", false, ""}, {"bext", false, ""}}, false},
        Sequence{"CaseDoesNotMatter", {{"SM", false, ""}, {"SMITH", false, ""}}, true},
        Sequence{"PercentIsACharacter",
                 {{"1", false, ""}, {"10", false, ""}, {"100", false, ""}, {"100%", false, ""}},
                 true},
        Sequence{"UnderscoreIsACharacter", {{"t", false, ""}, {"t_", false, ""}, {"t_b", false, ""}}, true},
        Sequence{"EmailToggleSearchesAgain", {{"s", false, ""}, {"s", true, ""}, {"sm", true, ""}}, true},
        Sequence{"EmailToggleOffWidens", {{"s", true, ""}, {"s", false, ""}}, false},
        Sequence{"SalespersonChangeSearchesAgain", {{"s", false, "AB"}, {"s", false, "CD"}}, false}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(ContactLookupData, WildcardsMatchOnlyThemselves) {
  ContactLookupList list;
  open(list);
  // One list serves all three searches. None of the texts holds the one before it, so each has to
  // go back to every row; narrowing the single row left by "%" would find nothing for "t_b".
  list.applyFilter(filterOf({"%", false, ""}), QStringLiteral("LowerSurname"));
  EXPECT_EQ(codes(list), QList<int>{6});
  list.applyFilter(filterOf({"t_b", false, ""}), QStringLiteral("LowerSurname"));
  EXPECT_EQ(codes(list), QList<int>{7});  // not "Bestxbuy"
  list.applyFilter(filterOf({"_1", false, ""}), QStringLiteral("LowerSurname"));
  EXPECT_EQ(codes(list), QList<int>{11});
}

TEST_F(ContactLookupData, ThePickerFindsWildcardsLiterally) {
  QList<int> shown;
  // Set up before ShowNewContactLookup, which returns only once the form is closed; the function
  // runs while the form is up.
  kivo::test::whenShown<kivo::TfContactLookup>([&shown](kivo::TfContactLookup *f) {
    QTest::keyClicks(f->findChild<QLineEdit *>("edSearch"), "_");
    kivo::db::Query *q = f->List();
    for (q->first(); !q->eof(); q->next())
      shown << q->field("Code").asInteger();
    // The walk above ends past the last row. Going back to the first makes OK choose Best_Buy, the
    // 7 expected below, which comes before Tuesday_100 by surname.
    q->first();
    QTest::mouseClick(f->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
  });
  EXPECT_EQ(kivo::ShowNewContactLookup(), 7);
  EXPECT_EQ(shown, (QList<int>{7, 11}));
  // The form can outlive the call in fContactLookup; deleting it keeps its text and rows out of
  // the next test.
  delete kivo::fContactLookup.data();
}

}  // namespace
