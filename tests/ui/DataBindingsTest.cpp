// Field bindings on plain widgets: showing, editing into the dataset, post, cancel, scrolling,
// read-only, widths, yes/no check boxes, blank dates.
#include "ui/DataBindings.h"

#include "ui/DatasetModel.h"

#include "DataWidgetFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

namespace {

using kivo::bindField;
using kivo::DataSource;
using kivo::db::DatasetState;
using kivo::db::FieldType;
using kivo::db::Table;

// Runs kivo::bindField against line edits, memos, check boxes, date edits, a combo and a grid,
// over a HOUSES table that opens on Alpha (1) with Bravo (2) after it. Most tests get their
// control from widget(), which parents it to form and binds it to the shared source. They then
// type, click or emit the signal a user action would send. The pending value is read from table
// and the written one from stored(), which opens a table of its own.
class DataBindingsTest : public kivo::test::DataWidgetTest {
protected:
  void SetUp() override {
    DataWidgetTest::SetUp();
    addHouse(1, "Alpha", "Avonside", "Y");
    addHouse(2, "Bravo", "Belfast", "N");
    // The rows are added first, through other Table objects, so that this one finds both when it
    // opens and stands on house 1.
    table = std::make_unique<Table>("HOUSES");
    table->open();
    source = std::make_unique<DataSource>(table.get());
  }
  void TearDown() override {
    // Widgets (and their bindings) go before the source and the table they point at.
    form.reset();
    source.reset();
    table.reset();
  }

  // The widget belongs to form, so the tests use the pointer and leave the freeing to TearDown.
  // Binding shows the current record's value at once, which is why callers can check the text
  // straight away.
  template <typename W>
  W *widget(const QString &field) {
    auto *w = new W(form.get());
    bindField(w, source.get(), field);
    return w;
  }

