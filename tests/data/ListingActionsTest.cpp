// The listing actions on a database: the report selection row, what reports, letters, e-mail and
// contracts are handed (recorded by stand-ins of the entry-point tables), the activity after a
// sent e-mail, and the CMA's ownership change with its question and its transaction.
#include "ListDataFixture.h"
#include "services/ServiceStandIns.h"

#include "data/documents/RptDS.h"
#include "data/listings/ListEnqDS.h"
#include "data/listings/ListingActions.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ListingScreens.h"

#include <QImage>
#include <QScopeGuard>

#include <gmock/gmock.h>

using namespace kivo;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgReferee;

namespace {
namespace listing_actions_test {

using StandInDocuments = test::DocumentServicesStandIn;

using StandInContacts = test::ContactScreensStandIn;

using StandInListings = test::ListingScreensStandIn;

class ListingActionsTest : public test::ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    QImage stand(8, 8, QImage::Format_RGB32);
    stand.fill(Qt::gray);
    ASSERT_TRUE(stand.save(pictures.filePath(QStringLiteral("nopicsp.bmp")), "BMP"));
    // The link codes O, KH and B are those the letter tests sign in with or name as the lister;
    // the vendor of the standard listing has code 300 and is not touched.
    for (const auto &[code, link] : {std::pair{1, "O"}, std::pair{2, "KH"}, std::pair{3, "B"}})
      addRow(QStringLiteral("CONTACT"),
             {{"Code", code}, {"LinkCode", QString::fromLatin1(link)}, {"Surname", link}, {"Status", "SP"}});
    addStandardListing();
    // The setters return what was installed before, which TearDown() needs.
    previousDocuments = setDocumentServices(&documents);
    previousContacts = setContactScreens(&contacts);
    previousListings = setListingScreens(&listings);
    // The opener records the address and reports success, so no browser or mail program starts
    // during a test.
    previousOpener = setUrlOpener([this](const QUrl &url) {
      opened << url;
      return true;
    });
  }
  void TearDown() override {
    setUrlOpener(previousOpener);
    setListingScreens(previousListings);
    setContactScreens(previousContacts);
    setDocumentServices(previousDocuments);
    // The actions refer to the listing module, so they go before the base class takes its own
    // things down.
    actions.reset();
    ListDataTest::TearDown();
  }

  // Opens the listing and makes the actions on the first call. Later calls return the same object
  // and do not open the listing again, so an edit begun by the test stays pending until an action
  // posts it. Tests that need module() on the listing therefore call act() first.
  TListingActions &act() {
    if (!actions) {
      openListing();
      actions = std::make_unique<TListingActions>(module());
    }
    return *actions;
  }

  // The selection rows as (Listing, TypeID).
  static QList<QPair<int, QString>> selection() {
    QList<QPair<int, QString>> out;
    db::Table &tmp = ReportDS()->Tmp;
    // The refresh picks up rows written since the table was opened. ReportDS() must already exist
    // when this is called.
    tmp.refresh();
    for (tmp.first(); !tmp.eof(); tmp.next())
      out << qMakePair(tmp.field(QStringLiteral("Listing")).asInteger(),
                       tmp.field(QStringLiteral("TypeID")).asString());
    return out;
  }

  // Reads the stored owner through a table of its own; the result is null for a property without
  // one. EXPECT_TRUE is used because the ASSERT macros return without a value and cannot be used
  // in a function that has one.
  static QVariant owner(int property) {
    db::Table t(QStringLiteral("PROPERTY"));
    t.open();
    EXPECT_TRUE(t.locate(QStringLiteral("Code"), property));
    return t.field(QStringLiteral("Owner")).value();
  }

  static int sentEmailActivities() {
    return rows(QStringLiteral("ACTIVITY"), QStringLiteral("TypeID = 'N' and Description like 'Sent Email:%'"));
  }

