// The grid model: rows and columns follow the dataset, big tables read in blocks, the view's
// current row and the current record move together, cells edit through the dataset.
#include "ui/DatasetModel.h"

#include "DataWidgetFixture.h"

#include "db/MemDataset.h"
#include "db/Query.h"

#include <QSignalSpy>
#include <QTableView>

namespace {

using kivo::DatasetModel;
using kivo::DataSource;
using kivo::GridLink;
using kivo::db::DatasetState;
using kivo::db::FieldType;
using kivo::db::Table;

// Base of the plain grid tests and of the two parameterised suites further down, which derive from
// it to use text() as well.
class DatasetModelTest : public kivo::test::DataWidgetTest {
protected:
  // Reads with data()'s default role, so tests compare what a cell displays. An invalid QVariant
  // also turns into "", so an empty result alone does not prove that the row exists; check
  // rowCount() first.
  static QString text(const DatasetModel &m, int row, int column) { return m.data(m.index(row, column)).toString(); }
};

// One model stays attached while the table is appended to, deleted from, filtered and closed. The
// test never asks the model to refresh, so every new row count has to come from the model
// following the dataset by itself.
TEST_F(DatasetModelTest, ColumnsAreFieldsAndRowsFollowTheDataset) {
  addHouse(1, "Alpha", "Avonside", "Y");
  addHouse(2, "Bravo");
  Table t("HOUSES");
  t.addCalculatedField("Label", FieldType::Alpha, 40);
  t.onCalcFields = [](kivo::db::Dataset &ds) {
    ds.field("Label").setAsString(ds.field("Name").asString() + " #" + ds.field("Code").asString());
  };
  // Label is added and given its handler before the open, so the field count compared with the
  // column count below includes it, as the last column.
  t.open();
  DataSource src(&t);
  DatasetModel m(&src);

  ASSERT_EQ(m.columnCount(), t.fieldCount());
  EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Code");
  EXPECT_EQ(m.fieldOfColumn(m.columnCount() - 1), "Label");
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(text(m, 0, m.columnOfField("Name")), "Alpha");
  EXPECT_EQ(text(m, 1, m.columnOfField("Label")), "Bravo #2");
  EXPECT_EQ(text(m, 1, m.columnOfField("Suburb")), "");  // NULL shows empty

  t.append();
  t.field("Code").setAsInteger(3);
  t.field("Name").setAsString("Charlie");
  ASSERT_TRUE(t.post());
  ASSERT_EQ(m.rowCount(), 3);
  EXPECT_EQ(text(m, 2, m.columnOfField("Name")), "Charlie");

  // Removing house 1 moves the others up one: Bravo goes from row 1 to row 0, so rows held from
  // before the delete must not be shown under their old numbers.
  ASSERT_TRUE(t.locate("Code", 1));
  ASSERT_TRUE(t.deleteRecord());
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(text(m, 0, m.columnOfField("Name")), "Bravo");

  // Only Charlie passes the filter, so code 3 moves from row 1 to row 0.
  t.setFilter("Name = 'Charlie'");
  t.setFiltered(true);
  ASSERT_EQ(m.rowCount(), 1);
  EXPECT_EQ(text(m, 0, 0), "3");

  t.close();
  EXPECT_EQ(m.rowCount(), 0);
}

TEST_F(DatasetModelTest, ChosenColumnsShowTheirTitles) {
  addHouse(1, "Alpha", "Avonside");
  Table t("HOUSES");
  t.open();
  DataSource src(&t);
  DatasetModel m(&src);
  // Field names match without regard to case: "suburb" finds Suburb. One title is given for two
  // columns, so the second column falls back to its field name, Name.
  m.setColumns({"suburb", "Name"}, {"Suburb of house"});
  ASSERT_EQ(m.columnCount(), 2);
  EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Suburb of house");
  EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Name");
  EXPECT_EQ(text(m, 0, 0), "Avonside");
  // An unknown field name throws instead of giving an empty column.
  EXPECT_THROW(m.setColumns({"NoSuchField"}), kivo::db::DbError);
}

TEST_F(DatasetModelTest, BigTableIsReadInBlocksAsTheViewScrolls) {
  const int total = 20000;
  addHouses(total);
  Table t("HOUSES");
  int scrolls = 0;
  t.afterScroll = [&](kivo::db::Dataset &) { ++scrolls; };
  t.open();
  // Drops whatever scroll events the open itself raised, so the zero expected at the end counts
  // only what happens after the grid is attached.
  scrolls = 0;
  DataSource src(&t);
  DatasetModel m(&src);
  QTableView view;
  view.resize(400, 300);
  new GridLink(&view, &m);
  view.show();

  ASSERT_EQ(m.rowCount(), total);
  EXPECT_EQ(text(m, 0, 1), "H1");
  view.scrollToBottom();
  // Rows count from 0 and codes from 1: row 19999 holds code 20000, and row 19998 holds the name
  // H19999.
  EXPECT_EQ(text(m, total - 1, 0), QString::number(total));
  EXPECT_EQ(text(m, total - 2, 1), QString("H%1").arg(total - 1));
  // The middle, then next to it: found from what was read before, never from the whole table.
  EXPECT_EQ(text(m, 12345, 0), "12346");
  const qint64 readBefore = m.rowsRead();
  // Row 12456 is 111 rows past the one just read. Reaching it may cost two blocks at most, however
  // far it lies from either end of the table.
  EXPECT_EQ(text(m, 12456, 0), "12457");
  EXPECT_LE(m.rowsRead() - readBefore, 2 * m.blockSize());
  EXPECT_EQ(text(m, 150, 0), "151");

  // rowsRead() adds up over the whole test, while cachedRowCount() is what the model holds now.
  // After visits to the top, the bottom and the middle, the first must stay under 10000 and the
  // second within the block limit.
  EXPECT_LT(m.rowsRead(), total / 2);
  EXPECT_LE(m.cachedRowCount(), m.maxCachedBlocks() * m.blockSize());
  EXPECT_LE(t.bufferedRowCount(), t.windowSize());
  // Reading for the grid left the dataset where it was, without scroll events.
  EXPECT_EQ(t.field("Code").asInteger(), 1);
  EXPECT_EQ(t.recNo(), 1);
  EXPECT_EQ(scrolls, 0);
  // Moving on from record 1 has to give code 2. This shows that the table's real position was
  // kept, not just the values of its current record.
  EXPECT_TRUE(t.next());
  EXPECT_EQ(t.field("Code").asInteger(), 2);
}

// Checks both directions in turn: setCurrentIndex() must move the table, and locate(), last() and
// prior() must move the view. View rows count from 0 and codes from 1, so row 5 is code 6.
TEST_F(DatasetModelTest, ViewRowAndCurrentRecordMoveTogether) {
  addHouses(500);
  Table t("HOUSES");
  t.open();
  DataSource src(&t);
  DatasetModel m(&src);
  QTableView view;
  new GridLink(&view, &m);
  view.show();
  // Linking alone puts the view on the table's current record; nothing has set an index yet.
  EXPECT_EQ(view.currentIndex().row(), 0);

  view.setCurrentIndex(m.index(5, 1));
  EXPECT_EQ(t.field("Code").asInteger(), 6);
  EXPECT_EQ(m.currentRow(), 5);

  ASSERT_TRUE(t.locate("Code", 250));
  EXPECT_EQ(view.currentIndex().row(), 249);
  EXPECT_EQ(view.currentIndex().column(), 1);  // the column the user was in stays
  ASSERT_TRUE(t.last());
  EXPECT_EQ(view.currentIndex().row(), 499);
  ASSERT_TRUE(t.prior());
  EXPECT_EQ(view.currentIndex().row(), 498);

  view.setCurrentIndex(m.index(3, 0));
  EXPECT_EQ(t.recNo(), 4);
}

TEST_F(DatasetModelTest, EditedCellIsPostedWhenTheRowIsLeft) {
  addHouse(1, "Alpha");
  addHouse(2, "Bravo");
  Table t("HOUSES");
  t.open();
  DataSource src(&t);
  DatasetModel m(&src);
  QTableView view;
  new GridLink(&view, &m);
  const int name = m.columnOfField("Name");

  ASSERT_TRUE(m.flags(m.index(1, name)) & Qt::ItemIsEditable);
  // The table still stands on house 1 here. Setting a cell of row 1 must first make house 2 the
  // current record and then start the edit, or the value would land in the wrong house.
  ASSERT_TRUE(m.setData(m.index(1, name), "Beta"));
  EXPECT_EQ(t.state(), DatasetState::Edit);
  EXPECT_EQ(t.field("Code").asInteger(), 2);
  EXPECT_EQ(text(m, 1, name), "Beta");  // the edit shows before it is posted
  EXPECT_EQ(stored(2, "Name"), "Bravo");

  // Leaving the row is what posts: the view's move to row 0 reaches the table through the link,
  // and the pending edit is written before the record changes.
  view.setCurrentIndex(m.index(0, name));
  EXPECT_EQ(t.state(), DatasetState::Browse);
  EXPECT_EQ(stored(2, "Name"), "Beta");
  EXPECT_EQ(text(m, 1, name), "Beta");
}

TEST_F(DatasetModelTest, CellValueTheFieldCannotTakeIsReportedAndNotSet) {
  addHouse(1, "Alpha");
  Table t("HOUSES");
  t.open();
  DataSource src(&t);
  DatasetModel m(&src);
  kivo::test::ScriptedDialogs dialogs;
  // The expected message is scripted before setData() is called, because the error is reported
  // during that call.
  dialogs.expect("message", "is not a valid value for field 'Price'").type(kivo::MsgType::Error);
  // A refused value makes setData() return false, and the field keeps its NULL instead of taking a
  // partial or zero value.
  EXPECT_FALSE(m.setData(m.index(0, m.columnOfField("Price")), "lots"));
  EXPECT_TRUE(t.field("Price").isNull());
}

TEST_F(DatasetModelTest, InsertedRecordShowsAsItsOwnRowUntilCancelled) {
  addHouse(1, "Alpha");
  addHouse(2, "Bravo");
  Table t("HOUSES");
  t.open();
  // Puts the table on Bravo, so the insert below opens its new row at row 1 and pushes Bravo down
  // to row 2.
  ASSERT_TRUE(t.next());
  DataSource src(&t);
  DatasetModel m(&src);
  QTableView view;
  new GridLink(&view, &m);
  const int name = m.columnOfField("Name");

  ASSERT_TRUE(t.insert());
  ASSERT_EQ(m.rowCount(), 3);
  EXPECT_EQ(m.currentRow(), 1);
  EXPECT_EQ(view.currentIndex().row(), 1);
  t.field("Name").setAsString("New");
  EXPECT_EQ(text(m, 1, name), "New");
  EXPECT_EQ(text(m, 2, name), "Bravo");

  // Cancelling takes the extra row away again. Bravo returns to row 1, and both the model's
  // current row and the view's stay at 1.
  ASSERT_TRUE(t.cancel());
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(text(m, 1, name), "Bravo");
  EXPECT_EQ(m.currentRow(), 1);
  EXPECT_EQ(view.currentIndex().row(), 1);
}

// One way of allowing or blocking an edit. The name becomes the suffix of the test's name, so it
// must be unique and hold no spaces. The editable value is the single answer expected from the
// flags, from setData() and from the dataset state.
struct EditableCase {
  const char *name;
  bool modelReadOnly;
  bool autoEdit;
  const char *field;
  bool editable;
};

class DatasetModelEditable : public DatasetModelTest, public ::testing::WithParamInterface<EditableCase> {};

TEST_P(DatasetModelEditable, CellsAreEditableOnlyWhenEverythingAllows) {
  const EditableCase &c = GetParam();
  addHouse(1, "Alpha");
  Table t("HOUSES");
  t.addCalculatedField("Label", FieldType::Alpha, 20);
  t.open();
  DataSource src(&t);
  src.setAutoEdit(c.autoEdit);
  DatasetModel m(&src);
  m.setReadOnly(c.modelReadOnly);
  const QModelIndex cell = m.index(0, m.columnOfField(c.field));
  EXPECT_EQ(bool(m.flags(cell) & Qt::ItemIsEditable), c.editable);
  // The flag and the write must agree, since code can call setData() without looking at the flags.
  // "9" suits both text fields used here, so a refusal comes from the permissions and not from the
  // value. A refused write must also leave the table in Browse.
  EXPECT_EQ(m.setData(cell, "9"), c.editable);
  EXPECT_EQ(t.state(), c.editable ? DatasetState::Edit : DatasetState::Browse);
}

// The first case allows everything; each of the others changes one condition from it, so a failure
// points at that condition.
INSTANTIATE_TEST_SUITE_P(Cases, DatasetModelEditable,
                         ::testing::Values(EditableCase{"StoredField", false, true, "Name", true},
                                           EditableCase{"CalculatedField", false, true, "Label", false},
                                           EditableCase{"ReadOnlyGrid", true, true, "Name", false},
                                           EditableCase{"AutoEditOff", false, false, "Name", false}),
                         [](const ::testing::TestParamInfo<EditableCase> &row) { return std::string(row.param.name); });

TEST_F(DatasetModelTest, DisabledSourceShowsNothing) {
  addHouse(1, "Alpha");
  Table t("HOUSES");
  t.open();
  DataSource src(&t);
  DatasetModel m(&src);
  ASSERT_EQ(m.rowCount(), 1);
  // Only the source is switched off. The table stays open, so enabling the source again brings the
  // row back without a new open.
  src.setEnabled(false);
  EXPECT_EQ(m.rowCount(), 0);
  src.setEnabled(true);
  EXPECT_EQ(m.rowCount(), 1);
}

TEST_F(DatasetModelTest, RowDeletedElsewhereIsDroppedWhenTheViewMovesToIt) {
  addHouse(1, "Alpha");
  addHouse(2, "Bravo");
  addHouse(3, "Charlie");
  Table t("HOUSES");
  t.open();
  DataSource src(&t);
  DatasetModel m(&src);
  QTableView view;
  new GridLink(&view, &m);
  EXPECT_EQ(text(m, 2, 0), "3");  // read into the grid
  {
    // A second Table deletes house 3 behind the back of the first one. No events are run before
    // the view moves, so the grid still offers row 2 from its earlier read.
    Table other("HOUSES");
    other.open();
    ASSERT_TRUE(other.locate("Code", 3));
    ASSERT_TRUE(other.deleteRecord());
  }
  // The move finds no record behind the row. The table stays on house 1, the count falls from 3 to
  // 2, and the view is sent back from row 2 to row 0.
  view.setCurrentIndex(m.index(2, 0));
  EXPECT_EQ(t.field("Code").asInteger(), 1);
  EXPECT_EQ(m.rowCount(), 2);
  EXPECT_EQ(view.currentIndex().row(), 0);
}

}  // namespace

