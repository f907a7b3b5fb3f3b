// Listing Enquiry's frame: opening behind the transfer gate, a new listing by quick entry, "Look
// For" over an edit, the Gallery's list driving the navigator, the status text.
#include "ListingEnquiryFixture.h"

#include "data/listings/GalleryDS.h"
#include "db/BDESupport.h"
#include "listings/Gallery.h"
#include "listings/GalleryBrowse.h"
#include "listings/ListingsInstall.h"
#include "services/ListingScreens.h"

#include <QSignalSpy>
#include <QTest>

namespace kivo::test {
namespace {
namespace listing_enquiry_frame_test {

// ---- Transfer gate

struct GateCase {
  const char *name;
  // Days counted back from 15 March 2024; 20, for example, puts the last transfer on 24 February.
  int daysAgo;
  // Serves twice: as the result expected from ShowListingEnquiry and as the form's expected
  // visibility.
  bool opens;
};

// Joins the listing fixture with a GateCase parameter, so each row gets its own data folder and
// its own form.
class TransferGateTest : public ListingEnquiryTest, public ::testing::WithParamInterface<GateCase> {};

// The gate is judged from the current user's LastTransfer, so each row only has to set that date
// before asking for listing 101. A refused call returns false and leaves the form hidden, but the
// form still exists and is positioned.
TEST_P(TransferGateTest, OpensOnlyWhileTheLastTransferIsFresh) {
  const GateCase &c = GetParam();
  // Overrides the 10 March transfer set by the fixture; it has to happen before the form is asked
  // for.
  UserPermission()->LastTransfer = QDateTime(QDate(2024, 3, 15).addDays(-c.daysAgo), QTime(10, 30));
  // The prompt is scripted only for the refused row, so a warning on the 5 or 14 day row has no
  // answer waiting for it.
  if (!c.opens)
    script->expect(QStringLiteral("message"),
                   QStringLiteral("You have not done a transfer for %1 days").arg(c.daysAgo));
  EXPECT_EQ(ShowListingEnquiry(true, true, 101), c.opens);
  // The form must exist even when the call was refused. The assertion stops the test here, since
  // the next line dereferences the pointer.
  ASSERT_NE(listingEnquiryForm(), nullptr);
  EXPECT_EQ(listingEnquiryForm()->isVisible(), c.opens);
  // Refused or not, the listing asked for is the current one.
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00101"));
}

// The rows place the limit between 14 and 20 days without fixing the exact day. Each row's name
// becomes part of the test's name, so it must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Days, TransferGateTest,
                         ::testing::Values(GateCase{"FiveDays", 5, true}, GateCase{"FourteenDays", 14, true},
                                           GateCase{"TwentyDays", 20, false}),
                         [](const ::testing::TestParamInfo<GateCase> &row) { return std::string(row.param.name); });

// form() creates the form without asking for a listing, so what DBEdit1 shows is the form's own
// choice. ZZ0001 sorts after L00102 and would be shown if the form simply went to the last row of
// the table.
TEST_F(ListingEnquiryTest, OpensOnTheLastListingOfThePrefixNotTheForeignOneAfterIt) {
  form();
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00102"));
  EXPECT_EQ(pages()->currentIndex(), 0);
  // count() includes tabs that are hidden, so this holds whichever pages the user may see.
  EXPECT_EQ(pages()->count(), 11);
  // A doubled ampersand is how Qt writes a literal one in a tab's text; a single one would mark a
  // shortcut letter.
  EXPECT_EQ(pages()->tabText(0), QStringLiteral("Address && Legal"));
  EXPECT_EQ(pages()->tabText(10), QStringLiteral("Map"));
  EXPECT_EQ(form().windowTitle(), QStringLiteral("Listing Enquiry"));
}

// ---- New listing

class NewListingTest : public ListingEnquiryTest {
protected:
  struct Asked {
    QString lastListing, lastProspect, listPrefix, prospectPrefix;
    int calls = 0;
  };
  void quickEntryAnswers(const TNewListingRec &choice, bool ok = true) {
    form().HandOvers.quickEntry = [this, choice, ok](const QString &lastListing, const QString &lastProspect,
                                                     const QString &listPrefix, const QString &prospectPrefix,
                                                     TNewListingRec &result) {
      // The braces build a whole new Asked, reading the old count before the assignment overwrites
      // it, so the count goes up while the four texts are replaced.
      asked = {lastListing, lastProspect, listPrefix, prospectPrefix, asked.calls + 1};
      // Filled in even when ok is false, so the cancelled case also checks that the form ignores a
      // complete answer it was told not to use.
      result = choice;
      return ok;
    };
  }
  // A filled-in quick entry answer. A vendor of 0 asks for a new contact made from the name
  // fields; any other value is the Code of an existing contact, and the name fields are still
  // filled.
  static TNewListingRec choice(int vendor) {
    TNewListingRec c;
    // Follows the fixture's L00102 and belongs to no fixture row, which is what lets
    // newListingCode() find the new listing by it.
    c.Ref = QStringLiteral("L00103");
    c.Status = QStringLiteral("P");
    c.St_No = QStringLiteral("7");
    c.Street = QStringLiteral("Harbour View Road");
    c.Suburb = QStringLiteral("Raglan");
    c.District = QStringLiteral("Waikato");
    c.Code = vendor;
    c.Tit_Init = QStringLiteral("Mrs B");
    c.Surname = QStringLiteral("Brown");
    c.Greeting = QStringLiteral("Dear Betty");
    return c;
  }
  // Looks the listing up in the stored table rather than in the form's dataset, so it finds the
  // row only once it has been posted. Returns 0 when there is none, which callers must rule out
  // before using the code.
  int newListingCode() {
    db::Query q;
    q.setSql(QStringLiteral("SELECT Code FROM LISTINGS WHERE Ref = :ref"));
    q.setParam(QStringLiteral("ref"), QStringLiteral("L00103"));
    q.open();
    return q.isEmpty() ? 0 : q.field(QStringLiteral("Code")).asInteger();
  }
  Asked asked;
};

// Follows one click on New through all three tables: the listing is found by its Ref, and its
// Property and Vendor codes then lead to the rows written with it.
TEST_F(NewListingTest, NewVendorIsWrittenWithTheListingAndProperty) {
  // Gives the prospect prefix a last reference to report. It borrows the property and vendor of
  // listing 103, so no contact is added before the count is taken.
  addListing(110, "Z00004", 203, 303, "KH");
  quickEntryAnswers(choice(0));
  const int contactsBefore = rows(QStringLiteral("CONTACT"));
  // Leaves the first page on purpose; otherwise the check for page 0 at the end would hold without
  // the form doing anything.
  pages()->setCurrentIndex(2);
  button("sbNewListing")->click();

  EXPECT_EQ(asked.calls, 1);
  EXPECT_EQ(asked.lastListing, QStringLiteral("L00102"));
  EXPECT_EQ(asked.lastProspect, QStringLiteral("Z00004"));
  EXPECT_EQ(asked.listPrefix, QStringLiteral("L"));
  EXPECT_EQ(asked.prospectPrefix, QStringLiteral("Z"));
  const int code = newListingCode();
  ASSERT_NE(code, 0) << "the listing was not posted";
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
  EXPECT_EQ(stored("LISTINGS", code, "Status").toString(), QStringLiteral("P"));
  EXPECT_EQ(stored("LISTINGS", code, "ListDate").toDate(), QDate(2024, 3, 15));
  // This value is not part of the quick entry answer; the form supplies it for a new listing.
  EXPECT_EQ(stored("LISTINGS", code, "PriceComment").toString(), QStringLiteral("<$>"));
  const int property = stored("LISTINGS", code, "Property").toInt();
  EXPECT_EQ(stored("PROPERTY", property, "Street").toString(), QStringLiteral("Harbour View Road"));
  EXPECT_EQ(stored("PROPERTY", property, "District").toString(), QStringLiteral("Waikato"));
  const int vendor = stored("LISTINGS", code, "Vendor").toInt();
  EXPECT_EQ(stored("CONTACT", vendor, "Surname").toString(), QStringLiteral("Brown"));
  EXPECT_EQ(stored("CONTACT", vendor, "Greeting").toString(), QStringLiteral("Dear Betty"));
  // Exactly one more: the vendor is written once and no blank contact is left beside it.
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), contactsBefore + 1);
  EXPECT_EQ(pages()->currentIndex(), 0);
}

