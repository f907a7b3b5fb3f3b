// Stand-ins for the entry-point tables: a test installs one (setContactScreens and the like) to
// see which screens a caller asks for and to give their answers. One definition per table, so a
// new entry is added here once. Each stand-in's constructor and destructor are defined in
// ServiceStandIns.cpp: the mocked methods and the vtable are then compiled once, there, rather than
// in every test source that makes a stand-in.
#pragma once

#include "services/ContactScreens.h"
#include "services/DocumentServices.h"
#include "services/ExchangeServices.h"
#include "services/ListingScreens.h"

#include <gmock/gmock.h>

namespace kivo::test {

// Replaces the four entry-point tables with gmock classes, so a test can check which call a caller
// made, with which arguments, and choose what comes back. A call reaches the mocked method through
// the base class's virtual; the matching EXPECT_CALL or ON_CALL then supplies the answer. With no
// action given, a void entry does nothing, a bool one returns false, an int one 0 and a QString
// one an empty string, while reference arguments keep the caller's values. Expectations belong
// before the calls they describe. The override on each method turns a signature that drifts from
// its table into a compile error.
class ContactScreensStandIn : public ContactScreens {
public:
  ContactScreensStandIn();
  ~ContactScreensStandIn() override;

  MOCK_METHOD(void, ShowContactEntry, (int), (override));
  MOCK_METHOD(void, ShowAddActivity, (int, int, int, int), (override));
  MOCK_METHOD(void, ShowMaintSPSol, (const QString &, const QString &), (override));
  MOCK_METHOD(void, ShowPropertyInspectionEditor, (int), (override));
  MOCK_METHOD(void, ShowMaintainTaskTemplates, (), (override));
  MOCK_METHOD(void, ShowToDoList, (), (override));
  // The dataset is passed as a pointer, so a plain matcher compares addresses and not rows. The
  // refresh a real screen would make does not happen unless the test's action makes it.
  MOCK_METHOD(bool, ShowAddActivityRefresh, (int, int, int, int, db::Dataset *), (override));
  MOCK_METHOD(void, ShowBuyersForPrice, (const QString &, int, int), (override));
  MOCK_METHOD(void, ShowToDoListing, (int, const QString &), (override));
  MOCK_METHOD(void, ShowOHContacts, (const QString &), (override));
  MOCK_METHOD(void, ShowSmartLetterAdd, (int, int), (override));
  MOCK_METHOD(QString, SelectTemplate, (const QString &), (override));
  MOCK_METHOD(bool, ShowTaskTemplater, (int, int, const QString &), (override));
  // For an argument taken by reference, use testing::Ref(ds) to check that the very same dataset
  // was handed over; matching by value would need an equality operator on the dataset.
  MOCK_METHOD(void, ShowTaskTemplateFromActivity, (db::Dataset &, const QString &), (override));
  MOCK_METHOD(void, EditContactRefresh, (const QString &, db::Dataset *), (override));
  MOCK_METHOD(void, ShowToDoContact, (int, const QString &), (override));
  MOCK_METHOD(bool, ShowContactInvoice, (db::Dataset &), (override));
  MOCK_METHOD(void, ShowContactDatabase, (), (override));
  MOCK_METHOD(void, ShowInvoicesCheckOff, (), (override));
  // Four of the five arguments are answers. Actions count from 0, so the note text is
  // SetArgReferee<1> and the flags and date are 2 to 4; combine them with Return(true) in a DoAll
  // whose Return comes last. Returning true alone leaves all four as the caller set them.
  MOCK_METHOD(bool, ShowAddNoteDialog, (const QString &, QString &, bool &, QDate &, bool &), (override));
  MOCK_METHOD(int, ShowCombineContacts, (const QList<int> &), (override));
  MOCK_METHOD(void, ShowOutlookExport, (const QStringList &), (override));
  MOCK_METHOD(bool, ShowSelectBuyerReq, (QStringList &, const QString &, const QString &), (override));
  MOCK_METHOD(bool, ShowBedroomsSel, (TNumRange &, const QString &), (override));
  MOCK_METHOD(bool, ShowActivitySelect, (TActivityCriteria &, const QString &), (override));
  MOCK_METHOD(void, ShowOutlookSync, (), (override));
  MOCK_METHOD(void, ShowMaintainActivityText, (), (override));
};

// Answers here come back in two ways: as return values, and through non-const references that an
// action has to fill. A test of a caller that reads both must script both, since Return alone
// leaves the references as they were.
class ListingScreensStandIn : public ListingScreens {
public:
  ListingScreensStandIn();
  ~ListingScreensStandIn() override;

