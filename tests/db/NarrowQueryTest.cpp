// A query read narrow (every row's key and a few light fields, the rest by key when needed) shows,
// orders, finds, filters, edits and stores what the same query read whole does, for fields of
// every type; a pass over the light fields reads no row whole, and a grid's block is read whole
// in a statement or two, not one a row.
#include "DbFixture.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <functional>

using namespace kivo::db;
using kivo::db::testing::DbTest;
using kivo::db::testing::ScopedTableDef;

namespace {

// Codes 241 to 260 lie in the table but outside the query, so reads of the stored table also show
// whether an operation touched rows the query does not list.
constexpr int kNarrowRows = 260;
constexpr int kNarrowTop = 240;  // the text's rows: Code up to this

// A table with a field of every type.
TableDef narrowRowsDef() {
  TableDef t(QStringLiteral("NARROWROWS"), QStringLiteral("KIVO"));
  t.field(QStringLiteral("Code"), FieldType::Long, 0, true)
      .field(QStringLiteral("Name"), FieldType::Alpha, 20)
      .field(QStringLiteral("City"), FieldType::Alpha, 20)
      .field(QStringLiteral("Qty"), FieldType::Short)
      .field(QStringLiteral("Amount"), FieldType::Number)
      .field(QStringLiteral("Price"), FieldType::Money)
      .field(QStringLiteral("Rate"), FieldType::BCD)
      .field(QStringLiteral("Seq"), FieldType::AutoInc)
      .field(QStringLiteral("Born"), FieldType::Date)
      .field(QStringLiteral("AtTime"), FieldType::Time)
      .field(QStringLiteral("Stamp"), FieldType::Timestamp)
      .field(QStringLiteral("Active"), FieldType::Logical)
      .field(QStringLiteral("Notes"), FieldType::Memo)
      .field(QStringLiteral("Fmt"), FieldType::FmtMemo)
      .field(QStringLiteral("Pic"), FieldType::Graphic)
      .field(QStringLiteral("Blob"), FieldType::Binary)
      .primaryKey({QStringLiteral("Code")});
  return t;
}

// Serves both as the start of the query's text and as the statement that reads rows whole by key.
// For the second use it must stay free of parameters: setNarrowRead refuses one that has them.
// LowerName is computed and not a column of the table, so whoever uses this text declares that
// field.
const QString kNarrowSelect = QStringLiteral(
    "SELECT kivo_rowid, kivo_rowver, Code, Name, City, Qty, Amount, Price, Rate, Seq, Born, AtTime, Stamp, Active, "
    "Notes, Fmt, Pic, Blob, lower(Name) AS LowerName FROM narrowrows");

// A value with its type, so that equal texts of other types do not pass as equal.
QString narrowValue(const QVariant &v) {
  if (!v.isValid() || v.isNull())
    return QStringLiteral("null");
  // Hex keeps zero bytes and bytes that are not text comparable: two bytes of value 1 become
  // "bytes:0101".
  if (v.typeId() == QMetaType::QByteArray)
    return QStringLiteral("bytes:") + QString::fromLatin1(v.toByteArray().toHex());
  return QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString();
}

// Every field of the current record, in field order.
QString narrowRecord(Dataset &ds) {
  QStringList out;
  for (int i = 0; i < ds.fieldCount(); ++i)
    out << narrowValue(ds.fieldAt(i).value());
  return out.join(QLatin1Char('|'));
}

// The stored table, read whole by a query of its own.
QStringList narrowStored() {
  // A new query without a narrow read, so the result does not depend on what is being tested. It
  // covers the rows above kNarrowTop too. Ordered by Code, entry n - 1 is code n as long as no row
  // has been deleted.
  Query q;
  q.setSql(kNarrowSelect + QStringLiteral(" ORDER BY Code"));
  q.declareField(QStringLiteral("LowerName"), FieldType::Alpha, 20);
  q.setUpdateTable(QStringLiteral("NARROWROWS"));
  q.open();
  QStringList out;
  for (q.first(); !q.eof(); q.next())
    out << narrowRecord(q);
  return out;
}

class NarrowQueryTest : public DbTest {
protected:
  // Also called by hand from the parameterised test, to put the data back between its two runs.
  // The fields are left blank at different intervals (10, 9, 11, 13, 4 and 5), so blanks fall on
  // different rows and a value put in the wrong field or row shows up. Several tests rely on the
  // exact formulas below.
  void SetUp() override {
    DbTest::SetUp();
    m_def.emplace(narrowRowsDef());
    createMissingTables(QStringLiteral("KIVO"));
    Transaction tx(QStringLiteral("KIVO"));
    Table t(QStringLiteral("NARROWROWS"));
    t.open();
    // The number in Name is i * 37 modulo 101: code 1 gives "name 037", code 3 gives "NAME 010".
    // It repeats after 101 rows, so code 102 is "NAME 037" and has the same LowerName as code 1.
    // An order on LowerName therefore needs Code to settle ties.
    for (int i = 1; i <= kNarrowRows; ++i) {
      t.append();
      t.field(QStringLiteral("Code")).setAsInteger(i);
      // Names out of code order, some in capitals, some blank.
      if (i % 10 != 0)
        t.field(QStringLiteral("Name"))
            .setAsString((i % 3 ? QStringLiteral("name %1") : QStringLiteral("NAME %1"))
                             .arg((i * 37) % 101, 3, 10, QLatin1Char('0')));
      // Multiples of 9 have no City; the others get "City 0" to "City 5". The master link test
      // counts its rows from this.
      if (i % 9 != 0)
        t.field(QStringLiteral("City")).setAsString(QStringLiteral("City %1").arg(i % 6));
      // Runs from -20 to 29, so negative numbers and zero are covered; multiples of 11 stay blank.
      if (i % 11 != 0)
        t.field(QStringLiteral("Qty")).setAsInteger(i % 50 - 20);
      // Steps of 1.25, and the eighths and halves below, are exact in binary, so rounding does not
      // enter the comparisons.
      t.field(QStringLiteral("Amount")).setAsFloat(i * 1.25);
      t.field(QStringLiteral("Price")).setAsFloat(1000.5 * i);
      t.field(QStringLiteral("Rate")).setAsFloat(i / 8.0);
      if (i % 13 != 0)
        t.field(QStringLiteral("Born")).setAsDate(QDate(1970, 1, 1).addDays(i * 37));
      // The last row is at 12:24:20, so the time does not wrap past midnight and stays different
      // for each row.
      t.field(QStringLiteral("AtTime")).setValue(QTime(8, 0).addSecs(i * 61));
      t.field(QStringLiteral("Stamp")).setValue(QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(i * 3601));
      t.field(QStringLiteral("Active")).setAsBoolean(i % 3 == 0);
      if (i % 4 != 0)
        t.field(QStringLiteral("Notes")).setAsString(QStringLiteral("Note %1\nsecond line").arg(i));
      t.field(QStringLiteral("Fmt")).setAsString(QStringLiteral("<b>%1</b>").arg(i));
      // The length 6 is given because the bytes contain a zero, at which a plain C string would
      // end.
      if (i % 5 == 0)
        t.field(QStringLiteral("Pic")).setValue(QByteArray(QByteArray("\x89PNG\0\x01", 6) + QByteArray::number(i)));
      // One to seven equal bytes. The cast keeps the low eight bits of i, so code 256 stores five
      // zero bytes.
      t.field(QStringLiteral("Blob")).setValue(QByteArray(i % 7 + 1, char(i)));
      ASSERT_TRUE(t.post());
    }
    tx.commit();
  }

