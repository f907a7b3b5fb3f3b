// Table datasets: field access, states and events, writes, navigation in windows, searches.
#include "DbFixture.h"

#include "db/Sql.h"
#include "db/StatementCount.h"

using namespace kivo::db;
using kivo::db::testing::DbTest;

namespace {

// Runs tables of a test database through field access, edits, event handlers, cursor moves and
// searches, and checks the values, state, position and events that result. Rows come either from
// addPerson or from append, field setters and post on a Table; a test then drives a Table over
// them. What was really stored is often read back through a second Table or direct SQL, since the
// first Table may still show its own buffered row. Fields may be set only after append or edit has
// left Browse, so the tests open, start an edit, set, then post or cancel.
class TableTest : public DbTest {};

// Wires every event of a dataset to a log of its name.
void logEvents(Dataset &ds, QStringList &log) {
  // Each handler keeps the name pointer by value, which suits string literals, and the log by
  // reference, so the list must still exist whenever an event can fire.
  auto ev = [&log](const char *name) { return [&log, name](Dataset &) { log << QLatin1String(name); }; };
  ds.beforeInsert = ev("BeforeInsert");
  ds.onNewRecord = ev("OnNewRecord");
  ds.afterInsert = ev("AfterInsert");
  ds.beforeEdit = ev("BeforeEdit");
  ds.afterEdit = ev("AfterEdit");
  ds.beforePost = ev("BeforePost");
  ds.afterPost = ev("AfterPost");
  ds.beforeCancel = ev("BeforeCancel");
  ds.afterCancel = ev("AfterCancel");
  ds.beforeDelete = ev("BeforeDelete");
  ds.afterDelete = ev("AfterDelete");
  ds.beforeScroll = ev("BeforeScroll");
  ds.afterScroll = ev("AfterScroll");
}

}  // namespace

// Spells the table and field names in different cases when writing and when reading, so a lookup
// that minded case would fail on one side or the other.
TEST_F(TableTest, FieldsByNameInAnyCaseWithTypedValues) {
  Table t(QStringLiteral("people"));
  t.open();
  ASSERT_TRUE(t.isEmpty());
  t.append();
  t.field(QStringLiteral("CODE")).setAsInteger(5);
  t.field(QStringLiteral("name")).setAsString(QStringLiteral("Smith"));
  // Date text is read day first: 24/12/1970 must come back as 24 December 1970, and as the same
  // text.
  t.field(QStringLiteral("Born")).setAsString(QStringLiteral("24/12/1970"));
  t.field(QStringLiteral("price")).setAsFloat(123456.75);
  t.field(QStringLiteral("Active")).setAsBoolean(true);
  // A leap day with 250 milliseconds, so a store that dropped fractions of a second would fail the
  // comparison below.
  t.field(QStringLiteral("Stamp")).setAsDateTime(QDateTime(QDate(2020, 2, 29), QTime(13, 45, 10, 250)));
  ASSERT_TRUE(t.post());

  // A second table object has no buffered copy of the row, so these values must come from the
  // database.
  Table again(QStringLiteral("PEOPLE"));
  again.open();
  EXPECT_EQ(again.field(QStringLiteral("Code")).asInteger(), 5);
  EXPECT_EQ(again.field(QStringLiteral("Name")).asString(), QStringLiteral("Smith"));
  EXPECT_EQ(again.field(QStringLiteral("Born")).asDate(), QDate(1970, 12, 24));
  EXPECT_EQ(again.field(QStringLiteral("Born")).asString(), QStringLiteral("24/12/1970"));
  EXPECT_DOUBLE_EQ(again.field(QStringLiteral("Price")).asFloat(), 123456.75);
  EXPECT_TRUE(again.field(QStringLiteral("Active")).asBoolean());
  EXPECT_EQ(again.field(QStringLiteral("Stamp")).asDateTime(), QDateTime(QDate(2020, 2, 29), QTime(13, 45, 10, 250)));
  // Notes and City were never set. A null field reads as empty text and as 0 rather than raising,
  // so callers need isNull to tell a missing value from a real zero.
  EXPECT_TRUE(again.field(QStringLiteral("Notes")).isNull());
  EXPECT_EQ(again.field(QStringLiteral("Notes")).asString(), QString());
  EXPECT_EQ(again.field(QStringLiteral("City")).asInteger(), 0);
}

