// The entry-point tables between subsystems: with nothing installed every screen says it is not
// available and answers "nothing done"; an installed table receives each call with its arguments;
// installing nullptr brings the not-available table back.
#include "NotAvailableCheck.h"
#include "services/ServiceStandIns.h"

#include "db/MemDataset.h"

#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ExchangeServices.h"
#include "services/ListingScreens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::NotAvailableCase;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;

namespace {

// ---- Nothing installed

class NotInstalled : public ::testing::TestWithParam<NotAvailableCase> {};

// A case is a name and a function that makes one call and returns true when the answer means that
// nothing was done. Calls without a result have nothing to judge, so their functions return a
// plain true and the case rests on what checkNotAvailable sees of the call.
TEST_P(NotInstalled, SaysNotAvailableAndDoesNothing) { test::checkNotAvailable(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Tables, NotInstalled,
    ::testing::Values(
        NotAvailableCase{"ShowContactEntry",
                         [] {
                           contactScreens().ShowContactEntry(12);
                           return true;
                         }},
        NotAvailableCase{"ShowAddActivity",
                         [] {
                           contactScreens().ShowAddActivity(12, 40, 0, 1);
                           return true;
                         }},
        NotAvailableCase{"ShowMaintSPSol",
                         [] {
                           contactScreens().ShowMaintSPSol("SP", "KH");
                           return true;
                         }},
        NotAvailableCase{"ShowPropertyInspectionEditor",
                         [] {
                           contactScreens().ShowPropertyInspectionEditor(0);
                           return true;
                         }},
        NotAvailableCase{"ShowMaintainTaskTemplates",
                         [] {
                           contactScreens().ShowMaintainTaskTemplates();
                           return true;
                         }},
        NotAvailableCase{"ShowToDoList",
                         [] {
                           contactScreens().ShowToDoList();
                           return true;
                         }},
        NotAvailableCase{"ShowAddActivityRefresh",
                         [] { return !contactScreens().ShowAddActivityRefresh(12, 40, 7, 3, nullptr); }},
        NotAvailableCase{"ShowBuyersForPrice",
                         [] {
                           contactScreens().ShowBuyersForPrice("H", 0, 450000);
                           return true;
                         }},
        NotAvailableCase{"ShowToDoListing",
                         [] {
                           contactScreens().ShowToDoListing(40, "12 Main Street");
                           return true;
                         }},
        NotAvailableCase{"ShowOHContacts",
                         [] {
                           contactScreens().ShowOHContacts("40");
                           return true;
                         }},
        NotAvailableCase{"ShowSmartLetterAdd",
                         [] {
                           contactScreens().ShowSmartLetterAdd(12, 40);
                           return true;
                         }},
        NotAvailableCase{"SelectTemplate", [] { return contactScreens().SelectTemplate("L").isEmpty(); }},
        NotAvailableCase{"ShowTaskTemplateFromActivity",
                         [] {
                           // Nothing is put into the dataset: the call takes it by reference, and
                           // the not-available table has to cope with one that holds no rows.
                           db::MemDataset activities;
                           contactScreens().ShowTaskTemplateFromActivity(activities, "L");
                           return true;
                         }},
        NotAvailableCase{"ShowTaskTemplater", [] { return !contactScreens().ShowTaskTemplater(12, 40, "Listing"); }},
        NotAvailableCase{"EditContactRefresh",
                         [] {
                           // The 12 travels as text here, while ShowContactEntry takes it as a
                           // number. The null pointer stands where a caller could hand over
                           // something to refresh, so the call must also work without it.
                           contactScreens().EditContactRefresh("12", nullptr);
                           return true;
                         }},
        NotAvailableCase{"ShowToDoContact",
                         [] {
                           contactScreens().ShowToDoContact(12, "Ann Smith");
                           return true;
                         }},
        NotAvailableCase{"ShowContactInvoice",
                         [] {
                           db::MemDataset invoice;
                           return !contactScreens().ShowContactInvoice(invoice);
                         }},
        NotAvailableCase{"ShowContactDatabase",
                         [] {
                           contactScreens().ShowContactDatabase();
                           return true;
                         }},
        NotAvailableCase{"ShowSelectBuyerReq",
                         [] {
                           // The list is passed as a variable because the screen can change it. A
                           // refusal has to leave it as the caller filled it, so the case wants
                           // both false and the one code still there.
                           QStringList codes{"A"};
                           return !contactScreens().ShowSelectBuyerReq(codes, "LSTAT", "") && codes == QStringList{"A"};
                         }},
        NotAvailableCase{"ShowListingEnquiry", [] { return !listingScreens().ShowListingEnquiry(true, false, 40); }},
        NotAvailableCase{"ShowListingByRef",
                         [] {
                           listingScreens().ShowListingByRef("A00100");
                           return true;
                         }},
        NotAvailableCase{"ShowGallery",
                         [] {
                           listingScreens().ShowGallery(12);
                           return true;
                         }},
        NotAvailableCase{"ShowAlterations",
                         [] {
                           listingScreens().ShowAlterations(QString());
                           return true;
                         }},
        NotAvailableCase{"DoLetter", [] { return !documentServices().DoLetter("a.doc", nullptr, 0); }},
        NotAvailableCase{
            "GetLetterFileName",
            [] {
              // This call differs from its neighbours: on a refusal the file name must come back
              // empty, not untouched. The variable starts with text in it because an empty one
              // would pass even if the call never wrote to it. A caller that looks only at the
              // name then cannot pick up an old path.
              QString file = "left over";
              return !documentServices().GetLetterFileName({{"Sales", "/letters/Sales/"}}, file) && file.isEmpty();
            }},
        NotAvailableCase{"ShowWordVendaraProcessor",
                         [] { return !documentServices().ShowWordVendaraProcessor("a.doc", true, false); }},
        NotAvailableCase{"ShowSelectReports",
                         [] {
                           documentServices().ShowSelectReports("MP");
                           return true;
                         }},
        NotAvailableCase{"ShowVendaraContractPrinting",
                         [] {
                           documentServices().ShowVendaraContractPrinting();
                           return true;
                         }},
        NotAvailableCase{"SelectEmailClient",
                         [] { return documentServices().SelectEmailClient() == EmailClientChoice::Cancelled; }},
        NotAvailableCase{"ShowEmailWizard",
                         [] {
                           // The message is the caller's own and may be partly filled in already.
                           // Giving Subject a value first shows that a refusal does not reset the
                           // message to its defaults; a message left blank could not tell the two
                           // apart.
                           TEmailMetaData m;
                           m.Subject = "kept";
                           return !documentServices().ShowEmailWizard(-1, 40, m, 1, QString()) && m.Subject == "kept";
                         }},
        NotAvailableCase{"ShowEmailClient",
                         [] {
                           // Here the message starts with its default values and is compared as a
                           // whole, so a change to a field that operator== covers would fail the
                           // case.
                           TEmailMetaData m;
                           return !documentServices().ShowEmailClient(m) && m == TEmailMetaData();
                         }},
        NotAvailableCase{"SpellCheckText",
                         [] {
                           // The misspelling is deliberate: a refusal must hand the text back
                           // uncorrected, and a word already spelt right would look the same
                           // whether or not it had been checked.
                           QString text = "teh";
                           return !documentServices().SpellCheckText(text) && text == "teh";
                         }},
        NotAvailableCase{"ThesaurusLookup",
                         [] {
                           QString word = "big";
                           return !documentServices().ThesaurusLookup(word) && word == "big";
                         }},
        NotAvailableCase{"ShowILSEntry",
                         [] {
                           // The rows are not grouped by table: listing, contact and exchange
                           // calls follow one another from here on. Look at the function that
                           // fetches the table, not at the neighbouring rows, to see which one a
                           // call belongs to.
                           listingScreens().ShowILSEntry("A00100");
                           return true;
                         }},
        NotAvailableCase{"ShowAdTemplateClassSelector",
                         [] { return listingScreens().ShowAdTemplateClassSelector().isEmpty(); }},
        NotAvailableCase{"ShowAdvertWhere", [] { return listingScreens().ShowAdvertWhere() == 3; }},
        NotAvailableCase{"ShowAdditionalAdvertising",
                         [] {
                           listingScreens().ShowAdditionalAdvertising(40);
                           return true;
                         }},
        NotAvailableCase{"ReadAloud",
                         [] {
                           listingScreens().ReadAloud("Sea views");
                           return true;
                         }},
        NotAvailableCase{"ShowCreateEmailImage",
                         [] {
                           listingScreens().ShowCreateEmailImage();
                           return true;
                         }},
        NotAvailableCase{"SelectTradeMeSuburb", [] { return listingScreens().SelectTradeMeSuburb() == 0; }},
        NotAvailableCase{"SelectAllvaneSuburb",
                         [] {
                           // Both variables go in by reference, so each needs a named QString; a
                           // temporary would not bind to a non-const reference.
                           QString suburb = "kept", region = "kept";
                           return !listingScreens().SelectAllvaneSuburb(suburb, region) && suburb == "kept";
                         }},
        NotAvailableCase{"ShowSystemMaintenance",
                         [] {
                           exchangeServices().ShowSystemMaintenance();
                           return true;
                         }},
        NotAvailableCase{"ShowSyncroServerReadIn", [] { return !exchangeServices().ShowSyncroServerReadIn(); }},
        NotAvailableCase{"ShowVDReadIn", [] { return !exchangeServices().ShowVDReadIn(); }},
        NotAvailableCase{"AutoReadIn", [] { return !exchangeServices().AutoReadIn(); }},
        NotAvailableCase{"ShowInvoicesCheckOff",
                         [] {
                           contactScreens().ShowInvoicesCheckOff();
                           return true;
                         }},
        NotAvailableCase{"PictureShowFromDirectory",
                         [] {
                           listingScreens().PictureShowFromDirectory("/tmp/pics", "MainMenu");
                           return true;
                         }},
        NotAvailableCase{"bCheckHistoryPhotosClick",
                         [] {
                           exchangeServices().bCheckHistoryPhotosClick();
                           return true;
                         }},
        NotAvailableCase{"bCheckListingPhotosClick",
                         [] {
                           exchangeServices().bCheckListingPhotosClick();
                           return true;
                         }},
        NotAvailableCase{"LinkRestoredPhotos",
                         [] {
                           exchangeServices().LinkRestoredPhotos({"/tmp/AB12.jpg"});
                           return true;
                         }},
        NotAvailableCase{"TransferPhotosIn",
                         [] {
                           // The list of restored photos is filled through the reference. After a
                           // refusal it must hold just what it held before, otherwise a caller
                           // could go on to link photos that were never brought in.
                           QStringList restored{"kept"};
                           return !exchangeServices().TransferPhotosIn(restored, "/tmp/PhotoTransfer.bck") &&
                                  restored == QStringList{"kept"};
                         }},
        NotAvailableCase{"ShowPhotoTransferUtility",
                         [] {
                           exchangeServices().ShowPhotoTransferUtility();
                           return true;
                         }},
        NotAvailableCase{"ShowListingCategoryEditor",
                         [] {
                           listingScreens().ShowListingCategoryEditor();
                           return true;
                         }},
        NotAvailableCase{"ShowJPEGOptions", [] { return !listingScreens().ShowJPEGOptions(); }},
        NotAvailableCase{"ShowNewSale",
                         [] {
                           listingScreens().ShowNewSale();
                           return true;
                         }},
        NotAvailableCase{"ShowSuburbTranslation",
                         [] {
                           listingScreens().ShowSuburbTranslation();
                           return true;
                         }},
        NotAvailableCase{"ShowInternetPublishingOptions",
                         [] {
                           listingScreens().ShowInternetPublishingOptions();
                           return true;
                         }},
        NotAvailableCase{"ReadInPhotoTransfer",
                         [] { return !exchangeServices().ReadInPhotoTransfer("/tmp/PhotoTransfer.bck"); }},
        NotAvailableCase{"ShowAuditTransfer",
                         [] { return !exchangeServices().ShowAuditTransfer("/tmp/restatch.txt"); }},
        NotAvailableCase{"ShowBrandedReportsInstaller",
                         [] {
                           exchangeServices().ShowBrandedReportsInstaller("/tmp/BRANDING.BND", false);
                           return true;
                         }},
        NotAvailableCase{"ShowBrackleyTransfer",
                         [] { return !exchangeServices().ShowBrackleyTransfer("/tmp/brackleysales.zip"); }},
        NotAvailableCase{"ShowRealBaseTransfer",
                         [] { return !exchangeServices().ShowRealBaseTransfer("/tmp/RealBaseTransfer.zip"); }},
        NotAvailableCase{"ShowVisionTransferUtility",
                         [] { return !exchangeServices().ShowVisionTransferUtility("/tmp/vision.zip"); }},
        NotAvailableCase{"ShowKPXHelper",
                         [] {
                           exchangeServices().ShowKPXHelper();
                           return true;
                         }},
        NotAvailableCase{"ShowAddNoteDialog",
                         [] {
                           // The note, both flags and the date are named variables so that the
                           // dialog can write its answers into them. After a refusal the note must
                           // still be the caller's text, so a caller can keep using it without a
                           // copy of its own.
                           QString note = "kept";
                           bool useListing = false, completed = true;
                           QDate date;
                           return !contactScreens().ShowAddNoteDialog("A070", note, useListing, date, completed) &&
                                  note == "kept";
                         }},
        NotAvailableCase{"ShowCombineContacts",
                         [] {
                           // The answer is a number, and 0 is the one that means nothing was
                           // combined. The two numbers in the braces become the list argument.
                           return contactScreens().ShowCombineContacts({1, 2}) == 0;
                         }},
        NotAvailableCase{"ShowOutlookExport",
                         [] {
                           contactScreens().ShowOutlookExport({"1"});
                           return true;
                         }},
        NotAvailableCase{"ShowOutlookSync",
                         [] {
                           contactScreens().ShowOutlookSync();
                           return true;
                         }},
        NotAvailableCase{"ShowMaintainActivityText",
                         [] {
                           contactScreens().ShowMaintainActivityText();
                           return true;
                         }},
        NotAvailableCase{"ShowSendTXTMessages",
                         [] {
                           documentServices().ShowSendTXTMessages();
                           return true;
                         }},
        NotAvailableCase{"ShowMassMailer",
                         [] {
                           documentServices().ShowMassMailer({{"a@example.com", "Ann"}});
                           return true;
                         }},
        NotAvailableCase{"ShowReportsTableEditor",
                         [] {
                           documentServices().ShowReportsTableEditor(true, "L", "rpts");
                           return true;
                         }},
        NotAvailableCase{"ShowExportDataSets",
                         [] {
                           // The answer here is a number too, and the not-available one is -2,
                           // neither 0 nor false. The flags start with different values, headers
                           // true and the other two false, so a table that set all three alike
                           // would be caught whichever value it used. The field list must survive
                           // as well.
                           QStringList fields{"kept"};
                           bool headers = true, quote = false, strip = false;
                           return listingScreens().ShowExportDataSets({}, fields, headers, quote, strip) == -2 &&
                                  fields == QStringList{"kept"} && headers && !quote && !strip;
                         }},
        NotAvailableCase{"ExportToPilotDB",
                         [] {
                           listingScreens().ExportToPilotDB("Contacts", "x.csv", {}, QString());
                           return true;
                         }},
        NotAvailableCase{"ShowImageManager",
                         [] {
                           // The name can be replaced through the reference, so the case asks for
                           // false and for the old name to be intact.
                           QString name = "ABC123";
                           return !listingScreens().ShowImageManager("a.jpg", name, "/pics/") && name == "ABC123";
                         }},
        NotAvailableCase{"ShowTransferBuyers",
                         [] {
                           exchangeServices().ShowTransferBuyers({"1"});
                           return true;
                         }}),
    NotAvailableCase::rowName);

// These calls are made without the user asking for a screen, so unlike the rows above they must
// not put up a message. The modules are freed in the reverse order of their creation. WPInUse
// comes before the last check, so its answer of STD has to be given quietly too.
TEST(NotInstalledDocuments, TheStartUpsModulesAreQuietlySkipped) {
  test::ScriptedDialogs dialogs;  // nothing may be asked
  documentServices().CreateSpellCheck();
  documentServices().CreateWordPr();
  documentServices().FreeWordPr();
  documentServices().FreeSpellCheck();
  EXPECT_EQ(documentServices().WPInUse(), "STD");
  // seen() lists the dialogs that came up while this object was in place, so an empty list after
  // the calls proves that none did.
  EXPECT_TRUE(dialogs.seen().isEmpty());
}

// Creating the form and showing it are separate calls. If both spoke up, a user opening one screen
// would get the same message twice, so the creating call has to stay silent.
TEST(NotInstalledListings, MakingListingEnquiryAsksNothing) {
  test::ScriptedDialogs dialogs;  // the screen opened next says it is not available, once
  listingScreens().CreateListingEnquiry();
  EXPECT_TRUE(dialogs.seen().isEmpty());
}

// Two creating calls are made under one recorder, so a message from either of them leaves seen()
// non-empty and fails the test.
TEST(NotInstalledExchange, MakingTheMaintenanceFormsAsksNothing) {
  test::ScriptedDialogs dialogs;  // the screens opened next say they are not available
  exchangeServices().CreateSystemMaintenance();
  exchangeServices().CreatePhotoTransfer();
  EXPECT_TRUE(dialogs.seen().isEmpty());
}

// ---- Installed stand-ins

using RecordingContacts = test::ContactScreensStandIn;

using RecordingListings = test::ListingScreensStandIn;

using RecordingDocuments = test::DocumentServicesStandIn;

using RecordingExchange = test::ExchangeServicesStandIn;

// Installs a stand-in for one test and puts the not-available table back after it.
template <class Table, class StandIn>
struct Installed {
  Installed(Table *(*set)(Table *), Table &(*get)()) : set_(set) {
    EXPECT_EQ(set_(&standIn), nullptr) << "a table was left installed";
    EXPECT_EQ(&get(), &standIn);
  }
  // The body of a destructor runs before the members are destroyed, so the table is taken out
  // while standIn is still alive and the getter never refers to a dead object. Getting the same
  // address back proves that nobody swapped the table during the test. The mock checks its
  // outstanding expectations after that, when it is destroyed itself.
  ~Installed() { EXPECT_EQ(set_(nullptr), &standIn); }
  ::testing::StrictMock<StandIn> standIn;
  // Kept because the destructor needs the same setter to undo the installation; the getter is used
  // only in the constructor.
  Table *(*set_)(Table *);
};

// The four numbers given to ShowAddActivity all differ, so two of them changing places on the way
// would not match the expectation. An EXPECT_CALL without further clauses wants exactly one call.
// The calls follow the order of the expectations, but that order is not enforced, as no sequence
// is set up.
TEST(InstalledTable, ContactScreensReceiveTheirArguments) {
  Installed<ContactScreens, RecordingContacts> t(&setContactScreens, &contactScreens);
  test::ScriptedDialogs dialogs;  // an installed table says nothing of its own
  EXPECT_CALL(t.standIn, ShowContactEntry(12));
  EXPECT_CALL(t.standIn, ShowAddActivity(12, 40, 7, 3));
  EXPECT_CALL(t.standIn, ShowMaintSPSol(QString("SOL"), QString("JB")));
  contactScreens().ShowContactEntry(12);
  contactScreens().ShowAddActivity(12, 40, 7, 3);
  contactScreens().ShowMaintSPSol("SOL", "JB");
}

TEST(InstalledTable, ContactScreensAnswerTheActivityDialogsResult) {
  Installed<ContactScreens, RecordingContacts> t(&setContactScreens, &contactScreens);
  test::ScriptedDialogs dialogs;
  db::MemDataset activities;
  db::Dataset *refresh = &activities;
  EXPECT_CALL(t.standIn, ShowAddActivityRefresh(12, 40, 0, 0, refresh)).WillOnce(Return(true));
  EXPECT_CALL(t.standIn, ShowAddActivityRefresh(12, 0, 7, 3, nullptr)).WillOnce(Return(false));
  EXPECT_TRUE(contactScreens().ShowAddActivityRefresh(12, 40, 0, refresh));
  EXPECT_FALSE(contactScreens().ShowAddActivityRefresh(12, 0, 7, 3, nullptr));
}

TEST(InstalledTable, ListingScreensAnswerWithTheInstalledResult) {
  Installed<ListingScreens, RecordingListings> t(&setListingScreens, &listingScreens);
  test::ScriptedDialogs dialogs;
  EXPECT_CALL(t.standIn, ShowListingEnquiry(true, false, 40)).WillOnce(Return(true));
  EXPECT_CALL(t.standIn, ShowListingByRef(QString("A00100")));
  // With nothing installed this call does nothing and says nothing, so a call that got lost would
  // go unnoticed in use. The expectation makes sure that it reaches an installed table.
  EXPECT_CALL(t.standIn, CreateListingEnquiry());
  EXPECT_TRUE(listingScreens().ShowListingEnquiry(true, false, 40));
  listingScreens().ShowListingByRef("A00100");
  listingScreens().CreateListingEnquiry();
}

TEST(InstalledTable, DocumentsGetTheReportModuleAndWriteBackThroughReferences) {
  Installed<DocumentServices, RecordingDocuments> t(&setDocumentServices, &documentServices);
  test::ScriptedDialogs dialogs;
  // The report module travels as what it is; the stand-in only compares its address.
  int marker = 0;
  auto *report = reinterpret_cast<TReportDS *>(&marker);
  EXPECT_CALL(t.standIn, DoLetter(QString("/letters/a.doc"), report, 0)).WillOnce(Return(true));
  // SetArgReferee counts from 0, so <1> is the second argument, the file name. DoAll runs its
  // actions in order and answers with the last one, which is why Return comes at the end.
  EXPECT_CALL(t.standIn, GetLetterFileName(_, _))
      .WillOnce(DoAll(SetArgReferee<1>(QString("/letters/Vendors/b.doc")), Return(true)));
  // A lambda is used because only one field of the message is to change, where SetArgReferee would
  // replace the whole object. The underscore accepts any message, as its contents on the way in
  // are not what is tested.
  EXPECT_CALL(t.standIn, ShowEmailWizard(-1, 40, _, 1, QString("KH")))
      .WillOnce([](int, int, TEmailMetaData &m, int, const QString &) {
        m.Subject = "Open home";
        return true;
      });
  EXPECT_TRUE(documentServices().DoLetter("/letters/a.doc", report, 0));
  QString file;
  EXPECT_TRUE(documentServices().GetLetterFileName({{"Vendor / Listing", "/letters/Vendors/"}}, file));
  EXPECT_EQ(file, "/letters/Vendors/b.doc");
  TEmailMetaData message;
  EXPECT_TRUE(documentServices().ShowEmailWizard(-1, 40, message, 1, "KH"));
  EXPECT_EQ(message.Subject, "Open home");
}

TEST(InstalledTable, ExchangeReceivesTheCallAndTheDefaultComesBackAfter) {
  {
    Installed<ExchangeServices, RecordingExchange> t(&setExchangeServices, &exchangeServices);
    test::ScriptedDialogs dialogs;
    EXPECT_CALL(t.standIn, ShowVDReadIn()).WillOnce(Return(true));
    EXPECT_TRUE(exchangeServices().ShowVDReadIn());
  }
  // The same question as in the ShowVDReadIn row above, asked now after a table has come and gone.
  // That row shows how things stand when nothing is installed; this one shows that removing a
  // table leads back to the same state, so the answer turns from true to false again.
  test::checkNotAvailable({"ShowVDReadIn", [] { return !exchangeServices().ShowVDReadIn(); }});
}

}  // namespace
