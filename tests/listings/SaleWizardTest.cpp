// The sale wizard: the SALES row written only while "Create Sales History Record" is ticked, the
// existing-sales page only for a listing with sales, and no second row from going back.
#include "SaleFixture.h"

#include "listings/SaleWizard.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

#include <gtest/gtest.h>

namespace kivo {
namespace {
namespace sale_wizard_test {

using test::SaleTest;
using test::ScriptedDialogs;

// What a run of the wizard showed along the way.
struct WizardRun {
  QStringList pages;  // objectName of each page reached, in order
  QString memo;
  // Starts as the opposite of what the test expects, so a walk that stopped early cannot pass; -1
  // below serves the same end.
  bool backAtEnd = true;
  bool deleteEnabled = false;
  int existingRows = -1;
};

// Gives an empty name when no page is active, so a comparison fails instead of the test crashing.
QString pageName(TfSaleWizard *w) { return w->ActivePage() ? w->ActivePage()->objectName() : QString(); }

// Walks the wizard from its first page to the end with the given answers and box.
void walkWizard(TfSaleWizard *w, WizardRun &run, const QString &price, bool create) {
  run.pages << pageName(w);
  w->bbNext()->click();
  run.pages << pageName(w);
  SaleTest::edit(w, "SaleDate")->setText("14/03/2024");
  SaleTest::edit(w, "SalePrice")->setText(price);
  SaleTest::edit(w, "Sper")->setText("KH");
  w->findChild<QCheckBox *>("cbCreate")->setChecked(create);
  // Brings the actions up to date with the answers just set; click() does nothing on a button that
  // is still disabled.
  w->UpdateActions();
  w->bbNext()->click();
  // This page comes up only for some listings, and its button and row count are read while it is
  // the active one.
  if (pageName(w) == "tsExistingSales") {
    run.pages << pageName(w);
    run.deleteEnabled = SaleTest::button(w, "bDelete")->isEnabled();
    run.existingRows = w->findChild<QTableView *>("DBGrid1")->model()->rowCount();
    w->bbNext()->click();
  }
  // Adds the page only when Next really moved on. A wizard stuck on tsDetails gives a list ending
  // there, with no page named twice.
  if (pageName(w) != run.pages.constLast())
    run.pages << pageName(w);
  run.memo = w->findChild<QPlainTextEdit *>("Memo1")->toPlainText();
  w->UpdateActions();
  run.backAtEnd = w->aBack()->isEnabled();
  // Closes the wizard either way, because RecordListingSale() is waiting for it to end.
  if (w->aFinish()->isEnabled())
    w->bbFinish()->click();
  else
    w->reject();
}

class SaleWizard : public SaleTest {};

TEST_F(SaleWizard, WithCreateTickedWritesTheSale) {
  sellStandardListing();
  WizardRun run;
  test::whenShown<TfSaleWizard>([&run](TfSaleWizard *w) { walkWizard(w, run, "620,000", true); });
  EXPECT_TRUE(RecordListingSale(dm(), nullptr, SaleAsking::Wizard));
  // The listing has no earlier sales, so the walk goes from the details straight to the progress
  // page.
  EXPECT_EQ(run.pages, QStringList({"tsWelcome", "tsDetails", "tsProgress"}));
  EXPECT_TRUE(run.memo.contains("Creating Sales History Record"));
  // Once the row is written Back is off, so the details cannot be sent a second time.
  EXPECT_FALSE(run.backAtEnd);
  const QList<QVariantMap> rows = salesRows({"Ref", "SalePrice", "SaleDate", "SoldBy"});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first()["Ref"].toString(), "A00100");
  EXPECT_EQ(rows.first()["SalePrice"].toInt(), 620000);
  EXPECT_EQ(rows.first()["SaleDate"].toDate(), QDate(2024, 3, 14));
  EXPECT_EQ(rows.first()["SoldBy"].toString(), "KH");
}

TEST_F(SaleWizard, WithCreateUntickedWritesNothing) {
  sellStandardListing();
  WizardRun run;
  test::whenShown<TfSaleWizard>([&run](TfSaleWizard *w) { walkWizard(w, run, "620000", false); });
  // The walk reaches the last page and finishes, yet the result is false because no sale was
  // recorded.
  EXPECT_FALSE(RecordListingSale(dm(), nullptr, SaleAsking::Wizard));
  EXPECT_EQ(run.pages.constLast(), "tsProgress");
  EXPECT_FALSE(run.memo.contains("Creating Sales History Record"));
  EXPECT_TRUE(salesRows({"Code"}).isEmpty());
  EXPECT_EQ(dm().Listings.field("Status").asString(), "S");
}

TEST_F(SaleWizard, ExistingSalesPageShowsOnlyForAListingWithSales) {
  // Shares its Ref and property with the standard listing, and has to be stored before the wizard
  // looks for earlier sales.
  addRow("SALES", {{"Code", 40}, {"Ref", "A00100"}, {"Property", 200}, {"SalePrice", 1}, {"SoldBy", "JB"}});
  sellStandardListing();
  WizardRun run;
  test::whenShown<TfSaleWizard>([&run](TfSaleWizard *w) { walkWizard(w, run, "700000", true); });
  EXPECT_TRUE(RecordListingSale(dm(), nullptr, SaleAsking::Wizard));
  EXPECT_EQ(run.pages, QStringList({"tsWelcome", "tsDetails", "tsExistingSales", "tsProgress"}));
  EXPECT_EQ(run.existingRows, 1);
  EXPECT_TRUE(run.deleteEnabled);
  // The earlier sale plus the new one: bDelete is checked for being enabled but not pressed.
  EXPECT_EQ(salesRows({"Code"}).size(), 2);
}

TEST_F(SaleWizard, APriceThatDoesNotFitKeepsTheDetailsPage) {
  sellStandardListing();
  ScriptedDialogs prompts;
  prompts.expect("message", SaleCheckMessage(SaleCheck::BadPrice));
  QString stayedOn;
  test::whenShown<TfSaleWizard>([&stayedOn](TfSaleWizard *w) {
    w->bbNext()->click();
    SaleTest::edit(w, "SaleDate")->setText("14/03/2024");
    // The cents are zero, but a price with a decimal part is refused all the same.
    SaleTest::edit(w, "SalePrice")->setText("500000.00");
    SaleTest::edit(w, "Sper")->setText("KH");
    w->UpdateActions();
    w->bbNext()->click();
    // Read straight after the refused click, while the wizard is still open; reject() then ends it
    // without a sale.
    stayedOn = pageName(w);
    w->reject();
  });
  EXPECT_FALSE(RecordListingSale(dm(), nullptr, SaleAsking::Wizard));
  EXPECT_EQ(stayedOn, "tsDetails");
  EXPECT_TRUE(salesRows({"Code"}).isEmpty());
}

TEST_F(SaleWizard, NextWaitsForAllThreeDetails) {
  sellStandardListing();
  QList<bool> nextEnabled;
  test::whenShown<TfSaleWizard>([&nextEnabled](TfSaleWizard *w) {
    w->bbNext()->click();
    SaleTest::edit(w, "SaleDate")->setText("14/03/2024");
    SaleTest::edit(w, "SalePrice")->setText("1");
    // The state of Next is worked out in UpdateActions(), so it is called before each sample:
    // first with the salesperson missing, then with all three details.
    w->UpdateActions();
    nextEnabled << w->aNext()->isEnabled();
    SaleTest::edit(w, "Sper")->setText("KH");
    w->UpdateActions();
    nextEnabled << w->aNext()->isEnabled();
    w->reject();
  });
  EXPECT_FALSE(RecordListingSale(dm(), nullptr, SaleAsking::Wizard));
  EXPECT_EQ(nextEnabled, QList<bool>({false, true}));
}

}  // namespace sale_wizard_test
}  // namespace
}  // namespace kivo
