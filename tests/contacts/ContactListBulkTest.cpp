// The Contact Database's bulk work offscreen, driven by its widgets' and actions' names: the
// selection each operation needs, delete with its question and rebuild, rows the database refused
// listed at the end, groups through the chooser, the agent code check, reports in highlight
// order, e-mail with Ignore and Abort and the note after a sent message, the clipboard, Combine
// Contacts, the CSV export, and the hand-overs recorded by the service stand-ins.
#include "data/DataFixture.h"

#include "contacts/ContactList.h"
#include "data/contacts/ContListDS.h"
#include "data/documents/RptDS.h"
#include "data/listings/ListEnqDS.h"
#include "services/ServiceStandIns.h"

#include "db/BDESupport.h"
#include "db/DbError.h"

#include "TempSettings.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <gmock/gmock.h>

#include <tuple>

using namespace kivo;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SaveArg;
using ::testing::SetArgReferee;
using ::testing::StrictMock;

namespace ContactListBulkTest {

class RecordingRows : public TReportRows {
public:
  // Emptying the list here is what makes a second print start afresh: after printing three
  // contacts and then one, the list holds one row and not four.
  void ClearTmp() override { rows.clear(); }
  void AddTmpRow(const TReportFields &fields) override { rows << fields; }
  QList<TReportFields> rows;
};

class ContactListBulk : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A fatal failure inside ShellTest::SetUp returns only from that function, so it has to be
    // tested for here before going on.
    if (HasFatalFailure())
      return;
    TPermission &p = fixedPermission(QStringLiteral("O"));
    p.ActingAsOffice = true;
    // Rights is a set of flags. Tests of a refused operation overwrite it later with
    // ModifyListings alone.
    p.Rights = TPermission::ModifyListings | TPermission::ModifyContacts;
    // The setter hands back the service that was installed, which TearDown needs to restore it.
    previousContacts = setContactScreens(&contactStandIn);
    previousDocuments = setDocumentServices(&documents);
  }
  void TearDown() override {
    setContactScreens(previousContacts);
    setDocumentServices(previousDocuments);
    FreeContactList();
    FreeContactListDS();
    Free_ReportDS();
    FreeListingEnquiryDataModule();
    ShellTest::TearDown();
  }

  // Adds a contact with just the values a test cares about. Surname, Status and Sper get defaults
  // only when absent, so addContact(2) gives "Contact2", "A" and "KH". The code argument replaces
  // any Code in the values.
  static void addContact(int code, const QVariantMap &values = {}) {
    QVariantMap row = values;
    row.insert(QStringLiteral("Code"), code);
    if (!row.contains(QStringLiteral("Surname")))
      row.insert(QStringLiteral("Surname"), QStringLiteral("Contact%1").arg(code));
    if (!row.contains(QStringLiteral("Status")))
      row.insert(QStringLiteral("Status"), QStringLiteral("A"));
    if (!row.contains(QStringLiteral("Sper")))
      row.insert(QStringLiteral("Sper"), QStringLiteral("KH"));
    addRow(QStringLiteral("CONTACT"), row);
  }

  // Returns the list by reference without handing over ownership: FreeContactList in TearDown
  // releases it, so a test must not delete it.
  TContactList &open() {
    TContactList *f = CreateContactList();
    f->show();
    return *f;
  }
  // Highlights the contacts in this order, as clicks on their rows would.
  static void highlight(TContactList &f, const QList<int> &codes) {
    // Starting from nothing makes the highlight exactly the given codes. Each one is located first
    // because SetCurrentHighlighted acts on the row the dataset stands on.
    f.ClearHighlight();
    for (int code : codes) {
      ASSERT_TRUE(f.Module().bdecdsContacts.locate(QStringLiteral("Code"), code)) << code;
      f.SetCurrentHighlighted(true);
    }
    // Compares order as well as content, since reports, exports and hand-overs follow the order of
    // highlighting: {3, 1, 2} must not come back as {1, 2, 3}.
    ASSERT_EQ(f.HighlightedCodes(), codes);
  }
  // Looks the action up by objectName and runs it synchronously. Qt ignores trigger() on a
  // disabled action, so the selection an action depends on has to be made beforehand.
  static void trigger(TContactList &f, const char *action) {
    QAction *a = f.findChild<QAction *>(QLatin1String(action));
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  // Collects the codes the list currently shows, which may be fewer than the table holds. It
  // leaves the dataset at its end, so a check on the current row must come before it.
  static QList<int> listCodes(TContactList &f) {
    QList<int> out;
    db::Query &list = f.Module().bdecdsContacts;
    for (list.first(); !list.eof(); list.next())
      out << list.field(QStringLiteral("Code")).asInteger();
    // Sorted so that the comparison does not depend on the order of the grid.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Reads one column straight from the database, past anything the list still has in memory. The
  // column name is put into the text because SQL cannot bind a name, while the code is bound. A
  // NULL and a missing row both compare equal to QString().
  static QString contactText(int code, const char *field) {
    return db::OpenQueryField(QStringLiteral("SELECT %1 FROM contact WHERE code = ?").arg(QLatin1String(field)),
                              QStringLiteral("KIVO"), {code})
        .toString();
  }
  // Counts a contact's history entries of one type. The tests look for "N" after adding a note and
  // "F" after changing the agent code.
  static int activities(int code, const QString &typeId) {
    return db::CountRows(QStringLiteral("SELECT code FROM activity WHERE contact = ? AND typeid = ?"),
                         QStringLiteral("KIVO"), {code, typeId});
  }

  test::TempSettings settings;
  // StrictMock turns a call without an expectation into a failure. That is how a test shows that
  // nothing was handed over, simply by expecting nothing.
  StrictMock<test::ContactScreensStandIn> contactStandIn;
  StrictMock<test::DocumentServicesStandIn> documents;
  // Null until SetUp has swapped the services, so TearDown has a defined value to install even
  // when SetUp returned early.
  ContactScreens *previousContacts = nullptr;
  DocumentServices *previousDocuments = nullptr;
  test::ScriptedDialogs dialogs;
};

// ---- The selection an operation needs

struct NeedsCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char *name;
  const char *control;  // an action's or a button's objectName
  const char *message;
};