  // The query on the rows up to kNarrowTop, read narrow (Code, Price and LowerName light) or whole.
  static void prepare(Query &q, bool narrow) {
    // Leaves the query closed, so a test can still change the text, add calculated fields or
    // replace the narrow read before it opens.
    q.setSql(kNarrowSelect + QStringLiteral(" WHERE Code <= :top"));
    q.setParam(QStringLiteral("top"), kNarrowTop);
    q.declareField(QStringLiteral("LowerName"), FieldType::Alpha, 20);
    q.setUpdateTable(QStringLiteral("NARROWROWS"));
    // The key and light fields are named in another case than the definition on purpose: names
    // must match whatever their case.
    if (narrow)
      q.setNarrowRead(QStringLiteral("code"), {QStringLiteral("Price"), QStringLiteral("lowername")}, kNarrowSelect);
  }

  // Optional, so that it can be made after the base fixture is set up and dropped before the data
  // is built a second time.
  std::optional<ScopedTableDef> m_def;
};

// One operation on the open query; what it shows is compared between the query read narrow and
// read whole, and so is the table after it.
struct NarrowCase {
  const char *name;
  std::function<QStringList(Query &)> act;
  enum Reads { None, Few, Some } reads;  // whole-row statements of the narrow query: none, at most 3, any
};
// GoogleTest finds this by argument-dependent lookup and names the case in its messages; without
// it, it would print the bytes of the struct.
void PrintTo(const NarrowCase &row, std::ostream *out) { *out << row.name; }

class NarrowCaseTest : public NarrowQueryTest, public ::testing::WithParamInterface<NarrowCase> {};

// Runs the operation twice on equal data, first with whole rows and then narrow, and compares what
// it showed and what the table held afterwards. The whole read is the reference, so a case needs
// no expected values of its own.
TEST_P(NarrowCaseTest, ShowsAndStoresWhatAWholeReadDoes) {
  const NarrowCase &c = GetParam();
  // Indexed by the bool of the loop: 0 is the whole read, 1 the narrow one.
  QStringList shown[2], after[2];
  int wholeReads = 0;
  bool wasNarrow = false;
  for (const bool narrow : {false, true}) {
    if (narrow) {  // the same data again for the second run
      // The first run may have edited, added or deleted rows. Its query is local to the loop body,
      // so it is gone before the table is built again.
      m_def.reset();
      SetUp();
      // A failed ASSERT inside SetUp returns from SetUp alone, so the test has to check for it
      // here.
      if (HasFatalFailure())
        return;
    }
    Query q;
    prepare(q, narrow);
    q.open();
    // Asked before the operation runs, because an operation may read the rows whole and the answer
    // would then be false.
    if (narrow)
      wasNarrow = q.hasNarrowRows();
    shown[narrow] = c.act(q);
    after[narrow] = narrowStored();
    if (narrow)
      wholeReads = q.wholeRowReads();
  }
  EXPECT_TRUE(wasNarrow) << "the open read whole rows";
  EXPECT_EQ(shown[1], shown[0]);
  EXPECT_EQ(after[1], after[0]);
  // Two empty results would be equal as well and prove nothing.
  EXPECT_FALSE(shown[0].isEmpty());
  // Few and Some also fail at zero: a case that needs fields left out but counts no whole read is
  // not testing what its name says.
  switch (c.reads) {
  case NarrowCase::None: EXPECT_EQ(wholeReads, 0); break;
  case NarrowCase::Few:
    EXPECT_GT(wholeReads, 0);
    EXPECT_LE(wholeReads, 3);
    break;
  case NarrowCase::Some: EXPECT_GT(wholeReads, 0); break;
  }
}

// Touches the fields left out, so on a narrow query this walk forces whole reads.
QStringList narrowWalk(Query &q) {
  QStringList out;
  for (q.first(); !q.eof(); q.next())
    out << narrowRecord(q);
  return out;
}

// Reads just the key, which a narrow row already has. The walk adds no whole read, so cases
// expecting none can use it to show the order.
QStringList narrowCodes(Query &q) {
  QStringList out;
  for (q.first(); !q.eof(); q.next())
    out << q.field(QStringLiteral("Code")).asString();
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, NarrowCaseTest,
    ::testing::Values(
        NarrowCase{"LightFieldsOfEveryRow",
                   [](Query &q) {
                     QStringList out;
                     // The list of fields limits the peek to what the narrow rows hold; a peek
                     // without it would need whole rows.
                     const QList<int> light{q.fieldIndex(QStringLiteral("Code")), q.fieldIndex(QStringLiteral("Price")),
                                            q.fieldIndex(QStringLiteral("LowerName"))};
                     for (const Row &r : q.peekRows(Bookmark{}, true, 0, q.recordCount(), light))
                       for (int f : light)
                         out << narrowValue(r.values.value(f));
                     out << QString::number(q.recordCount());
                     return out;
                   },
                   NarrowCase::None},
        NarrowCase{"EveryFieldOfEveryRow", narrowWalk, NarrowCase::Some},
        NarrowCase{"GridBlock",
                   [](Query &q) {
                     // A hundred rows starting at the sixth, with each field asked for singly
                     // through rowValue. At most three statements are allowed, so fetching row by
                     // row fails the case.
                     QStringList out;
                     for (const Row &r : q.peekRows(Bookmark{}, true, 5, 100))
                       for (int i = 0; i < q.fieldCount(); ++i)
                         out << narrowValue(q.rowValue(r, i));
                     return out;
                   },
                   NarrowCase::Few},
        NarrowCase{"PeekOfAFieldLeftOutReadsItsRows",
                   [](Query &q) {
                     QStringList out;
                     const int born = q.fieldIndex(QStringLiteral("Born"));
                     for (const Row &r : q.peekRows(Bookmark{}, false, 3, 30, QList<int>{born}))
                       out << narrowValue(r.values.value(born));
                     return out;
                   },
                   NarrowCase::Few},
        NarrowCase{"OrderOnALightField",
                   [](Query &q) {
                     q.setIndexFieldNames(QStringLiteral("LowerName;Code"));
                     return narrowCodes(q);
                   },
                   NarrowCase::None},
        NarrowCase{"OrderOnAFieldLeftOut",
                   [](Query &q) {
                     // Codes 117 and 234 have neither City nor Born, being multiples of both 9 and
                     // 13. Their keys are equal, so their relative order must match the whole read
                     // too.
                     q.setIndexFieldNames(QStringLiteral("City;Born"), true);
                     return narrowCodes(q) + narrowWalk(q);
                   },
                   NarrowCase::Some},
        NarrowCase{"LocateOnALightField",
                   [](Query &q) {
                     // The capitals and the cut-off text need both options. Code 7 is the lowest
                     // match: 7 * 37 = 259, modulo 101 is 57, so its LowerName is "name 057".
                     LocateOptions o;
                     o.caseInsensitive = true;
                     o.partialKey = true;
                     EXPECT_TRUE(q.locate(QStringLiteral("LowerName"), QStringLiteral("NAME 05"), o));
                     return QStringList{q.field(QStringLiteral("Code")).asString()};
                   },
                   NarrowCase::None},
        NarrowCase{"LocateOnFieldsLeftOut",
                   [](Query &q) {
                     QStringList out;
                     EXPECT_TRUE(q.locate(QStringList{QStringLiteral("City"), QStringLiteral("Active")},
                                          {QStringLiteral("City 3"), true}));
                     out << narrowRecord(q);
                     // Code 4 has no Notes, so this search finds nothing after looking through a
                     // field left out. The next line records which row is current after the miss.
                     EXPECT_FALSE(q.locate(QStringLiteral("Notes"), QStringLiteral("Note 4\nsecond line")));
                     out << q.field(QStringLiteral("Code")).asString();
                     return out;
                   },
                   NarrowCase::Some},
        NarrowCase{"FindNearestOnAFieldLeftOut",
                   [](Query &q) {
                     // 101.1 falls between code 80 (100.0) and code 81 (101.25), so there is no
                     // exact match to land on.
                     q.setIndexFieldNames(QStringLiteral("Amount"));
                     q.findNearest({101.1});
                     return QStringList{narrowRecord(q)};
                   },
                   NarrowCase::Some},
        NarrowCase{"FilterExpressionOnFieldsLeftOut",
                   [](Query &q) {
                     // Code 31 passes with Qty 11 and a Born. Code 33 has no Qty and code 39 no
                     // Born, so both blanks are met.
                     q.setFilter(QStringLiteral("Qty > 10 and Born is not null"));
                     q.setFiltered(true);
                     return narrowCodes(q) << QString::number(q.recordCount());
                   },
                   NarrowCase::Some},
        NarrowCase{"FilterCallbackReadingAFieldLeftOut",
                   [](Query &q) {
                     // The query cannot tell beforehand which fields a callback reads; Notes has
                     // to be fetched when the callback asks for it.
                     q.onFilterRecord = [](Dataset &ds) {
                       return ds.field(QStringLiteral("Notes")).asString().startsWith(QLatin1String("Note 1"));
                     };
                     q.setFiltered(true);
                     return narrowWalk(q);
                   },
                   NarrowCase::Some},
        NarrowCase{"RangeOnALightField",
                   [](Query &q) {
                     q.setIndexFieldNames(QStringLiteral("Price"));
                     // The bounds belong to Price, the order set just before. They take in code 5
                     // (5002.5) to code 19 (19009.5); code 4 (4002.0) and code 20 (20010.0) fall
                     // outside.
                     q.setRange({5000.0}, {20000.0});
                     return narrowCodes(q);
                   },
                   NarrowCase::None},
        NarrowCase{"EditOfAFieldLeftOut",
                   [](Query &q) {
                     // Locating by key needs no whole row, but the edit does. If the fields not
                     // edited were posted as the blanks of a narrow row, the comparison of the
                     // stored table would show it.
                     EXPECT_TRUE(q.locate(QStringLiteral("Code"), 150));
                     EXPECT_TRUE(q.edit());
                     q.field(QStringLiteral("Notes")).setAsString(QStringLiteral("Edited"));
                     q.field(QStringLiteral("Qty")).setAsInteger(7);
                     EXPECT_TRUE(q.post());
                     q.first();
                     EXPECT_TRUE(q.locate(QStringLiteral("Code"), 150));
                     return QStringList{narrowRecord(q)};
                   },
                   NarrowCase::Few},
        NarrowCase{"Delete",
                   [](Query &q) {
                     EXPECT_TRUE(q.locate(QStringLiteral("Code"), 77));
                     EXPECT_TRUE(q.deleteRecord());
                     return QStringList{narrowRecord(q), QString::number(q.recordCount())};
                   },
                   NarrowCase::Few},
        NarrowCase{"Insert",
                   [](Query &q) {
                     EXPECT_TRUE(q.append());
                     // Code 900 is unused and above :top, so the list must show a row that the
                     // text's own condition would leave out.
                     q.field(QStringLiteral("Code")).setAsInteger(900);
                     q.field(QStringLiteral("City")).setAsString(QStringLiteral("New"));
                     EXPECT_TRUE(q.post());
                     q.setIndexFieldNames(QStringLiteral("City;Code"));
                     return narrowCodes(q);
                   },
                   NarrowCase::Some},
        NarrowCase{"RefreshedList",
                   [](Query &q) {
                     q.close();
                     q.open();
                     return narrowWalk(q);
                   },
                   NarrowCase::Some}),
    [](const auto &row) { return std::string(row.param.name); });

// Code 180 is a multiple of both 9 and 10, so City and Name start blank and each text seen later
// comes from one of the two workstations.
TEST_F(NarrowQueryTest, AnotherWorkstationsChangeShowsInFieldsReadLaterAndConflictsWithAnEdit) {
  kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
  Query q;
  prepare(q, true);
  q.open();
  // Finds the row by its key, so City is still unread when the other workstation saves.
  ASSERT_TRUE(q.locate(QStringLiteral("Code"), 180));
  ASSERT_NO_FATAL_FAILURE(kivo::test::saveOnSecondWorkstation(QStringLiteral("OTHER"), QStringLiteral("NARROWROWS"),
                                                              180, QStringLiteral("City"), QStringLiteral("Theirs")));
  // The field was not read yet: it is read as stored now. The row's version is the one the open
  // read, so an edit of it must not pass as an edit of the changed row.
  EXPECT_EQ(q.field(QStringLiteral("City")).asString(), QStringLiteral("Theirs"));
  ASSERT_TRUE(q.edit());
  q.field(QStringLiteral("Name")).setAsString(QStringLiteral("Mine"));
  try {
    q.post();
    ADD_FAILURE() << "the post of a changed row went through";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Conflict);
  }
  q.cancel();
  // Opened again, the list has the change and a fresh version to edit from.
  q.close();
  // Opening again is what brings the new version; the same edit that was refused above now goes
  // through.
  q.open();
  ASSERT_TRUE(q.locate(QStringLiteral("Code"), 180));
  ASSERT_TRUE(q.edit());
  q.field(QStringLiteral("Name")).setAsString(QStringLiteral("Mine"));
  EXPECT_TRUE(q.post());
  const QStringList stored = narrowStored();
  // Entry 179 is code 180. Both texts must be there: the second edit may not undo the other
  // workstation's City.
  EXPECT_TRUE(stored[179].contains(QLatin1String("QString:Theirs"))) << stored[179].toStdString();
  EXPECT_TRUE(stored[179].contains(QLatin1String("QString:Mine"))) << stored[179].toStdString();
}

