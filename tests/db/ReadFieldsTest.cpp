// A table walked with read fields: windows read only the fields named (with the index's and the
// link's), and every operation sees what a table reading whole rows sees; a field left out is
// read with its whole row, an edit and a delete start from the whole row.
#include "DbFixture.h"

#include "db/DbError.h"

#include <functional>

using namespace kivo::db;
using kivo::db::testing::DbTest;

namespace {

// Forty rows against cycles of seven names and five cities: several rows share each name and each
// city, and code 36 repeats both the name and the city of code 1.
constexpr int kReadFieldsPeople = 40;

// Every field of the current record as text, in field order.
QString readFieldsRecord(Dataset &ds) {
  QStringList out;
  for (int i = 0; i < ds.fieldCount(); ++i)
    out << ds.fieldAt(i).asString();
  // The separator keeps neighbouring values apart: without it "N1" before "2" and "N" before "12"
  // would give the same text.
  return out.join(QLatin1Char('|'));
}

// The whole stored table, read by a table of its own.
QStringList readFieldsStored() {
  Table t(QStringLiteral("PEOPLE"));
  t.open();
  QStringList out;
  for (t.first(); !t.eof(); t.next())
    out << readFieldsRecord(t);
  return out;
}

// Fills PEOPLE through a Table, with values computed from the code, so a test can work out any
// field of any row from its code alone.
class ReadFieldsTest : public DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    Table t(QStringLiteral("PEOPLE"));
    t.open();
    // Code 10, for example, gets name N3 (10 % 7), City 0 (10 % 5), a birth date 1000 days after
    // the start of 1970, price 10005, active true and Note 10.
    for (int i = 1; i <= kReadFieldsPeople; ++i) {
      t.append();
      t.field(QStringLiteral("Code")).setAsInteger(i);
      t.field(QStringLiteral("Name")).setAsString(QStringLiteral("N%1").arg(i % 7));
      t.field(QStringLiteral("City")).setAsString(QStringLiteral("City %1").arg(i % 5));
      t.field(QStringLiteral("Born")).setAsDate(QDate(1970, 1, 1).addDays(i * 100));
      t.field(QStringLiteral("Price")).setAsFloat(1000.5 * i);
      t.field(QStringLiteral("Active")).setAsBoolean(i % 2 == 0);
      // Codes divisible by three get a null string, so the comparisons of whole records also cover
      // rows without notes.
      t.field(QStringLiteral("Notes")).setAsString(i % 3 ? QStringLiteral("Note %1").arg(i) : QString());
      ASSERT_TRUE(t.post());
    }
  }
};

// One operation on an open PEOPLE table on its third record; what it shows is compared between a
// table reading Code and Name only and one reading whole rows.
struct ReadFieldsCase {
  const char *name;
  // Called with the cursor already on the third record. It returns whatever it saw as text, and
  // both runs must return equal lists, so nothing that differs from run to run may go into it.
  std::function<QStringList(Table &)> act;
  bool readsWhole;  // whether the table reading Code and Name reads a row whole for it
};
// GoogleTest finds this overload by argument lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const ReadFieldsCase &row, std::ostream *out) { *out << row.name; }

class ReadFieldsCaseTest : public ReadFieldsTest, public ::testing::WithParamInterface<ReadFieldsCase> {};