// WithParamInterface adds GetParam() to a fixture that already derives from the test base class.
class ContactListBulkNeeds : public ContactListBulk, public ::testing::WithParamInterface<NeedsCase> {};

TEST_P(ContactListBulkNeeds, WithoutHighlightedRowsOnlyTheMessage) {
  addContact(1);
  TContactList &f = open();
  dialogs.expect(QStringLiteral("message"), QLatin1String(GetParam().message)).type(MsgType::Error);
  // The table mixes buttons and actions. A name that is not a tool button falls through to
  // trigger(), which fails if there is no such action either.
  if (QToolButton *b = f.findChild<QToolButton *>(QLatin1String(GetParam().control)))
    b->click();
  else
    trigger(f, GetParam().control);
  dialogs.verify();
  // Reading the status back also shows that the contact is still there, which matters for the
  // Delete case: a missing row would give an empty text.
  EXPECT_EQ(contactText(1, "Status"), QStringLiteral("A"));
}

// The wording differs between operations, and Combine asks for two contacts where the others need
// one. The texts are matched against what the program shows, so their spelling follows it. The
// function at the end names each instance after its first field, for example "Delete".
INSTANTIATE_TEST_SUITE_P(
    Operations, ContactListBulkNeeds,
    ::testing::Values(NeedsCase{"PrintReports", "bbPrint", "Please select the contacts you wish to work with first"},
                      NeedsCase{"Letter", "aPrintLetter", "Please select the contacts you wish to work with first"},
                      NeedsCase{"AddNote", "aAddNote", "Please select contacts to work with"},
                      NeedsCase{"Delete", "aDeleteContacts", "Please select contacts to work with"},
                      NeedsCase{"Clipboard", "aEmailToClipboard", "Please select atleast one contact to email"},
                      NeedsCase{"EmailNormally", "aSendEmailNormally", "Please select at least one contact to email"},
                      NeedsCase{"Combine", "aCombineContacts",
                                "To Combine Contacts you need atleast 2 contacts selected"}),
    [](const ::testing::TestParamInfo<NeedsCase> &row) { return row.param.name; });

TEST_F(ContactListBulk, GiveCodeIsOnlyEnabledWhileRowsAreHighlighted) {
  addContact(1);
  TContactList &f = open();
  QAction *give = f.findChild<QAction *>(QStringLiteral("aGiveCode"));
  ASSERT_NE(give, nullptr);
  // Checked before highlighting as well, so that an action which is always enabled would fail.
  EXPECT_FALSE(give->isEnabled());
  highlight(f, {1});
  EXPECT_TRUE(give->isEnabled());
  // Highlighted rows over listed rows.
  EXPECT_EQ(f.findChild<QLabel *>(QStringLiteral("lSelCount"))->text(), QStringLiteral("Sel: 1/1"));
}

// ---- Delete

TEST_F(ContactListBulk, DeleteAsksThenKeepsTheVendorAndRebuildsTheList) {
  addContact(1, {{"Surname", "Vendor"}});
  addContact(2);
  addContact(3);
  // This listing is what protects contact 1: it is the vendor, so Delete has to pass over it while
  // 2 and 3 go.
  addRow(QStringLiteral("LISTINGS"), {{"Code", 70}, {"Ref", "A070"}, {"Vendor", 1}});
  // A history entry of a contact that will be deleted, to check that it goes along with the
  // contact.
  addRow(QStringLiteral("ACTIVITY"), {{"Code", 5}, {"Contact", 2}, {"TypeID", "N"}});
  TContactList &f = open();
  highlight(f, {1, 2, 3});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Delete all selected Contacts?"))
      .buttons(YesNo)
      .answer(kivo::Yes);
  trigger(f, "aDeleteContacts");
  EXPECT_EQ(listCodes(f), QList<int>{1});
  EXPECT_EQ(activities(2, QStringLiteral("N")), 0);
  // The highlight is empty even though contact 1 was highlighted and survived, and the total has
  // dropped from 3 to 1.
  EXPECT_EQ(f.findChild<QLabel *>(QStringLiteral("lSelCount"))->text(), QStringLiteral("Sel: 0/1"));
}