  // Being declared first, form would by default be destroyed last, after source and table. The
  // explicit resets in TearDown turn that order round.
  std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
  std::unique_ptr<Table> table;
  std::unique_ptr<DataSource> source;
};

TEST_F(DataBindingsTest, TypingEditsAndPostWritesTheValue) {
  auto *name = widget<QLineEdit>("Name");
  EXPECT_EQ(name->text(), "Alpha");
  // Without the selection the keys would go in at the cursor, giving "AlphaAroha" instead of
  // "Aroha".
  name->selectAll();
  QTest::keyClicks(name, "Aroha");
  EXPECT_EQ(table->state(), DatasetState::Edit);
  // isModified tells that the widget holds text the field does not have yet; the post takes that
  // text over and clears it.
  EXPECT_TRUE(kivo::bindingOf(name)->isModified());
  ASSERT_TRUE(table->post());  // the typed text is written before the post
  EXPECT_EQ(stored(1, "Name"), "Aroha");
  EXPECT_EQ(name->text(), "Aroha");
  EXPECT_FALSE(kivo::bindingOf(name)->isModified());
}

TEST_F(DataBindingsTest, CancelRestoresTheShownValues) {
  auto *name = widget<QLineEdit>("Name");
  // A second widget with pending text shows that one cancel puts back both, including a memo whose
  // field was NULL.
  auto *notes = widget<QPlainTextEdit>("Notes");
  name->selectAll();
  QTest::keyClicks(name, "Zulu");
  notes->insertPlainText("A note");
  ASSERT_EQ(table->state(), DatasetState::Edit);
  ASSERT_TRUE(table->cancel());
  EXPECT_EQ(name->text(), "Alpha");
  EXPECT_EQ(notes->toPlainText(), "");
  EXPECT_EQ(stored(1, "Name"), "Alpha");
}

TEST_F(DataBindingsTest, ScrollingShowsTheNewRecordAndPostsWhatWasTyped) {
  // Nothing is typed here, so this widget shows that a binding without pending text follows the
  // move too.
  auto *name = widget<QLineEdit>("Name");
  auto *suburb = widget<QLineEdit>("Suburb");
  suburb->selectAll();
  QTest::keyClicks(suburb, "Addington");
  // Moving on ends the edit: what was typed (but never left) is posted, not cancelled.
  ASSERT_TRUE(table->next());
  EXPECT_EQ(name->text(), "Bravo");
  EXPECT_EQ(suburb->text(), "Belfast");
  EXPECT_EQ(stored(1, "Suburb"), "Addington");
}

// Between typing and leaving, the new text lives in the widget alone: the field still reads
// "Alpha" although the dataset is already in Edit.
TEST_F(DataBindingsTest, LeavingTheWidgetWritesTheField) {
  auto *name = widget<QLineEdit>("Name");
  name->selectAll();
  QTest::keyClicks(name, "Echo");
  EXPECT_EQ(table->field("Name").asString(), "Alpha");
  // The form is not shown and focus does not move, so the signal that leaving would send is
  // emitted by hand.
  Q_EMIT name->editingFinished();
  EXPECT_EQ(table->field("Name").asString(), "Echo");
  EXPECT_TRUE(table->modified());
}

TEST_F(DataBindingsTest, TypingIntoAnEmptyDatasetInsertsAndKeepsTheText) {
  ASSERT_TRUE(table->first());
  // Two houses were added, so two deletes empty the table; after the first one the cursor stands
  // on the remaining house.
  ASSERT_TRUE(table->deleteRecord());
  ASSERT_TRUE(table->deleteRecord());
  ASSERT_TRUE(table->isEmpty());
  // Code is the required key and the test types no value for it, so the new record has to get it
  // here for the post to succeed.
  table->onNewRecord = [](kivo::db::Dataset &ds) { ds.field("Code").setAsInteger(7); };
  auto *code = widget<QLineEdit>("Code");
  auto *name = widget<QLineEdit>("Name");
  // The first key starts the insert, and a new record makes the widgets show its values. The typed
  // "G" must survive that refresh, or "Golf" would lose its start.
  QTest::keyClicks(name, "Golf");
  EXPECT_EQ(table->state(), DatasetState::Insert);
  EXPECT_EQ(name->text(), "Golf");
  EXPECT_EQ(code->text(), "7");  // the new record's defaults show in the other widgets
  ASSERT_TRUE(table->post());
  EXPECT_EQ(stored(7, "Name"), "Golf");
}

TEST_F(DataBindingsTest, TextThatIsNoValueFailsThePostAndStaysForCorrection) {
  // addHouse sets no price, so the widget starts blank and the keys give exactly "cheap".
  auto *price = widget<QLineEdit>("Price");
  QTest::keyClicks(price, "cheap");
  EXPECT_THROW(table->post(), kivo::db::DbError);
  EXPECT_EQ(table->state(), DatasetState::Edit);
  EXPECT_EQ(price->text(), "cheap");
  price->setText("450000");
  // QLineEdit sends textEdited for user edits but not for setText, so without this line the
  // binding would not hear of the correction.
  Q_EMIT price->textEdited(price->text());
  ASSERT_TRUE(table->post());
  EXPECT_EQ(stored(1, "Price"), "450000");
}

TEST_F(DataBindingsTest, WidthOfTextFieldBecomesMaxLength) {
  EXPECT_EQ(widget<QLineEdit>("Name")->maxLength(), 10);
  EXPECT_EQ(widget<QLineEdit>("Suburb")->maxLength(), 20);
  // Code is a number without a width, so the line edit keeps Qt's own default limit of 32767.
  EXPECT_EQ(widget<QLineEdit>("Code")->maxLength(), 32767);
}

TEST_F(DataBindingsTest, ReadOnlyWhenTheFieldOrTheBindingOrTheSourceIsReadOnly) {
  // The calculated field and its handler are put in place while the table is closed, so the first
  // record already has its Label, "Alpha!", when it opens again.
  table->close();
  table->addCalculatedField("Label", FieldType::Alpha, 30);
  table->onCalcFields = [](kivo::db::Dataset &ds) { ds.field("Label").setAsString(ds.field("Name").asString() + "!"); };
  table->open();
  auto *label = widget<QLineEdit>("Label");
  auto *name = widget<QLineEdit>("Name");
  EXPECT_EQ(label->text(), "Alpha!");
  EXPECT_TRUE(label->isReadOnly());
  EXPECT_FALSE(name->isReadOnly());

  kivo::bindingOf(name)->setReadOnly(true);
  EXPECT_TRUE(name->isReadOnly());
  // Lifted again so that the later read-only check on name can come from AutoEdit alone.
  kivo::bindingOf(name)->setReadOnly(false);

  // AutoEdit off: a pick is undone, nothing starts an edit.
  source->setAutoEdit(false);
  // House 1 is sold ("Y"), so the box starts checked. The click unchecks it and the binding checks
  // it again, because no edit may start.
  auto *sold = widget<QCheckBox>("Sold");
  sold->click();
  EXPECT_TRUE(sold->isChecked());
  EXPECT_EQ(table->state(), DatasetState::Browse);
  EXPECT_TRUE(name->isReadOnly());
  ASSERT_TRUE(table->edit());  // code may still edit, and then the widgets may too
  EXPECT_FALSE(name->isReadOnly());
}

// The table stays open on house 1 throughout; enabling the source is enough to bring the value
// back, with no move or reopening.
TEST_F(DataBindingsTest, DisabledSourceBlanksTheWidgets) {
  auto *name = widget<QLineEdit>("Name");
  source->setEnabled(false);
  EXPECT_EQ(name->text(), "");
  EXPECT_TRUE(name->isReadOnly());
  source->setEnabled(true);
  EXPECT_EQ(name->text(), "Alpha");
}

TEST_F(DataBindingsTest, UnknownFieldIsNamed) {
  try {
    // The line edit is created before bindField throws, but form already owns it, so it is freed
    // with the others.
    widget<QLineEdit>("Colour");
    FAIL() << "no error";
  } catch (const kivo::db::DbError &e) {
    EXPECT_EQ(e.field(), "Colour");
  }
}

struct CheckCase {
  const char *name;
  const char *stored;  // in the Sold field ("" = NULL)
  bool checked;
  // The field's text straight after one click, before the post.
  const char *afterClick;
};

// Adds the parameter to the existing fixture, so the cases run with the same two houses and the
// widget() helper.
class CheckBoxBinding : public DataBindingsTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckBoxBinding, ShowsYesAndWritesTheOther) {
  const CheckCase &c = GetParam();
  // House 1 starts as "Y", so the case's own value is stored before the check box is bound.
  ASSERT_TRUE(table->edit());
  table->field("Sold").setAsString(c.stored);
  ASSERT_TRUE(table->post());
  auto *sold = widget<QCheckBox>("Sold");
  EXPECT_EQ(sold->isChecked(), c.checked);
  sold->click();
  EXPECT_EQ(table->state(), DatasetState::Edit);
  EXPECT_EQ(table->field("Sold").asString(), c.afterClick);  // written at once
  ASSERT_TRUE(table->post());
  EXPECT_EQ(stored(1, "Sold"), c.afterClick);
}

