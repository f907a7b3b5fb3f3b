// The code-table editor: each entry function's list and columns, and rows added, changed and deleted through its grid.
#include "CodeListFixture.h"

#include "WhenShown.h"

#include "db/Sql.h"
#include "ui/DatasetModel.h"
#include "ui/MaintCodeData.h"
#include "ui/UsefulUi.h"

#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace kivo;
using kivo::test::CodeListTest;
using kivo::test::ScriptedDialogs;
using kivo::test::whenShown;

namespace {

struct EntryCase {
  const char *name;
  void (TMaintOther::*entry)();
  const char *caption;
  const char *typeId;
  QStringList columns;
};
void PrintTo(const EntryCase &c, std::ostream *os) { *os << c.name; }

class MaintOtherTest : public CodeListTest {
protected:
  void TearDown() override {
    delete MaintOther.data();
    CodeListTest::TearDown();
  }
  // Opens the editor through `entry`, lets `act` work on it, and closes it when `act` did not.
  void run(void (TMaintOther::*entry)(), std::function<void(TMaintOther *)> act) {
    whenShown<TMaintOther>([act](TMaintOther *f) {
      act(f);
      if (f->isVisible()) {
        f->CodeData().cancel();
        f->reject();
      }
    });
    (CheckAndCreateForm(MaintOther)->*entry)();
  }
  static QTableView *grid(TMaintOther *f) { return f->findChild<QTableView *>("DBGrid1"); }
  static void setCell(TMaintOther *f, int row, const QString &field, const QString &value) {
    DatasetModel *m = f->model();
    ASSERT_GE(m->columnOfField(field), 0) << qPrintable(field);
    ASSERT_TRUE(m->setData(m->index(row, m->columnOfField(field)), value));
  }
  static int rowOf(TMaintOther *f, const QString &description) {
    DatasetModel *m = f->model();
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->data(m->index(r, m->columnOfField("Description"))).toString() == description)
        return r;
    return -1;
  }
  static void close(TMaintOther *f) { QTest::mouseClick(f->findChild<QPushButton *>("bbClose"), Qt::LeftButton); }
};

class EntryFunctions : public MaintOtherTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryFunctions, OpenOnTheirListWithItsColumns) {
  const EntryCase &c = GetParam();
  addCode(9901, c.typeId, "ZQ", "Entry of the list", 1);
  const int expected = rows("CODEDATA", QStringLiteral("TypeID = '%1'").arg(QLatin1String(c.typeId)));
  QString caption;
  QStringList columns;
  int shown = -1;
  QStringList types;
  run(c.entry, [&](TMaintOther *f) {
    caption = f->windowTitle();
    for (int col = 0; col < f->model()->columnCount(); ++col)
      columns << f->model()->fieldOfColumn(col);
    shown = grid(f)->model()->rowCount();
    db::Table &codes = f->CodeData();
    for (codes.first(); !codes.eof(); codes.next())
      types << codes.field("TypeID").asString();
    close(f);
  });
  EXPECT_EQ(caption, QLatin1String(c.caption));
  EXPECT_EQ(TMaintOther::CurrentTypeID(), QLatin1String(c.typeId));
  EXPECT_EQ(columns, c.columns);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(types, QStringList(expected, QLatin1String(c.typeId)));
}

