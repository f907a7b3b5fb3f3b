// The address-book exchange window offscreen, driven by its widgets' names over a vCard folder
// set in [AddressBook] Folder.
#include "data/DataFixture.h"

#include "contacts/ContactsInstall.h"
#include "contacts/OutlookSync.h"
#include "services/ContactScreens.h"

#include "DesktopUrlCatcher.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace kivo;
using kivo::test::ScriptedDialogs;

namespace OutlookSyncTest {

// Works for actions as well as widgets, since findChild matches any QObject below the form. A
// missing name is reported and null is returned, so the caller's next use of it would crash.
template <class T = QWidget>
T *child(QWidget *form, const char *name) {
  T *w = form->findChild<T *>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Sends a real press and release instead of calling click(), so the button has to be enabled to
// react.
void click(QWidget *form, const char *name) { QTest::mouseClick(child<QPushButton>(form, name), Qt::LeftButton); }

// Builds one vCard with CRLF line ends. card("a1", "Adams", "Ann") gives "N:Adams;Ann;;;" and
// "FN:Ann Adams". The extra text lands directly before END:VCARD, so it must consist of whole
// lines that each end in CRLF.
QByteArray card(const char *uid, const char *last, const char *first, const char *extra = "") {
  return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:%2;%3;;;\r\nFN:%3 %2\r\n%4END:VCARD\r\n")
      .arg(QLatin1String(uid), QLatin1String(last), QLatin1String(first), QLatin1String(extra))
      .toUtf8();
}

// Gives each test its own empty folder as the address book, so the cards found there are those the
// test wrote or exported itself.
class OutlookSyncForm : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A failed ASSERT in the base SetUp leaves just that function, so this one has to check for it
    // before it builds on a broken fixture.
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(book.isValid());
    // Has to be set before a form is created, because the constructor already throws when the
    // folder cannot be used.
    kivoIni().writeString(QStringLiteral("AddressBook"), QStringLiteral("Folder"), book.path());
    fixedPermission(QStringLiteral("KH"));
    Create_dmKivoGlobal();
  }

  // The file is closed when f goes out of scope, so the card is complete on disk before the test
  // continues. An existing card of that name is replaced.
  void write(const QString &name, const QByteArray &bytes) {
    QFile f(book.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QStringList cards() const { return QDir(book.path()).entryList({QStringLiteral("*.vcf")}, QDir::Files); }
  // An import stores the card's UID in OutlookEntryID, so the UID is the key here. An empty result
  // stands for "no such contact", which the tests use to show that a card was not imported.
  static QString surnameOf(const QString &entryId) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    return t.locate(QStringLiteral("OutlookEntryID"), entryId) ? t.field(QStringLiteral("Surname")).asString()
                                                               : QString();
  }
  static QListWidget *list(QWidget *form) { return child<QListWidget>(form, "lbOutlookContacts"); }

  // Created with the fixture object for each test and removed, with its cards, when that object is
  // destroyed.
  QTemporaryDir book;
};

TEST_F(OutlookSyncForm, OpensEmptyWithItsTextsAndSelectionBoundActions) {
  write(QStringLiteral("a.vcf"), card("a1", "Adams", "Ann"));
  TfOutlookSync form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Synchronise with the Address Book"));
  EXPECT_EQ(list(&form)->count(), 0);  // filled only on Refresh List
  EXPECT_EQ(child<QPushButton>(&form, "bShowContact")->text(), QStringLiteral("Show Contact"));
  EXPECT_EQ(child<QPushButton>(&form, "bImportContact")->text(), QStringLiteral("Import Contact"));
  EXPECT_EQ(child<QPushButton>(&form, "bImportAllContacts")->text(), QStringLiteral("Import All"));
  EXPECT_FALSE(child<QAction>(&form, "aShowContact")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(&form, "bImportContact")->isEnabled());
  // Import All needs no selection, so it is enabled even while the list is still empty.
  EXPECT_TRUE(child<QPushButton>(&form, "bImportAllContacts")->isEnabled());

  click(&form, "bRefreshList");
  ASSERT_EQ(list(&form)->count(), 1);
  list(&form)->setCurrentRow(0);
  EXPECT_TRUE(child<QAction>(&form, "aShowContact")->isEnabled());
  EXPECT_TRUE(child<QPushButton>(&form, "bImportContact")->isEnabled());
  EXPECT_EQ(child<QLabel>(&form, "lFirstName")->text(), QStringLiteral("Ann"));
  EXPECT_EQ(child<QLabel>(&form, "lSurname")->text(), QStringLiteral("Adams"));
}

TEST_F(OutlookSyncForm, ImportContactImportsTheSelectedLineAndClearsTheSelection) {
  write(QStringLiteral("a.vcf"), card("a1", "Adams", "Ann", "TEL;TYPE=HOME:555 1234\r\n"));
  write(QStringLiteral("b.vcf"), card("b1", "Brown", "Bob"));
  TfOutlookSync form;
  click(&form, "bRefreshList");
  list(&form)->setCurrentRow(1);
  // Adams is the one with a home phone. An empty label shows that the details belong to row 1,
  // Brown, and not to the first line.
  EXPECT_EQ(child<QLabel>(&form, "lHomePhone")->text(), QString());
  click(&form, "bImportContact");
  EXPECT_EQ(surnameOf(QStringLiteral("b1")), QStringLiteral("Brown"));
  EXPECT_EQ(surnameOf(QStringLiteral("a1")), QString());
  EXPECT_TRUE(list(&form)->selectedItems().isEmpty());
  EXPECT_FALSE(child<QPushButton>(&form, "bImportContact")->isEnabled());
}

TEST_F(OutlookSyncForm, ImportAllImportsEveryLineAndNamesTheVanished) {
  write(QStringLiteral("a.vcf"), card("a1", "Adams", "Ann"));
  write(QStringLiteral("b.vcf"), card("b1", "Brown", "Bob"));
  TfOutlookSync form;
  click(&form, "bRefreshList");
  // Removed after the refresh, so the list still has two lines and the import meets one whose card
  // is gone.
  ASSERT_TRUE(QFile::remove(book.filePath(QStringLiteral("a.vcf"))));
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Ann Adams").type(MsgType::Warning).answer(Ok);
  click(&form, "bImportAllContacts");
  // The missing card costs its own line and no more: Brown is imported after the warning about
  // Adams.
  EXPECT_EQ(rows("CONTACT"), 1);
  EXPECT_EQ(surnameOf(QStringLiteral("b1")), QStringLiteral("Brown"));
}

TEST_F(OutlookSyncForm, ShowContactHandsTheCardToTheDesktop) {
  write(QStringLiteral("a.vcf"), card("a1", "Adams", "Ann"));
  // Has to exist before the click, so that the file URL ends up here and not with the desktop.
  test::DesktopUrlCatcher catcher(QStringLiteral("file"));
  TfOutlookSync form;
  click(&form, "bRefreshList");
  list(&form)->setCurrentRow(0);
  click(&form, "bShowContact");
  // Must stop the test on a mismatch, because first() on an empty list is invalid.
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls.first(), QUrl::fromLocalFile(book.filePath(QStringLiteral("a.vcf"))));
}

