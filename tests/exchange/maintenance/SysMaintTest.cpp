// The System Maintenance hub by its widget names: what each button opens, the tools still to come,
// the version label, and its photo checks and relinking on the database.
#include "ScriptedDialogs.h"
#include "WhenShown.h"
#include "data/ListDataFixture.h"
#include "services/ServiceStandIns.h"

#include "data/listings/GalleryPhotoCheck.h"
#include "exchange/ExchangeInstall.h"
#include "exchange/MaintainMisc.h"
#include "exchange/MaintainSuburbs.h"
#include "exchange/MaintainSysFile.h"
#include "exchange/REINZSales.h"
#include "exchange/SysMaint.h"
#include "ui/MaintCodeData.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <functional>

namespace kivo::test {
namespace SysMaintTest {

using ::testing::Return;

class SysMaintHub : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    previousContacts = setContactScreens(&contacts);
    previousListings = setListingScreens(&listings);
    previousDocuments = setDocumentServices(&documents);
    previousExchange = setExchangeServices(&exchange);
  }
  void TearDown() override {
    delete SystemMaint.data();
    delete MaintainSuburbs.data();
    delete MaintOther.data();
    setContactScreens(previousContacts);
    setListingScreens(previousListings);
    setDocumentServices(previousDocuments);
    setExchangeServices(previousExchange);
    // An empty function takes away the hook that a test may have set, so the next hub starts
    // without a start time source or a settings editor.
    setStartupSecondsSource({});
    setIniSettingsEditor({});
    ListDataTest::TearDown();
  }
  // Safe to call repeatedly: the hub is made on the first call and the same one is returned
  // afterwards, until TearDown deletes it. Anything the hub reads while being built must be set
  // before the first call.
  TSystemMaint &hub() {
    CreateSystemMaintenance();
    return *SystemMaint;
  }
  // Looking up a button creates the hub if need be, so a test can begin with this call.
  QAbstractButton *button(const char *name) {
    auto *b = hub().findChild<QAbstractButton *>(QLatin1String(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  // Opens the table anew to read the stored value, and trims it so that padding does not matter in
  // the comparison.
  static QString text(const char *table, int code, const char *field) {
    db::Table t{QLatin1String(table)};
    t.open();
    EXPECT_TRUE(t.locate(QStringLiteral("Code"), code)) << table << ' ' << code;
    return t.field(QLatin1String(field)).asString().trimmed();
  }

public:
  ::testing::StrictMock<ContactScreensStandIn> contacts;
  ::testing::StrictMock<ListingScreensStandIn> listings;
  ::testing::StrictMock<DocumentServicesStandIn> documents;
  ::testing::StrictMock<ExchangeServicesStandIn> exchange;
  ContactScreens *previousContacts = nullptr;
  ListingScreens *previousListings = nullptr;
  DocumentServices *previousDocuments = nullptr;
  ExchangeServices *previousExchange = nullptr;
};

struct ButtonCase {
  const char *button;
  std::function<void(SysMaintHub &)> expect;
};

TEST_F(SysMaintHub, EachButtonOpensItsScreenThroughItsTable) {
  // Each row pairs a button with the one call it must make, arguments included. Salespeople and
  // solicitors share a method, so only the arguments tell those two apart.
  const ButtonCase cases[] = {
      {"bSalespeople", [](SysMaintHub &f) { EXPECT_CALL(f.contacts, ShowMaintSPSol(QString("SP"), QString("KH"))); }},
      {"bSolicitors", [](SysMaintHub &f) { EXPECT_CALL(f.contacts, ShowMaintSPSol(QString("SOL"), QString())); }},
      {"bCategories", [](SysMaintHub &f) { EXPECT_CALL(f.listings, ShowListingCategoryEditor()); }},
      {"bPropertyInspections", [](SysMaintHub &f) { EXPECT_CALL(f.contacts, ShowPropertyInspectionEditor(0)); }},
      {"bListingAlterations", [](SysMaintHub &f) { EXPECT_CALL(f.listings, ShowAlterations(QString())); }},
      {"bbSales", [](SysMaintHub &f) { EXPECT_CALL(f.listings, ShowNewSale()); }},
      {"bJPEG", [](SysMaintHub &f) { EXPECT_CALL(f.listings, ShowJPEGOptions()).WillOnce(Return(true)); }},
      {"bPrintReports", [](SysMaintHub &f) { EXPECT_CALL(f.documents, ShowSelectReports(QString("S"))); }},
      {"bSynchroServer",
       [](SysMaintHub &f) { EXPECT_CALL(f.exchange, ShowSyncroServerReadIn()).WillOnce(Return(false)); }},
      {"bOutlookSync", [](SysMaintHub &f) { EXPECT_CALL(f.contacts, ShowOutlookSync()); }},
      {"bPhotoTransfers", [](SysMaintHub &f) { EXPECT_CALL(f.exchange, ShowPhotoTransferUtility()); }},
  };
  ScriptedDialogs dialogs;  // nothing asked of the user
  for (const ButtonCase &c : cases) {
    SCOPED_TRACE(c.button);
    c.expect(*this);
    QAbstractButton *b = button(c.button);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isEnabled());
    b->click();
    ::testing::Mock::VerifyAndClearExpectations(&contacts);
    ::testing::Mock::VerifyAndClearExpectations(&listings);
    ::testing::Mock::VerifyAndClearExpectations(&documents);
    ::testing::Mock::VerifyAndClearExpectations(&exchange);
  }
}

TEST_F(SysMaintHub, ToolsStillToComeAreThereButDisabledWithAHint) {
  EXPECT_EQ(hub().windowTitle(), QStringLiteral("System Maintenance"));
  // The tool is disabled here because no settings editor has been installed; the next test
  // installs one and finds the same button enabled.
  for (const char *name : {"bINISettings"}) {
    SCOPED_TRACE(name);
    QAbstractButton *b = button(name);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isEnabled());
    // Only the end of the hint is compared, which leaves its beginning free to name the tool.
    EXPECT_TRUE(b->toolTip().endsWith(QLatin1String("is not available in this version yet.")))
        << b->toolTip().toStdString();
  }
}

TEST_F(SysMaintHub, VersionLabelAndTheShellsSettingsEditor) {
  // The start time and the editor are both supplied before hub() is first called, so they are in
  // place when the hub is built.
  setStartupSecondsSource([] { return 1.254; });
  int opened = 0;
  setIniSettingsEditor([&](QWidget *parent) {
    // The editor must receive the hub as its parent window.
    EXPECT_EQ(parent, SystemMaint.data());
    ++opened;
  });
  auto *version = hub().findChild<QLabel *>(QStringLiteral("lVersion"));
  ASSERT_TRUE(version);
  EXPECT_FALSE(version->text().isEmpty());
  // The 1.254 seconds given above are shown with two decimals, as 1.25s.
  EXPECT_EQ(version->toolTip(), QStringLiteral("Start Time: 1.25s"));
  ASSERT_TRUE(button("bINISettings")->isEnabled());
  button("bINISettings")->click();
  EXPECT_EQ(opened, 1);
}

TEST_F(SysMaintHub, CodeListButtonsOpenTheCodeTableEditorOnTheirList) {
  hub();
  ASSERT_TRUE(MaintOther);  // made with the hub
  QString caption;
  // The hook is set before the click and rejects the editor once its caption is read, so the click
  // can return.
  whenShown<TMaintOther>([&](TMaintOther *form) {
    caption = form->windowTitle();
    form->reject();
  });
  button("bHomeStyleList")->click();
  EXPECT_FALSE(caption.isEmpty());
  EXPECT_EQ(SystemMaint.data(), &hub());  // made once
}

TEST_F(SysMaintHub, SystemFilesMiscAndSalesEntryOpenTheirForms) {
  ScriptedDialogs dialogs;
  // Titles are added as the forms appear. The comparison below therefore checks the order too, and
  // a form that never opened leaves a gap in the list.
  QStringList opened;
  whenShown<TMaintainSysFile>([&](TMaintainSysFile *f) {
    opened << f->windowTitle();
    f->reject();
  });
  button("bSystemFile")->click();
  whenShown<TfMaintainMisc>([&](TfMaintainMisc *f) {
    opened << f->windowTitle();
    f->reject();
  });
  button("bMisc")->click();
  whenShown<TREINZSales>([&](TREINZSales *f) {
    opened << f->windowTitle();
    f->reject();
  });
  button("bbREINZSALES")->click();
  EXPECT_EQ(opened, (QStringList{"Maintain System File", "Maintain Misc Items", "Enter REINZ Sales"}));
  // The suburbs form is made with the hub, kept, and shown without waiting.
  ASSERT_TRUE(MaintainSuburbs);
  // The pointer is kept so that the second click can be shown to bring back this same form and not
  // a new one.
  TMaintainSuburbs *suburbs = MaintainSuburbs;
  button("bReadinControlFile")->click();
  EXPECT_TRUE(suburbs->isVisible());
  // Not being modal, the form lets the click return while it is still open, so no hook is needed
  // to close it.
  EXPECT_FALSE(suburbs->isModal());
  suburbs->close();
  button("bReadinControlFile")->click();
  EXPECT_EQ(MaintainSuburbs.data(), suburbs);
  suburbs->close();
}

TEST_F(SysMaintHub, SalesPhotoCheckRunsAndRefusesAMissingFolder) {
  // The file name and the reference differ in case on purpose, so the match must ignore it. The
  // sale ends up with AB12, not with the file's spelling.
  addPicture(QStringLiteral("ab12.JPG"));
  addRow("SALES", {{"Code", 1}, {"Ref", "AB12"}});
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "AB12"}});
  ScriptedDialogs dialogs;
  button("bCheckHistoryPhotos")->click();
  EXPECT_EQ(text("SALES", 1, "Picture"), QStringLiteral("AB12"));
  button("bCheckListingPhotos")->click();
  EXPECT_EQ(text("LISTINGS", 1, "HasPhoto"), QStringLiteral("True"));

  // From here on the pictures folder setting names a folder that does not exist. Both checks must
  // say so and stop.
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), pictures.filePath("gone") + u'/');
  dialogs.expect(QStringLiteral("message"), QStringLiteral("does not exist"))
      .caption(QStringLiteral("Checking Sales Photos"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("does not exist"))
      .caption(QStringLiteral("Checking Listings Photos"));
  // Called directly and not by a click, because the click would drop the result that carries
  // Refused.
  const TPhotoCheckResult sales = hub().bCheckHistoryPhotosClick();
  EXPECT_TRUE(sales.Refused);
  // A refused check keeps the earlier findings: a missing folder must not be taken to mean that
  // every photo is gone.
  EXPECT_EQ(text("SALES", 1, "Picture"), QStringLiteral("AB12"));
  EXPECT_TRUE(hub().bCheckListingPhotosClick().Refused);
  EXPECT_EQ(text("LISTINGS", 1, "HasPhoto"), QStringLiteral("True"));
}

TEST_F(SysMaintHub, TheInstalledTableReachesTheHub) {
  setExchangeServices(nullptr);
  exchange::install();
  addPicture(QStringLiteral("AB12.jpg"));
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "AB12"}});
  // The path comes from another machine, so only its file name can count: ab12.jpg is matched to
  // the listing AB12 whatever the case.
  exchangeServices().LinkRestoredPhotos({QStringLiteral("c:\\pics1\\ab12.jpg")});
  EXPECT_EQ(text("LISTINGS", 1, "HasPhoto"), QStringLiteral("True"));
  // The test has not called hub() itself, so it was the relinking that created the hub.
  ASSERT_TRUE(SystemMaint);
  addRow("SALES", {{"Code", 1}, {"Ref", "AB12"}});
  exchangeServices().bCheckHistoryPhotosClick();
  EXPECT_EQ(text("SALES", 1, "Picture"), QStringLiteral("AB12"));
  setExchangeServices(&exchange);
}

}  // namespace SysMaintTest
}  // namespace kivo::test