INSTANTIATE_TEST_SUITE_P(Lists, EntryFunctions,
                         ::testing::Values(EntryCase{"BuyerRequirements",
                                                     &TMaintOther::MaintainBuyerRequirements,
                                                     "Maintain Buyer Requirements List",
                                                     "LOOKFOR",
                                                     {"Short", "Description", "GroupID"}},
                                           EntryCase{"PriceByNegotiation",
                                                     &TMaintOther::MaintainPriceByNegotiation,
                                                     "Maintain Price By Negotiation Table",
                                                     "RSNEG",
                                                     {"Short", "Description"}},
                                           EntryCase{"HomeStyles",
                                                     &TMaintOther::MaintainHomeStyles,
                                                     "Maintain Home Style Table",
                                                     "STYLE",
                                                     {"Description"}},
                                           EntryCase{"BuyerLocations",
                                                     &TMaintOther::MaintainBuyerLocations,
                                                     "Maintain Buyer Location Table",
                                                     "LOCATION",
                                                     {"Description"}},
                                           EntryCase{"ContactTypes",
                                                     &TMaintOther::MaintainContactTypes,
                                                     "Maintain Contact Databasing Lists",
                                                     "CONTTYPE",
                                                     {"Short", "Description", "GroupID", "Picture"}},
                                           EntryCase{"ListingStatuses",
                                                     &TMaintOther::MaintainListingStatuses,
                                                     "Maintain Listing Status Table",
                                                     "LSTAT",
                                                     {"Short", "Description"}},
                                           EntryCase{"ContactStatuses",
                                                     &TMaintOther::MaintainContactStatuses,
                                                     "Maintain Contact Status Table",
                                                     "BSTATUS",
                                                     {"Short", "Description"}},
                                           EntryCase{"ListingTenures",
                                                     &TMaintOther::MaintainListingTenures,
                                                     "Maintain Listing Tenure/Title",
                                                     "TENURE",
                                                     {"Short", "Description"}}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(MaintOtherTest, ARowAddedInTheGridGetsTheNextCodeOfAllListsAndTheListsType) {
  const int highest = highestCode();
  run(&TMaintOther::MaintainBuyerLocations, [](TMaintOther *f) {
    grid(f)->setFocus();
    QTest::keyClick(grid(f), Qt::Key_Insert);
    ASSERT_EQ(f->CodeData().state(), db::DatasetState::Insert);
    setCell(f, f->model()->currentRow(), "Description", "Hillside");
    close(f);
  });
  db::Table t("CODEDATA");
  t.open();
  ASSERT_TRUE(t.locate("Description", "Hillside"));
  EXPECT_EQ(t.field("TypeID").asString(), "LOCATION");
  EXPECT_EQ(t.field("Code").asInteger(), highest + 1);
}

TEST_F(MaintOtherTest, ChangesAndDeletionsThroughTheGridPersist) {
  addCode(9801, "STYLE", "", "Bungalo", 0);
  addCode(9802, "STYLE", "", "Brick and tile", 0);
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Delete record?").answer(Ok);
  run(&TMaintOther::MaintainHomeStyles, [](TMaintOther *f) {
    const int typo = rowOf(f, "Bungalo");
    ASSERT_GE(typo, 0);
    setCell(f, typo, "Description", "Bungalow");
    const int gone = rowOf(f, "Brick and tile");
    ASSERT_GE(gone, 0);
    grid(f)->setCurrentIndex(grid(f)->model()->index(gone, 0));  // moving on posts the change
    QTest::keyClick(grid(f), Qt::Key_Delete, Qt::ControlModifier);
    close(f);
  });
  EXPECT_EQ(rows("CODEDATA", "Description = 'Bungalow' and TypeID = 'STYLE'"), 1);
  EXPECT_EQ(rows("CODEDATA", "Description = 'Bungalo'"), 0);
  EXPECT_EQ(rows("CODEDATA", "Code = 9802"), 0);
}

TEST_F(MaintOtherTest, ABlankDescriptionIsRefusedAndTheRowStaysInEdit) {
  const int before = rows("CODEDATA");
  ScriptedDialogs dialogs;
  dialogs.expect("message", "The Description Cannot be blank").type(MsgType::Error);
  run(&TMaintOther::MaintainListingStatuses, [](TMaintOther *f) {
    QTest::keyClick(grid(f), Qt::Key_Insert);
    setCell(f, f->model()->currentRow(), "Short", "QQ");
    setCell(f, f->model()->currentRow(), "Description", "   ");
    close(f);  // the post is refused: the form stays with the row in edit
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->CodeData().state(), db::DatasetState::Insert);
    EXPECT_EQ(f->CodeData().field("Short").asString(), "QQ");
    EXPECT_THROW(f->CodeData().post(), db::DbError);
    QTest::keyClick(grid(f), Qt::Key_Escape);
    EXPECT_EQ(f->CodeData().state(), db::DatasetState::Browse);
    close(f);
    EXPECT_FALSE(f->isVisible());
  });
  EXPECT_EQ(rows("CODEDATA"), before);
}

}  // namespace
