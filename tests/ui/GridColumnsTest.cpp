// A grid's column layout over a dataset model: kept in its file between runs, rebuilt in the
// column editor ("Maintain Grid Columns", driven by its widget names), untouched on Cancel.
#include "ui/GridColumns.h"

#include "DataWidgetFixture.h"
#include "ModalDriver.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "WarningLog.h"

#include "ui/DatasetModel.h"
#include "ui/MaintDBGrid.h"
#include "ui/MaintainGridColumns.h"

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using kivo::DatasetModel;
using kivo::DataSource;
using kivo::DBGridColumns;
using kivo::GridColumn;
using kivo::GridColumns;
using kivo::test::ScriptedDialogs;
using kivo::test::whenModal;

namespace GridColumnsTest {

// Runs a grid's column layout through its whole life: built from a delivered default, replaced by
// what the layout file holds, changed by code, by dragging or in the editor, and written back when
// the grid goes. A Screen stands for one run of the program, so tests open and close several of
// them on the same file to see what carries over. The editor tests drive the modal form through an
// act queued beforehand and then compare the layout and the header with what was there. Most
// expectations are measured against the three columns returned here, the last of which stretches.
GridColumns delivered() {
  return GridColumns({{QStringLiteral("Code"), 50, QStringLiteral("No."), {}},
                      {QStringLiteral("Name"), 120, QStringLiteral("House"), {}},
                      {QStringLiteral("Suburb"), 140, QStringLiteral("Suburb"), {{QStringLiteral("stretch"), true}}}});
}

// One screen's grid: a view over HOUSES with the delivered layout, reading and (when it goes)
// writing the layout file.
struct Screen {
  // The delivered columns go in before the file is named, so that a missing or damaged file has
  // something to fall back on. The table is opened first, as stored fields are checked against
  // those of the dataset.
  explicit Screen(const QString &file) : table(QStringLiteral("HOUSES")), source(&table) {
    table.open();
    model = new DatasetModel(&source, &view);
    view.setModel(model);
    layout = new DBGridColumns(&view, model);
    layout->setDelivered(delivered());
    layout->keepInFile(file);
  }
  QStringList headers() const {
    QStringList h;
    for (int i = 0; i < model->columnCount(); ++i)
      h << model->headerData(i, Qt::Horizontal).toString();
    return h;
  }
  QList<int> widths() const {
    QList<int> w;
    for (int i = 0; i < model->columnCount(); ++i)
      w << view.horizontalHeader()->sectionSize(i);
    return w;
  }
  // The order of these members matters. They are destroyed from the last to the first, so the view
  // goes with its model and layout, and the layout writes its file, while the source and the table
  // still exist.
  kivo::db::Table table;
  DataSource source;
  QTableView view;  // owns the model and the layout
  DatasetModel *model = nullptr;
  DBGridColumns *layout = nullptr;
};

class GridColumnsTest : public kivo::test::DataWidgetTest {
protected:
  void SetUp() override {
    DataWidgetTest::SetUp();
    addHouse(1, QStringLiteral("Alpha"), QStringLiteral("Avonside"));
    file = kivo::GridLayoutFile(QLatin1String(kivo::gridContactList));
  }
  // The file is closed and flushed when the local object goes at the end, so the text is complete
  // on disk before a Screen reads it.
  void writeFile(const QByteArray &text) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  kivo::test::TempSettings settings;
  QString file;
};

TEST_F(GridColumnsTest, FirstCloseWritesTheDeliveredLayoutAndTheNextRunKeepsAReworkedOne) {
  ASSERT_FALSE(QFile::exists(file));
  {
    Screen first(file);
    EXPECT_EQ(first.headers(), (QStringList{"No.", "House", "Suburb"}));
  }
  ASSERT_TRUE(QFile::exists(file));
  // The last column must be stored with its 140, whatever width the stretching gave it on screen.
  EXPECT_EQ(GridColumns::readFile(file), delivered());
  {
    Screen second(file);
    // A column without a field is a blank one: it keeps its place and width but shows no data and
    // can't be edited.
    GridColumns reworked({{QStringLiteral("Suburb"), 90, QStringLiteral("Where"), {}},
                          {QString(), 30, QString(), {}},
                          {QStringLiteral("Code"), 44, QStringLiteral("No."), {}}});
    second.layout->setColumns(reworked);
    // Changes only the header and not the layout object, so the 61 that the third run finds in
    // place of 44 proves that widths are taken from the view when the file is written.
    second.view.horizontalHeader()->resizeSection(2, 61);  // the user drags a column wider
  }
  Screen third(file);
  EXPECT_EQ(third.headers(), (QStringList{"Where", "", "No."}));
  EXPECT_EQ(third.widths(), (QList<int>{90, 30, 61}));
  EXPECT_EQ(third.model->fieldOfColumn(1), QString());
  EXPECT_EQ(third.model->data(third.model->index(0, 1)).toString(), QString());  // the blank column is empty
  EXPECT_EQ(third.model->data(third.model->index(0, 0)).toString(), QStringLiteral("Avonside"));
  EXPECT_FALSE(third.model->flags(third.model->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(GridColumnsTest, DeletedFileGivesTheDeliveredColumnsAgain) {
  {
    Screen s(file);
    s.layout->setColumns(GridColumns({{QStringLiteral("Name"), 70, QStringLiteral("N"), {}}}));
  }
  // Must wait until the Screen above is gone, since its end writes the file and would bring the
  // reworked layout back.
  ASSERT_TRUE(QFile::remove(file));
  Screen again(file);
  EXPECT_EQ(again.layout->columns(), delivered());
  EXPECT_EQ(again.widths().mid(0, 2), (QList<int>{50, 120}));  // the last one stretches over the rest
  EXPECT_TRUE(again.view.horizontalHeader()->stretchLastSection());
}

TEST_F(GridColumnsTest, DamagedFileGivesTheDeliveredColumnsAndALogLine) {
  // Stops in the middle of a column, so the text can't be parsed, although its beginning looks
  // like a proper layout file.
  writeFile(R"({"format":"KivoGridColumns","version":1,"columns":[{"field":"Name","width":)");
  kivo::test::WarningLog log;
  // Held by pointer so that the construction can stand inside the assertion and the grid still be
  // used after it.
  std::unique_ptr<Screen> s;
  ASSERT_NO_THROW(s = std::make_unique<Screen>(file));
  EXPECT_EQ(s->layout->columns(), delivered());
  EXPECT_EQ(s->headers(), (QStringList{"No.", "House", "Suburb"}));
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains(file));
}

TEST_F(GridColumnsTest, AStoredFieldTheDatasetNoLongerHasIsSkipped) {
  // The unknown field stands between two known ones, so the widths 70 and 30 also show that the
  // later column moves up with its own width and doesn't inherit the 40. The empty title of Code
  // falls back to the field's name.
  ASSERT_TRUE(GridColumns({{QStringLiteral("Name"), 70, QStringLiteral("N"), {}},
                           {QStringLiteral("Pool"), 40, QStringLiteral("Pool"), {}},
                           {QStringLiteral("Code"), 30, QString(), {}}})
                  .writeFile(file));
  kivo::test::WarningLog log;
  Screen s(file);
  EXPECT_EQ(s.headers(), (QStringList{"N", "Code"}));
  EXPECT_EQ(s.widths(), (QList<int>{70, 30}));
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines[0].contains(QStringLiteral("Pool")));
}

TEST_F(GridColumnsTest, WidthsAndDelegatesFollowTheirColumnsThroughAReopen) {
  Screen s(file);
  auto *delegate = new QStyledItemDelegate(&s.view);
  // The delegate is tied to the field and not to the position: when Name moves from column 1 to
  // column 0 the delegate moves along, and column 1, now Code, must be left without one.
  s.layout->setFieldDelegate(QStringLiteral("Name"), delegate);
  EXPECT_EQ(s.view.itemDelegateForColumn(1), delegate);
  s.layout->setColumns(
      GridColumns({{QStringLiteral("Name"), 77, QString(), {}}, {QStringLiteral("Code"), 33, {}, {}}}));
  EXPECT_EQ(s.view.itemDelegateForColumn(0), delegate);
  EXPECT_EQ(s.view.itemDelegateForColumn(1), nullptr);
  // Closing and reopening resets what the view shows, so the layout has to apply its widths and
  // titles again without being told.
  s.table.close();
  s.table.open();
  EXPECT_EQ(s.widths(), (QList<int>{77, 33}));
  EXPECT_EQ(s.headers(), (QStringList{"Name", "Code"}));
}

// --- the editor ---

QTreeWidget *tree(QWidget *form) { return form->findChild<QTreeWidget *>(QStringLiteral("tv1")); }
QListWidget *fieldList(QWidget *form) { return form->findChild<QListWidget *>(QStringLiteral("lb1")); }
QLineEdit *edit(QWidget *form, const char *name) { return form->findChild<QLineEdit *>(QLatin1String(name)); }
QPushButton *button(QWidget *form, const char *name) { return form->findChild<QPushButton *>(QLatin1String(name)); }
QStringList nodes(QWidget *form) {
  QStringList texts;
  for (int i = 0; i < tree(form)->topLevelItemCount(); ++i)
    texts << tree(form)->topLevelItem(i)->text(0);
  return texts;
}
void typeInto(QLineEdit *box, const QString &text) {
  // Selecting first makes the keys replace the old text. Real key strokes are used because a line
  // edit reports them as the user's edits, which setText doesn't do.
  box->selectAll();
  QTest::keyClicks(box, text);
}
void select(QWidget *form, int row) { tree(form)->setCurrentItem(tree(form)->topLevelItem(row)); }
// Drops onto the node in `row` (-1: below the last node) from a source.
bool dropOn(QWidget *form, const QObject *source, int row) {
  auto *t = qobject_cast<kivo::TColumnTree *>(tree(form));
  // Two pixels above the lower edge, which lies below the last node as long as the few nodes don't
  // fill the tree.
  QPoint at(5, t->viewport()->height() - 2);
  if (row >= 0)
    at = t->visualItemRect(t->topLevelItem(row)).center();
  // The source tells the tree what the drop means: the field list adds a column, the tree itself
  // moves the current node, and anything else is refused with false.
  return t->dropFrom(source, at);
}

class GridColumnEditor : public GridColumnsTest {
protected:
  void TearDown() override {
    // The editor outlives a call, so it is deleted here to give each test a fresh one. Deleting
    // does nothing if the test never opened it.
    delete kivo::fMaintainGridColumns.data();
    GridColumnsTest::TearDown();
  }
};

TEST_F(GridColumnEditor, ShowsTheColumnsAndFieldsAndRebuildsTheGridOnOk) {
  Screen s(file);
  ScriptedDialogs dialogs;
  QStringList shownNodes, shownFields;
  QString caption;
  whenModal([&](QWidget *w) {
    caption = w->windowTitle();
    shownNodes = nodes(w);
    for (int i = 0; i < fieldList(w)->count(); ++i)
      shownFields << fieldList(w)->item(i)->text();
    EXPECT_FALSE(button(w, "bbApply")->isEnabled());
    select(w, 1);
    EXPECT_EQ(edit(w, "Edit1")->text(), "120");
    EXPECT_EQ(edit(w, "Edit2")->text(), "House");
    // A field dragged from the list onto the first node comes in before it.
    fieldList(w)->item(fieldList(w)->count() - 1)->setSelected(true);
    // The nodes are now the new field, Code, Name, Suburb, which is why "House" is selected as row
    // 2 further down and no longer as row 1.
    EXPECT_TRUE(dropOn(w, fieldList(w), 0));
    // Dragging onto the tree from anywhere else does nothing.
    EXPECT_FALSE(dropOn(w, edit(w, "Edit1"), 0));
    // Goes to the end, after Suburb. Moving Name below it then gives the new field, Code, Suburb,
    // the blank column, Name.
    QTest::mouseClick(button(w, "bbAddBlankCol"), Qt::LeftButton);
    // The node "House" dragged below the last node moves to the end.
    select(w, 2);
    EXPECT_TRUE(dropOn(w, tree(w), -1));
    QTest::mouseClick(button(w, "bbOK"), Qt::LeftButton);
  });
  ASSERT_TRUE(kivo::ShowModifyDBGridColumns(*s.layout));
  EXPECT_EQ(caption, "Maintain Grid Columns");
  // The nodes carry the field names, not the titles, so the first reads "Code" and not "No.".
  EXPECT_EQ(shownNodes, (QStringList{"Code", "Name", "Suburb"}));
  ASSERT_EQ(shownFields, s.layout->datasetFields());
  EXPECT_EQ(shownFields.first(), "Code");
  const QString last = shownFields.last();
  // A column added from the list starts with width 100 and its field name as title, a blank one
  // with 100 and no title. Moved columns keep their width, title and stretch mark.
  EXPECT_EQ(s.layout->columns(),
            GridColumns({{last, 100, last, {}},
                         {QStringLiteral("Code"), 50, QStringLiteral("No."), {}},
                         {QStringLiteral("Suburb"), 140, QStringLiteral("Suburb"), {{QStringLiteral("stretch"), true}}},
                         {QString(), 100, QString(), {}},
                         {QStringLiteral("Name"), 120, QStringLiteral("House"), {}}}));
  EXPECT_EQ(s.widths().mid(0, 2), (QList<int>{100, 50}));
}

TEST_F(GridColumnEditor, CancelLeavesTheGridAsItWasAfterEditsDeletionsAndDrags) {
  Screen s(file);
  const GridColumns before = s.layout->columns();
  const QList<int> widthsBefore = s.widths();
  ScriptedDialogs dialogs;
  // The answer has to be scripted before the editor opens, as the question comes up while the act
  // is running.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Delete node")).answer(kivo::Yes);
  whenModal([&](QWidget *w) {
    select(w, 0);
    typeInto(edit(w, "Edit1"), "300");
    typeInto(edit(w, "Edit2"), "Changed");
    QTest::mouseClick(button(w, "bbApply"), Qt::LeftButton);
    select(w, 2);
    QTest::mouseClick(button(w, "bbDeleteNode"), Qt::LeftButton);
    select(w, 1);
    dropOn(w, tree(w), 0);
    QTest::mouseClick(button(w, "bbAddBlankCol"), Qt::LeftButton);
    // Shows that the edits really took hold in the editor: Suburb deleted, Name moved before Code,
    // a blank added. Without this, a Cancel after no change at all would pass too.
    EXPECT_EQ(nodes(w), (QStringList{"Name", "Code", "@BLANK"}));
    QTest::mouseClick(button(w, "bbCancel"), Qt::LeftButton);
  });
  EXPECT_FALSE(kivo::ShowModifyDBGridColumns(*s.layout));
  EXPECT_EQ(s.layout->columns(), before);
  EXPECT_EQ(s.widths(), widthsBefore);
  EXPECT_EQ(s.headers(), (QStringList{"No.", "House", "Suburb"}));
}

TEST_F(GridColumnEditor, DeleteAnsweredNoKeepsTheColumn) {
  Screen s(file);
  ScriptedDialogs dialogs;
  // The buttons are checked as well, so the question must really offer No.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Delete node")).buttons(kivo::YesNo).answer(kivo::No);
  whenModal([&](QWidget *w) {
    select(w, 1);
    QTest::mouseClick(button(w, "bbDeleteNode"), Qt::LeftButton);
    EXPECT_EQ(nodes(w), (QStringList{"Code", "Name", "Suburb"}));
    QTest::mouseClick(button(w, "bbOK"), Qt::LeftButton);
  });
  ASSERT_TRUE(kivo::ShowModifyDBGridColumns(*s.layout));
  // OK after a refused deletion writes back the same columns, with nothing lost on the way through
  // the editor, the stretch mark included.
  EXPECT_EQ(s.layout->columns(), delivered());
}

TEST_F(GridColumnEditor, WidthThatIsNoNumberChangesNothingAndApplyStaysAtHand) {
  Screen s(file);
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Width must be a number")).answer(kivo::Ok);
  whenModal([&](QWidget *w) {
    select(w, 1);
    typeInto(edit(w, "Edit1"), "12a");
    // A valid title next to the bad width: Apply must take both values or neither, so this title
    // may not slip through.
    typeInto(edit(w, "Edit2"), "Other name");
    ASSERT_TRUE(button(w, "bbApply")->isEnabled());
    QTest::mouseClick(button(w, "bbApply"), Qt::LeftButton);
    EXPECT_TRUE(button(w, "bbApply")->isEnabled());
    // Neither value changed: selecting the node again shows the old ones.
    select(w, 0);
    // Going to another node and back reloads the boxes from the column and drops what was typed
    // but not applied.
    select(w, 1);
    EXPECT_EQ(edit(w, "Edit1")->text(), "120");
    EXPECT_EQ(edit(w, "Edit2")->text(), "House");
    // Corrected and applied once more, without touching anything else first.
    typeInto(edit(w, "Edit1"), "12a");
    QTest::mouseClick(button(w, "bbApply"), Qt::LeftButton);  // the second message
    typeInto(edit(w, "Edit1"), "75");
    QTest::mouseClick(button(w, "bbApply"), Qt::LeftButton);
    // Once a change is applied the button goes off again, whereas after a refused one it has to
    // stay on for another try.
    EXPECT_FALSE(button(w, "bbApply")->isEnabled());
    QTest::mouseClick(button(w, "bbOK"), Qt::LeftButton);
  });
  // The second message is scripted down here but still in time, since the act runs only when the
  // next line opens the editor.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Width must be a number")).answer(kivo::Ok);
  ASSERT_TRUE(kivo::ShowModifyDBGridColumns(*s.layout));
  // The width is the corrected 75, while the title is still "House", as "Other name" was refused
  // along with the first bad width.
  EXPECT_EQ(s.layout->columns().columns()[1], (GridColumn{QStringLiteral("Name"), 75, QStringLiteral("House"), {}}));
}

}  // namespace GridColumnsTest