// Code 12 was stored with "City 0" and 15.0, so blanks there come from the deletion and not from
// the test data. Price was read at the open and is still 12 * 1000.5.
TEST_F(NarrowQueryTest, ARowAnotherWorkstationDeletedKeepsItsLightFieldsAndReadsTheRestBlank) {
  kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
  Query q;
  prepare(q, true);
  q.open();
  Query::execSql(QStringLiteral("OTHER"), QStringLiteral("DELETE FROM narrowrows WHERE code = :c"),
                 {{QStringLiteral("c"), 12}});
  ASSERT_TRUE(q.locate(QStringLiteral("Code"), 12));
  EXPECT_DOUBLE_EQ(q.field(QStringLiteral("Price")).asFloat(), 12006.0);
  EXPECT_TRUE(q.field(QStringLiteral("City")).isNull());
  EXPECT_TRUE(q.field(QStringLiteral("Amount")).isNull());
  // Its neighbours were read whole with it and are as stored.
  ASSERT_TRUE(q.locate(QStringLiteral("Code"), 13));
  EXPECT_EQ(q.field(QStringLiteral("City")).asString(), QStringLiteral("City 1"));
  EXPECT_DOUBLE_EQ(q.field(QStringLiteral("Amount")).asFloat(), 16.25);
}