TEST_F(ContactListBulk, DeleteAnsweredNoChangesNothing) {
  addContact(1);
  TContactList &f = open();
  highlight(f, {1});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Delete all selected Contacts?")).answer(kivo::No);
  trigger(f, "aDeleteContacts");
  EXPECT_EQ(listCodes(f), QList<int>{1});
}

TEST_F(ContactListBulk, WithoutTheRightToModifyContactsDeleteSaysSoAndKeepsThem) {
  // Takes away the right SetUp granted; the right to modify listings alone must not be enough.
  UserPermission()->Rights = TPermission::ModifyListings;
  addContact(1);
  addContact(2);
  TContactList &f = open();
  // Highlighted against code order, so the later check can tell a highlight that was kept from one
  // that was rebuilt.
  highlight(f, {2, 1});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Delete all selected Contacts?")).answer(kivo::Yes);
  // The refusal comes after the question: the user has already answered Yes when the right is
  // found missing.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("you don't have permission"));
  trigger(f, "aDeleteContacts");
  EXPECT_EQ(listCodes(f), (QList<int>{1, 2}));
  // Nothing was done: the rows stay highlighted for whatever the user does next.
  EXPECT_EQ(f.HighlightedCodes(), (QList<int>{2, 1}));
  EXPECT_EQ(f.findChild<QLabel *>(QStringLiteral("lSelCount"))->text(), QStringLiteral("Sel: 2/2"));
}

TEST_F(ContactListBulk, WithoutTheRightToModifyContactsCombineSaysSoAndKeepsThem) {
  UserPermission()->Rights = TPermission::ModifyListings;
  addContact(1);
  addContact(2);
  TContactList &f = open();
  highlight(f, {1, 2});
  // Unlike Delete, no question comes first, so this is the only dialog expected.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("you don't have permission"));
  trigger(f, "aCombineContacts");  // the combine window never opens
  EXPECT_EQ(listCodes(f), (QList<int>{1, 2}));
  // Counted in the table itself, in addition to the list above.
  EXPECT_EQ(db::CountRows(QStringLiteral("SELECT 1 FROM contact"), kKivo), 2);
}

// ---- Rows the database refused

TEST_F(ContactListBulk, RowsTheDatabaseRefusedAreListedAtTheEnd) {
  for (int code : {1, 2, 3})
    addContact(code, {{"Tit_Init", "Jo"}, {"Surname", QStringLiteral("Row%1").arg(code)}});
  TContactList &f = open();
  // Keeps a copy of the record rules, so the replacement below can pass the other rows on to them.
  // Calling through beforePost instead would enter the replacement again.
  db::Dataset::Event rules = f.Module().contact.beforePost;
  f.Module().contact.beforePost = [rules](db::Dataset &ds) {
    // Plays another user's change on contact 2 only. Throwing before the post keeps that row
    // unwritten, and 1 and 3 still go through the normal rules.
    if (ds.field(QStringLiteral("Code")).asInteger() == 2)
      throw db::DbError(db::DbErrorKind::Conflict, QStringLiteral("the record was changed by another user"));
    rules(ds);
  };
  highlight(f, {1, 2, 3});
  // Replaces the group chooser: it fills in the chosen codes and returns true, as when the user
  // accepts.
  f.Choosers.SelectBuyerReq = [](const QString &typeId, QStringList &codes, const QString &) {
    EXPECT_EQ(typeId, QStringLiteral("CONTTYPE"));
    codes = QStringList{QStringLiteral("VIP")};
    return true;
  };
  // One line per refused row, built from its name, its code and the database's message: "Jo",
  // "Row2" and 2 give "Jo Row2 (2): ...".
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Jo Row2 (2): the record was changed by another user"))
      .type(MsgType::Warning);
  trigger(f, "aAddToGroup");
  EXPECT_EQ(contactText(1, "TypeID"), QStringLiteral("VIP"));
  EXPECT_EQ(contactText(2, "TypeID"), QString());
  // Contact 3 comes after the refused one, so this shows that the loop goes on past a failure.
  EXPECT_EQ(contactText(3, "TypeID"), QStringLiteral("VIP"));
  // Set although one of the three rows was refused.
  EXPECT_TRUE(f.Selection().ForceReopen);
}

// ---- Agent codes

