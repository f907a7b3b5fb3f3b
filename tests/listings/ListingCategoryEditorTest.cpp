// The listing category editor and its three pickers, offscreen by widget names: each picker's
// preset and result reaching the row, OK enabled only with a full choice, and the save back.
#include "ScriptedDialogs.h"
#include "WhenShown.h"
#include "data/DataFixture.h"

#include "data/listings/ILSData.h"
#include "data/listings/ListingCategoryData.h"
#include "listings/AustrelCategorySelector.h"
#include "listings/ListingCategoryEditor.h"
#include "listings/RealENZCategorySelector.h"
#include "listings/TradeMeCategorySelector.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Sql.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace kivo;

namespace listingcategoryeditortest {

// Runs the category editor against a small code list and checks what each picker shows and
// returns, and what is saved. A test queues its answer to the save prompt, builds the editor,
// moves the shared category table to a row and sets up a callback for the picker. EllipsisClick()
// then opens the picker for the named column and puts its result in the current row. accept()
// raises the save prompt, and only a Yes carries the rows back to CODEDATA. The editor and the
// tests work on the same table object, so the row located by a test is the row edited.
class ListingCategoryEditorTest : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Two categories of the test's own in place of the blank data's.
    db::ExecQuery("DELETE FROM CODEDATA WHERE TypeID = ?", "KIVO", {"CATEGORY"});
    addRow("CODEDATA", {{"Code", 9001}, {"TypeID", "CATEGORY"}, {"Short", "R"}, {"Description", "Residential"}});
    addRow("CODEDATA", {{"Code", 9002}, {"TypeID", "CATEGORY"}, {"Short", "U"}, {"Description", "Unit"}});
    // Listing classes by type: one for type 1, two for type 2 and one for type 3. The RealENZ test
    // relies on 22 being "Retail" and on 31 being the only class of type 3.
    addRow("REALENZ_LISTINGCLASS", {{"Code", 11}, {"Description", "House"}, {"ListingClass", 1}});
    addRow("REALENZ_LISTINGCLASS", {{"Code", 21}, {"Description", "Office"}, {"ListingClass", 2}});
    addRow("REALENZ_LISTINGCLASS", {{"Code", 22}, {"Description", "Retail"}, {"ListingClass", 2}});
    addRow("REALENZ_LISTINGCLASS", {{"Code", 31}, {"Description", "Dairy farm"}, {"ListingClass", 3}});
  }
  // The category and ILS data outlive the editor that uses them, so they are freed here. Otherwise
  // the next test would start with this test's rows.
  void TearDown() override {
    FreeILSData();
    FreeListingCategoryData();
    ShellTest::TearDown();
  }
  // Returns the one shared table on each call, so a locate() or edit() made through one call still
  // holds in the next.
  static db::Table &table() { return CreateListingCategoryData().tListingCategory; }
  // Queries the database itself, so it shows what the save wrote and not what the category table
  // holds in memory.
  static QString extraOf(const char *shortCode) {
    return db::OpenQueryField("SELECT ExtraString1 FROM CODEDATA WHERE TypeID = ? AND Short = ?", "KIVO",
                              {"CATEGORY", shortCode})
        .toString();
  }
};

TEST_F(ListingCategoryEditorTest, ReaXmlPickerNeedsKindAndSubtypeAndFillsAllvane) {
  test::ScriptedDialogs d;
  d.expect("message", "Save back to codedata").answer(Yes);
  TfListingCategoryEditor editor;
  ASSERT_EQ(editor.findChild<QTableView *>("DBGrid1")->model()->rowCount(), 2);
  ASSERT_TRUE(table().locate("ShortCode", "U"));
  // Starts as true so that the check after the picker fails if the callback never ran.
  bool okBeforeSubtype = true;
  test::whenShown<TfAustrelCategorySelector>([&](TfAustrelCategorySelector *f) {
    auto *ok = f->findChild<QPushButton *>("bbOK");
    EXPECT_FALSE(ok->isEnabled());
    f->findChild<QRadioButton *>("rbRural")->setChecked(true);
    auto *list = f->findChild<QListWidget *>("lbSubCategory");
    EXPECT_EQ(list->count(), 8);
    okBeforeSubtype = ok->isEnabled();
    // Row 1 of the eight rural subtypes is "Dairy", which together with the kind gives
    // "Rural,Dairy". The kind alone must leave OK disabled.
    list->setCurrentRow(1);
    ok->click();
  });
  editor.EllipsisClick("Allvane");
  EXPECT_FALSE(okBeforeSubtype);
  EXPECT_EQ(table().field("Allvane").asString(), QStringLiteral("Rural,Dairy"));
  editor.accept();
  // Saving puts the Allvane value in the code row's ExtraString1.
  EXPECT_EQ(extraOf("U"), QStringLiteral("Rural,Dairy"));
}