// Name holds 10 characters: the 16 letters assigned become "Abcdefghij" at once, before any post,
// and the refresh then shows that the stored text is the same.
TEST_F(TableTest, TextIsCutToTheFieldWidthOnAssignment) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  t.append();
  t.field(QStringLiteral("Code")).setAsInteger(1);
  t.field(QStringLiteral("Name")).setAsString(QStringLiteral("Abcdefghijklmnop"));
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("Abcdefghij"));
  ASSERT_TRUE(t.post());
  t.refresh();
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("Abcdefghij"));
}

// A refresh over the whole table reads its row once (it was read by its id, then looked for again
// in the order), finds what another session wrote, and moves on from there.
TEST_F(TableTest, ARefreshOverTheWholeTableReadsItsRowOnce) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  for (int code : {1, 2, 3}) {
    t.append();
    t.field(QStringLiteral("Code")).setAsInteger(code);
    t.field(QStringLiteral("Name")).setAsString(QStringLiteral("Name %1").arg(code));
    ASSERT_TRUE(t.post());
  }
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 2));
  // Writes past the table object, so the row it holds is out of date until the refresh.
  sql::run(connection(t.databaseName()), QStringLiteral("UPDATE people SET name = ? WHERE code = ?"),
           {QStringLiteral("Changed"), 2});
  {
    // The log lives only in this block, so the single statement expected is the refresh's own and
    // not one from the moves that follow.
    const StatementLog log;
    t.refresh();
    EXPECT_EQ(log.statements().size(), 1) << log.statements().join(u'\n').toStdString();
  }
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 2);
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("Changed"));
  EXPECT_TRUE(t.next());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 3);
  // Running off the end sets eof but leaves the cursor on code 3, which is why the prior below
  // lands on 2 and not on 3.
  t.next();
  EXPECT_TRUE(t.eof());
  t.prior();
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 2);
  t.prior();
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 1);
  t.prior();
  EXPECT_TRUE(t.bof());
}

TEST_F(TableTest, YesNoTextHelpers) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  t.append();
  t.field(QStringLiteral("Code")).setAsInteger(1);
  // Yes and no are kept as the text Y and N in an ordinary text field; reading also takes a
  // lower-case y, as the last check shows.
  t.field(QStringLiteral("City")).setYes(true);
  EXPECT_EQ(t.field(QStringLiteral("City")).asString(), QStringLiteral("Y"));
  EXPECT_TRUE(t.field(QStringLiteral("City")).isYes());
  t.field(QStringLiteral("City")).setYes(false);
  EXPECT_EQ(t.field(QStringLiteral("City")).asString(), QStringLiteral("N"));
  EXPECT_FALSE(t.field(QStringLiteral("City")).isYes());
  t.field(QStringLiteral("City")).setAsString(QStringLiteral("y"));
  EXPECT_TRUE(t.field(QStringLiteral("City")).isYes());
}

TEST_F(TableTest, EmptyTextIsStoredAsNull) {
  // The two columns become empty by different roads: Name is handed over empty when the row is
  // made, City starts as "Here" and is emptied through its field.
  addPerson(1, QString(), QStringLiteral("Here"));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  t.edit();
  t.field(QStringLiteral("City")).setAsString(QString());
  ASSERT_TRUE(t.post());
  // Asked in SQL because asString cannot settle it: a null and a stored empty string would both
  // compare equal to QString().
  const QVariant stored =
      sql::scalar(connection(QStringLiteral("KIVO")),
                  QStringLiteral("SELECT count(*) FROM people WHERE city IS NULL AND name IS NULL"));
  EXPECT_EQ(stored.toInt(), 1);
}