TEST_F(NarrowQueryTest, ATextWithItsOwnOrderIsReadWholeInThatOrder) {
  Query q;
  prepare(q, true);
  q.setSql(kNarrowSelect + QStringLiteral(" WHERE Code <= :top ORDER BY Amount DESC"));
  // Set for the new text, which takes the place of the one prepare gave the query.
  q.setParam(QStringLiteral("top"), 5);
  q.open();
  EXPECT_FALSE(q.hasNarrowRows());
  EXPECT_EQ(narrowCodes(q), (QStringList{"5", "4", "3", "2", "1"}));
  // The walk has run past the end, yet the last record, code 1, is still current. Code 5, the
  // first one, would give "City 5".
  EXPECT_EQ(q.field(QStringLiteral("City")).asString(), QStringLiteral("City 1"));
}

TEST_F(NarrowQueryTest, UnknownNamesAndAParameterisedWholeStatementAreRefused) {
  Query q;
  prepare(q, false);
  // The name is refused at open, while the statement with a parameter further down is refused by
  // setNarrowRead itself.
  q.setNarrowRead(QStringLiteral("Code"), {QStringLiteral("NoSuchField")}, kNarrowSelect);
  try {
    q.open();
    ADD_FAILURE() << "an unknown light field was taken";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::NotFound);
  }
  EXPECT_THROW(q.setNarrowRead(QStringLiteral("Code"), {}, kNarrowSelect + QStringLiteral(" WHERE code = :c")),
               DbError);
  // Switched off, the query reads whole rows again.
  q.setNarrowRead(QStringLiteral("Code"), {QStringLiteral("Price")}, kNarrowSelect);
  q.clearNarrowRead();
  q.open();
  EXPECT_FALSE(q.hasNarrowRows());
  EXPECT_EQ(q.recordCount(), kNarrowTop);
}

