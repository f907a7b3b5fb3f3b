// The features category from its tables: pages, fonts, fields, the group reader and the list filler.
#include "data/DataFixture.h"

#include "ModalDriver.h"

#include "db/Connection.h"
#include "db/Sql.h"
#include "ui/FldEnt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace kivo;
using kivo::test::ShellTest;

namespace {

// Checks three layers that share a few tables of made-up rows: the loaders that turn page, font
// and field rows into structs, the group reader that pulls one group back out of a written text,
// and the modal form that edits such a text. Each fixture adds rows on top of the one it derives
// from, so the form tests also have the fonts and pages of the table tests. Expected texts are
// built with the same writer over freshly loaded pages, so the tests compare whole strings without
// spelling out the format. In the form tests the act that plays the user is handed over before the
// form opens, and it has to close the form by a button.
const QString HF = QStringLiteral("\\b\\fs28\\cf1");
const QString FH = QStringLiteral("\\b\\fs20\\cf0");
const QString FF = QStringLiteral("\\plain\\fs20");

// Category "R1": Interior (headed) with two pages that continue it, then Outside (headed); "UW"
// has a page of the same heading that must never be read for "R1".
class FeaturesTablesTest : public ShellTest {
protected:
  // Page 13 goes in before 10, 11 and 12, so a loader that returned rows in the order of insertion
  // would fail the key order test. The tests rely on these exact codes, and fields hang on to them
  // through their Link.
  void SetUp() override {
    ShellTest::SetUp();
    addRow("FONTS", {{"Code", 1}, {"Description", "Heading"}, {"Font", HF}});
    addRow("FONTS", {{"Code", 2}, {"Description", "Label"}, {"Font", FH}});
    addRow("FONTS", {{"Code", 3}, {"Description", "Value"}, {"Font", FF}});
    addPage(13, "R1", "Outside", "Y");
    addPage(10, "R1", "Interior", "Y");
    addPage(11, "R1", "Interior 2", "N");
    addPage(12, "R1", "Interior 3", "N");
    addPage(5, "UW", "Interior", "Y");
  }

  static void addPage(int code, const char *category, const char *heading, const char *showHeading, int headingFont = 1,
                      int labelFont = 2, int valueFont = 3) {
    // Code and PageID get the same number, so one number serves both as the sort key of the page
    // and as the Link of its fields.
    addRow("EXHEAD", {{"Code", code},
                      {"Category", category},
                      {"PageID", code},
                      {"Heading", heading},
                      {"ShowHeading", showHeading},
                      {"HeadingFont", headingFont},
                      {"FieldHeadingFont", labelFont},
                      {"FieldFont", valueFont}});
  }

  // A text as the form writes it for the pages of R1.
  static QString writtenText() {
    // The pages are loaded rather than built by hand, so the text carries the same headings and
    // fonts that the reader will later look up in the tables.
    const QList<FeaturesPageRow> rows = LoadFeaturesPages("R1");
    // A fatal assertion can't be used in a function that returns a value, hence the soft check
    // followed by a plain return. The return keeps rows[3] below from reading past the end of a
    // shorter list.
    EXPECT_EQ(rows.size(), 4);
    if (rows.size() != 4)
      return QString();
    // One field of a different kind on each page. A check box carries its state in the last member
    // and has no text, so it reads back as its bare name, "Ensuite", where the others read back as
    // name and value, "Bedrooms:3".
    return buildFeaturesText({{rows[0].page, {{FeatureKind::Short, "Bedrooms", "3", false}}},
                              {rows[1].page, {{FeatureKind::Check, "Ensuite", QString(), true}}},
                              {rows[2].page, {{FeatureKind::Combo, "Heating", "Heat pump", false}}},
                              {rows[3].page, {{FeatureKind::Memo, "Notes", "Flat, sunny", false}}}});
  }
};

TEST_F(FeaturesTablesTest, PagesOfTheCategoryInKeyOrderWithTheirFonts) {
  const QList<FeaturesPageRow> rows = LoadFeaturesPages("R1");
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].code, 10);
  EXPECT_EQ(rows[1].code, 11);
  EXPECT_EQ(rows[2].code, 12);
  EXPECT_EQ(rows[3].code, 13);
  EXPECT_EQ(rows[0].page.heading, "Interior");
  EXPECT_TRUE(rows[0].page.showHeading);
  EXPECT_FALSE(rows[1].page.showHeading);
  EXPECT_EQ(rows[0].page.headingFont, HF);
  EXPECT_EQ(rows[0].page.fieldHeadingFont, FH);
  EXPECT_EQ(rows[0].page.fieldFont, FF);
  // The fixture has no category "C", and the tests further down count on that, either adding their
  // own pages under it or using it as the empty case.
  EXPECT_TRUE(LoadFeaturesPages("r1").isEmpty());  // the category matches with regard to case
  EXPECT_TRUE(LoadFeaturesPages("C").isEmpty());
}