// The answer names contact 301 but also carries Mrs Brown's details. The contact count and the
// surname Vendor1 show that those details neither make a new contact nor overwrite the linked one.
TEST_F(NewListingTest, ExistingVendorIsLinkedAndNoEmptyContactIsWritten) {
  quickEntryAnswers(choice(301));
  const int contactsBefore = rows(QStringLiteral("CONTACT"));
  button("sbNewListing")->click();

  const int code = newListingCode();
  ASSERT_NE(code, 0) << "the listing was not posted";
  EXPECT_EQ(stored("LISTINGS", code, "Vendor").toInt(), 301);
  // The property made for the listing must name the same vendor as its owner.
  EXPECT_EQ(stored("PROPERTY", stored("LISTINGS", code, "Property").toInt(), "Owner").toInt(), 301);
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), contactsBefore);
  EXPECT_EQ(stored("CONTACT", 301, "Surname").toString(), QStringLiteral("Vendor1"));
  // The fixture's ZZ0001 also begins with Z, yet it is not offered as the last prospect reference;
  // compare Z00004 in the test above.
  EXPECT_EQ(asked.lastProspect, QString()) << "no Ref has the prospect prefix";
}

TEST_F(NewListingTest, CancelledQuickEntryAddsNothingButShowsTheFirstPage) {
  quickEntryAnswers(choice(0), false);
  const int listingsBefore = rows(QStringLiteral("LISTINGS"));
  pages()->setCurrentIndex(2);
  button("sbNewListing")->click();
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), listingsBefore);
  EXPECT_EQ(pages()->currentIndex(), 0);
}

