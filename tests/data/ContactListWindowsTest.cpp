// The Contact Database's list read in windows shows the rows a whole read sorted in memory shows,
// in the same order, for every order the screen offers: names with case, accents and blanks,
// blank numbers and dates, runs of equal keys longer than a window.
#include "DataFixture.h"

#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactListWindows.h"
#include "data/contacts/ContactSelection.h"

#include "db/Query.h"
#include "db/Transaction.h"

#include <cmath>

using namespace kivo;
using kivo::test::ShellTest;

namespace contactlistwindows_test {

// More than two windows, so that walks cross windows both ways.
constexpr int kContacts = 700;

// Groups of these names differ only by case, accent or outer blanks, so a window boundary that
// compares names differently from the in-memory sort would skip or repeat rows. The 18 names and
// the step of 7 in SetUp share no factor, so each name is held by 38 or 39 contacts.
const QStringList kSurnames{QStringLiteral("smith"),
                            QStringLiteral("Smith"),
                            QStringLiteral("SMITH"),
                            QStringLiteral("Éclair"),
                            QStringLiteral("eclair"),
                            QStringLiteral("Eclair"),
                            QStringLiteral("de Vere"),
                            QStringLiteral("De Vere"),
                            QStringLiteral("O'Brien"),
                            QStringLiteral(" Smith"),
                            QString(),
                            QStringLiteral("Zoë"),
                            QStringLiteral("Zoe"),
                            QStringLiteral("Ångström"),
                            QStringLiteral("van der Berg"),
                            QStringLiteral("Øster"),
                            QStringLiteral("smith "),
                            QStringLiteral("Ng")};

// The tests build ContactListWindows directly from a statement and an order, without the list
// module. What they expect comes from a plain query over the same statement, not from fixed lists,
// so the seeded data can change as long as it still fills more than two windows and keeps the few
// codes and offsets named in the tests.
class ContactListWindowsTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (HasFatalFailure())
      return;
    fixedPermission(QStringLiteral("KH"));
    db::Transaction tx(QStringLiteral("KIVO"));
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    for (int i = 1; i <= kContacts; ++i) {
      ASSERT_TRUE(t.append());
      t.field(QStringLiteral("Code")).setAsInteger(i);
      // Codes not in name order, so that ties broken by code are no accident of the insert order.
      t.field(QStringLiteral("Surname")).setAsString(kSurnames[(i * 7) % kSurnames.size()]);
      // Every fifth contact has status C, which leaves 560 with status A for the cases restricted
      // to that status. That number has to stay above two windows.
      t.field(QStringLiteral("Status")).setAsString(i % 5 ? QStringLiteral("A") : QStringLiteral("C"));
      // Multiples of 4 are blank, other multiples of 3 get the lower-case "jb", and the rest "KH":
      // contact 12 is blank, 3 is "jb" and 1 is "KH".
      t.field(QStringLiteral("Sper"))
          .setAsString(i % 4 == 0 ? QString() : (i % 3 ? QStringLiteral("KH") : QStringLiteral("jb")));
      // Every sixth price stays unset, while other multiples of 4 get a price of 0, so the order
      // has to place blank and zero prices as the whole read does. 100,000 is shared by 175
      // contacts, whose order rests on the code alone.
      if (i % 6)
        t.field(QStringLiteral("Price")).setAsFloat(100000.0 * (i % 4));
      if (i % 9)
        t.field(QStringLiteral("LastContact")).setAsDate(QDate(2024, 1, 1).addDays(i % 13));
      // Dates run backwards from 1 May to 15 April 2020 as the code rises, so date order does not
      // simply follow code order. Every tenth contact has no date.
      if (i % 10)
        t.field(QStringLiteral("EntDate")).setAsDate(QDate(2020, 5, 1).addDays(-(i % 17)));
      t.field(QStringLiteral("Ph1")).setAsString(i % 3 ? QStringLiteral("09 555 %1").arg(i % 11) : QString());
      t.field(QStringLiteral("Street"))
          .setAsString(i % 8 ? QStringLiteral("%1 Road").arg(QChar(u'a' + i % 3)) : QString());
      t.field(QStringLiteral("StNo")).setAsString(QString::number(i % 12));
      t.field(QStringLiteral("PostCode")).setAsString(i % 7 ? QString::number(1000 + i % 5) : QString());
      t.field(QStringLiteral("LinkCode")).setAsString(i % 2 ? QStringLiteral("L%1").arg(i % 3) : QString());
      ASSERT_TRUE(t.post());
    }
    tx.commit();
  }
  void TearDown() override {
    FreeContactListDS();
    ShellTest::TearDown();
  }

  // Code is read as a float and rounded, not cut off, so a value slightly below a whole number
  // still gives the right code.
  static int codeOf(db::Dataset &ds) { return int(std::llround(ds.field(QStringLiteral("Code")).asFloat())); }

  // The list's codes as a whole read of the statement sorted in memory orders them (ties by code).
  static QList<int> wholeRead(const TContactListStatement &statement, const QString &order) {
    db::Query whole(QStringLiteral("KIVO"));
    ContactListWindows::declareColumns(whole);
    statement.ApplyTo(whole);
    whole.open();
    // Code is added here as an explicit last key. The windowed list is given the order without it,
    // so equal results also show that it breaks ties by code on its own.
    whole.setIndexFieldNames(order + QStringLiteral(";Code"));
    QList<int> codes;
    for (whole.first(); !whole.eof(); whole.next())
      codes << codeOf(whole);
    return codes;
  }
};