TEST_F(NarrowQueryTest, AGridWalkReadsEachBlockOnceAndAMasterLinkOnAFieldLeftOutShowsItsRows) {
  Query q;
  prepare(q, true);
  q.open();
  // A grid reading block after block: each block's rows in one statement, none read twice.
  int rows = 0;
  Bookmark from;
  // Each block starts after the last row of the one before: 100, 100 and 40 rows, then an empty
  // block ends the loop. The total of 240 would be wrong if a row were repeated or skipped.
  for (QList<Row> block; !(block = q.peekRows(from, true, 0, 100)).isEmpty(); from = Bookmark{block.last().id})
    for (const Row &r : block) {
      ++rows;
      // Fmt is filled in every row, so a null here means the row was not read whole.
      EXPECT_FALSE(q.rowValue(r, q.fieldIndex(QStringLiteral("Fmt"))).isNull());
    }
  EXPECT_EQ(rows, kNarrowTop);
  EXPECT_LE(q.wholeRowReads(), 4);
  const int afterWalk = q.wholeRowReads();
  (void)q.peekRows(Bookmark{}, true, 0, kNarrowTop);
  EXPECT_EQ(q.wholeRowReads(), afterWalk) << "rows read whole once stay whole";

  Query detail;
  prepare(detail, true);
  detail.open();
  Table master(QStringLiteral("NARROWROWS"));
  master.open();
  ASSERT_TRUE(master.locate(QStringLiteral("Code"), 3));  // City 3
  // The link compares City, a field left out, so the detail rows have to be read whole;
  // hasNarrowRows is false afterwards.
  detail.setMasterLink(&master, {QStringLiteral("City")}, {QStringLiteral("City")});
  QStringList codes = narrowCodes(detail);
  // 3, 9, 15, ..., 237 but not the thirteen of them whose City is blank (9, 27, ..., 225).
  EXPECT_EQ(codes.size(), 27);
  EXPECT_TRUE(codes.contains(QStringLiteral("237")));
  EXPECT_TRUE(codes.contains(QStringLiteral("15")));
  EXPECT_FALSE(codes.contains(QStringLiteral("27")));
  EXPECT_FALSE(detail.hasNarrowRows());
  ASSERT_TRUE(master.locate(QStringLiteral("Code"), 4));  // City 4: 4, 10, ..., 238
  codes = narrowCodes(detail);
  // None are lost to blanks this time: these codes leave 1 when divided by 3, so none is a
  // multiple of 9. Moving the master was enough to change the detail's rows.
  EXPECT_EQ(codes.size(), 40);
  EXPECT_EQ(codes.first(), QStringLiteral("4"));
}

