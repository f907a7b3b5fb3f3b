// The advert, features, activity and internet pages and the toolbar inside Listing Enquiry: found
// in the form's own pages, following the listing shown and the vendor tabs, posting a pending edit
// before a hand-over, and the CMA following the vendor-view right.
#include "ListingEnquiryFixture.h"
#include "WhenShown.h"
#include "services/ServiceStandIns.h"

#include "data/listings/ListingActions.h"
#include "listings/CreateEmailImage.h"
#include "listings/ListingAdvertTabs.h"
#include "listings/ListingsInstall.h"
#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ListingScreens.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>

using namespace kivo;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;

namespace {
namespace listing_tabs_form_test {

using FormDocumentServices = test::DocumentServicesStandIn;

class TabsInFormTest : public test::ListingEnquiryTest {
protected:
  void SetUp() override {
    ListingEnquiryTest::SetUp();
    // Listing 101 gets a heading but no Text; the first test relies on that to see the word gauge
    // hidden.
    addRow("ADTEXT", {{"Code", 1}, {"Listing", 101}, {"AdNo", 0}, {"Heading", "Garden flat"}});
    addRow("ADTEXT", {{"Code", 2}, {"Listing", 102}, {"AdNo", 0}, {"Heading", "Villa"}, {"Text", "Sunny villa"}});
    // Both activities belong to listing 102 and differ in type, so the unfiltered grid counts 2
    // and the "Visits" tab 1.
    addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 1}, {"Listing", 102}, {"TypeID", "N"}, {"Date_", QDate(2024, 3, 1)}});
    addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 2}, {"Listing", 102}, {"TypeID", "V"}, {"Date_", QDate(2024, 3, 2)}});
    previous = setDocumentServices(&documents);
  }
  void TearDown() override {
    ListingEnquiryTest::TearDown();
    setDocumentServices(previous);
  }

  NiceMock<FormDocumentServices> documents;
  DocumentServices *previous = nullptr;
};

TEST_F(TabsInFormTest, PagesSitInTheFormsOwnPagesAndFollowTheListing) {
  form();
  // Each pair names a container of the form and a control that must lie somewhere below it.
  // findChild searches the whole subtree, so layouts and panels in between don't matter.
  for (const auto &[page, child] :
       {std::pair{"tsAdvert", "dbreAdText"}, std::pair{"tsFeatures", "bbEditFeatures"},
        std::pair{"tsActivity", "dbgActivity"}, std::pair{"tsInternet", "dbcbTradeMeFeatured"},
        std::pair{"pnlToolbar", "tbPrintReports"}, std::pair{"tsVendorDetails", "sbSendVendorEmail"},
        std::pair{"tsAddressLegal", "sbLookupAllvaneRegionSuburb"}})
    EXPECT_NE(widget(page)->findChild<QWidget *>(QLatin1String(child)), nullptr) << child;
  EXPECT_EQ(edit("dbeHeading")->text(), QStringLiteral("Villa"));
  EXPECT_EQ(widget<QTextEdit>("dbreAdText")->toPlainText(), QStringLiteral("Sunny villa"));
  // "Sunny villa" is 5 + 1 + 5 = 11 characters, the space included, in 2 words.
  EXPECT_EQ(label("lblWords")->text(), QStringLiteral("Characters 11, Words: 2"));
  // Only the dataset moves here; nothing is called on the form. The heading and the gauge have to
  // follow the record by themselves.
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 101));
  EXPECT_EQ(edit("dbeHeading")->text(), QStringLiteral("Garden flat"));
  EXPECT_TRUE(widget("pbWords")->isHidden());  // no advert text
}

TEST_F(TabsInFormTest, CtrlPPrintsReportsFromTheForm) {
  form().show();
  // Qt matches a window's shortcuts only while that window is active, so without this line the key
  // press could pass unnoticed.
  QApplication::setActiveWindow(&form());
  EXPECT_CALL(documents, ShowSelectReports(QStringLiteral("19kE3")));
  QTest::keyClick(&form(), Qt::Key_P, Qt::ControlModifier);
}

TEST_F(TabsInFormTest, PrivateFeaturesGoWithTheVendorTabs) {
  form().SetVendorVisible(false);
  // isHidden reads the widget's own hidden state, not whether its ancestors are on screen, so the
  // check works although the form is not shown in this test.
  for (const char *name : {"lblOtherFeatures", "dbmOtherFeatures", "bbClearFeatures", "bbEditFeatures"})
    EXPECT_TRUE(widget(name)->isHidden()) << name;
  form().SetVendorVisible(true);
  for (const char *name : {"lblOtherFeatures", "dbmOtherFeatures", "bbClearFeatures", "bbEditFeatures"})
    EXPECT_FALSE(widget(name)->isHidden()) << name;
}

TEST_F(TabsInFormTest, ReportsPostThePendingEditFirst) {
  form();
  ASSERT_TRUE(dm().Listings.edit());
  // The edit is left unposted on purpose: the click on the report button has to post it.
  dm().Listings.field(QStringLiteral("CmaComment")).setAsString(QStringLiteral("Corner site"));
  // Filled inside the mocked call, so it holds what the database had at the moment of the
  // hand-over. A post that came after the chooser opened would leave the old comment here and fail
  // the test.
  QVariant storedWhenHandedOver;
  EXPECT_CALL(documents, ShowSelectReports(QStringLiteral("19kE3"))).WillOnce(Invoke([&](const QString &) {
    storedWhenHandedOver = stored(QStringLiteral("LISTINGS"), 102, QStringLiteral("CmaComment"));
  }));
  widget<QToolButton>("tbPrintReports")->click();
  EXPECT_EQ(storedWhenHandedOver.toString(), QStringLiteral("Corner site"));
}