TEST_F(NewListingTest, WithoutTheRightNothingIsAsked) {
  form();
  UserPermission()->Rights = 0;
  script->expect(QStringLiteral("message"), QStringLiteral("Please contact your office administrator to add listings"));
  button("sbNewListing")->click();
  EXPECT_EQ(rows(QStringLiteral("LISTINGS")), 4);
}

// ---- No listing yet

// A new office's folder: no listing, property or advert yet.
class NoListingTest : public NewListingTest {
protected:
  // The base class has to fill the tables first, as deleting earlier would leave its rows in
  // place. The form is not created until a test asks for it, so it opens on tables that are
  // already empty. Contacts are kept.
  void SetUp() override {
    NewListingTest::SetUp();
    for (const char *table : {"LISTINGS", "PROPERTY", "ADTEXT"})
      db::ExecQuery(QStringLiteral("DELETE FROM ") + QLatin1String(table), QStringLiteral("KIVO"));
  }
  // Lets a test compare four tables at once: the defaulted comparison is true only if all four
  // counts agree.
  struct Counts {
    int listings, properties, adverts, contacts;
    bool operator==(const Counts &) const = default;
  };
  static Counts counts() {
    return {rows(QStringLiteral("LISTINGS")), rows(QStringLiteral("PROPERTY")), rows(QStringLiteral("ADTEXT")),
            rows(QStringLiteral("CONTACT"))};
  }
};