TEST_F(ContactListBulk, ChangeAgentCodeRefusesACodeOfNoSalespersonAndTakesOneInAnyCase) {
  addContact(1, {{"Sper", "KH"}});
  // The salesperson the second try must find: a contact with status SP whose LinkCode is the agent
  // code.
  addContact(9, {{"LinkCode", "JB"}, {"Status", "SP"}});
  TContactList &f = open();
  highlight(f, {1});
  // Typed in lower case, yet the message quotes "ZZ": the code is put in upper case before it is
  // checked, and the check follows the confirmation.
  dialogs.expect(QStringLiteral("input"), QStringLiteral("New agent Code")).answer(kivo::Ok, QStringLiteral("zz"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Are you sure")).answer(kivo::Yes);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("\"ZZ\" is neither the office")).type(MsgType::Error);
  trigger(f, "aChangeAgentCode");
  EXPECT_EQ(contactText(1, "Sper"), QStringLiteral("KH"));
  dialogs.expect(QStringLiteral("input"), QStringLiteral("New agent Code")).answer(kivo::Ok, QStringLiteral("jb"));
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Are you sure")).answer(kivo::Yes);
  trigger(f, "aChangeAgentCode");
  // "jb" was typed and "JB" is stored, matching the salesperson's LinkCode.
  EXPECT_EQ(contactText(1, "Sper"), QStringLiteral("JB"));
  // One entry over both tries, so the refused one left nothing in the history.
  EXPECT_EQ(activities(1, QStringLiteral("F")), 1);
}

// ---- Reports and letters

TEST_F(ContactListBulk, PrintReportsFillsRowsInHighlightOrderAndOffersTheCategories) {
  for (int code : {1, 2, 3})
    addContact(code);
  TContactList &f = open();
  // Takes the place of the report table so the rows can be inspected. It is a local, so it is
  // detached again at the end of the test, before it goes out of scope.
  RecordingRows rows;
  f.Module().SetReportRows(&rows);
  highlight(f, {3, 1, 2});
  // With no listing in use only the category "B" is offered. Once a listing is in use the same
  // button offers "BD".
  EXPECT_CALL(documents, ShowSelectReports(QStringLiteral("B")));
  f.findChild<QToolButton *>(QStringLiteral("bbPrint"))->click();
  ASSERT_EQ(rows.rows.size(), 3);
  for (int i = 0; i < 3; ++i) {
    // Item counts from 0 in the order of highlighting, so {3, 1, 2} gives contact 3 at Item 0 and
    // contact 2 at Item 2.
    EXPECT_EQ(rows.rows[i].Item, i);
    EXPECT_EQ(rows.rows[i].TypeID, QStringLiteral("B"));
    // 0 stands for no listing; the second print below carries 70 instead.
    EXPECT_EQ(rows.rows[i].Listing, 0);
  }
  EXPECT_EQ(rows.rows[0].Contact, 3);
  EXPECT_EQ(rows.rows[2].Contact, 2);

  addRow(QStringLiteral("LISTINGS"), {{"Code", 70}, {"Ref", "A070"}});
  LocateEnquiryListing(70);
  // Locating the listing picks which one is meant, and this switch makes the list use it.
  f.SetUseProperty(true);
  highlight(f, {2});
  EXPECT_CALL(documents, ShowSelectReports(QStringLiteral("BD")));
  f.findChild<QToolButton *>(QStringLiteral("bbPrint"))->click();
  // One row, not four: the rows of the first print were cleared.
  ASSERT_EQ(rows.rows.size(), 1);
  EXPECT_EQ(rows.rows[0].Listing, 70);
  f.Module().SetReportRows(nullptr);
}

TEST_F(ContactListBulk, LetterGoesToTheLetterWriterOnlyWhenOneIsChosen) {
  addContact(1);
  TContactList &f = open();
  highlight(f, {1});
  EXPECT_CALL(documents, GetLetterFileName(_, _)).WillOnce(Return(false));
  trigger(f, "aPrintLetter");
  const QString letter = QStringLiteral("/letters/Contacts/Welcome.kwp");
  // The chooser returns the path through its second argument, and DoLetter below must receive that
  // same path.
  EXPECT_CALL(documents, GetLetterFileName(_, _)).WillOnce(DoAll(SetArgReferee<1>(letter), Return(true)));
  EXPECT_CALL(documents, DoLetter(letter, nullptr, 0)).WillOnce(Return(true));
  trigger(f, "aPrintLetter");
  // No recorder is attached here, so the contact's row goes to the report module's own table.
  ASSERT_NE(ReportDS(), nullptr);
  ReportDS()->Tmp.first();
  EXPECT_EQ(ReportDS()->Tmp.recordCount(), 1);
  EXPECT_EQ(ReportDS()->Tmp.field(QStringLiteral("Contact")).asInteger(), 1);
}

// ---- E-mail