// The font pieces carry over from row to row in key order, separately for each of the three
// columns. Heading font codes 99, 1, 99 give empty, HF, HF: the first has nothing before it, the
// third keeps what the second found. A change that resets the pieces for each row, or reads rows
// in another order, breaks this.
TEST_F(FeaturesTablesTest, AFontCodeWithoutRowKeepsThePieceOfTheRowBefore) {
  addPage(1, "C", "First", "Y", 99, 2, 99);  // nothing set yet: empty
  addPage(2, "C", "Second", "Y", 1, 99, 3);
  addPage(3, "C", "Third", "Y", 99, 99, 99);
  const QList<FeaturesPageRow> rows = LoadFeaturesPages("C");
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].page.headingFont, QString());
  EXPECT_EQ(rows[0].page.fieldHeadingFont, FH);
  EXPECT_EQ(rows[0].page.fieldFont, QString());
  EXPECT_EQ(rows[1].page.headingFont, HF);
  EXPECT_EQ(rows[1].page.fieldHeadingFont, FH);
  EXPECT_EQ(rows[2].page.headingFont, HF);
  EXPECT_EQ(rows[2].page.fieldFont, FF);
}

// The category is compared as a plain value. If its text became part of the condition, the quote
// in "R'1" would end the literal early, and the second name would hold for every row instead of
// none.
TEST_F(FeaturesTablesTest, CategoryHoldingAQuoteReadsOnlyItsOwnRows) {
  addPage(20, "R'1", "Quoted", "Y");
  const QList<FeaturesPageRow> rows = LoadFeaturesPages("R'1");
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].page.heading, "Quoted");
  EXPECT_TRUE(LoadFeaturesPages("R' or '1'='1").isEmpty());
}

TEST_F(FeaturesTablesTest, FieldsOfAPageInKeyOrder) {
  // Lounges with Top 40 goes in first but must come back last, behind the two fields with Top 8,
  // where Bedrooms at Across 8 stands ahead of Heating at Across 200. The small "s" must give the
  // same kind as "S".
  addRow("EXFLDS", {{"Link", 10}, {"Name", "Lounges"}, {"TypeID", "s"}, {"Top", 40}, {"Across", 8}, {"Width", 60}});
  addRow("EXFLDS", {{"Link", 10}, {"Name", "Bedrooms"}, {"TypeID", "S"}, {"Top", 8}, {"Across", 8}, {"Width", 50}});
  addRow("EXFLDS", {{"Link", 10},
                    {"Name", "Heating"},
                    {"TypeID", "C"},
                    {"Lookup", "HEAT"},
                    {"Top", 8},
                    {"Across", 200},
                    {"Width", 120},
                    {"Height", 21}});
  // Belongs to page 11 and must not show up among the three fields of page 10.
  addRow("EXFLDS", {{"Link", 11}, {"Name", "Other page"}, {"TypeID", "Y"}, {"Top", 8}, {"Across", 8}});
  const QList<FeaturesFieldRow> fields = LoadFeaturesFields(10);
  ASSERT_EQ(fields.size(), 3);
  EXPECT_EQ(fields[0].name, "Bedrooms");
  EXPECT_EQ(fields[1].name, "Heating");
  EXPECT_EQ(fields[1].kind, FeatureKind::Combo);
  EXPECT_EQ(fields[1].lookup, "HEAT");
  EXPECT_EQ(fields[1].across, 200);
  EXPECT_EQ(fields[1].width, 120);
  EXPECT_EQ(fields[2].name, "Lounges");
  EXPECT_EQ(fields[2].kind, FeatureKind::Short);
  EXPECT_EQ(fields[2].top, 40);
}