// Runs the operation twice, first on a table reading whole rows as the reference, then on one with
// read fields. It compares what was shown and what was stored, then checks whether whole rows had
// to be fetched.
TEST_P(ReadFieldsCaseTest, ShowsAndStoresWhatAWholeRowTableDoes) {
  const ReadFieldsCase &c = GetParam();
  QStringList shown[2], after[2];
  int wholeReads = 0;
  // The flag doubles as the array index: slot 0 holds the whole-row run, slot 1 the run with read
  // fields.
  for (const bool partial : {false, true}) {
    if (partial) {  // the same data again for the second run
      // GoogleTest has called SetUp once for the first run, whose operation may have edited or
      // deleted rows. Calling it again by hand gives the second run the same start.
      SetUp();
      // A failed ASSERT inside SetUp returns from SetUp alone, so the test has to look for it here
      // or it would go on with half-filled data.
      if (HasFatalFailure())
        return;
    }
    Table t(QStringLiteral("PEOPLE"));
    // Set before the open, so that the first window is already read with these fields. The names
    // are in lower case while the cases ask for "Code" and "Name", so matching must ignore case.
    if (partial)
      t.setReadFields({QStringLiteral("code"), QStringLiteral("name")});
    t.open();
    // From the first record two steps on, to code 3: the edit and delete cases work on a row with
    // records on both sides.
    t.moveBy(2);
    shown[partial] = c.act(t);
    // Read while the table under test is still open, through a separate Table, whose own reads do
    // not enter the count taken from t below.
    after[partial] = readFieldsStored();
    if (partial)
      wholeReads = t.wholeRowReads();
  }
  EXPECT_EQ(shown[1], shown[0]);
  EXPECT_EQ(after[1], after[0]);
  // The flag tells whether whole reads happened, not how many; an unexpected one means a window
  // came without a field it should have carried.
  if (c.readsWhole)
    EXPECT_GT(wholeReads, 0);
  else
    EXPECT_EQ(wholeReads, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ReadFieldsCaseTest,
    ::testing::Values(ReadFieldsCase{"WalkOfTheNamedField",
                                     [](Table &tb) {
                                       QStringList out;
                                       for (tb.first(); !tb.eof(); tb.next())
                                         out << tb.field(QStringLiteral("Code")).asString() +
                                                    tb.field(QStringLiteral("Name")).asString();
                                       // The way back starts from last() because the first loop
                                       // ended at eof; it checks that windows read backwards carry
                                       // the named field as well.
                                       for (tb.last(); !tb.bof(); tb.prior())
                                         out << tb.field(QStringLiteral("Name")).asString();
                                       return out;
                                     },
                                     false},
                      ReadFieldsCase{"EveryFieldOfEveryRow",
                                     [](Table &tb) {
                                       QStringList out;
                                       for (tb.first(); !tb.eof(); tb.next())
                                         out << readFieldsRecord(tb);
                                       return out;
                                     },
                                     true},
                      ReadFieldsCase{"EditOfTheNamedField",
                                     [](Table &tb) {
                                       EXPECT_TRUE(tb.edit());
                                       tb.field(QStringLiteral("Name")).setAsString(QStringLiteral("Edited"));
                                       EXPECT_TRUE(tb.post());
                                       return QStringList{readFieldsRecord(tb)};
                                     },
                                     true},
                      ReadFieldsCase{"EditOfAFieldLeftOut",
                                     [](Table &tb) {
                                       EXPECT_TRUE(tb.edit());
                                       tb.field(QStringLiteral("Price")).setAsFloat(7.25);
                                       EXPECT_TRUE(tb.post());
                                       // Leaving the row and coming back shows the posted price as
                                       // the table gives it on a new visit, not just as the edit
                                       // left it.
                                       tb.next();
                                       tb.prior();
                                       return QStringList{readFieldsRecord(tb)};
                                     },
                                     true},
                      ReadFieldsCase{"CancelledEdit",
                                     [](Table &tb) {
                                       EXPECT_TRUE(tb.edit());
                                       tb.field(QStringLiteral("City")).setAsString(QStringLiteral("Gone"));
                                       EXPECT_TRUE(tb.cancel());
                                       // Neither the record shown here nor the stored table
                                       // compared afterwards may contain "Gone".
                                       return QStringList{readFieldsRecord(tb)};
                                     },
                                     true},
                      ReadFieldsCase{"Delete",
                                     [](Table &tb) {
                                       EXPECT_TRUE(tb.deleteRecord());
                                       // After the delete the cursor stands on the following
                                       // record, so this shows code 4 and a count of 39.
                                       return QStringList{readFieldsRecord(tb), QString::number(tb.recordCount())};
                                     },
                                     true},
                      ReadFieldsCase{"GridPeek",
                                     [](Table &tb) {
                                       QStringList out;
                                       // Takes values by row and field index instead of through
                                       // the current record, so fields left out must also be found
                                       // for rows the cursor is not on.
                                       for (const Row &r : tb.peekRows(Bookmark{}, true, 4, 10))
                                         for (int i = 0; i < tb.fieldCount(); ++i)
                                           out << tb.rowValue(r, i).toString();
                                       return out;
                                     },
                                     true},
                      ReadFieldsCase{"FilterByAFieldLeftOut",
                                     [](Table &tb) {
                                       // City is not among the read fields and every field of the
                                       // passing rows is shown, yet the case expects no separate
                                       // whole-row reads: with a filter on, the windows themselves
                                       // have to bring everything. Eight rows pass, codes 2, 7 and
                                       // so on up to 37.
                                       tb.onFilterRecord = [](Dataset &ds) {
                                         return ds.field(QStringLiteral("City")).asString() == QLatin1String("City 2");
                                       };
                                       tb.setFiltered(true);
                                       QStringList out;
                                       for (tb.first(); !tb.eof(); tb.next())
                                         out << readFieldsRecord(tb);
                                       return out;
                                     },
                                     false},
                      ReadFieldsCase{"AnotherIndexOrder",
                                     [](Table &tb) {
                                       // City is left out of the read fields but comes with the
                                       // windows as a field of the index, hence no whole reads.
                                       // Codes 5 and 40 share both City 0 and N5, so showing Code
                                       // also compares how ties are ordered.
                                       tb.setIndexName(QStringLiteral("City_Name"));
                                       QStringList out;
                                       for (tb.first(); !tb.eof(); tb.next())
                                         out << tb.field(QStringLiteral("City")).asString() +
                                                    tb.field(QStringLiteral("Name")).asString() +
                                                    tb.field(QStringLiteral("Code")).asString();
                                       return out;
                                     },
                                     false},
                      ReadFieldsCase{"LocateAndFind",
                                     [](Table &tb) {
                                       QStringList out;
                                       EXPECT_TRUE(tb.locate(QStringLiteral("City"), QStringLiteral("City 3")));
                                       out << tb.field(QStringLiteral("Code")).asString();
                                       // findNearest gets a bare key value without a field name,
                                       // so the index on the name must be chosen first. Six rows
                                       // are named N4, and the code shown tells whether both
                                       // tables stop on the same one.
                                       tb.setIndexName(QStringLiteral("Name_Order"));
                                       tb.findNearest({QStringLiteral("N4")});
                                       out << tb.field(QStringLiteral("Code")).asString()
                                           << tb.field(QStringLiteral("Name")).asString();
                                       return out;
                                     },
                                     false},
                      ReadFieldsCase{"WindowHandlerReadingAFieldLeftOut",
                                     [](Table &tb) {
                                       QStringList out;
                                       // Set after the open, so it sees the windows fetched by
                                       // first() below. It asks for Born, which those windows
                                       // lack, while the fetch is still being handled.
                                       tb.onFetchWindow = [&out](Dataset &ds, const QList<Row> &rows) {
                                         for (const Row &r : rows)
                                           out << ds.rowValue(r, ds.fieldIndex(QStringLiteral("Born"))).toString();
                                       };
                                       tb.first();
                                       // The handler holds a reference to the local list, and the
                                       // table outlives this function, so it is removed before the
                                       // list goes out of scope.
                                       tb.onFetchWindow = {};
                                       return out;
                                     },
                                     true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(ReadFieldsTest, AFieldLeftOutIsReadWithItsRowOnceAndTheCalculationsFieldsAreRead) {
  Table t(QStringLiteral("PEOPLE"));
  t.addCalculatedField(QStringLiteral("Label"), FieldType::Alpha, 40);
  t.onCalcFields = [](Dataset &ds) {
    ds.field(QStringLiteral("Label"))
        .setAsString(ds.field(QStringLiteral("City")).asString() + QLatin1Char('/') +
                     ds.field(QStringLiteral("Price")).asString());
  };
  // Declares what the handler above reads. Without it, City and Price would be missing from the
  // windows and each calculated row would cost a whole read, which the count of 0 below rules out.
  t.setCalculationReads({QStringLiteral("City"), QStringLiteral("Price")});
  t.setReadFields({QStringLiteral("Name"), QStringLiteral("Label")});  // a calculated name is no column
  t.open();
  // Code 3, for example, must give "City 3/3001.5". Code is not named in the read fields but is
  // available as the index's field.
  for (t.first(); !t.eof(); t.next())
    EXPECT_EQ(t.field(QStringLiteral("Label")).asString(),
              QStringLiteral("City %1/%2")
                  .arg(t.field(QStringLiteral("Code")).asInteger() % 5)
                  .arg(1000.5 * t.field(QStringLiteral("Code")).asInteger(), 0, 'g', 15));
  EXPECT_EQ(t.wholeRowReads(), 0) << "the calculation's fields came with the windows";

  // Code 4 has a value to recognise in each field left out: Note 4 as 4 is not divisible by three,
  // 400 days for the date, and active because it is even. Notes triggers the read; Born and Active
  // are then served from the same row.
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 4));
  EXPECT_EQ(t.field(QStringLiteral("Notes")).asString(), QStringLiteral("Note 4"));
  EXPECT_EQ(t.field(QStringLiteral("Born")).asDate(), QDate(1970, 1, 1).addDays(400));
  EXPECT_TRUE(t.field(QStringLiteral("Active")).asBoolean());
  EXPECT_EQ(t.wholeRowReads(), 1) << "one read of the whole row for every field left out";

  EXPECT_THROW(t.setReadFields({QStringLiteral("NoSuchField")}), DbError);
}

TEST_F(ReadFieldsTest, AnEditOfARowAnotherWorkstationChangedIsRefusedAsAConflict) {
  kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
  Table t(QStringLiteral("PEOPLE"));
  t.setReadFields({QStringLiteral("Name")});
  t.open();
  // The row must be held before the other workstation saves, since the conflict rests on the state
  // it had at this read.
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 3));
  // The other workstation changes a field this walk did not read: the edit reads it as stored
  // now, but the row was read before that change, so its post must not pass as a fresh one.
  ASSERT_NO_FATAL_FAILURE(kivo::test::saveOnSecondWorkstation(QStringLiteral("OTHER"), QStringLiteral("PEOPLE"), 3,
                                                              QStringLiteral("City"), QStringLiteral("Theirs")));
  ASSERT_TRUE(t.edit());
  // A different field from the one changed elsewhere: the conflict is found for the row as a
  // whole, not field by field.
  t.field(QStringLiteral("Name")).setAsString(QStringLiteral("Mine"));
  try {
    t.post();
    ADD_FAILURE() << "the post of a changed row went through";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::Conflict);
  }
  // The refused edit is dropped before the refresh, so the values below come from the database:
  // their city is there, and N3 (3 % 7) shows that "Mine" was never stored.
  t.cancel();
  t.refresh();
  EXPECT_EQ(t.field(QStringLiteral("City")).asString(), QStringLiteral("Theirs"));
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("N3"));
}

