// "Lookup Sale" read in windows lists what the whole list sorted in memory lists, in the same
// order whichever column is chosen, and its Locate lands on the row a walk of that whole list
// lands on: over streets that differ in case, carry accents or blanks, or are blank, and over
// repeated and missing prices and dates (a price or date typed must equal the row's).
#include "data/DataFixture.h"

#include "data/listings/SaleRules.h"
#include "db/Collation.h"
#include "db/Connection.h"
#include "db/Query.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kivo {
namespace {
namespace sale_lookup_windows_test {

using test::ShellTest;

const QStringList kSaleWindowStreets{
    QStringLiteral("Kauri Road"),  QStringLiteral("kauri road"),  QStringLiteral("KAURI HEIGHTS"),
    QStringLiteral("Kauri Élan"),  QStringLiteral("Kauri Fern"),  QStringLiteral("Éclair Lane"),
    QStringLiteral("eclair lane"), QStringLiteral("Ødegaard St"), QStringLiteral("de la Cruz Ave"),
    QStringLiteral("De Lacy Rd"),  QStringLiteral("Zoë Place"),   QStringLiteral("zoe place")};

class SaleLookupWindows : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    db::Table property(QStringLiteral("PROPERTY"));
    property.open();
    db::Table sales(QStringLiteral("SALES"));
    sales.open();
    // Enough sales for several windows; sale codes run apart from property codes, and apart
    // from the order the rows are stored in.
    for (int i = 0; i < 700; ++i) {
      const int code = 5000 - i * 3;
      property.append();
      property.field("Code").setAsInteger(20000 + i);
      property.field("St_No").setAsString(i % 9 == 0 ? QString() : QString::number(i % 40));
      if (i % 37 != 0)
        property.field("Street").setAsString(kSaleWindowStreets[i % kSaleWindowStreets.size()] +
                                             (i % 4 == 0 ? QString() : QStringLiteral(" %1").arg(i % 5)));
      property.post();
      sales.append();
      sales.field("Code").setAsInteger(code);
      sales.field("Property").setAsInteger(20000 + i);
      sales.field("Ref").setAsString(
          QStringLiteral("%1%2").arg(i % 3 ? "A" : "b").arg(i % 50, 5, 10, QLatin1Char('0')));
      if (i % 11 != 0)
        sales.field("SalePrice").setAsInteger(300000 + (i % 13) * 1000);
      if (i % 17 != 0)
        sales.field("SaleDate").setAsDate(QDate(2020, 1, 1).addDays(i % 60));
      sales.post();
    }
  }

  // The whole list sorted in memory by the layer, as the list was shown before it was windowed.
  static QList<int> wholeList(const QString &field) {
    db::Query q;
    q.setSql(SaleLookupSql() + QStringLiteral(" ORDER BY sales.code"));
    q.declareField(QStringLiteral("SaleDate"), db::FieldType::Date);
    q.declareField(QStringLiteral("SalePrice"), db::FieldType::Number);
    q.open();
    q.setIndexFieldNames(field, false, true);
    QList<int> out;
    for (q.first(); !q.eof(); q.next())
      out << q.field("Code").asInteger();
    return out;
  }
  // Whether a locate of `typed` in the order of `field` is a search of the order's key (the order
  // not read): a text column's leading characters in printable ASCII, on PostgreSQL.
  static bool answeredByTheIndex(const QString &field, const QString &typed) {
    static const QStringList texts{QStringLiteral("Street"), QStringLiteral("Ref"), QStringLiteral("St_No"),
                                   QStringLiteral("SoldBy")};
    if (db::engineOf(QStringLiteral("KIVO")) != db::Engine::PostgreSQL || !texts.contains(field))
      return false;
    return std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
  }
  static QList<int> walk(db::Query &list, bool forward) {
    QList<int> out;
    if (forward)
      for (list.first(); !list.eof(); list.next())
        out << list.field("Code").asInteger();
    else
      for (list.last(); !list.bof(); list.prior())
        out.prepend(list.field("Code").asInteger());
    return out;
  }
};