TEST_F(TableTest, InsertEditDeleteEventsInTheOldOrder) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  QStringList log;
  logEvents(t, log);
  // An append also moves the cursor, so the scroll pair is woven into the insert events:
  // BeforeScroll runs after BeforeInsert but before OnNewRecord, and AfterScroll comes after
  // AfterInsert.
  t.append();
  EXPECT_EQ(t.state(), DatasetState::Insert);
  t.field(QStringLiteral("Code")).setAsInteger(1);
  t.post();
  EXPECT_EQ(log, QStringList({"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost",
                              "AfterPost"}));
  log.clear();
  // Edit and cancel stay on the same row, so no scroll events appear here.
  t.edit();
  EXPECT_EQ(t.state(), DatasetState::Edit);
  t.cancel();
  EXPECT_EQ(log, QStringList({"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));
  log.clear();
  // Cancelling an insert drops the new row and goes back to an existing one, which adds a second
  // scroll pair around AfterCancel.
  t.append();
  t.cancel();
  EXPECT_EQ(log, QStringList({"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll",
                              "BeforeCancel", "BeforeScroll", "AfterCancel", "AfterScroll"}));
  log.clear();
  // The cancel left the cursor on the only stored row. Deleting it still raises both scroll
  // events, although no row remains to move to.
  t.deleteRecord();
  EXPECT_EQ(log, QStringList({"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
  EXPECT_TRUE(t.isEmpty());
  EXPECT_EQ(t.state(), DatasetState::Browse);
}

// Leaving a row settles its edit by whether a field was set: a modified row is posted, an
// untouched new one is discarded without an error.
TEST_F(TableTest, MovingAwayPostsAModifiedRecordAndCancelsAnUntouchedOne) {
  addPerson(1, QStringLiteral("A"));
  addPerson(2, QStringLiteral("B"));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  t.edit();
  t.field(QStringLiteral("Name")).setAsString(QStringLiteral("Changed"));
  t.next();
  EXPECT_EQ(t.state(), DatasetState::Browse);
  t.first();
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("Changed"));
  // Posting this blank row would raise, as Code is required, so reaching last with a count of 2
  // shows that no post was tried.
  t.append();  // untouched: dropped when moving on
  t.last();
  EXPECT_EQ(t.recordCount(), 2);
}

// The event text picks the branch of the test to run; the name becomes the suffix of the test's
// name.
struct AbortCase {
  const char *name;
  const char *event;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as AbortCase.
void PrintTo(const AbortCase &c, std::ostream *os) { *os << c.name; }

class SilentAbort : public DbTest, public ::testing::WithParamInterface<AbortCase> {};

// A handler that calls abortSilently makes the operation return false instead of throwing. Each
// branch sets one handler and runs one operation; the checks at the end hold for all of them.
TEST_P(SilentAbort, BeforeEventCancelsTheOperationQuietly) {
  addPerson(1, QStringLiteral("Keep"));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  const QString which = QLatin1String(GetParam().event);
  Dataset::Event raise = [](Dataset &) { abortSilently(); };
  // Starts true so that an event name matching no branch fails the check below instead of passing
  // without having run anything.
  bool ok = true;
  if (which == QLatin1String("BeforeInsert")) {
    t.beforeInsert = raise;
    ok = t.append();
    EXPECT_EQ(t.state(), DatasetState::Browse);
  } else if (which == QLatin1String("OnNewRecord")) {
    // OnNewRecord runs when the insert is already under way, so aborting here must also undo the
    // new row and bring the cursor back to the old record.
    t.onNewRecord = raise;
    ok = t.append();
    EXPECT_EQ(t.state(), DatasetState::Browse);
    EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("Keep"));
  } else if (which == QLatin1String("BeforeEdit")) {
    t.beforeEdit = raise;
    ok = t.edit();
    EXPECT_EQ(t.state(), DatasetState::Browse);
  } else if (which == QLatin1String("BeforePost")) {
    // An aborted post loses nothing: the table stays in Edit with the typed value, so the user can
    // correct it and post again.
    t.beforePost = raise;
    t.edit();
    t.field(QStringLiteral("Name")).setAsString(QStringLiteral("New"));
    ok = t.post();
    EXPECT_EQ(t.state(), DatasetState::Edit);
    EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("New"));
  } else if (which == QLatin1String("BeforeDelete")) {
    t.beforeDelete = raise;
    ok = t.deleteRecord();
  } else if (which == QLatin1String("BeforeScroll")) {
    t.beforeScroll = raise;
    ok = t.last();
  }
  EXPECT_FALSE(ok);
  // Reads the stored row afresh. In the BeforePost case the first table still shows "New" in its
  // buffer while the database must hold "Keep".
  Table check(QStringLiteral("PEOPLE"));
  check.open();
  EXPECT_EQ(check.recordCount(), 1);
  EXPECT_EQ(check.field(QStringLiteral("Name")).asString(), QStringLiteral("Keep"));
}

// The last argument builds the test names; GoogleTest accepts only letters, digits and underscores
// there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Events, SilentAbort,
                         ::testing::Values(AbortCase{"BeforeInsert", "BeforeInsert"},
                                           AbortCase{"OnNewRecord", "OnNewRecord"},
                                           AbortCase{"BeforeEdit", "BeforeEdit"}, AbortCase{"BeforePost", "BeforePost"},
                                           AbortCase{"BeforeDelete", "BeforeDelete"},
                                           AbortCase{"BeforeScroll", "BeforeScroll"}),
                         [](const ::testing::TestParamInfo<AbortCase> &row) { return std::string(row.param.name); });

// A field of a table not yet opened, or closed again, reads empty, as the old engine's declared
// fields did; it is never set.
TEST_F(TableTest, AFieldOfAClosedTableReadsEmpty) {
  addPerson(1, QStringLiteral("A"));
  Table t(QStringLiteral("PEOPLE"));
  // The first pass reads before any open; the open and close at the end of the loop body set up
  // the second pass, which must behave the same.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "never opened" : "closed again");
    EXPECT_TRUE(t.field(QStringLiteral("Name")).isNull());
    EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QString());
    EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 0);
    EXPECT_THROW(t.field(QStringLiteral("Name")).setAsString(QStringLiteral("x")), DbError);
    t.open();
    EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("A"));
    t.close();
  }
}