TEST_F(ContactListWindowsTest, EveryOrderShowsTheRowsOfAWholeReadInItsOrder) {
  // The names ph1, linkCode and ENTDate differ in case from the fields filled in SetUp, so an
  // order must be accepted however its columns are spelt in that respect.
  const struct {
    const char *order;
    bool onlyBuyers;  // status "A" only
  } cases[] = {
      {"LowerSurname", false},
      {"LowerSurname", true},
      {"LastContact", false},
      {"PostCode", false},
      {"Price", false},
      {"ph1", false},
      {"LowerStreet;LowerStNo", false},
      {"linkCode", false},
      {"Sper;LowerSurname", false},
      {"ENTDate", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.order);
    TContactSelection sel;
    if (c.onlyBuyers)
      sel.StatusCodes = {QStringLiteral("A")};
    const TContactListStatement statement = BuildContactListStatement(sel, QString(), true);
    const QList<int> expected = wholeRead(statement, QLatin1String(c.order));
    // With fewer rows the walks below could stay within a window or two and would prove little
    // about crossing between them.
    ASSERT_GT(expected.size(), 2 * ContactListWindows::kWindowRows);

    ContactListWindows list;
    list.setStatement(statement);
    list.setIndexFieldNames(QLatin1String(c.order));
    ASSERT_TRUE(list.open());
    EXPECT_EQ(list.recordCount(), expected.size());
    EXPECT_LE(list.storedRowCount(), ContactListWindows::kWindowRows) << "opening read more than a window";

    QList<int> forward;
    for (list.first(); !list.eof(); list.next())
      forward << codeOf(list);
    EXPECT_EQ(forward, expected);

    QList<int> backward;
    // Walking from the end and putting each code in front gives a list in forward order, so the
    // same expected list serves both directions.
    for (list.last(); !list.bof(); list.prior())
      backward.prepend(codeOf(list));
    EXPECT_EQ(backward, expected);

    EXPECT_EQ(list.codesInOrder(), expected);

    // A row far into the list: found by its code, at its place.
    const int middle = int(expected.size()) / 2 + 3;
    ASSERT_TRUE(list.locate(QStringLiteral("Code"), expected[middle]));
    // recNo counts from 1 and the expected list from 0: with 700 rows, middle is 353 and recNo has
    // to be 354.
    EXPECT_EQ(list.recNo(), middle + 1);
    ASSERT_TRUE(list.next());
    EXPECT_EQ(codeOf(list), expected[middle + 1]);
    // The first step returns to the located row and the second goes to the one before it, so the
    // list must turn round without skipping or repeating a row.
    ASSERT_TRUE(list.prior());
    ASSERT_TRUE(list.prior());
    EXPECT_EQ(codeOf(list), expected[middle - 1]);

    // The grid's blocks: rows read by position.
    const QList<db::Row> block = list.peekRows(db::Bookmark{}, true, 400, 50);
    // The current row is at middle - 1 by now, yet the block is compared from index 400: the
    // offset counts from the start of the list. The check needs at least 450 rows.
    ASSERT_EQ(block.size(), 50);
    for (int i = 0; i < block.size(); ++i)
      EXPECT_EQ(int(std::llround(list.rowValue(block[i], list.fieldIndex(QStringLiteral("Code"))).toDouble())),
                expected[400 + i]);
  }
}