TEST_F(NarrowQueryTest, CalculatedFieldsOfAGridBlockAreTheWholeReadsInAStatementOrTwo) {
  QStringList shown[2];
  int wholeReads = 0;
  for (const bool narrow : {false, true}) {
    Query q;
    prepare(q, narrow);
    q.addCalculatedField(QStringLiteral("Label"), FieldType::Alpha, 60);
    // The calculation reads two fields left out. Worked out row by row on narrow rows, it would
    // cost a statement for each of the hundred rows, which the limit of three rules out.
    q.onCalcFields = [](Dataset &ds) {
      ds.field(QStringLiteral("Label"))
          .setAsString(ds.field(QStringLiteral("City")).asString() + QLatin1Char('/') +
                       ds.field(QStringLiteral("Born")).asString());
    };
    q.open();
    q.setIndexFieldNames(QStringLiteral("LowerName;Code"));
    for (const Row &r : q.peekRows(Bookmark{}, true, 100, 100))
      shown[narrow] << narrowValue(r.values.value(q.fieldIndex(QStringLiteral("Label"))))
                    << narrowValue(q.rowValue(r, q.fieldIndex(QStringLiteral("Stamp"))));
    if (narrow)
      wholeReads = q.wholeRowReads();
  }
  EXPECT_EQ(shown[1], shown[0]);
  // A hundred rows with two values each, the calculated Label and the stored Stamp.
  EXPECT_EQ(shown[0].size(), 200);
  // The open's record, then the block read ahead from its first row (and what precedes its end).
  EXPECT_GT(wholeReads, 0);
  EXPECT_LE(wholeReads, 3);
}