TEST_F(TableTest, SettingAFieldOutsideEditIsRefused) {
  addPerson(1, QStringLiteral("A"));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  // An open table rests in Browse, and setters raise there instead of starting an edit by
  // themselves.
  EXPECT_THROW(t.field(QStringLiteral("Name")).setAsString(QStringLiteral("x")), DbError);
}

// Editing an empty table starts nothing: no event runs, no row appears, and the caller is told.
TEST_F(TableTest, EditOnAnEmptyTableStartsNoRow) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  QStringList log;
  logEvents(t, log);
  EXPECT_FALSE(t.edit());
  EXPECT_EQ(t.state(), DatasetState::Browse);
  EXPECT_TRUE(log.isEmpty()) << log.join(u' ').toStdString();
  EXPECT_THROW(t.field(QStringLiteral("Name")).setAsString(QStringLiteral("x")), DbError);
  // With no edit begun, post and refresh must do nothing harmful: neither raises, and neither
  // creates a row.
  t.post();
  t.refresh();
  EXPECT_TRUE(t.isEmpty());
}

TEST_F(TableTest, RequiredFieldMustHaveAValue) {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  t.append();
  t.field(QStringLiteral("Name")).setAsString(QStringLiteral("NoCode"));
  // FAIL records the failure and returns rather than throwing a DbError, so the handler sees only
  // what post raised.
  try {
    t.post();
    FAIL() << "post without Code succeeded";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Required);
    EXPECT_EQ(e.field(), QStringLiteral("Code"));
  }
  // The refused insert stays open, so the missing value can be filled in and posted again.
  EXPECT_EQ(t.state(), DatasetState::Insert);
}

TEST_F(TableTest, UnknownTableAndFieldAreNamedInTheError) {
  try {
    // An undescribed name is refused by the constructor itself; open is never reached.
    Table t(QStringLiteral("NOSUCHTABLE"));
    FAIL() << "opened an undescribed table";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::NotFound);
    EXPECT_TRUE(e.message().contains(QStringLiteral("NOSUCHTABLE")));
  }
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  try {
    // The lookup alone raises, before any value is read or set, and the error carries the field
    // name both in its text and in field().
    t.field(QStringLiteral("Nonsense"));
    FAIL() << "an unknown field was found";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::NotFound);
    EXPECT_TRUE(e.message().contains(QStringLiteral("Nonsense")));
    EXPECT_EQ(e.field(), QStringLiteral("Nonsense"));
  }
  EXPECT_THROW(t.setIndexName(QStringLiteral("NoIndex")), DbError);
}

TEST_F(TableTest, DescribedTableMissingFromTheDatabaseIsReported) {
  // Describes the table without creating it, so the constructor succeeds and the failure comes
  // from open, which must leave the table inactive.
  registry().add(TableDef(QStringLiteral("GHOST")).field(QStringLiteral("Code"), FieldType::Long));
  Table t(QStringLiteral("GHOST"));
  try {
    t.open();
    FAIL() << "opened a table that is not there";
  } catch (const DbError &e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("GHOST")));
  }
  EXPECT_FALSE(t.isActive());
}

TEST_F(TableTest, WalksInIndexOrderBothWaysAcrossWindows) {
  // Codes follow the list from 1, so delta is 1 and the blank name is 6. Even positions get city
  // Y, odd ones X: codes 2, 4 and 6 are in X.
  const QStringList names{"delta", "Alpha", "charlie", "Bravo", "echo", "", "foxtrot"};
  for (int i = 0; i < names.size(); ++i)
    addPerson(i + 1, names[i], i % 2 ? QStringLiteral("X") : QStringLiteral("Y"));
  Table t(QStringLiteral("PEOPLE"));
  // Two rows at a time against seven records, so each walk has to fetch new windows in both
  // directions.
  t.setWindowSize(2);
  t.setIndexName(QStringLiteral("Name_Order"));
  t.open();
  // Case-insensitive index; the blank name sorts first.
  EXPECT_EQ(codes(t), QList<int>({6, 2, 4, 3, 1, 5, 7}));
  EXPECT_EQ(codes(t, true), QList<int>({7, 5, 1, 3, 4, 2, 6}));
  EXPECT_LE(t.bufferedRowCount(), 2);
  // The index is changed while the table is open; the new order applies without a reopen.
  t.setIndexName(QStringLiteral("Code_Desc"));
  EXPECT_EQ(codes(t), QList<int>({7, 6, 5, 4, 3, 2, 1}));
  // City X holds 6, 2, 4 by name and city Y holds 3, 1, 5, 7, so sorting by city and then name
  // gives the same list as by name alone.
  t.setIndexName(QStringLiteral("City_Name"));
  EXPECT_EQ(codes(t), QList<int>({6, 2, 4, 3, 1, 5, 7}));
}