// ---------------------------------------------------------------------------------------------

struct GroupCase {
  // Serves as the test's name in the suite and as its printed form, so it has to be unique and
  // made of letters and digits.
  const char *name;
  QString category;
  // Counted from 1 over the headed pages of the category; pages that continue a heading don't
  // count.
  int group;
  QString expected;
};

// GoogleTest finds this by argument lookup and prints the name on a failure; without it the struct
// would appear as raw bytes.
void PrintTo(const GroupCase &row, std::ostream *os) { *os << row.name; }

class GetGroupValuesTest : public FeaturesTablesTest, public testing::WithParamInterface<GroupCase> {};

TEST_P(GetGroupValuesTest, ReadsTheNthHeadedGroup) {
  const QString text = writtenText();
  // Starts non-empty so that the cases expecting nothing prove that the reader clears the result,
  // not merely that it leaves it alone.
  QString result = QStringLiteral("left over");
  GetGroupValues(text, GetParam().category, GetParam().group, result);
  EXPECT_EQ(result, GetParam().expected);
}

// Every case reads the same text, written for R1. "UW" has only the one page "Interior" in the
// table, yet it gets all three items, so the table supplies the heading to look for and the text
// itself tells how far the group runs.
INSTANTIATE_TEST_SUITE_P(
    Features, GetGroupValuesTest,
    testing::Values(
        // The two pages without heading belong to the first group; group 2 is the second headed page.
        GroupCase{"FirstGroupTakesItsContinuedPages", "R1", 1, "Bedrooms:3, Ensuite, Heating:Heat pump"},
        GroupCase{"SecondGroupIsTheSecondHeadedPage", "R1", 2, "Notes:Flat, sunny"},
        GroupCase{"FewerHeadedPagesGiveNothing", "R1", 3, ""}, GroupCase{"GroupZeroGivesNothing", "R1", 0, ""},
        GroupCase{"AnotherCategoryWithTheHeadingReadsIt", "UW", 1, "Bedrooms:3, Ensuite, Heating:Heat pump"},
        GroupCase{"CategoryWithoutPagesGivesNothing", "C", 1, ""}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(FeaturesTablesTest, GroupMissingFromTheTextGivesNothing) {
  const QList<FeaturesPageRow> rows = LoadFeaturesPages("R1");
  ASSERT_EQ(rows.size(), 4);
  // Only the page "Outside" is in this text. It is the first group written but still answers to
  // number 2, because the number counts headed pages in the table and not groups in the text.
  const QString text = buildFeaturesText({{rows[3].page, {{FeatureKind::Check, "Pool", QString(), true}}}});
  QString result;
  GetGroupValues(text, "R1", 1, result);
  EXPECT_EQ(result, QString());
  GetGroupValues(text, "R1", 2, result);
  EXPECT_EQ(result, "Pool");
  // The result still holds "Pool" from the call before, so this also shows that a text without any
  // groups empties it.
  GetGroupValues(QStringLiteral("Plain words"), "R1", 2, result);
  EXPECT_EQ(result, QString());
}

TEST_F(FeaturesTablesTest, ListFillerAppendsTheDescriptionsOfTheLookupList) {
  addCode(90001, "HEAT", "HP", "Heat pump", 0);
  addCode(90002, "HEAT", "FI", "Fire", 0);
  addCode(90003, "OTHERLIST", "X", "Other list", 0);
  // The entry already present must survive, as the filler appends to the list it is given. Fire
  // comes out ahead of Heat pump although it went in second, and the row of the other list stays
  // out.
  QStringList items{"kept"};
  FeaturesEditingSupportProcedure("HEAT", items);
  EXPECT_EQ(items, QStringList({"kept", "Fire", "Heat pump"}));
}

// ---------------------------------------------------------------------------------------------

// The form over R1 with fields: Interior (Bedrooms, Heating, Ensuite), a continued page with a
// memo too wide for the page control, a continued page without fields, and Outside (Land, Aspect,
// Pool) near the right edge.
class FieldEntFormTest : public FeaturesTablesTest {
protected:
  // Page 12 gets no fields on purpose, since the tabbing test needs a page without anything to
  // focus. "Q" is a kind the form doesn't place, and the small "m" must still give a memo. Notes,
  // Land and Aspect all reach past the width of 653 less its margin, which the geometry test works
  // out.
  void SetUp() override {
    FeaturesTablesTest::SetUp();
    addField(10, "Bedrooms", "S", 8, 8, 50);
    addField(10, "Heating", "C", 8, 200, 120, 0, "HEAT");
    addField(10, "Ensuite", "Y", 50, 8, 100);
    addField(10, "Ignored", "Q", 90, 8, 100);
    addField(11, "Notes", "m", 8, 8, 700, 60);
    addField(13, "Land", "L", 8, 600, 50);
    addField(13, "Aspect", "C", 60, 560, 120, 0, "ASPECT");
    addField(13, "Pool", "Y", 100, 8, 80);
  }

  // Top comes before across, so the first two numbers are y and then x. A height of 0 and an empty
  // lookup stand for fields that don't state them.
  static void addField(int page, const char *name, const char *type, int top, int across, int width, int height = 0,
                       const char *lookup = "") {
    addRow("EXFLDS", {{"Link", page},
                      {"Name", name},
                      {"TypeID", type},
                      {"Lookup", lookup},
                      {"Top", top},
                      {"Across", across},
                      {"Width", width},
                      {"Height", height}});
  }

  // The text the form writes for these values.
  static QString textFor(const QString &bedrooms, const QString &heating, bool ensuite, const QString &notes,
                         const QString &land, const QString &aspect, bool pool) {
    const QList<FeaturesPageRow> rows = LoadFeaturesPages("R1");
    EXPECT_EQ(rows.size(), 4);
    if (rows.size() != 4)
      return QString();
    // The fields stand in the order of their position, not of their names: Heating at Top 8 comes
    // before Ensuite at Top 50. The page without fields is passed along as well, so the list
    // matches the form's pages one to one.
    return buildFeaturesText({{rows[0].page,
                               {{FeatureKind::Short, "Bedrooms", bedrooms, false},
                                {FeatureKind::Combo, "Heating", heating, false},
                                {FeatureKind::Check, "Ensuite", QString(), ensuite}}},
                              {rows[1].page, {{FeatureKind::Memo, "Notes", notes, false}}},
                              {rows[2].page, {}},
                              {rows[3].page,
                               {{FeatureKind::Long, "Land", land, false},
                                {FeatureKind::Combo, "Aspect", aspect, false},
                                {FeatureKind::Check, "Pool", QString(), pool}}}});
  }

  bool show(QString &features, std::function<void(QWidget *)> act) {
    // Has to come before the call below, which doesn't return until the form is closed.
    kivo::test::whenModal(std::move(act));
    return ShowFieldEnt("R1", features, filler);
  }

  template <class W>
  static W *child(QWidget *form, const char *name) {
    // The widget of a field carries the Name of its row as object name, so the string given to
    // addField is also the one to look up here.
    W *w = form->findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QTabWidget *pages(QWidget *form) { return child<QTabWidget>(form, "PageControl1"); }
  static QStringList tabTexts(QWidget *form) {
    QStringList texts;
    for (int i = 0; i < pages(form)->count(); ++i)
      texts << pages(form)->tabText(i);
    return texts;
  }

  // Keeps the order and number of the form's requests, so a test can tell that each drop-down asks
  // for its own list once.
  QStringList lookupsAsked;
  FeaturesListFiller filler = [this](const QString &lookup, QStringList &items) {
    lookupsAsked << lookup;
    // Only HEAT gets entries. ASPECT stays an empty list, which leaves a drop-down that can be
    // filled only by typing.
    if (lookup == u"HEAT")
      items << "Fire"
            << "Heat pump";
  };
};

TEST_F(FieldEntFormTest, PreFillsTheFieldsAndOkWritesTheTextAnew) {
  QString features = textFor("3", "Heat pump", true, "Flat\nsunny", "800 m2", "", false);
  QString caption;
  QStringList tabs;
  QString bedrooms, heating, notes, land;
  // Both start as the opposite of what the form should show, so an act that never ran couldn't
  // pass for a correct reading.
  bool ensuite = false, pool = true;
  int heatingItems = 0;
  QWidget *focused = nullptr;
  // The values are copied out while the form is open, because its pages are gone once the call
  // returns. For the same reason the focused widget is compared inside the act and not afterwards.
  const bool ok = show(features, [&](QWidget *form) {
    caption = form->windowTitle();
    tabs = tabTexts(form);
    bedrooms = child<QLineEdit>(form, "Bedrooms")->text();
    heating = child<QComboBox>(form, "Heating")->currentText();
    heatingItems = child<QComboBox>(form, "Heating")->count();
    ensuite = child<QCheckBox>(form, "Ensuite")->isChecked();
    notes = child<QPlainTextEdit>(form, "Notes")->toPlainText();
    land = child<QLineEdit>(form, "Land")->text();
    pool = child<QCheckBox>(form, "Pool")->isChecked();
    focused = form->focusWidget();
    EXPECT_EQ(focused, child<QLineEdit>(form, "Bedrooms"));
    EXPECT_EQ(pages(form)->currentIndex(), 0);

    child<QLineEdit>(form, "Bedrooms")->setText("4");
    // Typed rather than picked, as the list behind this box is empty.
    child<QComboBox>(form, "Aspect")->setEditText("North");
    child<QCheckBox>(form, "Ensuite")->setChecked(false);
    child<QCheckBox>(form, "Pool")->setChecked(true);
    child<QPushButton>(form, "bbOK")->click();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(caption, "FieldEnt");
  EXPECT_EQ(tabs, QStringList({"Interior", "Interior 2", "Interior 3", "Outside"}));
  EXPECT_EQ(bedrooms, "3");
  EXPECT_EQ(heating, "Heat pump");
  EXPECT_EQ(heatingItems, 2);
  EXPECT_TRUE(ensuite);
  EXPECT_EQ(notes, "Flat\nsunny");
  EXPECT_EQ(land, "800 m2");
  EXPECT_FALSE(pool);
  EXPECT_EQ(lookupsAsked, QStringList({"HEAT", "ASPECT"}));
  // Heating, Notes and Land weren't touched, so they must come back unchanged, the line break in
  // the notes included, next to the four edited fields.
  EXPECT_EQ(features, textFor("4", "Heat pump", false, "Flat\nsunny", "800 m2", "North", true));
  // The pages lived for the call; the form stays for the next one.
  ASSERT_FALSE(FieldEnt.isNull());
  EXPECT_EQ(pages(FieldEnt)->count(), 0);
}

TEST_F(FieldEntFormTest, CancelLeavesTheTextExactlyAsItWas) {
  // One text the form can read and one it can't. Cancel must give both back letter for letter,
  // even though the first could be written anew from the fields.
  for (const QString &given : {textFor("3", "", true, "", "", "", false), QStringLiteral("Typed by hand {x}")}) {
    QString features = given;
    EXPECT_FALSE(show(features, [](QWidget *form) {
      child<QLineEdit>(form, "Bedrooms")->setText("9");
      child<QPushButton>(form, "bbCancel")->click();
    }));
    EXPECT_EQ(features, given);
  }
}

TEST_F(FieldEntFormTest, OkOnATextWrittenByOtherMeansStartsWithEmptyFields) {
  QString features = QStringLiteral("Three bedrooms and a pool");
  QString bedrooms = "unset";
  bool pool = true;
  EXPECT_TRUE(show(features, [&](QWidget *form) {
    bedrooms = child<QLineEdit>(form, "Bedrooms")->text();
    pool = child<QCheckBox>(form, "Pool")->isChecked();
    child<QPushButton>(form, "bbOK")->click();
  }));
  EXPECT_EQ(bedrooms, QString());
  EXPECT_FALSE(pool);
  // The words that were there are replaced, not kept beside the new text. With every field empty
  // no page is written at all, only the opening and the closing brace.
  EXPECT_EQ(features, QString(featuresTextStart() + u'}'));
}

TEST_F(FieldEntFormTest, FieldsStandWhereTheirRowsSayNarrowedToFitThePage) {
  QString features;
  QRect bedrooms, bedroomsLabel, notes, land, aspect, heating, ensuite;
  bool unknownKindPlaced = true;
  show(features, [&](QWidget *form) {
    bedrooms = child<QLineEdit>(form, "Bedrooms")->geometry();
    heating = child<QComboBox>(form, "Heating")->geometry();
    ensuite = child<QCheckBox>(form, "Ensuite")->geometry();
    notes = child<QPlainTextEdit>(form, "Notes")->geometry();
    land = child<QLineEdit>(form, "Land")->geometry();
    aspect = child<QComboBox>(form, "Aspect")->geometry();
    // The captions are found by their text, since "Bedrooms" as an object name already belongs to
    // the entry.
    for (QLabel *label : form->findChildren<QLabel *>())
      if (label->text() == u"Bedrooms")
        bedroomsLabel = label->geometry();
    unknownKindPlaced = form->findChild<QWidget *>("Ignored") != nullptr;
    child<QPushButton>(form, "bbCancel")->click();
  });
  // The caption sits at the row's own position and the entry 13 pixels below it: 8 + 13 = 21. The
  // check box is moved down by the same amount, 50 + 13 = 63.
  EXPECT_EQ(bedroomsLabel.topLeft(), QPoint(8, 8));
  EXPECT_EQ(bedrooms.topLeft(), QPoint(8, 21));
  EXPECT_EQ(bedrooms.width(), 50);
  EXPECT_EQ(heating.topLeft(), QPoint(200, 21));
  EXPECT_EQ(heating.width(), 120);
  EXPECT_EQ(ensuite.topLeft(), QPoint(8, 63));
  EXPECT_EQ(ensuite.width(), 100);
  // The page is 653 wide with 10 kept free at the right. Notes asks for 700 from x = 8 and gets
  // 635; Land asks for 50 from x = 600 and gets 43, although 650 would still lie within the page.
  EXPECT_EQ(notes.size(), QSize(653 - 8 - 10, 60));
  EXPECT_EQ(land.width(), 653 - 600 - 10);  // a long entry's own width, narrowed
  EXPECT_EQ(aspect.width(), 120);           // drop-down boxes keep their width
  EXPECT_FALSE(unknownKindPlaced);
}

TEST_F(FieldEntFormTest, TabbingPastCancelTurnsThePage) {
  QString features;
  QList<int> turnedTo;
  QList<QString> focusOn;
  show(features, [&](QWidget *form) {
    form->activateWindow();
    // The application has a focus widget only while one of its windows is active, so without this
    // wait the names gathered below could be empty.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    auto *cancel = child<QPushButton>(form, "bbCancel");
    for (int i = 0; i < 4; ++i) {
      // Each turn has moved the focus into the new page, so it must go back to Cancel before the
      // next Tab.
      cancel->setFocus(Qt::TabFocusReason);
      QTest::keyClick(cancel, Qt::Key_Tab);
      turnedTo << pages(form)->currentIndex();
      focusOn << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    cancel->click();
  });
  // Interior 3 has no fields: the focus waits on OK.
  EXPECT_EQ(turnedTo, QList<int>({1, 2, 3, 0}));
  EXPECT_EQ(focusOn, QList<QString>({"Notes", "bbOK", "Land", "Bedrooms"}));
}

TEST_F(FieldEntFormTest, CtrlTabMovesToTheNextPage) {
  QString features;
  int before = -1, after = -1;
  QString hint;
  show(features, [&](QWidget *form) {
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    before = pages(form)->currentIndex();
    // Sent to an entry inside the page and not to the page control, as that is where the user's
    // focus would be.
    QTest::keyClick(child<QLineEdit>(form, "Bedrooms"), Qt::Key_Tab, Qt::ControlModifier);
    after = pages(form)->currentIndex();
    hint = child<QLabel>(form, "Label1")->text();
    child<QPushButton>(form, "bbCancel")->click();
  });
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(hint, "Ctrl + Tab - Skip to next.");
}

TEST_F(FieldEntFormTest, CategoryWithoutPagesWritesAnEmptyText) {
  QString features = QStringLiteral("old");
  int count = -1;
  QString focused;
  // Sets up the act itself instead of using show(), which opens the form for R1 only.
  kivo::test::whenModal([&](QWidget *form) {
    count = pages(form)->count();
    focused = form->focusWidget() ? form->focusWidget()->objectName() : QString();
    child<QPushButton>(form, "bbOK")->click();
  });
  EXPECT_TRUE(ShowFieldEnt("C", features, filler));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(focused, "bbOK");
  EXPECT_EQ(features, QString(featuresTextStart() + u'}'));
}

TEST_F(FieldEntFormTest, TheFormIsKeptForTheNextCall) {
  QString features;
  show(features, [](QWidget *form) { child<QPushButton>(form, "bbCancel")->click(); });
  // Kept as a bare address for comparison only; the second call must find this same form and not
  // make another.
  const TFieldEnt *first = FieldEnt;
  QStringList tabs;
  show(features, [&](QWidget *form) {
    tabs = tabTexts(form);
    child<QPushButton>(form, "bbCancel")->click();
  });
  EXPECT_EQ(FieldEnt.data(), first);
  EXPECT_EQ(tabs.size(), 4);  // made anew, not added to the last call's
}

TEST_F(FieldEntFormTest, AMissingTableIsReportedAndTheTextKept) {
  // The page table is still there, so the pages can be read and the failure comes only with their
  // fields. No act is queued, because the call must report the error and return without waiting on
  // a button.
  db::sql::run(db::connection(QStringLiteral("KIVO")), QStringLiteral("DROP TABLE EXFLDS"));
  kivo::test::ScriptedDialogs script;
  script.expect(QStringLiteral("message")).answer(kivo::Ok);
  QString features = QStringLiteral("kept");
  EXPECT_FALSE(ShowFieldEnt("R1", features, filler));
  EXPECT_EQ(features, "kept");
  ASSERT_FALSE(FieldEnt.isNull());
  // The form may exist after the failure, but pages made before it must not be left behind for the
  // next call.
  EXPECT_EQ(pages(FieldEnt)->count(), 0);
}

}  // namespace