// A lower-case "y" counts as yes, yet a click writes a capital "N". NULL shows unchecked like "N",
// so its click writes "Y".
INSTANTIATE_TEST_SUITE_P(Cases, CheckBoxBinding,
                         ::testing::Values(CheckCase{"Yes", "Y", true, "N"}, CheckCase{"No", "N", false, "Y"},
                                           CheckCase{"LowerCaseYes", "y", true, "N"},
                                           CheckCase{"Null", "", false, "Y"}),
                         [](const ::testing::TestParamInfo<CheckCase> &row) { return std::string(row.param.name); });

// addHouse leaves Active NULL, which shows unchecked. A logical field gets a true value, read back
// as "True", where the one-letter Sold field gets "Y".
TEST_F(DataBindingsTest, CheckBoxOnLogicalField) {
  auto *active = widget<QCheckBox>("Active");
  EXPECT_FALSE(active->isChecked());
  active->click();
  ASSERT_TRUE(table->post());
  EXPECT_EQ(stored(1, "Active"), "True");
}

TEST_F(DataBindingsTest, DateEditShowsDayMonthYearAndBlankForNone) {
  auto *listed = widget<QDateEdit>("Listed");
  EXPECT_EQ(listed->displayFormat(), "dd/MM/yyyy");
  // A QDateEdit cannot be without a date, so its minimum stands for NULL in both directions: shown
  // for an empty field and written back as one.
  EXPECT_EQ(listed->date(), listed->minimumDate());  // NULL: the blank minimum
  EXPECT_EQ(listed->text().trimmed(), "");

  listed->setDate(QDate(2024, 3, 5));  // as the user's typing would
  EXPECT_EQ(table->state(), DatasetState::Edit);
  ASSERT_TRUE(table->post());
  EXPECT_EQ(stored(1, "Listed"), "05/03/2024");
  EXPECT_EQ(listed->text(), "05/03/2024");

  listed->setDate(listed->minimumDate());  // cleared
  ASSERT_TRUE(table->post());
  EXPECT_EQ(stored(1, "Listed"), "");
}