TEST_F(ContactListWindowsTest, FindingANameLandsWhereAWholeReadLands) {
  const TContactListStatement statement = BuildContactListStatement(TContactSelection{}, QString(), true);
  db::Query whole(QStringLiteral("KIVO"));
  ContactListWindows::declareColumns(whole);
  statement.ApplyTo(whole);
  whole.open();
  whole.setIndexFieldNames(QStringLiteral("LowerSurname;Code"));
  ContactListWindows list;
  list.setStatement(statement);
  list.setIndexFieldNames(QStringLiteral("LowerSurname"));
  ASSERT_TRUE(list.open());
  db::LocateOptions partial;
  partial.caseInsensitive = true;
  partial.partialKey = true;
  db::LocateOptions exact;
  // No seeded surname starts with "%", so treating it as a wildcard would find a row where the
  // whole read finds none. "nobody" covers a plain miss, and the exact searches for "Smith" and
  // "smith " depend on case and on the trailing blank.
  const struct {
    QString name;
    db::LocateOptions options;
  } cases[] = {
      {QStringLiteral("smi"), partial},  {QStringLiteral("ÉCL"), partial},  {QStringLiteral("de v"), partial},
      {QStringLiteral(" s"), partial},   {QStringLiteral("o'b"), partial},  {QStringLiteral("zo"), partial},
      {QStringLiteral("Smith"), exact},  {QStringLiteral("eclair"), exact}, {QStringLiteral("ångström"), partial},
      {QStringLiteral("smith "), exact}, {QStringLiteral("%"), partial},    {QStringLiteral("nobody"), partial},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const bool inWhole = whole.locate(QStringLiteral("Surname"), c.name, c.options);
    list.last();  // start far from the row
    const bool inList = list.locate(QStringLiteral("Surname"), c.name, c.options);
    ASSERT_EQ(inList, inWhole);
    if (inWhole) {
      // Dozens of contacts share each surname, so a matching name is not enough: both searches
      // have to stop on the same contact.
      EXPECT_EQ(codeOf(list), codeOf(whole));
      EXPECT_EQ(list.field(QStringLiteral("Surname")).asString(), whole.field(QStringLiteral("Surname")).asString());
    }
  }
}

TEST_F(ContactListWindowsTest, ReorderingStaysOnTheContactAndAnUnknownColumnIsRefused) {
  ContactListWindows list;
  list.setStatement(BuildContactListStatement(TContactSelection{}, QString(), true));
  list.setIndexFieldNames(QStringLiteral("LowerSurname"));
  ASSERT_TRUE(list.open());
  ASSERT_TRUE(list.locate(QStringLiteral("Code"), 333));
  list.setIndexFieldNames(QStringLiteral("Price"));
  EXPECT_EQ(codeOf(list), 333);
  const QList<int> byPrice = wholeRead(*list.statement(), QStringLiteral("Price"));
  // Contact 333 costs 100,000 like 174 others and is the 84th of them by code, so its position is
  // right only if ties are broken by code after the reorder too.
  EXPECT_EQ(list.recNo(), byPrice.indexOf(333) + 1);
  EXPECT_THROW(list.setIndexFieldNames(QStringLiteral("Surname; drop table contact")), db::DbError);
  // A known column is refused as well when the second argument is true.
  EXPECT_THROW(list.setIndexFieldNames(QStringLiteral("Price"), true), db::DbError);
}

}  // namespace contactlistwindows_test