// The history says mail went only where it did: a contact dropped for a bad address, and one the
// server refused (the compose window takes a refused address out of the lists), get no note.
TEST_F(ContactListBulk, EmailNormallyNotesOnlyTheContactsTheMailWentTo) {
  // Four contacts for three outcomes: 1 has no usable address, 3 is refused while sending, and 2
  // and 4 go through.
  addContact(1, {{"Tit_Init", "Bad"}, {"Surname", "Address"}, {"EMail", "nowhere"}});
  addContact(2, {{"Tit_Init", "Good"}, {"Surname", "Address"}, {"EMail", "good@example.com"}});
  addContact(3, {{"Tit_Init", "Refused"}, {"Surname", "Address"}, {"EMail", "Refused@Example.com"}});
  addContact(4, {{"Tit_Init", "Also"}, {"Surname", "Good"}, {"EMail", "also@example.com"}});
  TContactList &f = open();
  highlight(f, {1, 2, 3, 4});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Contact Bad Address may have an invalid email address"))
      .answer(kivo::Ignore);
  // A copy taken before the refused address is removed, so the test can see what the compose
  // window was offered: contacts 2, 3 and 4.
  TEmailMetaData offered;
  EXPECT_CALL(documents, ShowEmailClient(_)).WillOnce([&](TEmailMetaData &m) {
    offered = m;
    // As the compose window leaves the record after the server refused one address.
    m.BccList.removeIf(
        [](const QString &a) { return a.contains(QStringLiteral("refused@example.com"), Qt::CaseInsensitive); });
    return true;
  });
  // Subject is left empty in this test, which is why the proposed note ends right after "Sent
  // Email: ".
  QString offeredNote;
  EXPECT_CALL(contactStandIn, ShowAddNoteDialog(QString(), _, _, _, _))
      .WillOnce([&](const QString &, QString &note, bool &, QDate &date, bool &completed) {
        offeredNote = note;
        // The note for a sent message is proposed as already completed.
        EXPECT_TRUE(completed);
        date = QDate(2024, 3, 15);
        return true;
      });
  trigger(f, "aSendEmailNormally");
  ASSERT_EQ(offered.BccList.size(), 3);
  EXPECT_TRUE(offered.BccList[0].contains(QStringLiteral("good@example.com")));
  EXPECT_EQ(offeredNote, QStringLiteral("Sent Email: "));
  EXPECT_EQ(activities(1, QStringLiteral("N")), 0) << "dropped for a bad address";
  // Notes follow the list as the compose window left it: three addresses were offered, two
  // remained, and two contacts get a note. Contact 3's address is stored in mixed case.
  EXPECT_EQ(activities(2, QStringLiteral("N")), 1);
  EXPECT_EQ(activities(3, QStringLiteral("N")), 0) << "refused by the server";
  EXPECT_EQ(activities(4, QStringLiteral("N")), 1);
}

// A mail the server never confirmed is noted as such: it may have gone, it may not.
TEST_F(ContactListBulk, EmailWhoseOutcomeIsUnknownIsNotedSo) {
  addContact(2, {{"Tit_Init", "Good"}, {"Surname", "Address"}, {"EMail", "good@example.com"}});
  TContactList &f = open();
  highlight(f, {2});
  EXPECT_CALL(documents, ShowEmailClient(_)).WillOnce([&](TEmailMetaData &m) {
    m.Subject = QStringLiteral("Open home");
    // Changes only the wording of the proposed note. The window still returns true, so the note is
    // added to the contact all the same.
    m.OutcomeUnknown = true;
    return true;
  });
  QString offeredNote;
  EXPECT_CALL(contactStandIn, ShowAddNoteDialog(QString(), _, _, _, _))
      .WillOnce([&](const QString &, QString &note, bool &, QDate &, bool &) {
        offeredNote = note;
        return true;
      });
  trigger(f, "aSendEmailNormally");
  EXPECT_EQ(offeredNote, QStringLiteral("Email (outcome unknown): Open home"));
  EXPECT_EQ(activities(2, QStringLiteral("N")), 1);
}

TEST_F(ContactListBulk, EmailAbortSendsNothing) {
  addContact(1, {{"Tit_Init", "Bad"}, {"Surname", "Address"}, {"EMail", "nowhere"}});
  // A good address after the bad one: Abort has to stop the whole mailing, not just drop contact
  // 1.
  addContact(2, {{"EMail", "good@example.com"}});
  TContactList &f = open();
  highlight(f, {1, 2});
  dialogs.expect(QStringLiteral("message"), QStringLiteral("may have an invalid email address")).answer(kivo::Abort);
  trigger(f, "aEmailWizzard");  // the strict stand-ins fail on any hand-over
}

TEST_F(ContactListBulk, ClipboardKeepsWhatWasGatheredBeforeAnAbort) {
  addContact(1, {{"Tit_Init", "Ann"}, {"Surname", "First"}, {"EMail", "ann@example.com"}});
  addContact(2, {{"Tit_Init", "Bad"}, {"Surname", "Second"}, {"EMail", "bad"}});
  TContactList &f = open();
  // The order matters: contact 1 is gathered before the question about contact 2 is answered with
  // Abort.
  highlight(f, {1, 2});
  // Removes text left by anything earlier, which could otherwise pass for the result.
  QGuiApplication::clipboard()->clear();
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Contact Bad Second may have")).answer(kivo::Abort);
  // Abort ends the gathering but does not discard it, so the closing message still appears.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("are now in the clipboard"));
  trigger(f, "aEmailToClipboard");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\"Ann First\" <ann@example.com>"));
}