// With no listing to belong to, typed text must not start a property, listing, vendor or advert
// row. The fields are read-only, the datasets stay in Browse, and even the navigator's Post adds
// nothing.
TEST_F(NoListingTest, TypingIntoTheDetailsMakesNoRow) {
  ShowListingEnquiry(true, true, 0);
  const Counts before = counts();
  ASSERT_EQ(before.listings, 0);
  // One field of each table the screen shows: the property, the listing, the vendor, the advert.
  for (const char *name : {"dbeSt_No", "dbeSuburb", "dbeKeyDetails", "dbeSurname", "dbeHeading"}) {
    QLineEdit *field = edit(name);
    // edit() already reports a missing widget but carries on; this stops the test before the null
    // pointer is used.
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Remuera"));
    // Key clicks alone do not finish an edit, as Qt does so on Return or loss of focus. The signal
    // is sent by hand so that anything that writes the field back gets its chance to run.
    Q_EMIT field->editingFinished();
    EXPECT_TRUE(field->isReadOnly()) << name;
    EXPECT_EQ(field->text(), QString()) << name;
  }
  for (db::Dataset *ds : std::initializer_list<db::Dataset *>{&dm().Listings, &dm().Prop, &dm().Vendor, &dm().AdText})
    EXPECT_EQ(ds->state(), db::DatasetState::Browse) << ds->objectName().toStdString();
  button("DBNavigator4Post")->click();
  EXPECT_EQ(counts(), before);
}

// Read-only details must not block the one way to a first listing. Once New has posted it, the
// same fields accept text and the navigator saves it.
TEST_F(NoListingTest, TheFirstListingStillComesThroughNew) {
  quickEntryAnswers(choice(0));
  const Counts before = counts();
  button("sbNewListing")->click();
  const int code = newListingCode();
  ASSERT_NE(code, 0) << "the listing was not posted";
  EXPECT_EQ(counts().listings, before.listings + 1);
  EXPECT_EQ(counts().properties, before.properties + 1);
  const int property = stored("LISTINGS", code, "Property").toInt();
  EXPECT_EQ(stored("PROPERTY", property, "Street").toString(), QStringLiteral("Harbour View Road"));
  // Now a listing is shown, its details take typing again.
  EXPECT_FALSE(edit("dbeSt_No")->isReadOnly());
  EXPECT_FALSE(edit("dbeKeyDetails")->isReadOnly());
  QTest::keyClicks(edit("dbeKeyDetails"), QStringLiteral("Lockbox"));
  button("DBNavigator4Post")->click();
  EXPECT_EQ(stored("LISTINGS", code, "KeyDetails").toString(), QStringLiteral("Lockbox"));
}

// ---- Look For

TEST_F(ListingEnquiryTest, LookForSavesThePendingEditThenSeeks) {
  // Opens on listing 100, so the seek to L00101 is a real move away from the row being edited.
  ShowListingEnquiry(true, true, 100);
  ASSERT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00100"));
  ASSERT_TRUE(dm().Listings.edit());
  dm().Listings.field(QStringLiteral("BedCmt")).setAsString(QStringLiteral("sleepout"));
  // No Return is pressed: typing in the box is enough to save the edit and to move.
  QTest::keyClicks(edit("RefLookup"), QStringLiteral("L00101"));
  // Read by a separate query, so the text must have reached the table and not just the form's
  // dataset.
  EXPECT_EQ(stored("LISTINGS", 100, "BedCmt").toString(), QStringLiteral("sleepout"));
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00101"));
}

TEST_F(ListingEnquiryTest, LookForTypesInCapitals) {
  ShowListingEnquiry(true, true, 100);
  QTest::keyClicks(edit("RefLookup"), QStringLiteral("l00101"));
  EXPECT_EQ(edit("RefLookup")->text(), QStringLiteral("L00101"));
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00101"));
}

// Opening on one reference must not narrow the listings to that one, or L00102 could not be
// reached from here.
TEST_F(ListingEnquiryTest, LookForSeeksAReferenceAlsoAfterOpeningOnOneListing) {
  ShowListingByRef(QStringLiteral("L00100"));
  QTest::keyClicks(edit("RefLookup"), QStringLiteral("L00102"));
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00102"));
}