TEST_F(ReadFieldsTest, ARowAnotherWorkstationDeletedCannotBeReadButDeletesQuietly) {
  kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
  Table t(QStringLiteral("PEOPLE"));
  t.setReadFields({QStringLiteral("Name")});
  t.open();
  // Puts row 5 in the window before it is deleted elsewhere; the fields read by then stay
  // readable, the others have no stored row to come from.
  ASSERT_TRUE(t.locate(QStringLiteral("Code"), 5));
  {
    Table theirs(QStringLiteral("PEOPLE"));
    theirs.setDatabaseName(QStringLiteral("OTHER"));
    theirs.open();
    ASSERT_TRUE(theirs.locate(QStringLiteral("Code"), 5));
    ASSERT_TRUE(theirs.deleteRecord());
  }
  EXPECT_EQ(t.field(QStringLiteral("Name")).asString(), QStringLiteral("N5")) << "read with the window";
  // A blank value here would be indistinguishable from an empty city, so the failed read has to
  // surface as an error of kind NotFound.
  try {
    (void)t.field(QStringLiteral("City")).asString();
    ADD_FAILURE() << "a field of a deleted row read as blank";
  } catch (const DbError &e) {
    EXPECT_EQ(e.kind(), DbErrorKind::NotFound);
  }
  // The row being gone already is the result asked for, so the delete succeeds and the cursor
  // moves on to code 6. Its city, City 1 (6 % 5), is again a field left out, which shows that
  // reading whole rows still works after the failed read.
  EXPECT_TRUE(t.deleteRecord());
  EXPECT_EQ(t.field(QStringLiteral("Code")).asInteger(), 6);
  EXPECT_EQ(t.field(QStringLiteral("City")).asString(), QStringLiteral("City 1"));
}

}  // namespace