  // NiceMock keeps calls without an expectation quiet, so a test states just the calls it is
  // about. Those marked Times(0) still fail when they happen.
  NiceMock<StandInDocuments> documents;
  NiceMock<StandInContacts> contacts;
  NiceMock<StandInListings> listings;
  // Addresses handed to the URL opener, in the order they were opened.
  QList<QUrl> opened;
  std::unique_ptr<TListingActions> actions;

private:
  // The entry points that were in place before SetUp().
  DocumentServices *previousDocuments = nullptr;
  ContactScreens *previousContacts = nullptr;
  ListingScreens *previousListings = nullptr;
  UrlOpener previousOpener;
};

// ---- Reports and contracts

TEST_F(ListingActionsTest, CreateTmpFileLeavesOnlyTheCurrentListing) {
  Create_ReportDS();
  TReportFields stale;
  // Listing 77 plays the part of a selection left over from an earlier report.
  stale.Listing = 77;
  stale.TypeID = QStringLiteral("S");
  ReportDS()->AddTmpRow(stale);
  act();
  CreateTmpFile(module(), *ReportDS());
  // The old row is gone and the current listing stands alone, as type L.
  EXPECT_EQ(selection(), (QList<QPair<int, QString>>{{100, QStringLiteral("L")}}));
}

TEST_F(ListingActionsTest, CreateTmpFileOfListingEnquiryTakesItsCurrentListing) {
  EXPECT_FALSE(CreateTmpFile());  // no Listing Enquiry module: nothing to hand over
  T__dmListingEnquiry &enquiry = CreateListingEnquiryDataModule();
  // The guard frees the module even when an assertion ends the test early; the TearDown() of this
  // fixture does not do it.
  const auto free = qScopeGuard([] { FreeListingEnquiryDataModule(); });
  ASSERT_TRUE(enquiry.Listings.locate(QStringLiteral("Code"), 100));
  ASSERT_TRUE(CreateTmpFile());
  EXPECT_EQ(selection(), (QList<QPair<int, QString>>{{100, QStringLiteral("L")}}));
}

// A second agent code and the report categories that the chooser must be given for it.
struct CategoryCase {
  const char *name;
  const char *listBy2;
  const char *categories;
};

class ReportCategoryTest : public ListingActionsTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(ReportCategoryTest, PendingEditPostedThenTheChooserOnTheListing) {
  act();
  ASSERT_TRUE(module().Listings.edit());
  // The value is set but not posted: PrintReports() has to save it before it works out the
  // categories.
  module().Listings.field(QStringLiteral("ListBy2")).setAsString(QString::fromLatin1(GetParam().listBy2));
  QList<QPair<int, QString>> seenSelection;
  // The selection is read inside the call, which proves that it is complete when the chooser opens
  // and not just afterwards.
  EXPECT_CALL(documents, ShowSelectReports(QString::fromLatin1(GetParam().categories)))
      .WillOnce(Invoke([&](const QString &) { seenSelection = selection(); }));
  act().PrintReports();
  // Browse shows that the pending edit was posted.
  EXPECT_EQ(module().Listings.state(), db::DatasetState::Browse);
  EXPECT_EQ(seenSelection, (QList<QPair<int, QString>>{{100, QStringLiteral("L")}}));
}