// ---- Combine Contacts

TEST_F(ContactListBulk, CombineHandsTheCodesOverAndStandsOnTheOneKept) {
  for (int code : {1, 2, 3})
    addContact(code);
  TContactList &f = open();
  highlight(f, {3, 1});
  EXPECT_CALL(contactStandIn, ShowCombineContacts(QList<int>{3, 1})).WillOnce(Return(1));
  trigger(f, "aCombineContacts");
  // The list must move to the code returned, which is neither the first one highlighted nor the
  // last in the list.
  EXPECT_EQ(f.Module().bdecdsContacts.field(QStringLiteral("Code")).asInteger(), 1);
  EXPECT_EQ(f.Module().cdsContactsClone.recordCount(), 2);
}

// ---- Export

TEST_F(ContactListBulk, ExportToCsvWritesTheChosenFileAndCancelWritesNothing) {
  addContact(1, {{"Surname", "Adams, Jr"}});
  addContact(2, {{"Surname", "Baker"}});
  TContactList &f = open();
  // Highlighted as 2 then 1, so Baker comes before Adams in the file.
  highlight(f, {2, 1});
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("contacts"));
  dialogs.expect(QStringLiteral("saveFile"), QStringLiteral("Export as Comma Seperated Values")).answer(kivo::Ok, file);
  // The name was given without an extension. ".csv" is added, and the full path actually written
  // is returned.
  EXPECT_EQ(f.ExportToCSV({QStringLiteral("Contact.Surname")}, true, false, false), file + QStringLiteral(".csv"));
  QFile written(file + QStringLiteral(".csv"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // Lines end in CR LF, the first one holds the field names, and "Adams, Jr" is quoted because of
  // its comma.
  EXPECT_EQ(written.readAll(), QByteArray("Contact.Surname\r\nBaker\r\n\"Adams, Jr\"\r\n"));

  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Cancel);
  // An empty string tells the caller that no file was written.
  EXPECT_EQ(f.ExportToCSV({QStringLiteral("Contact.Surname")}, true, false, false), QString());
}

TEST_F(ContactListBulk, ExportToCsvUnderANameWithoutTheExtensionAsksBeforeReplacingThatFile) {
  addContact(1, {{"Surname", "Baker"}});
  TContactList &f = open();
  highlight(f, {1});
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("contacts"));
  {
    // The inner block closes this file before the export starts, so its content is on disk by
    // then.
    QFile earlier(file + QStringLiteral(".csv"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\r\n");
  }
  // The save dialog only saw "contacts", which does not exist. The file at risk is "contacts.csv",
  // so the question has to come from the export after it has added the extension.
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, file);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("already exists")).answer(kivo::No);
  EXPECT_EQ(f.ExportToCSV({QStringLiteral("Contact.Surname")}, true, false, false), QString());
  dialogs.verify();
  QFile kept(file + QStringLiteral(".csv"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("earlier\r\n"));
}

TEST_F(ContactListBulk, ExportToCsvWithAnUnknownFieldKeepsTheEarlierFile) {
  addContact(1);
  TContactList &f = open();
  highlight(f, {1});
  QTemporaryDir dir;
  // Given with its extension this time, and no further question is expected although the file
  // exists.
  const QString file = dir.filePath(QStringLiteral("contacts.csv"));
  {
    QFile earlier(file);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\r\n");
  }
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, file);
  // The first field is valid and the second is not, so an export that wrote as it went would
  // already have replaced the file when the error was thrown.
  EXPECT_THROW(f.ExportToCSV({QStringLiteral("Contact.Surname"), QStringLiteral("Contact.Nope")}, true, false, true),
               db::DbError);
  QFile kept(file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("earlier\r\n"));
}

// "Export Contacts" writes with the chooser's answers, "Strip Commas" among them.
struct ExportFlagsCase {
  // Names the instance, as in NeedsCase above.
  const char *name;
  bool headers;
  bool quote;
  bool strip;
  // The complete content of the file, compared byte for byte, line ends included.
  const char *expected;
};

class ContactListExportFlags : public ContactListBulk, public ::testing::WithParamInterface<ExportFlagsCase> {};