TEST_F(TableTest, WindowBoundsWhatIsHeldWhileWalking) {
  {
    Table w(QStringLiteral("PEOPLE"));
    w.open();
    for (int i = 1; i <= 250; ++i) {
      w.append();
      w.field(QStringLiteral("Code")).setAsInteger(i);
      w.post();
    }
  }
  Table t(QStringLiteral("PEOPLE"));
  t.setWindowSize(16);
  t.open();
  int seen = 0, maxHeld = 0;
  // Samples the buffer at every record, because a count taken after the loop would miss a peak
  // during the walk. 250 rows with 16 held at most need at least 16 windows.
  for (t.first(); !t.eof(); t.next()) {
    ++seen;
    maxHeld = qMax(maxHeld, t.bufferedRowCount());
  }
  EXPECT_EQ(seen, 250);
  EXPECT_LE(maxHeld, 16);
  // The count covers the whole table, not just the rows in the buffer.
  EXPECT_EQ(t.recordCount(), 250);
}

TEST_F(TableTest, EofBofRecNoAndMoveBy) {
  Table empty(QStringLiteral("PEOPLE"));
  empty.open();
  // An empty table is at both ends at once and its record number is 0, while real records count
  // from 1.
  EXPECT_TRUE(empty.eof());
  EXPECT_TRUE(empty.bof());
  EXPECT_EQ(empty.recordCount(), 0);
  EXPECT_EQ(empty.recNo(), 0);
  for (int i = 1; i <= 5; ++i)
    addPerson(i, QStringLiteral("P%1").arg(i));
  Table t(QStringLiteral("PEOPLE"));
  t.setWindowSize(2);
  t.open();
  EXPECT_TRUE(t.bof());
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(t.recNo(), 1);
  // moveBy returns the steps really taken: from 1 it moves 3 to record 4, then a request for 5
  // manages only 1, stops on record 5 and sets eof.
  EXPECT_EQ(t.moveBy(3), 3);
  EXPECT_EQ(t.recNo(), 4);
  EXPECT_EQ(t.moveBy(5), 1);
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 5);
  // Eof is not a place beyond the last record: two steps back from 5 give 3.
  EXPECT_EQ(t.moveBy(-2), -2);
  EXPECT_EQ(t.recNo(), 3);
  t.last();
  EXPECT_EQ(t.recNo(), 5);
  t.locate(QStringLiteral("Code"), 2);
  EXPECT_EQ(t.recNo(), 2);
}

