// Table writes: where a posted record stands, auto-numbered keys, kept statements across a
// reconnect, and when a record count is read again.
#include "DbFixture.h"

#include "db/Sql.h"
#include "db/Transaction.h"

using namespace kivo::db;
using kivo::db::testing::DbTest;

namespace {

class WritePathTest : public DbTest {};

// Appends one PEOPLE row through `t` (left on it).
void append(Table &t, int code, const QString &name) {
  // The function returns void so that ASSERT_TRUE can be used. A failed post ends only this
  // helper, not the test that called it.
  t.append();
  t.field(QStringLiteral("Code")).setAsInteger(code);
  t.field(QStringLiteral("Name")).setAsString(name);
  ASSERT_TRUE(t.post());
}

// An empty index name means primary key order. Zero can stand for no neighbour because no record
// uses the code 0.
struct PostedCase {
  const char *name;
  const char *index;
  int code;  // the code appended, among 10, 20, 30, 40
  const char *newName;
  int before, after;  // codes of the records before and after it in that order (0: none)
};

void PrintTo(const PostedCase &c, std::ostream *os) { *os << c.name; }

class PostedAppend : public DbTest, public ::testing::WithParamInterface<PostedCase> {};

TEST_P(PostedAppend, IsCurrentAndBetweenItsNeighboursInIndexOrder) {
  const PostedCase &c = GetParam();
  // Ignoring case, the names run alpha, bravo, Charlie, Delta, which is 40, 20, 30, 10 by code.
  // Name order and code order thus give different neighbours.
  for (const auto &[code, name] : {std::pair{10, "Delta"}, {20, "bravo"}, {30, "Charlie"}, {40, "alpha"}})
    addPerson(code, QLatin1String(name));
  Table t(QStringLiteral("PEOPLE"));
  t.setIndexName(QLatin1String(c.index));
  t.open();
  // The table stands on the last record of its order before the append, so the neighbours found
  // afterwards must come from the new record's key and not from the place where the append began.
  t.last();
  append(t, c.code, QLatin1String(c.newName));

  // Current with what was written, held by itself: nothing was read back.
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), c.code);
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QLatin1String(c.newName));
  EXPECT_EQ(t.bufferedRowCount(), 1);
  // Bookmark and record number are taken before any move, because the checks below leave the
  // record and return to it.
  const Bookmark posted = t.bookmark();
  const int recNo = t.recNo();

  if (c.after) {
    ASSERT_TRUE(t.next());
    EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), c.after);
    t.prior();
  } else {
    // A failed next() sets eof but leaves the posted record current, which is why the bookmark
    // check below holds for both branches.
    EXPECT_FALSE(t.next());
    EXPECT_TRUE(t.eof());
  }
  EXPECT_EQ(t.bookmark(), posted);
  if (c.before) {
    ASSERT_TRUE(t.prior());
    EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), c.before);
    // recNo was read on the posted record and the table now stands one before it, so the numbers
    // differ by exactly one.
    EXPECT_EQ(recNo, t.recNo() + 1);
  } else {
    EXPECT_FALSE(t.prior());
    EXPECT_EQ(recNo, 1);
  }
  EXPECT_EQ(t.recordCount(), 5);
}

// BRAVO with code 50 equals bravo when case is ignored and follows it by its higher code, so it
// lands between 20 and 30. A comparison by case would put it before every other name. In
// descending order 25 has 30 before it and 20 after it.
INSTANTIATE_TEST_SUITE_P(Orders, PostedAppend,
                         ::testing::Values(PostedCase{"PrimaryKeyMiddle", "", 25, "Echo", 20, 30},
                                           PostedCase{"PrimaryKeyFirst", "", 5, "Echo", 0, 10},
                                           PostedCase{"PrimaryKeyLast", "", 45, "Echo", 40, 0},
                                           PostedCase{"DescendingMiddle", "Code_Desc", 25, "Echo", 30, 20},
                                           PostedCase{"CaseInsensitiveName", "Name_Order", 50, "BRAVO", 20, 30},
                                           PostedCase{"CaseInsensitiveNameFirst", "Name_Order", 50, "Aardvark", 0, 40}),
                         [](const ::testing::TestParamInfo<PostedCase> &row) { return std::string(row.param.name); });