TEST_F(NarrowQueryTest, APeekOfNamedFieldsOfATableConvertsThoseAndReadsTheOthersWhenAsked) {
  Table t(QStringLiteral("NARROWROWS"));
  t.open();
  const QList<int> named{t.fieldIndex(QStringLiteral("Born")), t.fieldIndex(QStringLiteral("Price"))};
  const QList<Row> whole = t.peekRows(Bookmark{}, true, 10, 20, false);
  // Same rows as the peek above, but with a list of fields; the values of the fields named must be
  // equal in both.
  const QList<Row> peeked = t.peekRows(Bookmark{}, true, 10, 20, named);
  ASSERT_EQ(peeked.size(), 20);
  ASSERT_EQ(whole.size(), 20);
  for (int i = 0; i < peeked.size(); ++i) {
    for (int f : named)
      EXPECT_EQ(narrowValue(peeked[i].values.value(f)), narrowValue(whole[i].values.value(f))) << i;
    // Fields not named read as stored, with the whole row.
    const int city = t.fieldIndex(QStringLiteral("City")), blob = t.fieldIndex(QStringLiteral("Blob"));
    EXPECT_EQ(narrowValue(t.rowValue(peeked[i], city)), narrowValue(whole[i].values.value(city))) << i;
    EXPECT_EQ(narrowValue(t.rowValue(peeked[i], blob)), narrowValue(whole[i].values.value(blob))) << i;
  }
  // Ten rows are skipped, so the first is code 11: 11 * 37 = 407 days after 1970-01-01. Code 13 is
  // the first row without a Born.
  EXPECT_EQ(narrowValue(peeked[0].values.value(named[0])), QStringLiteral("QDate:1971-02-12"));  // code 11
  EXPECT_EQ(narrowValue(peeked[2].values.value(named[0])), QStringLiteral("null"));              // code 13
  // The field count is one past the last index, the smallest number that must be refused.
  EXPECT_THROW(t.peekRows(Bookmark{}, true, 0, 1, QList<int>{t.fieldCount()}), DbError);
}

}  // namespace