// A search that finds nothing leaves the table on its record: its fields, its number and the
// records either side, within and across small windows, with and without a filter that only
// memory can judge.
TEST_F(TableTest, AFailedSearchLeavesTheTableOnItsRecord) {
  for (int i = 1; i <= 7; ++i)
    addPerson(i, QStringLiteral("P%1").arg(i));
  // One way of searching that must find nothing; run returns whether it found a record. Only the
  // bookmark case uses the second argument.
  struct Search {
    const char *name;
    std::function<bool(Table &, const Bookmark &gone)> run;
  };
  const QList<Search> searches = {
      {"locate", [](Table &t, const Bookmark &) { return t.locate(QStringLiteral("Code"), 99); }},
      {"locate in any case",
       [](Table &t, const Bookmark &) {
         return t.locate(QStringLiteral("Name"), QStringLiteral("p99"), {.caseInsensitive = true});
       }},
      {"locate on two fields",
       [](Table &t, const Bookmark &) {
         // Code 3 and name P4 both exist, but in different records, so a search matching the
         // fields one by one would wrongly succeed.
         return t.locate({QStringLiteral("Code"), QStringLiteral("Name")}, {3, QStringLiteral("P4")});
       }},
      {"findKey", [](Table &t, const Bookmark &) { return t.findKey({99}); }},
      {"bookmark of a deleted record", [](Table &t, const Bookmark &gone) { return t.gotoBookmark(gone); }},
  };
  for (const bool filtered : {false, true}) {
    for (const Search &search : searches) {
      SCOPED_TRACE(std::string(search.name) + (filtered ? ", filtered" : ""));
      Table t(QStringLiteral("PEOPLE"));
      t.setWindowSize(2);
      if (filtered) {
        // Codes 2 and 6 left out by memory alone: every search reads through the filter.
        t.onFilterRecord = [](Dataset &ds) { return ds.field(QStringLiteral("Code")).asInteger() % 4 != 2; };
        t.setFiltered(true);
      }
      t.open();
      // Makes the stale bookmark: go to 7, remember it, delete it. The table then holds codes 1 to
      // 6, or 1, 3, 4 and 5 through the filter.
      ASSERT_TRUE(t.locate(QStringLiteral("Code"), 7));
      const Bookmark seven = t.bookmark();
      t.deleteRecord();
      const QList<int> before = filtered ? QList<int>{1, 3, 4, 5} : QList<int>{1, 2, 3, 4, 5, 6};
      ASSERT_TRUE(t.locate(QStringLiteral("Code"), 4));
      const int recNo = t.recNo();
      // Code 4 is record 4 unfiltered but record 3 when filtered, as the record number counts only
      // rows that pass.
      EXPECT_EQ(recNo, int(before.indexOf(4)) + 1);
      EXPECT_FALSE(search.run(t, seven));
      EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 4);
      EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("P4"));
      EXPECT_EQ(t.recNo(), recNo);
      t.next();
      EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 5);
      // The search is repeated after each move, so it also fails from other places in the two-row
      // window; the steps after it show that the neighbours are intact.
      EXPECT_FALSE(search.run(t, seven));
      t.prior();
      t.prior();
      EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 3);
      EXPECT_FALSE(search.run(t, seven));
      // From code 3 there remain 4, 5 and 6 unfiltered, which is 3 steps, but only 4 and 5 when
      // filtered, which is 2.
      EXPECT_EQ(t.moveBy(10), filtered ? 2 : 3);
      EXPECT_TRUE(t.eof());
      EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), before.last());
      // A record written after the failed search is found by the next.
      addPerson(8, QStringLiteral("P8"));
      EXPECT_FALSE(search.run(t, seven));
      EXPECT_TRUE(t.locate(QStringLiteral("Code"), 8));
      t.first();
      EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 1);
      // Puts the data back for the next pass, which expects codes 1 to 7: the added 8 goes and the
      // deleted 7 is created again.
      t.locate(QStringLiteral("Code"), 8);
      t.deleteRecord();
      t.first();
      addPerson(7, QStringLiteral("P7"));
    }
  }
}

TEST_F(TableTest, BookmarksReturnToTheRecord) {
  for (int i = 1; i <= 5; ++i)
    addPerson(i, QStringLiteral("P%1").arg(i));
  Table t(QStringLiteral("PEOPLE"));
  t.setWindowSize(2);
  t.open();
  t.moveBy(3);
  const Bookmark b = t.bookmark();
  // With two rows held at most, record 4 cannot remain in the buffer beside record 1, so returning
  // to the bookmark has to fetch it again.
  t.first();
  ASSERT_TRUE(t.gotoBookmark(b));
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 4);
  t.next();
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 5);
  t.gotoBookmark(b);
  // The delete moves on to record 5. The bookmark is then dead, and trying it returns false
  // without leaving 5.
  t.deleteRecord();
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 5);
  EXPECT_FALSE(t.bookmarkValid(b));
  EXPECT_FALSE(t.gotoBookmark(b));
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 5);
}

TEST_F(TableTest, DeletingTheLastRecordMovesToThePriorOne) {
  addPerson(1, QStringLiteral("A"));
  addPerson(2, QStringLiteral("B"));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  t.last();
  // There is no following record to take the deleted one's place, so the cursor steps back
  // instead.
  t.deleteRecord();
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 1);
  EXPECT_EQ(t.recordCount(), 1);
}