TEST_P(ContactListExportFlags, ExportContactsWritesWithTheChosenFlags) {
  const ExportFlagsCase &c = GetParam();
  addContact(1, {{"Surname", "Adams, Jr"}, {"Add1", "Flat 2"}});
  // Inner quotes are left out of the file: The "Lodge" is written as "The Lodge", whose outer
  // quotes belong to the CSV.
  addContact(2, {{"Surname", "Baker"}, {"Add1", "The \"Lodge\""}});
  TContactList &f = open();
  highlight(f, {2, 1});
  StrictMock<test::ListingScreensStandIn> listings;
  ListingScreens *previous = setListingScreens(&listings);
  const auto restore = qScopeGuard([previous] { setListingScreens(previous); });
  // The chooser answers through its reference arguments: fields, headers, quoting and stripping.
  // Returning 0 asks for CSV alone, while 1 in a later test adds the Pilot export.
  EXPECT_CALL(listings, ShowExportDataSets(ContactExportTemplates(), _, _, _, _))
      .WillOnce(DoAll(SetArgReferee<1>(QStringList{QStringLiteral("Contact.Surname"), QStringLiteral("Contact.Add1")}),
                      SetArgReferee<2>(c.headers), SetArgReferee<3>(c.quote), SetArgReferee<4>(c.strip), Return(0)));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("contacts.csv"));
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Ok, file);
  trigger(f, "aExportContacts");  // CSV only: no ExportToPilotDB, which the strict stand-in would fail
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray(c.expected));
}

// Stripping turns a comma into a space, so "Adams, Jr" becomes "Adams  Jr" with two spaces.
// Without quoting everything, a value containing a space is still quoted, as "Flat 2" is, and
// Baker is not. Quoting everything puts Baker in quotes too.
INSTANTIATE_TEST_SUITE_P(
    Flags, ContactListExportFlags,
    ::testing::Values(
        ExportFlagsCase{"StripCommas", true, false, true,
                        "Contact.Surname,Contact.Add1\r\nBaker,\"The Lodge\"\r\n\"Adams  Jr\",\"Flat 2\"\r\n"},
        ExportFlagsCase{"KeepCommas", true, false, false,
                        "Contact.Surname,Contact.Add1\r\nBaker,\"The Lodge\"\r\n\"Adams, Jr\",\"Flat 2\"\r\n"},
        ExportFlagsCase{"QuoteEveryNoHeaders", false, true, true,
                        "\"Baker\",\"The Lodge\"\r\n\"Adams  Jr\",\"Flat 2\"\r\n"}),
    [](const ::testing::TestParamInfo<ExportFlagsCase> &row) { return row.param.name; });

TEST_F(ContactListBulk, ExportContactsSaysTheFieldChooserIsNotAvailableYet) {
  addContact(1);
  TContactList &f = open();
  // With no listing service installed the action has to report that in a message.
  ListingScreens *previous = setListingScreens(nullptr);
  dialogs.expect(QStringLiteral("message"), QStringLiteral("ShowExportDataSets is not available in this version yet."));
  trigger(f, "aExportContacts");
  setListingScreens(previous);
}

TEST_F(ContactListBulk, ExportContactsToPilotDbWithTheSaveCancelledWritesNothing) {
  addContact(1);
  TContactList &f = open();
  StrictMock<test::ListingScreensStandIn> listings;
  ListingScreens *previous = setListingScreens(&listings);
  // Returning 1 takes the Pilot path, which also asks for a file name first.
  EXPECT_CALL(listings, ShowExportDataSets(ContactExportTemplates(), _, _, _, _))
      .WillOnce(DoAll(SetArgReferee<1>(QStringList{QStringLiteral("Contact.Surname")}), Return(1)));
  dialogs.expect(QStringLiteral("saveFile")).answer(kivo::Cancel);
  trigger(f, "aExportContacts");  // no ExportToPilotDB: the strict stand-in would fail
  setListingScreens(previous);
}

// ---- Last contact date

TEST_F(ContactListBulk, LastContactDateGoesToEveryHighlightedContactAndCancelChangesNothing) {
  addContact(1);
  addContact(2);
  addContact(3);
  TContactList &f = open();
  highlight(f, {1, 3});
  // Returns false, as when the date popup is cancelled; the date must then stay empty.
  f.Choosers.PopupDate = [](QDate &) { return false; };
  trigger(f, "aSetLastContactDate");
  EXPECT_EQ(contactText(1, "LastContact"), QString());
  f.Choosers.PopupDate = [](QDate &date) {
    date = QDate(2024, 3, 15);
    return true;
  };
  trigger(f, "aSetLastContactDate");
  // Only the first ten characters are compared, the date part of the stored text.
  EXPECT_EQ(contactText(1, "LastContact").left(10), QStringLiteral("2024-03-15"));
  // Listed but not highlighted, so it must be left alone.
  EXPECT_EQ(contactText(2, "LastContact"), QString());
  EXPECT_EQ(contactText(3, "LastContact").left(10), QStringLiteral("2024-03-15"));
}

// ---- As a new user works: buyers entered, found for a listing, coloured by price, the first
// half highlighted and a note added for them. With KIVO_SHOT_DIR set the grid is saved there as
// "i15-bulk-grid.png".