namespace {

TEST_F(DatasetModelTest, RowsWrittenByAnotherDatasetAppearOnceEventsRun) {
  addHouse(1, "Alpha");
  Table t("HOUSES");
  t.open();
  DataSource src(&t);
  DatasetModel m(&src);
  ASSERT_EQ(m.rowCount(), 1);
  addHouse(2, "Bravo");
  // The new row is looked for only after the pending events have run. The table stays on house 1
  // while the row count grows.
  QCoreApplication::processEvents();
  ASSERT_EQ(m.rowCount(), 2);
  EXPECT_EQ(text(m, 1, m.columnOfField("Name")), "Bravo");
  EXPECT_EQ(t.field("Code").asInteger(), 1);
}

}  // namespace

namespace {

TEST_F(DatasetModelTest, ReadingForTheGridKeepsARecordPostedOutOfTheFilterCurrent) {
  for (int code = 1; code <= 5; ++code)
    addHouse(code, QString("H%1").arg(code), "Avonside");
  Table t("HOUSES");
  t.setFilter("Suburb = 'Avonside'");
  t.setFiltered(true);
  t.open();
  DataSource src(&t);
  DatasetModel m(&src);
  ASSERT_TRUE(t.next());
  ASSERT_TRUE(t.edit());
  t.field("Suburb").setAsString("Belfast");
  ASSERT_TRUE(t.post());  // code 2 no longer passes the filter but stays current
  // Codes 1, 3, 4 and 5 still pass the filter, so row 3 is code 5, although the current record,
  // code 2, has no row among them.
  ASSERT_EQ(m.rowCount(), 4);
  EXPECT_EQ(text(m, 3, 0), "5");  // the grid reads rows away from the current record
  EXPECT_EQ(t.field("Code").asInteger(), 2);
  // From code 2 the next record is 3. Had the read of row 3 moved the table and not brought it
  // back, this step would start from code 5 instead.
  ASSERT_TRUE(t.next());
  EXPECT_EQ(t.field("Code").asInteger(), 3);
}

}  // namespace

