// The contact picker's list read in windows lists what a whole read of every contact lists, in
// the same order, and its type-ahead lands on the row a whole read would land on: the first row
// in that order whose ordering column starts with the text, over names that differ in case, carry
// accents or blanks, or are blank.
#include "data/contacts/ContactPickerList.h"
#include "ui/NewContactLookup.h"

#include "LookupFixture.h"
#include "WhenShown.h"

#include "db/Collation.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using kivo::ContactLookupFilter;
using kivo::ContactPickerList;

// Groups that are easily put in the wrong order or taken for one another: the same letters in
// different case, with and without an accent, and "de la", "De La" and "Dela", where only a blank
// or its place differs.
const QStringList kPickerNames{
    QStringLiteral("smith"),       QStringLiteral("Smith"),   QStringLiteral("SMITHERS"), QStringLiteral("Smíth"),
    QStringLiteral("Éclair"),      QStringLiteral("eclair"),  QStringLiteral("Eclairs"),  QStringLiteral("éclat"),
    QStringLiteral("de la Cruz"),  QStringLiteral("De Lacy"), QStringLiteral("Delaney"),  QStringLiteral("del Rio"),
    QStringLiteral("Zoë"),         QStringLiteral("zoe"),     QStringLiteral("Ødegaard"), QStringLiteral("O'Brien Jr"),
    QStringLiteral("van der Berg")};

class ContactPickerData : public kivo::test::LookupFixture {
protected:
  void SetUp() override {
    LookupFixture::SetUp();
    QList<kivo::test::ContactRow> rows;
    // Enough rows for several windows; every name many times over, and some blank surnames.
    for (int i = 0; i < 700; ++i) {
      const int code = 100 + i;
      // The 17 names repeat, two times in three with a digit: i = 3 gives "Smíth", i = 17 gives
      // "smith3". Some surnames are equal to the letter, such as "Smith1" for codes 101 and 458,
      // so the order among equals is tested as well. Every 41st row, 18 in all, has a blank
      // surname.
      const QString surname =
          i % 41 == 0 ? QString()
                      : kPickerNames[i % kPickerNames.size()] + (i % 3 == 0 ? QString() : QString::number(i % 7));
      rows.append({code, surname, QStringLiteral("L%1").arg(i),
                   i % 2 ? QStringLiteral("p%1@example.nz").arg(i) : QString(),
                   i % 5 ? QStringLiteral("AB") : QStringLiteral("CD"), QStringLiteral("B"), QString()});
    }
    kivo::test::addContacts(rows);
  }

  struct Listed {
    int code;
    QString key;  // the ordering column's lower-case companion; blank as ""
  };
  // The list a whole read gives, in its order.
  static QList<Listed> wholeRead(const QString &order, const ContactLookupFilter &rule) {
    // A plain query with no windows, whose rows are accepted or dropped one by one in memory: the
    // answer the windowed list is measured against.
    kivo::db::Query q;
    q.setSql(kivo::ContactLookupSql(order).sql);
    q.open();
    QList<Listed> out;
    for (q.first(); !q.eof(); q.next()) {
      // The column is named from the order, such as LowerSurname for Surname, so the rule and the
      // type-ahead compare the same text the list is ordered by.
      const QString key = q.field(QStringLiteral("Lower") + order).asString();
      if (rule.accepts(key, q.field("EMail").asString(), q.field("Sper").asString()))
        out.append({q.field("Code").asInteger(), key});
    }
    return out;
  }
  static QList<int> codesOf(const QList<Listed> &rows) {
    QList<int> out;
    for (const Listed &r : rows)
      out << r.code;
    return out;
  }
  static QList<int> walkForward(ContactPickerList &list) {
    QList<int> out;
    for (list.first(); !list.eof(); list.next())
      out << list.field("Code").asInteger();
    return out;
  }
  static QList<int> walkBackward(ContactPickerList &list) {
    QList<int> out;
    // Prepending turns the backward walk into list order, so both walks compare with the same
    // expected codes. The first row is included because bof() turns true only when prior() is
    // called on it.
    for (list.last(); !list.bof(); list.prior())
      out.prepend(list.field("Code").asInteger());
    return out;
  }
};

struct ListCase {
  const char *name;
  const char *order;
  ContactLookupFilter rule;
};
void PrintTo(const ListCase &c, std::ostream *os) { *os << c.name; }

class ContactPickerWindows : public ContactPickerData, public testing::WithParamInterface<ListCase> {};

TEST_P(ContactPickerWindows, ListsWhatAWholeReadListsInItsOrderBothWays) {
  const ListCase &c = GetParam();
  const QList<int> expected = codesOf(wholeRead(QString::fromUtf8(c.order), c.rule));
  ContactPickerList list;
  list.setOrderField(QString::fromUtf8(c.order));
  list.setRule(c.rule);
  list.open();
  // Asked before any walk, so the count has to be right while the list need not have read every
  // row.
  EXPECT_EQ(list.recordCount(), expected.size());
  EXPECT_EQ(walkForward(list), expected);
  EXPECT_EQ(walkBackward(list), expected);
  // Positions hold wherever a window was read from.
  if (expected.size() > 300) {
    // The expected codes count from 0 and recNo() from 1, so expected[300] is row 301. Reaching it
    // by locate() skips the rows between, so its number can't come from having walked past them.
    ASSERT_TRUE(list.locate("Code", expected[300]));
    EXPECT_EQ(list.recNo(), 301);
    list.next();
    EXPECT_EQ(list.field("Code").asInteger(), expected[301]);
    EXPECT_EQ(list.recNo(), 302);
  }
}