TEST_F(ListingCategoryEditorTest, TradeMePickerLocatesStoredLettersAndWritesTheChoice) {
  test::ScriptedDialogs d;
  d.expect("message", "Save back to codedata").answer(No);
  TfListingCategoryEditor editor;
  ASSERT_TRUE(table().locate("ShortCode", "R"));
  table().edit();
  // The two letters are the listing type and then the property type: "UD" must open the picker on
  // "Rural" and "Dairy". The choice made below, "Commercial for Lease" with "Office", comes back
  // as "LO".
  table().field("TradeMe").setAsString("UD");
  QString shownType, shownProperty;
  test::whenShown<TfTradeMeCategorySelector>([&](TfTradeMeCategorySelector *f) {
    auto *types = f->findChild<QListWidget *>("grdListingType");
    auto *props = f->findChild<QListWidget *>("grdPropertyType");
    shownType = types->currentItem()->text();
    shownProperty = props->currentItem()->text();
    types->setCurrentRow(4);  // "Commercial for Lease", group C
    props->setCurrentRow(3);  // "Office"
    f->findChild<QPushButton *>("bbOK")->click();
  });
  editor.EllipsisClick("TradeMe");
  EXPECT_EQ(shownType, QStringLiteral("Rural"));
  EXPECT_EQ(shownProperty, QStringLiteral("Dairy"));
  EXPECT_EQ(table().field("TradeMe").asString(), QStringLiteral("LO"));
  editor.accept();
  // Declined: the CATEGORY list keeps its rows and codes.
  EXPECT_EQ(
      db::OpenQueryField("SELECT Code FROM CODEDATA WHERE TypeID = ? AND Short = ?", "KIVO", {"CATEGORY", "R"}).toInt(),
      9001);
}

TEST_F(ListingCategoryEditorTest, RealEnzPickerPresetsTypeAndClassAndReturnsBoth) {
  test::ScriptedDialogs d;
  d.expect("message", "Save back to codedata").answer(No);
  TfListingCategoryEditor editor;
  ASSERT_TRUE(table().locate("ShortCode", "R"));
  table().edit();
  // Type 2 with class 22 should open the picker with the commercial radio checked and "Retail"
  // current.
  table().field("RealENZ_ListingType").setAsInteger(2);
  table().field("RealENZ_ListingClassCode").setAsInteger(22);
  QString presetClass;
  int ruralCount = 0;
  test::whenShown<TfRealENZCategorySelector>([&](TfRealENZCategorySelector *f) {
    auto *classes = f->findChild<QListWidget *>("grdListingClass");
    EXPECT_TRUE(f->findChild<QRadioButton *>("rbCommercial")->isChecked());
    presetClass = classes->currentItem()->text();
    // Switching the type refills the class list with the single class of type 3. OK is then
    // clicked without selecting a row, so that lone class has to be selected already for 31 to
    // come back.
    f->findChild<QRadioButton *>("rbRural")->setChecked(true);
    ruralCount = classes->count();
    f->findChild<QPushButton *>("bbOK")->click();
  });
  // One click on the type column fills both fields, since a class code has meaning only together
  // with its type.
  editor.EllipsisClick("RealENZ_ListingType");
  EXPECT_EQ(presetClass, QStringLiteral("Retail"));
  EXPECT_EQ(ruralCount, 1);
  EXPECT_EQ(table().field("RealENZ_ListingType").asInteger(), 3);
  EXPECT_EQ(table().field("RealENZ_ListingClassCode").asInteger(), 31);
  editor.accept();
}

TEST_F(ListingCategoryEditorTest, CancelledPickerLeavesTheField) {
  test::ScriptedDialogs d;
  d.expect("message", "Save back to codedata").answer(No);
  TfListingCategoryEditor editor;
  ASSERT_TRUE(table().locate("ShortCode", "R"));
  test::whenShown<TfRealENZCategorySelector>([](TfRealENZCategorySelector *f) {
    EXPECT_FALSE(f->findChild<QPushButton *>("bbOK")->isEnabled());  // no category chosen
    f->findChild<QPushButton *>("bbCancel")->click();
  });
  editor.EllipsisClick("RealENZ_ListingType");
  // The row was given no listing type, so 0 means that Cancel wrote nothing.
  EXPECT_EQ(table().field("RealENZ_ListingType").asInteger(), 0);
  editor.accept();
}

// The portal table is filled once at start-up; a category added to the code list since then
// must not be lost when the editor saves the list back.
TEST_F(ListingCategoryEditorTest, CategoryAddedSinceStartUpSurvivesTheSaveBack) {
  CreateListingCategoryData();  // start-up
  // Added by the code-list editor of another workstation: straight on the connection, so no
  // open table of this program hears of it.
  db::sql::run(db::connection("KIVO"),
               "INSERT INTO CODEDATA (Code, TypeID, Short, Description, ExtraString1) VALUES (?, ?, ?, ?, ?)",
               {9003, "CATEGORY", "LB", "Lifestyle block", "Rural,Farmlet"});
  test::ScriptedDialogs d;
  d.expect("message", "Save back to codedata").answer(Yes);
  TfListingCategoryEditor editor;
  // The table was filled before the insert, so a count of 3 shows that opening the editor brings
  // in the row added since.
  EXPECT_EQ(editor.findChild<QTableView *>("DBGrid1")->model()->rowCount(), 3);
  ASSERT_TRUE(table().locate("ShortCode", "LB"));
  EXPECT_EQ(table().field("Description").asString(), QStringLiteral("Lifestyle block"));
  editor.accept();
  // The new row's own ExtraString1 has to reach the table as well. Had only its code and
  // description been picked up, the save would have blanked it.
  EXPECT_EQ(extraOf("LB"), QStringLiteral("Rural,Farmlet"));
  // Three rows after the save: the added category was neither dropped nor written twice.
  EXPECT_EQ(db::OpenQueryField("SELECT COUNT(*) FROM CODEDATA WHERE TypeID = ?", "KIVO", {"CATEGORY"}).toInt(), 3);
}

}  // namespace listingcategoryeditortest