TEST_F(ContactListBulk, BuyersFoundForAListingColouredByPriceFirstHalfGetANote) {
  // The listing the buyers are matched to. Its price of 600000 is also the one passed to
  // ShowBuyersForPrice below.
  addRow(QStringLiteral("LISTINGS"),
         {{"Code", 70}, {"Ref", "A070"}, {"CurrPrice", 600000}, {"BuyerReq", "FB"}, {"Bedrooms", 3}});
  addCode(9001, "LOOKFOR", "FB", "Family home", 0);
  addCode(9002, "LOOKFOR", "HS", "Hill site", 0);
  addCode(9003, "LOOKFOR", "GA", "Garage", 0);
  addCode(9004, "LOOKFOR", "SEC", "Section", 0);
  TContactList &f = open();
  // Entered through the contact table with its record rules, as contact entry posts them.
  db::Table &contact = f.Module().contact;
  // Code, surname, wishes and price. The prices are what separates them: King at 900000 and Lee at
  // 300000 lie outside the band, the other ten inside it.
  const std::tuple<int, const char *, const char *, int> buyers[] = {
      {11, "Adams", "FB", 520000}, {12, "Baker", "FB,HS", 560000}, {13, "Clark", "HS", 600000},
      {14, "Dunn", "FB", 610000},  {15, "Evans", "GA", 650000},    {16, "Fox", "FB", 690000},
      {17, "Gray", "FB", 505000},  {18, "Hill", "FB", 590000},     {19, "Irwin", "SEC", 700000},
      {20, "Jones", "FB", 640000}, {21, "King", "FB", 900000},     {22, "Lee", "FB", 300000}};
  for (const auto &[code, surname, wants, price] : buyers) {
    // Added one at a time through append and post, so each row passes the table's own handlers,
    // unlike rows written by addContact.
    ASSERT_TRUE(contact.append());
    contact.field(QStringLiteral("Code")).setValue(code);
    contact.field(QStringLiteral("Tit_Init")).setValue(QStringLiteral("Pat"));
    contact.field(QStringLiteral("Surname")).setValue(QLatin1String(surname));
    contact.field(QStringLiteral("Status")).setValue(QStringLiteral("A"));
    contact.field(QStringLiteral("LookingFor")).setValue(QLatin1String(wants));
    contact.field(QStringLiteral("Price")).setValue(price);
    contact.field(QStringLiteral("Bedrooms")).setValue(3);
    ASSERT_TRUE(contact.post());
  }
  LocateEnquiryListing(70);
  // The band reaches 100000 either side of 600000. Irwin at exactly 700000 is included. Clark,
  // Evans and Irwin are listed without "FB" among their wishes, so here the price decides.
  f.ShowBuyersForPrice(QStringLiteral("FB"), 600000);
  // 500000 to 700000: the ten inside the band.
  const QList<int> inBand{11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  EXPECT_EQ(listCodes(f), inBand);
  f.findChild<QToolButton *>(QStringLiteral("sbRainbowPrice"))->click();
  QAbstractItemModel *grid = f.findChild<QTableView *>(QStringLiteral("ContTable"))->model();
  ASSERT_EQ(grid->rowCount(), 10);
  // Checks that no row was left white, without fixing which colour belongs to which price.
  for (int r = 0; r < grid->rowCount(); ++r)
    EXPECT_NE(grid->data(grid->index(r, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white)) << r;

  QAction *firstHalf = nullptr;
  // Found by its text, as a user would pick it from the menu.
  for (QAction *a : f.findChild<QMenu *>(QStringLiteral("pmSelectAll"))->actions())
    if (a->text() == QLatin1String("1 of 2 (First Half)"))
      firstHalf = a;
  ASSERT_NE(firstHalf, nullptr);
  firstHalf->trigger();
  // Kept as a copy, so the check after the note does not depend on what the action does to the
  // highlight.
  const QList<int> half = f.HighlightedCodes();
  ASSERT_EQ(half.size(), 6);  // rows 0 to 5 of ten by the split table

  // The reference of the located listing is offered to the note dialog; the e-mail tests, which
  // locate none, get an empty one.
  EXPECT_CALL(contactStandIn, ShowAddNoteDialog(QStringLiteral("A070"), _, _, _, _))
      .WillOnce([](const QString &, QString &note, bool &useListing, QDate &date, bool &) {
        note = QStringLiteral("Told about the open home");
        useListing = true;
        date = QDate(2024, 3, 15);
        return true;
      });
  trigger(f, "aAddNote");
  // Covers both sides: the six highlighted buyers have exactly one note, and the other four in the
  // band have none.
  for (int code : inBand)
    EXPECT_EQ(activities(code, QStringLiteral("N")), half.contains(code) ? 1 : 0) << code;

  const QByteArray shots = qgetenv("KIVO_SHOT_DIR");
  if (!shots.isEmpty()) {
    // A fixed size, so the saved picture does not depend on the size the window opened with.
    f.resize(1100, 560);
    EXPECT_TRUE(f.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/i15-bulk-grid.png")));
  }
}

}  // namespace ContactListBulkTest