TEST_F(SaleLookupWindows, ListsWhatTheWholeSortedListListsInItsOrderBothWays) {
  TSaleLookupList lookup;
  lookup.Read();
  EXPECT_LE(lookup.List().storedRowCount(), db::WindowedList::kWindowRows) << "the list is never read whole";
  for (const char *field : {"Street", "SaleDate", "SalePrice", "Ref", "St_No"}) {
    SCOPED_TRACE(field);
    ASSERT_TRUE(lookup.SortBy(QString::fromUtf8(field)));
    const QList<int> expected = wholeList(QString::fromUtf8(field));
    ASSERT_EQ(expected.size(), 700);
    EXPECT_EQ(lookup.List().recordCount(), 700);
    EXPECT_EQ(walk(lookup.List(), true), expected);
    EXPECT_EQ(walk(lookup.List(), false), expected);
    // Positions hold wherever a window was read from.
    ASSERT_TRUE(lookup.List().locate("Code", expected[450]));
    EXPECT_EQ(lookup.List().recNo(), 451);
    lookup.List().prior();
    EXPECT_EQ(lookup.List().field("Code").asInteger(), expected[449]);
  }
}

// Choosing a column reads a window, not the whole order; the first keystroke in Locate reads the
// order and keeps the row the list stood on when nothing matches, and the walk goes on from there
// in the same order.
TEST_F(SaleLookupWindows, OrderIsReadWholeOnlyOnceLocatedIn) {
  const QList<int> expected = wholeList(QStringLiteral("Street"));
  ASSERT_EQ(expected.size(), 700);
  TSaleLookupList lookup;
  lookup.Read();
  ASSERT_TRUE(lookup.SortBy(QStringLiteral("Street")));
  db::Query &list = lookup.List();
  list.first();
  EXPECT_FALSE(lookup.List().holdsOrder());
  EXPECT_LE(lookup.List().storedRowCount(), db::WindowedList::kWindowRows);
  EXPECT_EQ(list.recordCount(), 700);
  // Into the second window by keyset.
  for (int i = 0; i < 300; ++i)
    list.next();
  ASSERT_EQ(list.field("Code").asInteger(), expected[300]);
  EXPECT_EQ(list.recNo(), 301);

  EXPECT_FALSE(lookup.Locate(QStringLiteral("x")));
  // PostgreSQL answers a text of plain characters from the street order's index, reading no order.
  EXPECT_EQ(lookup.List().holdsOrder(), !answeredByTheIndex(QStringLiteral("Street"), QStringLiteral("x")));
  EXPECT_EQ(list.field("Code").asInteger(), expected[300]);
  EXPECT_EQ(list.recNo(), 301);
  list.next();
  EXPECT_EQ(list.field("Code").asInteger(), expected[301]);
  list.prior();
  list.prior();
  EXPECT_EQ(list.field("Code").asInteger(), expected[299]);

  // Read again: a window by keyset until the next keystroke.
  lookup.Read();
  EXPECT_FALSE(lookup.List().holdsOrder());
  QList<int> walked;
  for (list.first(); !list.eof(); list.next())
    walked << list.field("Code").asInteger();
  EXPECT_EQ(walked, expected);
}

struct SaleSeekCase {
  const char *field;
  const char *typed;
};
void PrintTo(const SaleSeekCase &c, std::ostream *os) { *os << c.field << " \"" << c.typed << '"'; }

class SaleLookupLocate : public SaleLookupWindows, public ::testing::WithParamInterface<SaleSeekCase> {};