TEST_F(WritePathTest, AnAppendOutsideTheFilterStaysCurrentUntilTheNextMove) {
  addPerson(10, QStringLiteral("Ann"), QStringLiteral("Rome"));
  addPerson(30, QStringLiteral("Cid"), QStringLiteral("Rome"));
  Table t(QStringLiteral("PEOPLE"));
  t.setFilter(QStringLiteral("City = 'Rome'"));
  t.setFiltered(true);
  t.open();
  t.append();
  t.field(QStringLiteral("Code")).setAsInteger(20);
  t.field(QStringLiteral("City")).setAsString(QStringLiteral("Oslo"));
  ASSERT_TRUE(t.post());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 20);
  // The record outside the filter still has a place by its key: from 20 the next match is 30.
  // Going back then gives 10, because 20 is no longer among the rows.
  ASSERT_TRUE(t.next());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 30);
  ASSERT_TRUE(t.prior());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 10);
  // The count covers only the two rows in Rome, although three are stored.
  EXPECT_EQ(t.recordCount(), 2);
}

TEST_F(WritePathTest, AnEditMovingTheKeyIsPlacedByItsNewKey) {
  for (int code : {10, 20, 30})
    addPerson(code, QStringLiteral("P%1").arg(code));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  // Opening stands on the first record, so the edit turns 10 into 25. The order is then 20, 25,
  // 30, and the record's old place at the start is gone.
  t.edit();
  t.field(QStringLiteral("Code")).setAsInteger(25);
  ASSERT_TRUE(t.post());
  ASSERT_TRUE(t.next());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 30);
  t.first();
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 20);
}

TableDef numberedDef() {
  TableDef t(QStringLiteral("NUMBERED"));
  t.field(QStringLiteral("Id"), FieldType::AutoInc)
      .field(QStringLiteral("Label"), FieldType::Alpha, 20)
      .primaryKey({QStringLiteral("Id")});
  return t;
}

class AutoNumberTest : public DbTest {
protected:
  // The definition is registered before the table is created, and the tests then open it by name.
  void SetUp() override {
    DbTest::SetUp();
    registry().add(numberedDef());
    createTable(numberedDef());
  }
};

TEST_F(AutoNumberTest, AnEmptyAutoIncKeyIsNumberedAndThePostedRecordPlacedByIt) {
  Table t(QStringLiteral("NUMBERED"));
  t.open();
  QList<int> ids;
  for (const char *label : {"one", "two", "three"}) {
    t.append();
    t.field(QStringLiteral("Label")).setAsString(QLatin1String(label));
    ASSERT_TRUE(t.post());
    // Id was left empty, so the number read here was given during the post and is already in the
    // record without a refresh.
    ids << t.field(QStringLiteral("Id")).asInteger();
    EXPECT_GT(ids.last(), 0);
    EXPECT_FALSE(t.next()) << "the newest number is the last in key order";
  }
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
  // The failed next() left the third record current, so one step back is the second.
  ASSERT_TRUE(t.prior());
  EXPECT_EQ(t.field(QStringLiteral("Id")).asInteger(), ids[1]);
  EXPECT_EQ(t.field(QStringLiteral("Label")).asString(), QStringLiteral("two"));
  // What the dataset shows is what was stored.
  const QVariant stored = sql::scalar(connection(QStringLiteral("KIVO")),
                                      QStringLiteral("SELECT label FROM numbered WHERE id = ?"), {ids[2]});
  EXPECT_EQ(stored.toString(), QStringLiteral("three"));
}

TEST_F(AutoNumberTest, ARowOfNothingButItsNumberIsNumberedToo) {
  Table t(QStringLiteral("NUMBERED"));
  t.open();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(t.append());
    // The first pass sets no field at all, the second sets only an empty text. Both must still
    // insert a row, and the query below expects NULL as the label of each.
    if (i == 1)
      t.field(QStringLiteral("Label")).setAsString(QString());  // blank, as if never set
    ASSERT_TRUE(t.post());
    EXPECT_GT(t.field(QStringLiteral("Id")).asInteger(), 0);
  }
  const QVariant numbered = sql::scalar(connection(QStringLiteral("KIVO")),
                                        QStringLiteral("SELECT count(*) FROM numbered WHERE id > 0 AND label IS NULL"));
  EXPECT_EQ(numbered.toInt(), 2);
}