// Listing 101 has property 201, whose number is 10 + 1 = 11, and vendor 301. The vendor's row is
// read back without PostListing, so the double click itself has to save the copied address.
TEST_F(ListingEnquiryTest, DoubleClickOnTheVendorsAddressCopiesThePropertys) {
  ShowListingEnquiry(true, true, 101);
  pages()->setCurrentWidget(widget("tsVendorDetails"));
  QTest::mouseDClick(edit("dbeVStreet"), Qt::LeftButton);
  EXPECT_EQ(stored("CONTACT", 301, "StNo").toString(), QStringLiteral("11"));
  EXPECT_EQ(stored("CONTACT", 301, "Street").toString(), QStringLiteral("Main Street"));
  EXPECT_EQ(edit("dbeVStNo")->text(), QStringLiteral("11"));
}

// The order matters: the form's edit starts first, a second table object then changes the same
// row, and only then is a key pressed. The form must stay on listing 100, still in Edit with its
// own text, while the other change stays stored.
TEST_F(ListingEnquiryTest, LookForKeepsAnEditThatCannotBeSavedAndDoesNotSeek) {
  ShowListingEnquiry(true, true, 100);
  ASSERT_TRUE(dm().Listings.edit());
  dm().Listings.field(QStringLiteral("BedCmt")).setAsString(QStringLiteral("mine"));
  {
    // Another workstation changes the row meanwhile: this post is refused as stale.
    db::Table other(QStringLiteral("LISTINGS"));
    other.open();
    ASSERT_TRUE(other.locate(QStringLiteral("Code"), 100));
    ASSERT_TRUE(other.edit());
    other.field(QStringLiteral("BedCmt")).setAsString(QStringLiteral("theirs"));
    ASSERT_TRUE(other.post());
  }
  // The number of messages is left open; the check after the key press asks for at least one.
  script->expect(QStringLiteral("message")).anyNumberOfTimes();
  QTest::keyClick(edit("RefLookup"), Qt::Key_L);
  EXPECT_TRUE(script->saw(QStringLiteral("message"))) << "the refused post was not reported";
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Edit);
  EXPECT_EQ(dm().Listings.field(QStringLiteral("BedCmt")).asString(), QStringLiteral("mine"));
  EXPECT_EQ(dm().Listings.field(QStringLiteral("Code")).asInteger(), 100);
  EXPECT_EQ(stored("LISTINGS", 100, "BedCmt").toString(), QStringLiteral("theirs"));
  // Drops the edit that cannot be posted before the fixture's TearDown deletes the form.
  dm().Listings.cancel();
}

// ---- Gallery mode

class StandInGallery final : public GalleryBrowse {
public:
  // Offers listings 100 and 102 only. Leaving out 101 is what shows whether the navigator walks
  // this list or the full one.
  StandInGallery() {
    query.setSql(QStringLiteral("SELECT Code AS code FROM LISTINGS WHERE Code IN (100, 102) ORDER BY Code"));
    query.open();
  }
  // Hands out a pointer to the member query, so this object must outlive every use the form makes
  // of it.
  db::Dataset *listingsQuery() override { return &query; }
  bool currentSelected() override { return selected.contains(code()); }
  void setCurrentSelected(bool on) override {
    if (on)
      selected.insert(code());
    else
      selected.remove(code());
  }
  // Reads the query's current row, so the selection calls act on whichever listing the navigator
  // has reached.
  int code() { return query.field(QStringLiteral("code")).asInteger(); }
  db::Query query;
  QSet<int> selected;
};