// The widget edits the day alone, so the binding has to join the new day to the field's old time:
// 2 January 2020 14:30 becomes 7 June 2021 14:30, not midnight.
TEST_F(DataBindingsTest, DateEditKeepsTheTimeOfATimestamp) {
  ASSERT_TRUE(table->edit());
  table->field("Stamp").setAsDateTime(QDateTime(QDate(2020, 1, 2), QTime(14, 30)));
  ASSERT_TRUE(table->post());
  auto *stamp = widget<QDateEdit>("Stamp");
  EXPECT_EQ(stamp->date(), QDate(2020, 1, 2));
  stamp->setDate(QDate(2021, 6, 7));
  ASSERT_TRUE(table->post());
  EXPECT_EQ(table->field("Stamp").asDateTime(), QDateTime(QDate(2021, 6, 7), QTime(14, 30)));
}

TEST_F(DataBindingsTest, ComboShowsTheItemAndWritesThePick) {
  auto *suburb = new QComboBox(form.get());
  // The items go in before the binding, so the first value has an entry to match; that is why
  // widget() is not used here.
  suburb->addItems({"Avonside", "Belfast", "Cashmere"});
  bindField(suburb, source.get(), "Suburb");
  EXPECT_EQ(suburb->currentText(), "Avonside");
  ASSERT_TRUE(table->next());
  EXPECT_EQ(suburb->currentIndex(), 1);
  // Setting the index in code does not send activated, so the pick needs the signal on the next
  // line as well.
  suburb->setCurrentIndex(2);
  Q_EMIT suburb->activated(2);  // what a pick from the list sends
  EXPECT_EQ(table->field("Suburb").asString(), "Cashmere");
  ASSERT_TRUE(table->post());
  EXPECT_EQ(stored(2, "Suburb"), "Cashmere");
}

TEST_F(DataBindingsTest, MemosWritePlainText) {
  auto *plain = widget<QPlainTextEdit>("Notes");
  plain->setPlainText("Two\nlines");
  EXPECT_EQ(table->state(), DatasetState::Edit);
  ASSERT_TRUE(table->post());
  EXPECT_EQ(stored(1, "Notes"), "Two\nlines");
  // Deleting a child also takes it off its parent's list, so form will not free it a second time.
  delete plain;

  auto *rich = widget<QTextEdit>("Notes");
  EXPECT_EQ(rich->toPlainText(), "Two\nlines");
  // The tags are literal characters here. Had the binding stored the editor's HTML, the field
  // would hold a whole document with these escaped.
  rich->setPlainText("<b>plain</b>");
  ASSERT_TRUE(table->post());
  EXPECT_EQ(stored(1, "Notes"), "<b>plain</b>");
}

TEST_F(DataBindingsTest, GridAndWidgetsShareOneSource) {
  auto *name = widget<QLineEdit>("Name");
  auto *view = new QTableView(form.get());
  auto &model = *new kivo::DatasetModel(source.get(), view);
  new kivo::GridLink(view, &model);
  // Model rows count from 0, so row 1 is Bravo. Moving in the grid moves the table, and the line
  // edit follows.
  view->setCurrentIndex(model.index(1, 0));
  EXPECT_EQ(name->text(), "Bravo");
  name->selectAll();
  QTest::keyClicks(name, "Bingo");
  // The grid reads the field, so it keeps "Bravo" until the line edit hands its text over.
  EXPECT_EQ(model.data(model.index(1, model.columnOfField("Name"))).toString(), "Bravo");
  Q_EMIT name->editingFinished();
  EXPECT_EQ(model.data(model.index(1, model.columnOfField("Name"))).toString(), "Bingo");
  view->setCurrentIndex(model.index(0, 0));  // leaving the row posts
  EXPECT_EQ(stored(2, "Name"), "Bingo");
  EXPECT_EQ(name->text(), "Alpha");
}

}  // namespace