  MOCK_METHOD(bool, ShowListingEnquiry, (bool, bool, int), (override));
  MOCK_METHOD(void, ShowListingByRef, (const QString &), (override));
  MOCK_METHOD(void, ShowGallery, (int), (override));
  MOCK_METHOD(void, ShowAlterations, (const QString &), (override));
  MOCK_METHOD(void, ShowILSEntry, (const QString &), (override));
  MOCK_METHOD(QString, ShowAdTemplateClassSelector, (), (override));
  // Unscripted, this returns 0. Script a value explicitly when the caller gives 0 a meaning of its
  // own, or the test will take that branch unnoticed.
  MOCK_METHOD(int, ShowAdvertWhere, (), (override));
  MOCK_METHOD(void, ShowAdditionalAdvertising, (int), (override));
  MOCK_METHOD(void, ReadAloud, (const QString &), (override));
  MOCK_METHOD(void, ShowCreateEmailImage, (), (override));
  MOCK_METHOD(int, SelectTradeMeSuburb, (), (override));
  MOCK_METHOD(bool, SelectAllvaneSuburb, (QString &, QString &), (override));
  MOCK_METHOD(void, PictureShowFromDirectory, (const QString &, const QString &), (override));
  MOCK_METHOD(void, AddEnquiryListingToReport, (TReportRows &), (override));
  // Argument 0 is input; arguments 1 to 4 are written back, and the int is returned besides. An
  // action that sets the list with SetArgReferee<1> but skips the flags leaves those at the
  // caller's starting values.
  MOCK_METHOD(int, ShowExportDataSets, (const QStringList &, QStringList &, bool &, bool &, bool &), (override));
  MOCK_METHOD(void, ExportToPilotDB, (const QString &, const QString &, const QStringList &, const QString &),
              (override));
  MOCK_METHOD(bool, ShowImageManager, (const QString &, QString &, const QString &), (override));
  MOCK_METHOD(void, CreateListingEnquiry, (), (override));
  MOCK_METHOD(void, ShowListingCategoryEditor, (), (override));
  MOCK_METHOD(bool, ShowJPEGOptions, (), (override));
  MOCK_METHOD(void, ShowNewSale, (), (override));
  MOCK_METHOD(void, ShowSuburbTranslation, (), (override));
  MOCK_METHOD(void, ShowInternetPublishingOptions, (), (override));
};

// Several entries here take an object the caller goes on using, such as the e-mail data or the
// text being checked, so an action can change it in place as well as return a result.
class DocumentServicesStandIn : public DocumentServices {
public:
  DocumentServicesStandIn();
  ~DocumentServicesStandIn() override;

  MOCK_METHOD(void, CreateSpellCheck, (), (override));
  MOCK_METHOD(void, FreeSpellCheck, (), (override));
  MOCK_METHOD(void, CreateWordPr, (), (override));
  MOCK_METHOD(void, FreeWordPr, (), (override));
  MOCK_METHOD(QString, WPInUse, (), (override));
  MOCK_METHOD(bool, DoLetter, (const QString &, TReportDS *, int), (override));
  MOCK_METHOD(bool, GetLetterFileName, (const QList<TLetterType> &, QString &), (override));
  MOCK_METHOD(bool, ShowWordVendaraProcessor, (const QString &, bool, bool), (override));
  MOCK_METHOD(void, ShowSelectReports, (const QString &), (override));
  MOCK_METHOD(void, ShowVendaraContractPrinting, (), (override));
  MOCK_METHOD(EmailClientChoice, SelectEmailClient, (), (override));
  MOCK_METHOD(bool, ShowEmailWizard, (int, int, TEmailMetaData &, int, const QString &), (override));
  MOCK_METHOD(bool, ShowEmailClient, (TEmailMetaData &), (override));
  // The one string is both input and output. To check what was sent and also change it, save it
  // first: DoAll(SaveArg<0>(&before), SetArgReferee<0>(after), Return(true)) runs in that order,
  // and the reverse would save the changed text.
  MOCK_METHOD(bool, SpellCheckText, (QString &), (override));
  MOCK_METHOD(bool, ThesaurusLookup, (QString &), (override));
  MOCK_METHOD(void, ShowSendTXTMessages, (), (override));
  // The extra parentheses round the argument type are needed: the comma inside QPair<QString,
  // QString> would otherwise make the macro see two arguments. QList<TLetterType> above has no
  // such comma and does without them.
  MOCK_METHOD(void, ShowMassMailer, ((const QList<QPair<QString, QString>> &)), (override));
  MOCK_METHOD(void, ShowReportsTableEditor, (bool, const QString &, const QString &), (override));
};

// The bool entries here return false unless scripted, so a test of what follows a completed
// transfer has to return true itself.
class ExchangeServicesStandIn : public ExchangeServices {
public:
  ExchangeServicesStandIn();
  ~ExchangeServicesStandIn() override;

  MOCK_METHOD(void, ShowSystemMaintenance, (), (override));
  MOCK_METHOD(bool, ShowSyncroServerReadIn, (), (override));
  MOCK_METHOD(bool, ShowVDReadIn, (), (override));
  MOCK_METHOD(bool, AutoReadIn, (), (override));
  MOCK_METHOD(void, RunSynchroCarryOver, (), (override));
  MOCK_METHOD(bool, ReadInPhotoTransfer, (const QString &), (override));
  MOCK_METHOD(bool, ShowAuditTransfer, (const QString &), (override));
  MOCK_METHOD(void, ShowBrandedReportsInstaller, (const QString &, bool), (override));
  MOCK_METHOD(bool, ShowBrackleyTransfer, (const QString &), (override));
  MOCK_METHOD(bool, ShowRealBaseTransfer, (const QString &), (override));
  MOCK_METHOD(bool, ShowVisionTransferUtility, (const QString &), (override));
  MOCK_METHOD(void, ShowKPXHelper, (), (override));
  MOCK_METHOD(void, ShowTransferBuyers, (const QStringList &), (override));
  MOCK_METHOD(void, CreateSystemMaintenance, (), (override));
  MOCK_METHOD(void, bCheckHistoryPhotosClick, (), (override));
  MOCK_METHOD(void, bCheckListingPhotosClick, (), (override));
  MOCK_METHOD(void, LinkRestoredPhotos, (const QStringList &), (override));
  MOCK_METHOD(void, CreatePhotoTransfer, (), (override));
  MOCK_METHOD(bool, TransferPhotosIn, (QStringList &, const QString &), (override));
  MOCK_METHOD(void, ShowPhotoTransferUtility, (), (override));
};

}  // namespace kivo::test