// Runs through the whole mode: opening on the Gallery's row, stepping, ticking and unticking, the
// refused commands, and finally hiding the form, which binds the navigator to the listings again.
TEST_F(ListingEnquiryTest, GalleryListDrivesTheNavigatorAndNormalModeReturnsOnHide) {
  StandInGallery gallery;
  GalleryBrowse *previous = setGalleryBrowse(&gallery);
  const auto restore = qScopeGuard([&] { setGalleryBrowse(previous); });
  ASSERT_TRUE(gallery.query.locate(QStringLiteral("code"), 100));
  ShowGalleryListing(100);
  TListingEnquiry &f = form();
  EXPECT_TRUE(f.isVisible());
  // BrowsingGallery and BoundToGallery are separate states: here the form is bound to the
  // Gallery's list while the first is false.
  EXPECT_FALSE(f.BrowsingGallery);
  EXPECT_TRUE(f.BoundToGallery());
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00100"));
  EXPECT_FALSE(pageShown("tsVendorDetails"));
  EXPECT_FALSE(pageShown("tsListing"));

  // The navigator walks the Gallery's two listings: 101 is not among them.
  button("DBNavigator1Next")->click();
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00102"));
  // isVisibleTo asks whether the button would show if the form does, so the same check still means
  // something after the form is hidden below.
  EXPECT_TRUE(button("TickNo")->isVisibleTo(&f));
  EXPECT_FALSE(button("TickYes")->isVisibleTo(&f));
  QTest::mousePress(button("TickNo"), Qt::LeftButton);
  QTest::mouseRelease(button("TickNo"), Qt::LeftButton);
  EXPECT_TRUE(gallery.selected.contains(102));
  EXPECT_TRUE(button("TickYes")->isVisibleTo(&f));
  button("TickYes")->click();
  EXPECT_FALSE(gallery.selected.contains(102));

  // "+", "Ref" and "Look For" do nothing useful here.
  script->expect(QStringLiteral("message"), QStringLiteral("To enter new listings please use the Listings button"))
      .times(2);
  button("sbNewListing")->click();
  button("sbCopyListing")->click();
  QTest::keyClicks(edit("RefLookup"), QStringLiteral("L00101"));
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00102"));

  f.hide();
  EXPECT_FALSE(f.BoundToGallery());
  EXPECT_EQ(f.NavigatorDataset(), &dm().Listings);
  EXPECT_FALSE(button("TickNo")->isVisibleTo(&f));
  // The fixture has four listings and the Gallery's query only two, so fewer than four would mean
  // that its restriction outlived the mode.
  EXPECT_GE(dm().Listings.recordCount(), 4) << "the listings still follow the Gallery";
}

TEST_F(ListingEnquiryTest, ShowListingByRefOpensThatListingWithoutVendorTabs) {
  ShowListingByRef(QStringLiteral("L00101"));
  EXPECT_TRUE(form().isVisible());
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00101"));
  EXPECT_FALSE(form().VendorVisible());
  EXPECT_EQ(button("ShowVendBtn")->text(), QStringLiteral("Show Vendor"));
  // One click must both bring the vendor pages back and turn the button's caption round.
  button("ShowVendBtn")->click();
  EXPECT_TRUE(pageShown("tsVendorDetails"));
  EXPECT_EQ(button("ShowVendBtn")->text(), QStringLiteral("Hide Vendor"));
}

// ---- Status text and sale