TEST_F(AutoNumberTest, ANumberThatCannotBeGivenTakesTheWholeInsertBack) {
  // The first row takes row id 1 but holds number 2, so numbering the next row from its row id
  // collides with the key.
  sql::run(connection(QStringLiteral("KIVO")), QStringLiteral("INSERT INTO numbered (id, label) VALUES (?, ?)"),
           {2, QStringLiteral("taken")});
  Table t(QStringLiteral("NUMBERED"));
  t.open();
  t.append();
  t.field(QStringLiteral("Label")).setAsString(QStringLiteral("new"));
  EXPECT_THROW(t.post(), DbError);
  // After the failure the record is still being inserted with its label, so it can be corrected
  // and posted again.
  EXPECT_EQ(t.state(), DatasetState::Insert);
  const QVariant rows =
      sql::scalar(connection(QStringLiteral("KIVO")), QStringLiteral("SELECT count(*) FROM numbered"));
  EXPECT_EQ(rows.toInt(), 1) << "no row was left without its number";
  // With a number set by hand there is nothing to assign, so the same record now goes in as the
  // second row.
  t.field(QStringLiteral("Id")).setAsInteger(7);
  ASSERT_TRUE(t.post());
  EXPECT_EQ(t.recordCount(), 2);
}

// Rows leaving any of their columns blank, in every combination (more column sets than the writer
// keeps statements for): each is stored as posted, a blank column NULL, and values that are no
// blank (false, 0, the last second of a day) as they are.
TEST_F(WritePathTest, RowsWithBlankColumnsInEveryCombinationAreStoredAsPosted) {
  const QStringList names{QStringLiteral("Name"),  QStringLiteral("City"),   QStringLiteral("Born"),
                          QStringLiteral("Price"), QStringLiteral("Active"), QStringLiteral("Notes"),
                          QStringLiteral("Stamp")};
  // The value depends only on column and row, so the reading loop can work out again what was
  // written without keeping it. Odd rows give a price of 0.0 and a false Active, neither of which
  // may turn into NULL.
  const auto valueOf = [](int column, int row) -> QVariant {
    switch (column) {
    case 0: return QStringLiteral("N%1").arg(row);
    case 1: return row % 3 ? QStringLiteral("Town %1").arg(row) : QString();  // empty text: blank
    case 2: return QDate(2024, 1, 1).addDays(row);
    case 3: return row % 2 ? 0.0 : row * 1.5;
    case 4: return row % 2 == 0;
    case 5: return QStringLiteral("Note\n%1").arg(row);
    default: return QDateTime(QDate(2024, 2, 1), QTime(23, 59, 59));
    }
  };
  // Seven columns give 128 combinations. Each bit of the row number stands for one column: row 5
  // is binary 101 and fills Name and Born only.
  const int combinations = 1 << names.size();
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  for (int row = 0; row < combinations; ++row) {
    ASSERT_TRUE(t.append());
    // Code is set in every row, as it is the key; the rows 0 to 127 become codes 1 to 128.
    t.field(QStringLiteral("Code")).setAsInteger(row + 1);
    for (int column = 0; column < names.size(); ++column)
      if (row & (1 << column))
        t.field(names[column]).setValue(valueOf(column, row));
    ASSERT_TRUE(t.post()) << row;
  }
  // A second table reads the rows, so the comparison does not rest on what the writing one still
  // holds.
  Table back(QStringLiteral("PEOPLE"));
  back.open();
  EXPECT_EQ(back.recordCount(), combinations);
  for (int row = 0; row < combinations; ++row) {
    ASSERT_TRUE(back.locate(QStringLiteral("Code"), row + 1)) << row;
    for (int column = 0; column < names.size(); ++column) {
      const Field f = back.field(names[column]);
      const QVariant expected = valueOf(column, row);
      // A column is blank if its bit is clear, or if it is City with an empty text. Row 6 has the
      // City bit set, but 6 % 3 is 0, so its City must be NULL all the same.
      const bool blank = !(row & (1 << column)) || (column == 1 && expected.toString().isEmpty());
      EXPECT_EQ(f.isNull(), blank) << row << " " << names[column].toStdString();
      if (!blank) {
        EXPECT_EQ(f.value(), expected) << row << " " << names[column].toStdString();
      }
    }
  }
  const QVariant nulls =
      sql::scalar(connection(QStringLiteral("KIVO")), QStringLiteral("SELECT count(*) FROM people WHERE name IS NULL"));
  // Name belongs to the lowest bit and its value is never empty, so it is NULL in just the even
  // rows, 64 of 128.
  EXPECT_EQ(nulls.toInt(), combinations / 2);
}