// A blank second agent gives 19kE3; agent B adds a J, giving 19kEJ3.
INSTANTIATE_TEST_SUITE_P(SecondAgent, ReportCategoryTest,
                         ::testing::Values(CategoryCase{"None", "", "19kE3"}, CategoryCase{"Dual", "B", "19kEJ3"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ListingActionsTest, SalesContractGetsTheListingSelected) {
  QList<QPair<int, QString>> seenSelection;
  // As with the reports, the selection is captured at the moment the contract screen is shown.
  EXPECT_CALL(documents, ShowVendaraContractPrinting()).WillOnce(Invoke([&] { seenSelection = selection(); }));
  act().PrepareSalesContract();
  EXPECT_EQ(seenSelection, (QList<QPair<int, QString>>{{100, QStringLiteral("L")}}));
}

TEST_F(ListingActionsTest, ShowStreetTogglesTheReportFlag) {
  Create_ReportDS();
  ReportDS()->FullAddress = true;
  // The caption names what the next click will do: with the flag now off it offers to show the
  // street.
  EXPECT_EQ(act().ToggleShowStreet().Caption, QStringLiteral("Show Street"));
  EXPECT_FALSE(ReportDS()->FullAddress);
  EXPECT_EQ(act().ToggleShowStreet().Caption, QStringLiteral("Hide Street"));
  EXPECT_TRUE(ReportDS()->FullAddress);
}

// ---- Letters

struct LetterCase {
  const char *name;
  const char *signedIn;
  // Whether the signed-in user acts as the office, in which case the listing's agent is the
  // writer.
  bool office;
  const char *writer;  // the salesperson the letter is written as
};

class LetterTest : public ListingActionsTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(LetterTest, SalespersonPositionedForTheLetterAndRestored) {
  UserPermission()->SperCode = QString::fromLatin1(GetParam().signedIn);
  UserPermission()->ActingAsOffice = GetParam().office;
  Create_ReportDS();
  act();
  // ListBy is left in a pending edit, so the letter can take B as the lister only from the listing
  // as it now stands.
  ASSERT_TRUE(module().Listings.edit());
  module().Listings.field(QStringLiteral("ListBy")).setAsString(QStringLiteral("B"));
  QList<TLetterType> offered;
  EXPECT_CALL(documents, GetLetterFileName(_, _))
      .WillOnce(DoAll(Invoke([&](const QList<TLetterType> &types, QString &) { offered = types; }),
                      SetArgReferee<1>(QStringLiteral("/letters/Vendors/Thanks.doc")), Return(true)));
  QString writer;
  QList<QPair<int, QString>> seenSelection;
  // The salesperson is read during DoLetter, because the position is changed for the letter alone
  // and is put back before PrintLetters() returns.
  EXPECT_CALL(documents, DoLetter(QStringLiteral("/letters/Vendors/Thanks.doc"), ReportDS(), 0))
      .WillOnce(Invoke([&](const QString &, TReportDS *r, int) {
        writer = r->SperCurr.field(QStringLiteral("LinkCode")).asString();
        seenSelection = selection();
        return true;
      }));
  bool refreshed = false;
  // The hook tells the caller that activities may have changed; the test checks that it ran after
  // a letter.
  act().activityChanged = [&] { refreshed = true; };
  EXPECT_TRUE(act().PrintLetters());
  ASSERT_EQ(offered.size(), 1);
  EXPECT_EQ(offered.first().Caption, LetterType(LetterKind::Vendors).Caption);
  EXPECT_EQ(writer, QString::fromLatin1(GetParam().writer));
  EXPECT_EQ(seenSelection, (QList<QPair<int, QString>>{{100, QStringLiteral("L")}}));
  // Whoever wrote the letter, the report module is back on the signed-in user afterwards.
  EXPECT_EQ(ReportDS()->SperCurr.field(QStringLiteral("LinkCode")).asString(),
            QString::fromLatin1(GetParam().signedIn));
  EXPECT_TRUE(refreshed);
  // The edit of ListBy was posted along the way.
  EXPECT_EQ(module().Listings.state(), db::DatasetState::Browse);
}

// KH writes as KH although the listing names B. The office, signed in as O, writes as B, and the
// report module then returns to O.
INSTANTIATE_TEST_SUITE_P(Who, LetterTest,
                         ::testing::Values(LetterCase{"Salesperson", "KH", false, "KH"},
                                           LetterCase{"OfficeWritesAsTheLister", "O", true, "B"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(ListingActionsTest, NoLetterChosenWritesNothing) {
  // False stands for leaving the chooser without a letter; nothing may be written then.
  EXPECT_CALL(documents, GetLetterFileName(_, _)).WillOnce(Return(false));
  EXPECT_CALL(documents, DoLetter(_, _, _)).Times(0);
  EXPECT_FALSE(act().PrintLetters());
}

// ---- E-mail

TEST_F(ListingActionsTest, EmailWizardGetsTheListingsSubjectAndSendsOnSuccess) {
  test::ScriptedDialogs d;
  d.expect(QStringLiteral("message"), QStringLiteral("Use Email Wizard?")).answer(Yes);
  // The wizard gets -1 where the vendor mail passes contact 300, as this mail starts from the
  // listing and not from a contact.
  EXPECT_CALL(documents, ShowEmailWizard(-1, 100, _, 1, QString()))
      .WillOnce(Invoke([](int, int, TEmailMetaData &m, int, const QString &) {
        // The subject is already filled in when the wizard opens: "RE: " and the listing's Ref.
        EXPECT_EQ(m.Subject, QStringLiteral("RE: A00100"));
        return true;
      }));
  // The e-mail client follows because the wizard returned true.
  EXPECT_CALL(documents, ShowEmailClient(_)).WillOnce(Return(true));
  EXPECT_TRUE(act().EmailListing());
}

TEST_F(ListingActionsTest, EmailDeclinedGoesToTheImageFormAfterThePost) {
  test::ScriptedDialogs d;
  d.expect(QStringLiteral("message"), QStringLiteral("Use Email Wizard?")).answer(No);
  EXPECT_CALL(documents, ShowEmailWizard(_, _, _, _, _)).Times(0);
  act();
  ASSERT_TRUE(module().Listings.edit());
  bool imageForm = false;
  // The result is false even though the image form was shown, since no e-mail was sent by this
  // call.
  EXPECT_FALSE(act().EmailListing([&] {
    imageForm = true;
    // Checked inside the callback, so the post must come before the form and not merely by the
    // end.
    EXPECT_EQ(module().Listings.state(), db::DatasetState::Browse);
  }));
  EXPECT_TRUE(imageForm);
}

struct VendorMailCase {
  const char *name;
  EmailClientChoice choice;
  bool wizardOk;
  bool sent;
  bool activity;
};

class VendorEmailTest : public ListingActionsTest, public ::testing::WithParamInterface<VendorMailCase> {};

TEST_P(VendorEmailTest, ActivityOnlyAfterASuccessfulSend) {
  const VendorMailCase &c = GetParam();
  act();
  // The standard vendor has no e-mail address, so one is stored before the action is tried.
  ASSERT_TRUE(module().Vendor.edit());
  module().Vendor.field(QStringLiteral("EMail")).setAsString(QStringLiteral("jones@example.com"));
  ASSERT_TRUE(module().Vendor.post());
  EXPECT_CALL(documents, SelectEmailClient()).WillOnce(Return(c.choice));
  if (c.choice == EmailClientChoice::Wizard) {
    EXPECT_CALL(documents, ShowEmailWizard(300, 100, _, 1, _))
        .WillOnce(Invoke([&](int, int, TEmailMetaData &m, int, const QString &) {
          m.Subject = QStringLiteral("Your listing");
          return c.wizardOk;
        }));
  } else {
    EXPECT_CALL(documents, ShowEmailWizard(_, _, _, _, _)).Times(0);
  }
  // The client is reached directly with BuiltIn, or through the wizard if that succeeded. In the
  // other cases a call to it fails the test.
  const bool reachesClient =
      c.choice == EmailClientChoice::BuiltIn || (c.choice == EmailClientChoice::Wizard && c.wizardOk);
  if (reachesClient) {
    EXPECT_CALL(documents, ShowEmailClient(_)).WillOnce(Invoke([&](TEmailMetaData &m) {
      EXPECT_EQ(m.ToList, QStringList{QStringLiteral("jones@example.com")});
      // The address leads back to contact 300, the contact the activity is later filed under.
      EXPECT_EQ(m.RecipientCode(QStringLiteral("jones@example.com")), 300);
      // The subject as it stands after the client closes is the one that goes into the activity's
      // description.
      m.Subject = QStringLiteral("Your listing");
      return c.sent;
    }));
  } else {
    EXPECT_CALL(documents, ShowEmailClient(_)).Times(0);
  }
  EXPECT_EQ(act().SendVendorEmail(), c.activity);
  EXPECT_EQ(sentEmailActivities(), c.activity ? 1 : 0);
  if (c.activity) {
    // The activity is tied to vendor and listing and is already completed, as it records something
    // done.
    EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("Contact = 300 and Listing = 100 and Completed = 'Y' and "
                                                              "Description = 'Sent Email: Your listing'")),
              1);
  }
  // The desktop mail program gets a mailto address and nothing more. The result is false and no
  // activity is written for it.
  if (c.choice == EmailClientChoice::Windows) {
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(), QStringLiteral("mailto:jones@example.com"));
  } else {
    EXPECT_TRUE(opened.isEmpty());
  }
}

// WizardCancelled has `sent` set although the client must not be reached, so a client opened by
// mistake would also leave an activity and be noticed twice.
INSTANTIATE_TEST_SUITE_P(
    Choices, VendorEmailTest,
    ::testing::Values(VendorMailCase{"Cancelled", EmailClientChoice::Cancelled, false, false, false},
                      VendorMailCase{"DesktopMailProgram", EmailClientChoice::Windows, false, false, false},
                      VendorMailCase{"OwnClientSent", EmailClientChoice::BuiltIn, false, true, true},
                      VendorMailCase{"OwnClientNotSent", EmailClientChoice::BuiltIn, false, false, false},
                      VendorMailCase{"WizardCancelled", EmailClientChoice::Wizard, false, true, false},
                      VendorMailCase{"WizardThenSent", EmailClientChoice::Wizard, true, true, true}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(ListingActionsTest, VendorWithoutAddressIsNotOffered) {
  // Without an address the action returns false before it asks which client to use.
  EXPECT_CALL(documents, SelectEmailClient()).Times(0);
  EXPECT_FALSE(act().SendVendorEmail());
}

// ---- Links and other hand-overs

TEST_F(ListingActionsTest, WebLinkOpensTheListingsSiteAsAWebAddress) {
  act();
  EXPECT_FALSE(act().OpenWebLink());  // no web site: nothing opens
  // The edit stays unposted: the link is taken from the field as it stands on the screen.
  ASSERT_TRUE(module().Listings.edit());
  module().Listings.field(QStringLiteral("WebSite")).setAsString(QStringLiteral("www.kivo.example/a00100"));
  EXPECT_TRUE(act().OpenWebLink());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().toString(), QStringLiteral("http://www.kivo.example/a00100"));
}

TEST_F(ListingActionsTest, AlterationsFindBuyersAndTasksGetTheListing) {
  act();
  ASSERT_TRUE(module().Listings.edit());
  module().Listings.field(QStringLiteral("BuyerReq")).setAsString(QStringLiteral("H"));
  // The price is handed on as a whole number with the fraction cut off: 450000.7 becomes 450000,
  // where rounding would give 450001.
  module().Listings.field(QStringLiteral("CurrPrice")).setAsFloat(450000.7);
  EXPECT_CALL(contacts, ShowBuyersForPrice(QStringLiteral("H"), 0, 450000));
  act().FindBuyers();
  // The pending edit was posted before the buyers were searched.
  EXPECT_EQ(module().Listings.state(), db::DatasetState::Browse);
  EXPECT_CALL(contacts, ShowToDoListing(100, _));
  act().AppointmentsAndTasks();
  EXPECT_CALL(listings, ShowAlterations(QStringLiteral("A00100")));
  act().ShowListingAlterations();
  QString seam;
  // Once this hook is set it receives the Ref in place of the listing screen. The expectation
  // above allows one call, so a second one to the screen would fail the test.
  act().showAlterations = [&](const QString &ref) { seam = ref; };
  act().ShowListingAlterations();
  EXPECT_EQ(seam, QStringLiteral("A00100"));
}

// ---- CMA

class CmaTest : public ListingActionsTest {
protected:
  void SetUp() override {
    ListingActionsTest::SetUp();
    // Properties 201 and 202 belong to the vendor and stand to lose their owner; 203 belongs to
    // 301 and must stay as it is. The listing's own property is 200.
    for (int code : {201, 202})
      addRow(QStringLiteral("PROPERTY"), {{"Code", code}, {"Street", "Side Road"}, {"Owner", 300}});
    addRow(QStringLiteral("PROPERTY"), {{"Code", 203}, {"Street", "Other Road"}, {"Owner", 301}});
  }
};

TEST_F(CmaTest, AskedWithTheCountAndNoChangesNothing) {
  test::ScriptedDialogs d;
  // The count covers 201 and 202 and leaves out the listing's own property.
  d.expect(QStringLiteral("message"), QStringLiteral("2 other properties of this vendor")).answer(No);
  EXPECT_CALL(contacts, ShowContactEntry(_)).Times(0);
  EXPECT_EQ(act().OtherVendorProperties(), 2);
  EXPECT_FALSE(act().PrepareCMA());
  EXPECT_EQ(owner(201).toInt(), 300);
  EXPECT_EQ(owner(202).toInt(), 300);
  // Property 200 had no owner to begin with, and answering no must not give it one.
  EXPECT_TRUE(owner(200).isNull());
}

TEST_F(CmaTest, YesMakesTheVendorOwnerOfThisPropertyOnly) {
  test::ScriptedDialogs d;
  d.expect(QStringLiteral("message"), QStringLiteral("2 other properties")).answer(Yes);
  EXPECT_CALL(contacts, ShowContactEntry(300));
  EXPECT_CALL(listings, ShowGallery(300));
  EXPECT_TRUE(act().PrepareCMA());
  // Yes clears the vendor from the other two properties and makes him owner of 200; the property
  // of contact 301 is not touched.
  EXPECT_TRUE(owner(201).isNull());
  EXPECT_TRUE(owner(202).isNull());
  EXPECT_EQ(owner(203).toInt(), 301);
  EXPECT_EQ(owner(200).toInt(), 300);
  db::Table prop(QStringLiteral("PROPERTY"));
  prop.open();
  ASSERT_TRUE(prop.locate(QStringLiteral("Code"), 200));
  // The property's picture is set to the listing's Ref as part of the same action.
  EXPECT_EQ(prop.field(QStringLiteral("Picture")).asString(), QStringLiteral("A00100"));
}

TEST_F(CmaTest, NothingToLoseAsksNothing) {
  // Frees 201 and 202 from the vendor, so the count of other properties is 0 and there is nothing
  // to ask about.
  db::Query::execSql(QStringLiteral("KIVO"), QStringLiteral("UPDATE property SET owner = NULL WHERE owner = :v"),
                     {{QStringLiteral("v"), 300}});
  test::ScriptedDialogs d;  // no question may come
  EXPECT_TRUE(act().PrepareCMA());
  EXPECT_EQ(owner(200).toInt(), 300);
}

TEST_F(CmaTest, AFailedPropertyPostLeavesEveryOwnerAsItWas) {
  test::ScriptedDialogs d;
  d.expect(QStringLiteral("message"), QStringLiteral("2 other properties")).answer(Yes);
  act();
  // The module's own handler is kept and run first, so the post goes through its normal
  // preparation and fails only afterwards. It may be unset, hence the check before the call.
  const db::Dataset::Event rule = module().Prop.beforePost;
  module().Prop.beforePost = [rule](db::Dataset &ds) {
    if (rule)
      rule(ds);
    throw db::DbError(db::DbErrorKind::General, QStringLiteral("disk full"), QStringLiteral("PROPERTY"));
  };
  // Neither screen may open when the change of ownership did not go through.
  EXPECT_CALL(contacts, ShowContactEntry(_)).Times(0);
  EXPECT_CALL(listings, ShowGallery(_)).Times(0);
  EXPECT_THROW(act().PrepareCMA(), db::DbError);
  // Clearing 201 and 202 and setting the owner of 200 belong to one transaction, so the failed
  // post leaves the first two with 300 and the last without an owner.
  EXPECT_EQ(owner(201).toInt(), 300);
  EXPECT_EQ(owner(202).toInt(), 300);
  EXPECT_TRUE(owner(200).isNull());
}

}  // namespace listing_actions_test
}  // namespace