TEST_F(ListingEnquiryTest, SoldListingShowsItsSalePriceAndOpensTheSale) {
  // The sale points to the listing by its reference, L00101, not by the listing's code.
  addRow("SALES", {{"Code", 900}, {"Ref", "L00101"}, {"SalePrice", 450000}, {"Property", 201}});
  // The status is changed through a separate table object, so the form's own dataset has no edit
  // pending when it later moves to the row.
  db::Table l(QStringLiteral("LISTINGS"));
  l.open();
  ASSERT_TRUE(l.locate(QStringLiteral("Code"), 101));
  l.edit();
  l.field(QStringLiteral("Status")).setAsString(QStringLiteral("S"));
  ASSERT_TRUE(l.post());
  int shownSale = 0;
  form().HandOvers.showSale = [&](int code) { shownSale = code; };
  dm().sales.refresh();
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 101));
  EXPECT_EQ(label("StatusDesc")->text(), QStringLiteral("Sold for $450000"));
  ASSERT_TRUE(button("sbShowSale")->isEnabled());
  button("sbShowSale")->click();
  EXPECT_EQ(shownSale, 900);

  kivoIni().writeString(QStringLiteral("ListingEnquiry"), QStringLiteral("DisableLookupSalePrice"),
                        QStringLiteral("1"));
  // Moving to another listing and back makes the form work out its status text again, this time
  // with the setting in force.
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 100));
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 101));
  EXPECT_EQ(label("StatusDesc")->text(), QStringLiteral("Sold"));
  EXPECT_FALSE(button("sbShowSale")->isEnabled());
}

// Other subsystems reach these screens through a table of functions. The test installs it, calls
// through it, and the guard clears it again so that it does not carry over into later tests.
TEST_F(ListingEnquiryTest, InstalledTableOpensListingEnquiryForOtherSubsystems) {
  listings::install();
  const auto restore = qScopeGuard([] { setListingScreens(nullptr); });
  EXPECT_TRUE(listingScreens().ShowListingEnquiry(true, true, 101));
  ASSERT_NE(listingEnquiryForm(), nullptr);
  EXPECT_TRUE(listingEnquiryForm()->isVisible());
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00101"));
  listingScreens().ShowListingByRef(QStringLiteral("L00102"));
  EXPECT_EQ(edit("DBEdit1")->text(), QStringLiteral("L00102"));
  // The Gallery is installed too.
  listingScreens().ShowGallery(0);
  ASSERT_NE(ListingList(), nullptr);
  EXPECT_TRUE(ListingList()->isVisible());
  // ListingEnquiryTest::TearDown names only the enquiry form and its data module, so the Gallery's
  // form and data are freed here.
  FreeListingList();
  Free_dmGallery();
}

// Keyboard focus needs an active window, so the form is activated and waited for before the key is
// sent.
TEST_F(ListingEnquiryTest, EnterMovesOnFromAnEdit) {
  ShowListingEnquiry(true, true, 100);
  QApplication::setActiveWindow(&form());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
  edit("dbeSt_No")->setFocus();
  // Without this the final check could pass simply because the field never had the focus.
  ASSERT_EQ(QApplication::focusWidget(), edit("dbeSt_No"));
  QTest::keyClick(edit("dbeSt_No"), Qt::Key_Return);
  EXPECT_NE(QApplication::focusWidget(), edit("dbeSt_No"));
}

// In Browse the call must change nothing; in Edit it must store the row and return to Browse.
TEST_F(ListingEnquiryTest, PostListingSavesAnEditAndLeavesABrowseAlone) {
  form();
  ASSERT_TRUE(dm().Listings.locate(QStringLiteral("Code"), 100));
  PostListing();
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
  ASSERT_TRUE(dm().Listings.edit());
  dm().Listings.field(QStringLiteral("KeyDetails")).setAsString(QStringLiteral("under the mat"));
  PostListing();
  EXPECT_EQ(dm().Listings.state(), db::DatasetState::Browse);
  EXPECT_EQ(stored("LISTINGS", 100, "KeyDetails").toString(), QStringLiteral("under the mat"));
  // The kind follows the reference's prefix: 0 for the list prefix L, 1 for the prospect prefix Z,
  // and 2 for a reference with neither.
  EXPECT_EQ(ListingKind(QStringLiteral("L00100")), 0);
  EXPECT_EQ(ListingKind(QStringLiteral("Z00100")), 1);
  EXPECT_EQ(ListingKind(QStringLiteral("A00100")), 2);
}

}  // namespace listing_enquiry_frame_test
}  // namespace
}  // namespace kivo::test