namespace {

TEST_F(DatasetModelTest, QueryWithoutATableToWriteIsShownReadOnly) {
  addHouse(1, "Alpha", "Avonside");
  addHouse(2, "Bravo", "Belfast");
  kivo::db::Query q;
  // The parameter leaves only Bravo. Both ways to edit are then checked, the flag and a direct
  // setData(), and both must refuse.
  q.setSql("SELECT code, name FROM houses WHERE suburb = :suburb");
  q.setParam("suburb", "Belfast");
  q.open();
  DataSource src(&q);
  DatasetModel m(&src);
  ASSERT_EQ(m.rowCount(), 1);
  EXPECT_EQ(text(m, 0, m.columnOfField("name")), "Bravo");
  EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_FALSE(m.setData(m.index(0, 0), "5"));
}

TEST_F(DatasetModelTest, InMemoryDatasetIsShownAndEdited) {
  kivo::db::MemDataset mem;
  mem.addField("Code", FieldType::Long).addField("Description", FieldType::Alpha, 10);
  mem.open();
  DataSource src(&mem);
  DatasetModel m(&src);
  for (int code : {3, 1, 2}) {
    ASSERT_TRUE(mem.append());
    mem.field("Code").setAsInteger(code);
    ASSERT_TRUE(mem.post());
  }
  // The records were appended as 3, 1, 2 and now show as 1, 2, 3, so row 1 below is code 2, the
  // last one appended.
  mem.setIndexFieldNames("Code");
  ASSERT_EQ(m.rowCount(), 3);
  EXPECT_EQ(text(m, 0, 0), "1");
  EXPECT_EQ(text(m, 2, 0), "3");
  ASSERT_TRUE(m.setData(m.index(1, 1), "Second"));
  // No view is linked in this test, so nothing leaves the row, and the edit has to be posted by
  // hand.
  ASSERT_TRUE(mem.post());
  EXPECT_EQ(text(m, 1, 1), "Second");
  EXPECT_EQ(mem.field("Code").asInteger(), 2);
}

}  // namespace