TEST_P(SaleLookupLocate, LandsWhereAWalkOfTheWholeListLands) {
  const QString field = QString::fromUtf8(GetParam().field);
  const QString typed = QString::fromUtf8(GetParam().typed);
  // The first row of the whole sorted list whose column starts with the text, case ignored.
  int expected = 0;
  {
    db::Query q;
    q.setSql(SaleLookupSql() + QStringLiteral(" ORDER BY sales.code"));
    q.declareField(QStringLiteral("SaleDate"), db::FieldType::Date);
    q.declareField(QStringLiteral("SalePrice"), db::FieldType::Number);
    q.open();
    q.setIndexFieldNames(field, false, true);
    // A text starts with what was typed; a number or a date equals it.
    const auto matches = [&](const db::Field &f) {
      if (field == QLatin1String("SaleDate"))
        return !f.isNull() && f.asDate() == QDate::fromString(typed, QStringLiteral("dd/MM/yyyy"));
      if (field == QLatin1String("SalePrice") || field == QLatin1String("Code"))
        return !f.isNull() && f.asFloat() == typed.toDouble();
      return db::lowerText(f.asString()).startsWith(db::lowerText(typed));
    };
    for (q.first(); !q.eof() && expected == 0; q.next())
      if (matches(q.field(field)))
        expected = q.field("Code").asInteger();
  }
  TSaleLookupList lookup;
  lookup.Read();
  ASSERT_TRUE(lookup.SortBy(field));
  ASSERT_TRUE(lookup.List().locate("Code", 5000 - 600 * 3));  // somewhere in another window
  if (field != QLatin1String("Code")) {
    EXPECT_FALSE(lookup.List().holdsOrder()) << "a locate on another column than the order's reads no order";
  }
  const bool found = lookup.Locate(typed);
  // Once located in, the order is held, so Locate seeks in memory; unless the order's index
  // answers the search.
  EXPECT_EQ(lookup.List().holdsOrder(), !answeredByTheIndex(field, typed));
  EXPECT_EQ(found, expected != 0);
  const int landed = found ? expected : 5000 - 600 * 3;
  EXPECT_EQ(lookup.List().field("Code").asInteger(), landed);
  // The row's place in the whole list, and the rows either side of it.
  const QList<int> whole = wholeList(field);
  const int at = int(whole.indexOf(landed));
  ASSERT_GE(at, 0);
  EXPECT_EQ(lookup.List().recNo(), at + 1);
  if (at + 1 < whole.size()) {
    lookup.List().next();
    EXPECT_EQ(lookup.List().field("Code").asInteger(), whole[at + 1]);
    lookup.List().prior();
  }
  if (at > 0) {
    lookup.List().prior();
    EXPECT_EQ(lookup.List().field("Code").asInteger(), whole[at - 1]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SaleLookupLocate,
    ::testing::Values(SaleSeekCase{"Street", "kauri"}, SaleSeekCase{"Street", "KAURI R"},
                      SaleSeekCase{"Street", "kauri é"}, SaleSeekCase{"Street", "Kauri E"},
                      SaleSeekCase{"Street", "ÉCL"}, SaleSeekCase{"Street", "ecl"}, SaleSeekCase{"Street", "de l"},
                      SaleSeekCase{"Street", "de la c"}, SaleSeekCase{"Street", "ø"}, SaleSeekCase{"Street", "zoë"},
                      SaleSeekCase{"Street", "zoe place 3"}, SaleSeekCase{"Street", "%"}, SaleSeekCase{"Street", "x"},
                      SaleSeekCase{"Street", "zoe"}, SaleSeekCase{"Street", "e"}, SaleSeekCase{"Street", "KAURI "},
                      SaleSeekCase{"Street", "kauri road 4"}, SaleSeekCase{"Street", "de la cruz ave 1"},
                      SaleSeekCase{"Ref", "B0001"}, SaleSeekCase{"Ref", "a0004"}, SaleSeekCase{"St_No", "3"},
                      SaleSeekCase{"SalePrice", "305000"}, SaleSeekCase{"SalePrice", "312000"},
                      SaleSeekCase{"SalePrice", "305500"}, SaleSeekCase{"SaleDate", "15/01/2020"},
                      SaleSeekCase{"SaleDate", "29/02/2020"}, SaleSeekCase{"SaleDate", "01/01/1999"},
                      SaleSeekCase{"Code", "4997"}, SaleSeekCase{"Code", "4998"}),
    [](const auto &row) { return std::string(row.param.field) + std::to_string(row.index); });

}  // namespace sale_lookup_windows_test
}  // namespace
}  // namespace kivo