// The orders and rules differ in how they strain the windows. Half of the 700 contacts have no
// e-mail address, so ordering by EMail leaves 350 rows with equal keys, more than the 301 rows the
// position check reaches. The CD contacts with an address are only 70, too few for that check.
INSTANTIATE_TEST_SUITE_P(Rules, ContactPickerWindows,
                         testing::Values(ListCase{"EverySurname", "Surname", {false, "", false, "O"}},
                                         ListCase{"SurnamesHoldingAnAccent", "Surname", {true, "é", false, "O"}},
                                         ListCase{"SurnamesHoldingABlank", "Surname", {true, "a c", false, "O"}},
                                         ListCase{"BlankEmailsFirst", "EMail", {false, "", false, "O"}},
                                         ListCase{"OneSalespersonWithEmail", "Greeting", {true, "", true, "CD"}}),
                         [](const auto &row) { return std::string(row.param.name); });

struct SeekCase {
  const char *typed;
};
void PrintTo(const SeekCase &c, std::ostream *os) { *os << '"' << c.typed << '"'; }

class ContactPickerTypeAhead : public ContactPickerData, public testing::WithParamInterface<SeekCase> {};

TEST_P(ContactPickerTypeAhead, LandsWhereAWholeReadLands) {
  const QString typed = QString::fromUtf8(GetParam().typed);
  const ContactLookupFilter rule{false, QString(), false, QStringLiteral("O")};
  int expected = 0;  // the first row whose ordering column starts with the text
  // The typed text is lower-cased by the database layer's own function, to match keys that come
  // from a lower-case column. The first match ends the loop; 0 can stand for no match because the
  // codes made here start at 100.
  for (const Listed &r : wholeRead(QStringLiteral("Surname"), rule))
    if (r.key.startsWith(kivo::db::lowerText(typed))) {
      expected = r.code;
      break;
    }
  ContactPickerList list;
  list.setRule(rule);
  list.open();
  // Code 450 is "Delaney0", so the search starts in the middle of the names and has to go back for
  // "de " and on for "zo".
  ASSERT_TRUE(list.locate("Code", 100 + 350));  // somewhere in another window
  const bool found = list.seek(typed);
  EXPECT_EQ(found, expected != 0);
  // A text that no row starts with must leave the list where it was, on code 450.
  EXPECT_EQ(list.field("Code").asInteger(), found ? expected : 100 + 350) << "typed \"" << GetParam().typed << '"';
}

// "smi" and "smí", or "e" and "é", must land on different names, while "smi" and "SMI" must land
// on the same one. The blank in "de " counts and rules out Delaney. No name here starts with "%"
// or "x"; a "%" taken as a wildcard would match the first row. The cases are named by number
// because test names can't hold blanks, accents or signs, and PrintTo shows the text in quotes.
INSTANTIATE_TEST_SUITE_P(Names, ContactPickerTypeAhead,
                         testing::Values(SeekCase{"smi"}, SeekCase{"SMI"}, SeekCase{"smí"}, SeekCase{"Smith3"},
                                         SeekCase{"e"}, SeekCase{"é"}, SeekCase{"ÉCL"}, SeekCase{"eclairs"},
                                         SeekCase{"de "}, SeekCase{"de l"}, SeekCase{"del"}, SeekCase{"van d"},
                                         SeekCase{"zo"}, SeekCase{"zoë"}, SeekCase{"ø"}, SeekCase{"o'b"}, SeekCase{"%"},
                                         SeekCase{"x"}),
                         [](const auto &row) { return "case" + std::to_string(row.index); });

// The same comparison through the form itself, with real key presses in capitals, so the form's
// handling of the text is covered as well as seek().
TEST_F(ContactPickerData, ThePickersTypeAheadLandsWhereAWholeReadLands) {
  const ContactLookupFilter rule{false, QString(), false, QStringLiteral("O")};
  int expected = 0;
  for (const Listed &r : wholeRead(QStringLiteral("Surname"), rule))
    if (r.key.startsWith(QStringLiteral("écl"))) {
      expected = r.code;
      break;
    }
  // If no name started with the text there would be no row to land on, and the comparison below
  // would prove nothing.
  ASSERT_NE(expected, 0);
  kivo::test::whenShown<kivo::TfContactLookup>([](kivo::TfContactLookup *f) {
    // Pressed before typing, since the row expected is taken from the whole list and not from one
    // narrowed to the text.
    QTest::mouseClick(f->findChild<QToolButton *>("sbLocate"), Qt::LeftButton);
    QTest::keyClicks(f->findChild<QLineEdit *>("edSearch"), QStringLiteral("ÉCL"));
    QTest::mouseClick(f->findChild<QPushButton *>("bbOK"), Qt::LeftButton);
  });
  EXPECT_EQ(kivo::ShowNewContactLookup(), expected);
  delete kivo::fContactLookup.data();
}

}  // namespace