TEST_F(WritePathTest, KeptStatementsSurviveAReconnect) {
  Table t(QStringLiteral("PEOPLE"));
  // With windows of two, walking over three records needs more than one read, so the walk after
  // the reconnect has to fetch from the server again.
  t.setWindowSize(2);
  t.open();
  append(t, 1, QStringLiteral("Before"));
  append(t, 2, QStringLiteral("Before"));
  EXPECT_EQ(codes(t), QList<int>({1, 2}));

  closeConnections(QStringLiteral("KIVO"));  // the server went away and came back, say

  // The table is not reopened. Insert, update, walk, search and delete each have to work on the
  // new connection with the same Table object.
  append(t, 3, QStringLiteral("After"));
  t.edit();
  t.field(QStringLiteral("Name")).setAsString(QStringLiteral("Edited"));
  ASSERT_TRUE(t.post());
  EXPECT_EQ(codes(t), QList<int>({1, 2, 3}));
  // The walk in codes() moved the table, so the edited record is looked up again before it is
  // checked and deleted.
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 3));
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("Edited"));
  t.deleteRecord();
  EXPECT_EQ(t.recordCount(), 2);
}

TEST_F(WritePathTest, ACountIsReadAgainAfterRefreshOrReopenWhenAnotherWorkstationAdded) {
  addPerson(1, QStringLiteral("Mine"));
  kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
  Table mine(QStringLiteral("PEOPLE"));
  mine.open();
  // Reading the count once before the other workstation writes gives the table a number that could
  // go stale.
  ASSERT_EQ(mine.recordCount(), 1);

  Table theirs(QStringLiteral("PEOPLE"));
  theirs.setDatabaseName(QStringLiteral("OTHER"));
  theirs.open();
  // The same table reached through the other database name, so this write comes from outside the
  // connection that `mine` uses.
  append(theirs, 2, QStringLiteral("Theirs"));

  mine.refresh();
  EXPECT_EQ(mine.recordCount(), 2);
  EXPECT_EQ(mine.field(QStringLiteral("Code")).asInteger(), 1) << "refresh keeps the record";

  append(theirs, 3, QStringLiteral("Theirs"));
  mine.close();
  mine.open();
  EXPECT_EQ(mine.recordCount(), 3);
}

TEST_F(WritePathTest, ACountFollowsWritesOfThisProgramAtOnce) {
  Table reader(QStringLiteral("PEOPLE"));
  reader.open();
  // The count of zero is read first; the one expected below must then appear without a refresh or
  // a move of the reader.
  ASSERT_EQ(reader.recordCount(), 0);
  addPerson(1, QStringLiteral("A"));  // through another dataset of this program
  EXPECT_EQ(reader.recordCount(), 1);
}

TEST_F(WritePathTest, ALongWalkGrowsItsWindowOnlyUpToTheWindowSize) {
  {
    Transaction tx(QStringLiteral("KIVO"));
    Table w(QStringLiteral("PEOPLE"));
    w.open();
    for (int i = 1; i <= 300; ++i)
      append(w, i, QStringLiteral("N%1").arg(i));
    // Committed before the reading table opens, so the walk runs outside the transaction.
    tx.commit();
  }
  Table t(QStringLiteral("PEOPLE"));
  t.setWindowSize(100);
  t.open();
  // Taken before first() and the walk, while the table holds only what opening read.
  const int first = t.bufferedRowCount();
  int seen = 0, maxHeld = 0;
  for (t.first(); !t.eof(); t.next()) {
    ++seen;
    maxHeld = qMax(maxHeld, t.bufferedRowCount());
    // Codes run from 1 without gaps, so this catches a row skipped or repeated where one window
    // joins the next.
    EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), seen);
  }
  EXPECT_EQ(seen, 300);
  EXPECT_LT(first, 100) << "opening reads a small window";
  // Equality checks both sides: the window must grow to its full 100 rows, and rows already passed
  // must be let go rather than pile up to 300.
  EXPECT_EQ(maxHeld, 100) << "a long walk reads in full windows, never more";
}

}  // namespace