namespace {

TEST_F(DatasetModelTest, AnotherIndexOrderIsShownAtOnce) {
  addHouse(1, "Zulu");
  addHouse(2, "Alpha");
  Table t("HOUSES");
  t.open();
  DataSource src(&t);
  DatasetModel m(&src);
  // Reads row 0 in the first order, so the check after the index change fails if the model goes on
  // showing rows it already holds.
  EXPECT_EQ(text(m, 0, 0), "1");
  t.setIndexName("Name_Order");
  EXPECT_EQ(text(m, 0, 0), "2");
  EXPECT_EQ(m.currentRow(), 1);  // still on house 1, now second
}

}  // namespace

namespace {

struct WaitingGridCase {
  const char *name;
  bool gridBeforeOpen;  // the grid is given the closed table, which then opens
};

class DatasetModelOverWaitingTable : public DatasetModelTest, public ::testing::WithParamInterface<WaitingGridCase> {};

// A table opened with its first read waiting: the grid shows its rows and its current record, and
// the read the grid makes reaches the model as whole changes, never one inside its own reset.
TEST_P(DatasetModelOverWaitingTable, TheGridShowsTheRowsAndFollowsTheRecord) {
  addHouse(1, "Alpha");
  addHouse(2, "Bravo");
  addHouse(3, "Charlie");
  Table t("HOUSES");
  // With this set, open() can return while the first read is still pending, as the second branch
  // below asserts before it attaches the source.
  t.setReadFirstWhenUsed(true);
  DataSource src(nullptr);
  DatasetModel m(&src);
  bool resetting = false;
  QStringList changesInsideReset;
  // The flag is up from the start of a model reset to its end, and an insert or remove announced
  // in between is noted by name. The signals are connected before the source gets its table, so
  // changes caused by attaching or opening are caught too.
  QObject::connect(&m, &QAbstractItemModel::modelAboutToBeReset, [&] { resetting = true; });
  QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { resetting = false; });
  QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeInserted, [&] {
    if (resetting)
      changesInsideReset << QStringLiteral("insert");
  });
  QObject::connect(&m, &QAbstractItemModel::rowsAboutToBeRemoved, [&] {
    if (resetting)
      changesInsideReset << QStringLiteral("remove");
  });
  // The read can be set off at different moments: in one order the model is already listening when
  // the table opens, in the other it is handed an open table with the read still to come.
  if (GetParam().gridBeforeOpen) {
    src.setDataSet(&t);
    t.open();
  } else {
    t.open();
    ASSERT_TRUE(t.firstReadPending());
    src.setDataSet(&t);
  }
  QTableView view;
  new GridLink(&view, &m);
  view.show();

  // Attaching, linking and showing the grid must be enough to bring the first read about; the test
  // itself never moves the table before this point.
  EXPECT_FALSE(t.firstReadPending());
  EXPECT_TRUE(changesInsideReset.isEmpty()) << changesInsideReset.join(u',').toStdString();
  ASSERT_EQ(m.rowCount(), 3);
  const int name = m.columnOfField("Name");
  EXPECT_EQ(text(m, 0, name), "Alpha");
  EXPECT_EQ(text(m, 2, name), "Charlie");
  EXPECT_EQ(m.currentRow(), 0);
  ASSERT_TRUE(t.next());
  EXPECT_EQ(m.currentRow(), 1);
  EXPECT_EQ(view.currentIndex().row(), 1);
}

INSTANTIATE_TEST_SUITE_P(Attached, DatasetModelOverWaitingTable,
                         ::testing::Values(WaitingGridCase{"BeforeTheOpen", true},
                                           WaitingGridCase{"AfterTheOpen", false}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace
