// Contact entry and the Contact Database as a user sees them: every control whole inside the
// window at the window's own size and on a 1,280 x 800 screen; and contact entry's "Listing" for a
// contact who sells nothing says so.
#include "data/ContactEntryFixture.h"

#include "ControlsInSight.h"
#include "ScriptedDialogs.h"
#include "TempSettings.h"

#include "contacts/ContactEntry.h"
#include "contacts/ContactList.h"
#include "data/contacts/ContListDS.h"
#include "data/listings/ListEnqDS.h"

#include <QAbstractButton>

using namespace kivo;

namespace ContactScreensInSightTest {

class ContactScreensInSight : public test::ContactEntryTest {
protected:
  void SetUp() override {
    ContactEntryTest::SetUp();
    addContact(3, {{"Surname", "Harris"}, {"Greeting", "Ann"}, {"Status", "A"}});
  }
  void TearDown() override {
    FreeContactEntry();
    FreeContactList();
    FreeContactListDS();
    FreeListingEnquiryDataModule();
    ContactEntryTest::TearDown();
  }
  // Out of sight at the window's own size, then on the small screen.
  static void expectAllInSight(QWidget *window) {
    window->show();
    test::settleLayouts();
    QStringList out = test::ControlsOutOfSight(window);
    EXPECT_TRUE(out.isEmpty()) << window->width() << "x" << window->height() << ": "
                               << out.join(QStringLiteral(", ")).toStdString();
    const QSize small = test::smallScreenWindowSize();
    EXPECT_LE(window->minimumSizeHint().width(), small.width());
    EXPECT_LE(window->minimumSizeHint().height(), small.height());
    window->resize(small);
    test::settleLayouts();
    out = test::ControlsOutOfSight(window);
    EXPECT_TRUE(out.isEmpty()) << "1280 wide: " << out.join(QStringLiteral(", ")).toStdString();
  }
  test::TempSettings settings;
};

TEST_F(ContactScreensInSight, ContactEntryShowsEveryControlWhole) {
  TContactEntry &f = ContactEntry();
  f.ShowContact(QStringLiteral("3"));
  expectAllInSight(&f);
}

TEST_F(ContactScreensInSight, ContactDatabaseShowsEveryControlWhole) { expectAllInSight(CreateContactList()); }

TEST_F(ContactScreensInSight, ListingOfAContactWhoSellsNothingSaysSo) {
  TContactEntry &f = ContactEntry();
  f.ShowContact(QStringLiteral("3"));
  test::ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("This contact is not the vendor of any listing."));
  f.findChild<QAbstractButton *>(QStringLiteral("sbViewListing"))->click();
  dialogs.verify();
}

}  // namespace ContactScreensInSightTest