TEST_F(TabsInFormTest, ActivityPageStartsUnfilteredAndFiltersByItsTabs) {
  form();
  widget<QTabBar>("tcActivityType")->setCurrentIndex(1);  // "Visits"
  EXPECT_EQ(dm().Activity.recordCount(), 1);
  // Going to another page and back has to put the type tab on its first entry, empty the caption
  // and drop the filter, which brings the count from 1 back to 2.
  pages()->setCurrentWidget(widget("tsAdvert"));
  pages()->setCurrentWidget(widget("tsActivity"));
  EXPECT_EQ(widget<QTabBar>("tcActivityType")->currentIndex(), 0);
  EXPECT_EQ(label("lblActivityFilter")->text(), QString());
  EXPECT_EQ(dm().Activity.recordCount(), 2);
}

TEST_F(TabsInFormTest, CmaFollowsTheVendorViewRight) {
  form();
  // The pointer is taken once and read again after the listing changes, so the form must update
  // this same action, not replace it.
  QAction *cma = form().AdvertTabs()->action(QStringLiteral("aPrepareCMA"));
  EXPECT_TRUE(widget("sbVendorView")->isEnabled());
  EXPECT_TRUE(cma->isEnabled());
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 101));  // listed by another salesperson
  // Called after the move and before the checks: the vendor button and the CMA action are both
  // read as this call leaves them.
  form().ShowContactAvailable();
  EXPECT_FALSE(widget("sbVendorView")->isEnabled());
  EXPECT_FALSE(cma->isEnabled());
  EXPECT_TRUE(cma->toolTip().startsWith(QStringLiteral("Unable to prepare CMA")));
}

TEST_F(TabsInFormTest, VendorEmailButtonSendsAndRecordsTheActivity) {
  form();
  ASSERT_TRUE(dm().Vendor.edit());
  dm().Vendor.field(QStringLiteral("EMail")).setAsString(QStringLiteral("vendor2@example.com"));
  ASSERT_TRUE(dm().Listings.post());
  EXPECT_CALL(documents, SelectEmailClient()).WillOnce(Return(EmailClientChoice::BuiltIn));
  // The mock plays the user: it checks the recipient, writes a subject into the message and
  // returns true for a send. That subject comes back in the activity's description, "Sent Email:
  // Open home", on contact 302.
  EXPECT_CALL(documents, ShowEmailClient(_)).WillOnce(Invoke([](TEmailMetaData &m) {
    EXPECT_EQ(m.ToList, QStringList{QStringLiteral("vendor2@example.com")});
    m.Subject = QStringLiteral("Open home");
    return true;
  }));
  button("sbSendVendorEmail")->click();
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"),
                 QStringLiteral("Contact = 302 and Listing = 102 and Description = 'Sent Email: Open home'")),
            1);
}

// "Email" answered No to "Use Email Wizard?": the e-mail image screen opens on the listing shown.
TEST_F(TabsInFormTest, EmailWithoutTheWizardOpensTheEmailImageScreen) {
  form();
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 102));
  // Puts the real listing screens in place of a mock, so the click reaches the actual e-mail image
  // screen. Setting the table to null further down undoes it for the tests that follow.
  listings::install();
  script->expect(QStringLiteral("message"), QStringLiteral("Use Email Wizard?")).answer(No);
  QString shown;
  // Registered before the click that opens the screen. It notes the title and then rejects the
  // screen, so that it doesn't stay open.
  test::whenShown<TfCreateEmailImage>([&](TfCreateEmailImage *f) {
    shown = f->windowTitle();
    f->reject();
  });
  button("tbEmail")->click();
  setListingScreens(nullptr);
  script->verify();
  EXPECT_EQ(shown, QStringLiteral("Create Email Image"));
}

using FormContactScreens = test::ContactScreensStandIn;

// "Add Activity" opens the activity dialog for the vendor and listing, handing it the listing's
// activity table to place on the new activity.
TEST_F(TabsInFormTest, AddActivityOpensTheDialogOnTheListingsActivities) {
  form();
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 102));
  ::testing::StrictMock<FormContactScreens> contacts;
  // contacts is a strict mock, so a call other than the one expected fails the test. It is also a
  // local, so the earlier table must go back before the test returns.
  ContactScreens *previousContacts = setContactScreens(&contacts);
  // The last argument is compared by address: the dialog must get the module's own Activity table,
  // not another table with the same rows.
  EXPECT_CALL(contacts, ShowAddActivityRefresh(302, 102, 0, 0, &dm().Activity)).WillOnce(Return(true));
  button("bbAddActivity")->click();
  setContactScreens(previousContacts);
}

// "Alterations" opens the installed alterations view (a modal window) on the listing shown.
TEST_F(TabsInFormTest, AlterationsOpensTheViewOnThisListing) {
  form();
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 102));
  listings::install();
  QString shownRef;
  bool seen = false;
  // The view is modal, so click() doesn't return until it closes. The zero timer is queued first
  // and fires inside the view's own event loop, where it can read the window and reject it. If no
  // dialog is up by then, seen stays false and the test fails.
  QTimer::singleShot(0, [&] {
    if (auto *view = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
      seen = view->windowTitle().startsWith(QLatin1String("Alterations"));
      if (auto *ref = view->findChild<QLabel *>(QStringLiteral("lRef")))
        shownRef = ref->text();
      view->reject();
    }
  });
  button("bbAlterations")->click();
  setListingScreens(nullptr);
  EXPECT_TRUE(seen);
  EXPECT_EQ(shownRef, QStringLiteral("L00102"));
}

}  // namespace listing_tabs_form_test
}  // namespace