TEST_F(OutlookSyncForm, ExportAContactWritesItsCardAndRefillsTheList) {
  addRow("CONTACT", {{"Code", 7}, {"Sper", "KH"}, {"Surname", "Clark"}, {"Greeting", "Cy"}});
  TfOutlookSync form;
  int asked = 0;
  // Stands in for the contact picker. The first call returns 0, which means cancelled, and later
  // calls return contact 7. The counter is captured by reference so that it survives between
  // clicks.
  form.SetContactLookup([&] { return ++asked == 1 ? 0 : 7; });
  click(&form, "bExportContact");  // cancelled in the picker: nothing
  EXPECT_TRUE(cards().isEmpty());
  click(&form, "bExportContact");
  EXPECT_EQ(cards().size(), 1);
  ASSERT_EQ(list(&form)->count(), 1);
  // The contact has a greeting and a surname but no first name, and the greeting "Cy" takes the
  // first name's place on the card.
  EXPECT_EQ(list(&form)->item(0)->text(), QStringLiteral("Cy Clark"));
}

TEST_F(OutlookSyncForm, ExportAllAsksFirst) {
  addRow("CONTACT", {{"Code", 7}, {"Sper", "KH"}, {"Surname", "Clark"}});
  addRow("CONTACT", {{"Code", 8}, {"Sper", "KH"}, {"Surname", "Dunn"}});
  addRow("CONTACT", {{"Code", 9}, {"Sper", "JB"}, {"Surname", "Other"}});  // not this salesperson's
  TfOutlookSync form;
  ScriptedDialogs dialogs;
  dialogs.expect("message", "Export all contacts to the address book?").answer(No);
  click(&form, "bExportAll");
  EXPECT_TRUE(cards().isEmpty());
  // Each click asks again, so the second answer is scripted anew. The No before it must have left
  // the folder empty.
  dialogs.expect("message", "Export all contacts to the address book?").answer(Yes);
  click(&form, "bExportAll");
  EXPECT_EQ(cards().size(), 2);
  EXPECT_EQ(list(&form)->count(), 0);  // not refilled
}

TEST_F(OutlookSyncForm, TheContactDatabaseExportGoesThroughTheInstalledTable) {
  addRow("CONTACT", {{"Code", 7}, {"Sper", "KH"}, {"Surname", "Clark"}});
  addRow("CONTACT", {{"Code", 8}, {"Sper", "KH"}, {"Surname", "Dunn"}});
  contacts::install();
  // Two contacts exist and one code is passed, so a single card shows that the export keeps to the
  // given codes.
  contactScreens().ShowOutlookExport({"8"});
  // Reset before the ASSERT below, which could leave the test early and keep the table installed
  // for the next one.
  setContactScreens(nullptr);
  ASSERT_EQ(cards().size(), 1);
  // The card is named after its entry ID. Cutting the four characters of ".vcf" gives the ID that
  // the export also stored in the contact, so the lookup proves that the two are linked.
  EXPECT_EQ(surnameOf(cards().first().chopped(4)), QStringLiteral("Dunn"));
}

TEST_F(OutlookSyncForm, AnUnusableAddressBookIsReportedAndNothingIsShown) {
  // An ordinary file at the configured path: it exists but cannot serve as a folder.
  write(QStringLiteral("plain"), "x");
  kivoIni().writeString(QStringLiteral("AddressBook"), QStringLiteral("Folder"),
                        book.filePath(QStringLiteral("plain")));
  EXPECT_THROW({ TfOutlookSync form; }, AddressBookError);
  ScriptedDialogs dialogs;
  dialogs.expect("message").type(MsgType::Error).answer(Ok);
  // The same failure that the constructor throws is turned into an error message here, so callers
  // of this function see no exception.
  ShowOutlookSync();
}

}  // namespace OutlookSyncTest
