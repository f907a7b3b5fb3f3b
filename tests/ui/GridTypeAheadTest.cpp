// Typing in a grid over the dataset model, on a data folder as a first start makes it: the view's
// type-ahead looks only at the rows the model holds, so a key never walks the table (a space,
// which starts no surname, once read every contact a block at a time), and a text no held row
// starts with leaves the current record where it was.
#include "ui/DatasetModel.h"

#include "TestDatabase.h"

#include "db/Connection.h"
#include "db/Sql.h"
#include "db/StatementCount.h"
#include "db/Table.h"
#include "db/Transaction.h"

#include <QApplication>
#include <QIdentityProxyModel>
#include <QListView>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using kivo::DatasetModel;
using kivo::DataSource;
using kivo::GridLink;
namespace db = kivo::db;

constexpr int kTypeAheadContacts = 1500;  // many blocks of the model's reading

// Contacts 1..n with surnames "Name1".."Namen", in one statement.
void addTypeAheadContacts(int n) {
  db::Transaction tx(QStringLiteral("KIVO"));
  db::sql::run(db::connection(QStringLiteral("KIVO")),
               QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO contact (code, surname) SELECT i, 'Name' || i FROM n"),
               {n});
  tx.commit();
}

enum class TypeAheadView { TableWithLink, TableOverProxy, List };

struct TypeAheadCase {
  const char *name;
  TypeAheadView view;
  QString typed;
  int startRow;     // the current row before typing
  int expectedRow;  // the current row after it
  int moves;        // moves of the current record on the way (each keystroke searches again)
};

void PrintTo(const TypeAheadCase &c, std::ostream *os) { *os << c.name; }

class GridTypeAhead : public ::testing::TestWithParam<TypeAheadCase> {
protected:
  void SetUp() override {
    kivo::test::freshDataTables();
    addTypeAheadContacts(kTypeAheadContacts);
  }
};

TEST_P(GridTypeAhead, TypingLooksOnlyAtHeldRows) {
  const TypeAheadCase &c = GetParam();
  db::Table contacts(QStringLiteral("CONTACT"));
  contacts.open();
  DataSource source(&contacts);
  DatasetModel model(&source);
  model.setColumns({QStringLiteral("Surname"), QStringLiteral("Code")});
  model.setReadOnly(true);
  ASSERT_EQ(model.rowCount(), kTypeAheadContacts);
  ASSERT_GT(model.rowCount(), model.maxCachedBlocks() * model.blockSize());

  // The three ways the screens set a view on the model: a grid linked to it, a grid over a
  // colouring proxy (the Contact Database), a list of panels (the Gallery's wall).
  std::unique_ptr<QAbstractItemView> view;
  QIdentityProxyModel proxy;
  switch (c.view) {
  case TypeAheadView::TableWithLink:
    view = std::make_unique<QTableView>();
    new GridLink(view.get(), &model);
    break;
  case TypeAheadView::TableOverProxy:
    view = std::make_unique<QTableView>();
    proxy.setSourceModel(&model);
    view->setModel(&proxy);
    break;
  case TypeAheadView::List:
    view = std::make_unique<QListView>();
    static_cast<QListView *>(view.get())->setUniformItemSizes(true);
    view->setModel(&model);
    break;
  }
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->resize(400, 300);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  view->setCurrentIndex(view->model()->index(c.startRow, 0));
  if (c.view == TypeAheadView::TableWithLink) {
    ASSERT_EQ(contacts.field("Code").asInteger(), c.startRow + 1);
  }
  QApplication::processEvents();

  const db::StatementCount before = db::statementCount();
  const qint64 rowsBefore = model.rowsRead();
  QTest::keyClicks(view.get(), c.typed);
  QApplication::processEvents();
  const qint64 ran = db::statementCount().run - before.run;

  // At most the moves to rows already read; never a walk through the blocks.
  EXPECT_LE(ran, 2 * c.moves) << "statements run for typing \"" << c.typed.toStdString() << "\"";
  EXPECT_EQ(model.rowsRead(), rowsBefore);
  EXPECT_EQ(view->currentIndex().row(), c.expectedRow);
  if (c.view == TypeAheadView::TableWithLink) {
    EXPECT_EQ(contacts.field("Code").asInteger(), c.expectedRow + 1);
  }
}

// Row r shows "Name<r + 1>"; the rows held at the start are those on screen near the top.
INSTANTIATE_TEST_SUITE_P(
    Keys, GridTypeAhead,
    ::testing::Values(
        TypeAheadCase{"SpaceOnALinkedGrid", TypeAheadView::TableWithLink, QStringLiteral(" "), 3, 3, 0},
        TypeAheadCase{"UnknownTextOnALinkedGrid", TypeAheadView::TableWithLink, QStringLiteral("Zed"), 3, 3, 0},
        TypeAheadCase{"HeldRowOnALinkedGrid", TypeAheadView::TableWithLink, QStringLiteral("Name7"), 0, 6, 2},
        TypeAheadCase{"SpaceOnAProxyGrid", TypeAheadView::TableOverProxy, QStringLiteral(" "), 3, 3, 0},
        TypeAheadCase{"UnknownTextOnAProxyGrid", TypeAheadView::TableOverProxy, QStringLiteral("q"), 3, 3, 0},
        TypeAheadCase{"SpaceOnAList", TypeAheadView::List, QStringLiteral(" "), 3, 3, 0}),
    [](const ::testing::TestParamInfo<TypeAheadCase> &param) { return std::string(param.param.name); });

// A grid the user highlights row by row: letters typed neither move nor highlight; the space bar
// toggles the current row as before.
TEST(GridTypeAheadHighlight, LettersLeaveAMultiSelectGridsHighlightAlone) {
  kivo::test::freshDataTables();
  addTypeAheadContacts(40);
  db::Table contacts(QStringLiteral("CONTACT"));
  contacts.open();
  DataSource source(&contacts);
  DatasetModel model(&source);
  model.setColumns({QStringLiteral("Surname")});
  model.setReadOnly(true);
  QTableView view;
  view.setModel(&model);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setSelectionMode(QAbstractItemView::MultiSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  kivo::refuseTypeAhead(&view);
  view.resize(400, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.selectionModel()->setCurrentIndex(model.index(3, 0), QItemSelectionModel::NoUpdate);

  QTest::keyClicks(&view, QStringLiteral("Name2"));
  QApplication::processEvents();
  EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());
  EXPECT_EQ(view.currentIndex().row(), 3);

  QTest::keyClick(&view, Qt::Key_Space);
  ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(view.selectionModel()->selectedRows().first().row(), 3);
  // Keys with Ctrl are the view's own (Ctrl+A highlights every row).
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view.selectionModel()->selectedRows().size(), 40);
}

}  // namespace