TEST_F(TableTest, PostOfARowChangedElsewhereIsRefusedAndTheEditKept) {
  addPerson(1, QStringLiteral("Orig"));
  // Sets up the database name OTHER, which has to exist before the second table is pointed at it;
  // the two tables then act as two users.
  kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
  Table mine(QStringLiteral("PEOPLE"));
  mine.open();
  Table theirs(QStringLiteral("PEOPLE"));
  theirs.setDatabaseName(QStringLiteral("OTHER"));
  theirs.open();

  // Both edits start from the same stored row, and theirs is posted first, so the row under mine
  // has changed by the time it posts.
  mine.edit();
  mine.field(QStringLiteral("Name")).setAsString(QStringLiteral("Mine"));
  theirs.edit();
  theirs.field(QStringLiteral("Name")).setAsString(QStringLiteral("Theirs"));
  ASSERT_TRUE(theirs.post());
  try {
    mine.post();
    FAIL() << "overwrote another user's change";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Conflict);
    EXPECT_EQ(e.message(), QStringLiteral("The record was changed by another user"));
  }
  // The refusal keeps the user's own text and the open edit, while the other user's value stays in
  // the database.
  EXPECT_EQ(mine.state(), DatasetState::Edit);
  EXPECT_EQ(mine.field(QStringLiteral("Name")).asString(), QStringLiteral("Mine"));
  Table check(QStringLiteral("PEOPLE"));
  check.open();
  EXPECT_EQ(check.field(QStringLiteral("Name")).asString(), QStringLiteral("Theirs"));
}

TEST_F(TableTest, DeletingARowAlreadyDeletedElsewhereIsNotAnError) {
  addPerson(1, QStringLiteral("Gone"));
  addPerson(2, QStringLiteral("Stays"));
  kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
  Table mine(QStringLiteral("PEOPLE"));
  mine.open();
  Table theirs(QStringLiteral("PEOPLE"));
  theirs.setDatabaseName(QStringLiteral("OTHER"));
  theirs.open();
  theirs.deleteRecord();
  // The row is already gone, which is what the delete wanted, so it counts as done and the cursor
  // moves on to code 2.
  EXPECT_NO_THROW(mine.deleteRecord());
  EXPECT_EQ(mine.field(QStringLiteral("Code")).asInteger(), 2);
}

TEST_F(TableTest, UniqueKeyViolationRaisesAndKeepsTheInsert) {
  addPerson(1, QStringLiteral("A"));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  t.append();
  t.field(QStringLiteral("Code")).setAsInteger(1);
  EXPECT_THROW(t.post(), DbError);
  EXPECT_EQ(t.state(), DatasetState::Insert);
  // The failed post left the insert open, so changing the key is enough to post the same row.
  t.field(QStringLiteral("Code")).setAsInteger(2);
  EXPECT_TRUE(t.post());
}

TEST_F(TableTest, CalculatedFieldsAreFilledOnEveryRecordAndNeverStored) {
  addPerson(1, QStringLiteral("Ann"), QStringLiteral("Rome"));
  addPerson(2, QStringLiteral("Bob"), QStringLiteral("Oslo"));
  Table t(QStringLiteral("PEOPLE"));
  t.addCalculatedField(QStringLiteral("Label"), FieldType::Alpha, 40);
  int calls = 0;
  // The handler may set Label although the table is in Browse; the same call from outside the
  // handler raises, as checked further down.
  t.onCalcFields = [&calls](Dataset &ds) {
    ++calls;
    ds.field(QStringLiteral("Label"))
        .setAsString(ds.field(QStringLiteral("Name")).asString() + QStringLiteral(" of ") +
                     ds.field(QStringLiteral("City")).asString());
  };
  t.open();
  EXPECT_EQ(t.field(QStringLiteral("Label")).asString(), QStringLiteral("Ann of Rome"));
  t.next();
  EXPECT_EQ(t.field(QStringLiteral("Label")).asString(), QStringLiteral("Bob of Oslo"));
  t.edit();
  t.field(QStringLiteral("City")).setAsString(QStringLiteral("Bergen"));
  // Setting City recalculates Label at once, before the post.
  EXPECT_EQ(t.field(QStringLiteral("Label")).asString(), QStringLiteral("Bob of Bergen"));
  EXPECT_TRUE(t.post());
  EXPECT_THROW(t.field(QStringLiteral("Label")).setAsString(QStringLiteral("x")), DbError);

  t.disableControls();
  // While controls are disabled, moves skip the calculation altogether; enabling them again
  // calculates the current record, so Label is right when next read.
  const int before = calls;
  t.first();
  t.next();
  EXPECT_EQ(calls, before);
  t.enableControls();
  EXPECT_EQ(t.field(QStringLiteral("Label")).asString(), QStringLiteral("Bob of Bergen"));

  // Automatic calculation off: setting fields no longer recalculates; the posted row does.
  t.setAutoCalcFields(false);
  t.edit();
  t.field(QStringLiteral("City")).setAsString(QStringLiteral("Bodo"));
  EXPECT_EQ(t.field(QStringLiteral("Label")).asString(), QStringLiteral("Bob of Bergen"));
  EXPECT_TRUE(t.post());
  EXPECT_EQ(t.field(QStringLiteral("Label")).asString(), QStringLiteral("Bob of Bodo"));
}

