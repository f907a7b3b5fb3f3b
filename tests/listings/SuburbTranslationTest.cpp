// "Suburb Translation" offscreen on a database: the grid over the table, the navigator, the
// portal suburb put into the current row (edit state only when not already editing or
// inserting), and what the REAXML export then reads through TranslateToAllvaneSuburb.
#include "ScriptedDialogs.h"
#include "data/DataFixture.h"

#include "data/publishing/PortalSuburbs.h"
#include "listings/SuburbTranslation.h"

#include <QAbstractButton>
#include <QTableView>

namespace kivo::test {
namespace SuburbTranslationTest {

class SuburbTranslationTest : public ShellTest {
protected:
  // One suburb has no portal names yet and the other has both. The lookup tests fill in the first
  // and check that the second is left alone.
  void SetUp() override {
    ShellTest::SetUp();
    addRow("SUBURBTRANSLATION", {{"Suburb", "Hamilton East"}});
    addRow("SUBURBTRANSLATION", {{"Suburb", "Frankton"}, {"AllvaneSuburb", "FRANKTON"}, {"AllvaneRegion", "Waikato"}});
  }
  // Looking for QAbstractButton finds push buttons and tool buttons alike, so a test need not know
  // which kind the form uses.
  static void click(TfSuburbTranslation &form, const char *name) {
    form.findChild<QAbstractButton *>(QLatin1String(name))->click();
  }
  // A picker that answers as the user would have picked.
  static std::function<bool(QString &, QString &)> picks(bool ok, const QString &region, const QString &suburb) {
    // The values are captured by copy because the function is called long after picks has
    // returned. When ok is false the arguments are left as they came.
    return [=](QString &r, QString &s) {
      if (ok) {
        r = region;
        s = suburb;
      }
      return ok;
    };
  }
};

TEST_F(SuburbTranslationTest, GridShowsTheTableUnderItsCaption) {
  TfSuburbTranslation form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Suburb Translation"));
  auto *grid = form.findChild<QTableView *>(QStringLiteral("DBGrid1"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->model()->rowCount(), 2);
  EXPECT_EQ(grid->model()->columnCount(), 3);
}

// Follows a pick from the form to the table and on to the lookup that the export uses. The form is
// closed and gone before the lookup, so the translation can only come from the stored row.
TEST_F(SuburbTranslationTest, LookupFillsTheCurrentRowAndCloseKeepsIt) {
  {
    TfSuburbTranslation form;
    ASSERT_TRUE(form.Translations().locate(QStringLiteral("Suburb"), QStringLiteral("Hamilton East")));
    form.PickSuburb = picks(true, QStringLiteral("Waikato"), QStringLiteral("HAMILTON EAST"));
    click(form, "sbLookupSuburb");
    // The pick puts the row into edit state and leaves it there. Nothing is posted until the form
    // closes.
    EXPECT_EQ(form.Translations().state(), db::DatasetState::Edit);
    form.accept();  // closing posts the open row
  }
  // The suburb is given in small letters to show that the lookup ignores case. Both arguments are
  // replaced, so the region "Hamilton" becomes "Waikato".
  QString suburb = QStringLiteral("hamilton east");
  QString region = QStringLiteral("Hamilton");
  EXPECT_TRUE(TranslateToAllvaneSuburb(suburb, region));
  EXPECT_EQ(suburb, QStringLiteral("HAMILTON EAST"));
  EXPECT_EQ(region, QStringLiteral("Waikato"));
}

TEST_F(SuburbTranslationTest, CancelledPickerChangesNothing) {
  TfSuburbTranslation form;
  ASSERT_TRUE(form.Translations().locate(QStringLiteral("Suburb"), QStringLiteral("Frankton")));
  form.PickSuburb = picks(false, QStringLiteral("X"), QStringLiteral("Y"));
  click(form, "sbLookupSuburb");
  // Still browsing: the row may go into edit state only after the picker has returned true, or a
  // cancelled pick would leave an edit open.
  EXPECT_EQ(form.Translations().state(), db::DatasetState::Browse);
  EXPECT_EQ(form.Translations().field(QStringLiteral("AllvaneSuburb")).asString(), QStringLiteral("FRANKTON"));
}

TEST_F(SuburbTranslationTest, InsertedRowTakesThePickAndPosts) {
  TfSuburbTranslation form;
  click(form, "DBNavigator1Insert");
  ASSERT_EQ(form.Translations().state(), db::DatasetState::Insert);
  // The suburb must be set by hand, as the pick fills in just the portal's suburb and region.
  form.Translations().field(QStringLiteral("Suburb")).setAsString(QStringLiteral("Chartwell"));
  form.PickSuburb = picks(true, QStringLiteral("Waikato"), QStringLiteral("CHARTWELL"));
  click(form, "sbLookupSuburb");
  EXPECT_EQ(form.Translations().state(), db::DatasetState::Insert) << "an inserted row stays inserting";
  click(form, "DBNavigator1Post");
  // The two rows from SetUp and the one posted here.
  EXPECT_EQ(rows(QStringLiteral("SUBURBTRANSLATION")), 3);
  QString suburb = QStringLiteral("Chartwell");
  QString region;
  EXPECT_TRUE(TranslateToAllvaneSuburb(suburb, region));
  EXPECT_EQ(suburb, QStringLiteral("CHARTWELL"));
}

TEST_F(SuburbTranslationTest, NavigatorCancelAndDelete) {
  TfSuburbTranslation form;
  click(form, "DBNavigator1First");
  const QString first = form.Translations().field(QStringLiteral("Suburb")).asString();
  click(form, "DBNavigator1Last");
  // Only a difference is checked, so the test does not depend on how the table is sorted.
  EXPECT_NE(form.Translations().field(QStringLiteral("Suburb")).asString(), first);
  form.PickSuburb = picks(true, QStringLiteral("Elsewhere"), QStringLiteral("NOWHERE"));
  // Opens an edit on the last row so that Cancel has something to undo. The row must return to
  // browsing without the picked suburb.
  click(form, "sbLookupSuburb");
  click(form, "DBNavigator1Cancel");
  EXPECT_EQ(form.Translations().state(), db::DatasetState::Browse);
  EXPECT_NE(form.Translations().field(QStringLiteral("AllvaneSuburb")).asString(), QStringLiteral("NOWHERE"));
  ScriptedDialogs d;
  // Has to be scripted before the click, because the delete asks first and goes ahead on Yes,
  // leaving one of the two rows.
  d.expect("message", "Delete record?").answer(Yes);
  click(form, "DBNavigator1Delete");
  EXPECT_EQ(rows(QStringLiteral("SUBURBTRANSLATION")), 1);
}

}  // namespace SuburbTranslationTest
}  // namespace kivo::test