TEST_F(TableTest, ControlsDisabledHoldBackSignalsUntilEnabled) {
  addPerson(1, QStringLiteral("A"));
  addPerson(2, QStringLiteral("B"));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  int moves = 0;
  QObject::connect(&t, &Dataset::recordChanged, [&moves] { ++moves; });
  t.disableControls();
  t.next();
  t.first();
  // Two moves made while disabled are reported as one signal on enabling, even though the table is
  // back on the record it started from.
  EXPECT_EQ(moves, 0);
  t.enableControls();
  EXPECT_EQ(moves, 1);
  t.next();
  EXPECT_EQ(moves, 2);
}

TEST_F(TableTest, ControlsDisabledForAScopeComeBackHoweverItEnds) {
  addPerson(1, QStringLiteral("A"));
  addPerson(2, QStringLiteral("B"));
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  int moves = 0;
  QObject::connect(&t, &Dataset::recordChanged, [&moves] { ++moves; });
  {
    // The object disables controls for its lifetime and its destructor enables them, so the
    // held-back signal goes out at the closing brace.
    const ControlsDisabled quiet(t);
    t.next();
    EXPECT_TRUE(t.controlsDisabled());
    EXPECT_EQ(moves, 0);
  }
  EXPECT_FALSE(t.controlsDisabled());
  EXPECT_EQ(moves, 1);

  // An exception leaving the scope: the controls are on again, the move is replayed, the error
  // reaches the caller.
  EXPECT_THROW(
      {
        const ControlsDisabled quiet(t);
        t.first();
        throw DbError(DbErrorKind::General, QStringLiteral("rule failed"));
      },
      DbError);
  EXPECT_FALSE(t.controlsDisabled());
  EXPECT_EQ(moves, 2);

  // Nested scopes: the signals wait for the outer one.
  {
    const ControlsDisabled outer(t);
    {
      const ControlsDisabled inner(t);
      t.next();
    }
    // Disabling is counted: the inner scope's end only lowers the count, and the signal waits
    // until the outer one brings it to zero.
    EXPECT_TRUE(t.controlsDisabled());
    EXPECT_EQ(moves, 2);
  }
  EXPECT_EQ(moves, 3);
}

TEST_F(TableTest, ControlsDisabledPassOnWhatTheirEndRaisesUnlessAnotherErrorIsLeaving) {
  addPerson(1, QStringLiteral("A"));
  Table t(QStringLiteral("PEOPLE"));
  t.addCalculatedField(QStringLiteral("Label"), FieldType::Alpha, 20);
  bool failing = false;
  // Captures the flag by reference, so the tests can make the calculation fail at a chosen moment,
  // after open has already run it successfully.
  t.onCalcFields = [&failing](Dataset &ds) {
    if (failing)
      throw DbError(DbErrorKind::General, QStringLiteral("calculation failed"));
    ds.field(QStringLiteral("Label")).setAsString(ds.field(QStringLiteral("Name")).asString());
  };
  t.open();
  // Returns the message of the error that reached the caller, or empty text if none did.
  const auto messageOf = [](const std::function<void()> &run) {
    try {
      run();
    } catch (const DbError &e) {
      return e.message();
    }
    return QString();
  };
  struct Case {
    const char *name;
    bool ruleFails;
    const char *reaching;
  };
  // Enabling controls runs the calculation inside a destructor. Its error may leave only when no
  // other is in flight, since a second exception escaping during unwinding would end the program;
  // the first error therefore wins.
  const Case cases[] = {{"the scope ends normally: the calculation's error", false, "calculation failed"},
                        {"another error leaves: that one", true, "rule failed"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    failing = false;
    const QString message = messageOf([&] {
      const ControlsDisabled quiet(t);
      failing = true;  // the calculation run as the scope ends fails
      if (c.ruleFails)
        throw DbError(DbErrorKind::General, QStringLiteral("rule failed"));
    });
    EXPECT_EQ(message, QLatin1String(c.reaching));
    // Controls must be on again even though the calculation failed while they were being enabled.
    EXPECT_FALSE(t.controlsDisabled());
  }
  // With the calculation working again, one more empty scope shows that the earlier failures left
  // the table usable.
  failing = false;
  { const ControlsDisabled quiet(t); }
  EXPECT_EQ(t.field(QStringLiteral("Label")).asString(), QStringLiteral("A"));
}
