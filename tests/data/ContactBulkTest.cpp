// The Contact Database's walk over highlighted contacts on both engines: a database error on one
// row skips only that row and lists it, other errors stop and restore, cancel (also of deleting),
// deleting keeps every contact a listing or an office sale names and takes a contact's
// activities with it or not at all, whole-code groups, report rows in highlight order, the
// e-mail question, the agent code check, the right to modify contacts, and the CSV export.
#include "DataFixture.h"
#include "RecordingProgress.h"

#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactBulk.h"
#include "data/documents/ExportReportData.h"
#include "data/documents/RptDS.h"

#include "common/Useful.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Query.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using namespace kivo;
using kivo::test::ScriptedDialogs;
using kivo::test::ShellTest;

namespace contactbulk_test {

// Takes the place of the report's temporary rows and keeps what it is given in order, so a test
// can inspect the rows without a report module. The list module is handed a pointer to it, so the
// tests take it out again before it goes out of scope.
class RecordingReportRows : public TReportRows {
public:
  void ClearTmp() override { rows.clear(); }
  void AddTmpRow(const TReportFields &fields) override { rows << fields; }
  QList<TReportFields> rows;
};

class ContactBulkTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so this one has to check
    // before it uses what the base prepared.
    if (HasFatalFailure())
      return;
    // Gives the user both rights, so the bulk steps are allowed by default. The tests of missing
    // rights take one away again.
    fixedPermission(QStringLiteral("KH")).Rights = TPermission::ModifyListings | TPermission::ModifyContacts;
  }
  void TearDown() override {
    // Both modules outlive the test body, since they are reached through global functions. They
    // are freed before the base fixture's own teardown.
    FreeContactListDS();
    Free_ReportDS();
    ShellTest::TearDown();
  }

  // Fills in surname, salesperson KH and status A only where the caller gave none, while the code
  // argument always wins over a Code in the map.
  static void addContact(int code, const QVariantMap &values = {}) {
    QVariantMap row = values;
    row.insert(QStringLiteral("Code"), code);
    if (!row.contains(QStringLiteral("Surname")))
      row.insert(QStringLiteral("Surname"), QStringLiteral("Contact%1").arg(code));
    if (!row.contains(QStringLiteral("Sper")))
      row.insert(QStringLiteral("Sper"), QStringLiteral("KH"));
    if (!row.contains(QStringLiteral("Status")))
      row.insert(QStringLiteral("Status"), QStringLiteral("A"));
    addRow(QStringLiteral("CONTACT"), row);
  }
  static void addActivity(int code, int contact) {
    addRow(QStringLiteral("ACTIVITY"),
           {{"Code", code}, {"Contact", contact}, {"TypeID", "N"}, {"Description", "call"}, {"Completed", "N"}});
  }

  // The module's list open on every contact, as the office sees them.
  static T__dmContactList &listOnAll() {
    T__dmContactList &m = CreateContactListDS();
    // Opened with an empty selection, so every contact added so far is listed. Tests must add
    // their rows before calling this.
    m.OpenList(BuildContactListStatement(TContactSelection{}, QString(), true), QStringLiteral("Code"), true);
    return m;
  }

  // Reads the stored value through a separate query instead of the module's datasets, so a change
  // that was never posted does not show. The field name cannot be a parameter and is put into the
  // text; the code is bound.
  static QString contactText(int code, const QString &field) {
    return db::OpenQueryField(QStringLiteral("SELECT %1 FROM contact WHERE code = ?").arg(field),
                              QStringLiteral("KIVO"), {code})
        .toString();
  }
  static bool contactExists(int code) {
    return db::CountRows(QStringLiteral("SELECT code FROM contact WHERE code = ?"), QStringLiteral("KIVO"), {code}) > 0;
  }
  static int activitiesOf(int code) {
    return db::CountRows(QStringLiteral("SELECT code FROM activity WHERE contact = ?"), QStringLiteral("KIVO"), {code});
  }

  // The contact table's rules refuse a post (or delete) of one contact as the engine would.
  static void refuseOnCode(db::Dataset::Event &event, int code) {
    // The handler already in place is copied before it is replaced, so the module's own rules
    // still run for all other contacts. The copy is captured by value because the lambda outlives
    // this call.
    db::Dataset::Event previous = event;
    event = [previous, code](db::Dataset &ds) {
      // Throws the error type that the walk treats as a failure of one row, in contrast to the
      // runtime_error used further down.
      if (ds.field(QStringLiteral("Code")).asInteger() == code)
        throw db::DbError(db::DbErrorKind::General, QStringLiteral("Record locked by another user"));
      if (previous)
        previous(ds);
    };
  }
};

// ---- The walk

TEST_F(ContactBulkTest, DatabaseErrorOnOneRowSkipsItListsItAndTheWalkGoesOn) {
  for (int code : {1, 2, 3})
    addContact(code, {{"Tit_Init", "Ann"}, {"TypeID", "A"}});
  T__dmContactList &m = listOnAll();
  // Has to come after the list module is created, since the event belongs to that module's contact
  // table.
  refuseOnCode(m.contact.beforePost, 2);
  TContactBulk bulk(m);
  // A skipped row does not make the walk fail: the result is still true, and the failure shows
  // only in Skipped().
  EXPECT_TRUE(bulk.ProcessSelected({1, 2, 3}, BulkStep::AddType, QStringLiteral("VIP")));
  EXPECT_EQ(contactText(1, "TypeID"), QStringLiteral("A,VIP"));
  EXPECT_EQ(contactText(2, "TypeID"), QStringLiteral("A"));
  EXPECT_EQ(contactText(3, "TypeID"), QStringLiteral("A,VIP"));
  ASSERT_EQ(bulk.Skipped().size(), 1);
  // Each entry names the contact by its code in brackets and carries the database's message.
  EXPECT_TRUE(bulk.Skipped()[0].contains(QStringLiteral("(2)"))) << bulk.Skipped()[0].toStdString();
  EXPECT_TRUE(bulk.Skipped()[0].contains(QStringLiteral("Record locked by another user")));
  // The refused edit has to be cancelled. Otherwise the table would stay in edit state and the
  // change to contact 2 would hang over into the next row.
  EXPECT_EQ(m.contact.state(), db::DatasetState::Browse);
}

TEST_F(ContactBulkTest, OtherErrorsStopTheWalkAndRestoreTheListAndTheLink) {
  for (int code : {1, 2, 3})
    addContact(code, {{"TypeID", "A"}});
  T__dmContactList &m = listOnAll();
  // Puts the list on the last row. The walk breaks off at contact 2, so finding the list on 3
  // afterwards proves that its position was restored.
  m.bdecdsContacts.locate(QStringLiteral("Code"), 3);
  db::Dataset::Event rules = m.contact.beforePost;
  // Not a database error, so it must end the walk instead of adding an entry to the skipped ones.
  // For other contacts the module's own handler is called as before.
  m.contact.beforePost = [rules](db::Dataset &ds) {
    if (ds.field(QStringLiteral("Code")).asInteger() == 2)
      throw std::runtime_error("out of memory");
    rules(ds);
  };
  TContactBulk bulk(m);
  kivo::test::RecordingProgress progress;
  EXPECT_THROW(bulk.ProcessSelected({1, 2, 3}, BulkStep::AddType, QStringLiteral("VIP"), {}, progress),
               std::runtime_error);
  // Each row is posted on its own: contact 1 keeps its new group although the walk failed later,
  // and contact 3 was never reached.
  EXPECT_EQ(contactText(1, "TypeID"), QStringLiteral("A,VIP"));
  EXPECT_EQ(contactText(2, "TypeID"), QStringLiteral("A"));
  EXPECT_EQ(contactText(3, "TypeID"), QStringLiteral("A"));
  // The rows done of all, reported before the walk and after the row that went through.
  EXPECT_EQ(progress.reports, (QList<QPair<qint64, qint64>>{{0, 3}, {1, 3}}));
  // The contact table must be left without a master and in browse state even when the walk ends by
  // an exception, since the module goes on being used.
  EXPECT_EQ(m.contact.master(), nullptr);
  EXPECT_EQ(m.contact.state(), db::DatasetState::Browse);
  EXPECT_EQ(m.bdecdsContacts.field(QStringLiteral("Code")).asInteger(), 3);
}

TEST_F(ContactBulkTest, APostCodeThatIsNoNumberStopsBeforeAnyChange) {
  addContact(1, {{"PostCode", 1010}});
  TContactBulk bulk(listOnAll());
  // The argument is converted once before the first row, so "10a" throws with nothing written and
  // does not count as an error of a row.
  EXPECT_THROW(bulk.ProcessSelected({1}, BulkStep::PostCode, QStringLiteral("10a")), EConvertError);
  EXPECT_EQ(contactText(1, "PostCode").toInt(), 1010);
  // Blanks around the number are accepted, and the same object can run again after the exception.
  EXPECT_TRUE(bulk.ProcessSelected({1}, BulkStep::PostCode, QStringLiteral(" 6011 ")));
  EXPECT_EQ(contactText(1, "PostCode").toInt(), 6011);
}

TEST_F(ContactBulkTest, CancelStopsAfterTheRowInProgress) {
  for (int code : {1, 2, 3})
    addContact(code, {{"Status", "A"}});
  TContactBulk bulk(listOnAll());
  // With 1 as its argument the progress cancels after one row here, which makes the stopping point
  // predictable.
  kivo::test::RecordingProgress progress(1);
  // The highlight order differs from the code order. Contact 2 comes first and is the one changed;
  // the row in progress is completed, and the result is false.
  EXPECT_FALSE(bulk.ProcessSelected({2, 1, 3}, BulkStep::ChgStat, QStringLiteral("P"), {}, progress));
  EXPECT_EQ(contactText(2, "Status"), QStringLiteral("P"));
  EXPECT_EQ(contactText(1, "Status"), QStringLiteral("A"));
  EXPECT_EQ(contactText(3, "Status"), QStringLiteral("A"));
}

TEST_F(ContactBulkTest, CancelAlsoStopsDeletingFromTheLastHighlighted) {
  for (int code : {1, 2, 3})
    addContact(code);
  TContactBulk bulk(listOnAll());
  kivo::test::RecordingProgress progress(1);
  // Deletion walks the highlighted contacts from the last to the first, so the one row done before
  // the cancel is contact 3. The other steps start from the front.
  EXPECT_FALSE(bulk.ProcessSelected({1, 2, 3}, BulkStep::DelContact, QString(), {}, progress));
  EXPECT_TRUE(contactExists(1));
  EXPECT_TRUE(contactExists(2));
  EXPECT_FALSE(contactExists(3));
}

// ---- Deleting

TEST_F(ContactBulkTest, DeleteKeepsAVendorATenantAndAnOfficeSaleBuyerAndTakesThePlainOnesWithTheirActivities) {
  // Office sales are looked at only in an office installation, so without this line the buyer
  // would be deleted.
  UserPermission()->OfficeInstall = true;
  addContact(1, {{"Surname", "Vendor"}});
  addContact(2, {{"Surname", "Tenant"}, {"LinkCode", "TEN1"}});
  addContact(3, {{"Surname", "Buyer"}});
  addContact(4, {{"Surname", "Plain"}});
  addContact(5, {{"Surname", "Plainer"}});
  // One listing holds two kinds of reference: Vendor is a contact's code, while Tenant is a link
  // code. The check before deleting has to look for both.
  addRow(QStringLiteral("LISTINGS"), {{"Code", 70}, {"Ref", "A070"}, {"Vendor", 1}, {"Tenant", "TEN1"}});
  addRow(QStringLiteral("RsSale"), {{"SaleNum", 1}, {"Listing", 70}, {"Buyer", 3}});
  // Gives each contact one activity, numbered 101 to 105. Contact 4 gets a second one below, so
  // that deleting must remove all of a contact's activities and not just the first.
  for (int code : {1, 2, 3, 4, 5})
    addActivity(100 + code, code);
  addActivity(200, 4);
  TContactBulk bulk(listOnAll());
  EXPECT_TRUE(bulk.ProcessSelected({1, 2, 3, 4, 5}, BulkStep::DelContact));
  // Keeping a contact because something names it is a normal outcome and is not reported as a
  // skipped row.
  EXPECT_TRUE(bulk.Skipped().isEmpty());
  for (int kept : {1, 2, 3}) {
    EXPECT_TRUE(contactExists(kept)) << kept;
    EXPECT_EQ(activitiesOf(kept), 1) << kept;
  }
  for (int gone : {4, 5}) {
    EXPECT_FALSE(contactExists(gone)) << gone;
    EXPECT_EQ(activitiesOf(gone), 0) << gone;
  }
}

struct ReferenceCase {
  const char *name;
  const char *listingField;  // nullptr: named by an office sale instead
  bool officeInstall;
  bool kept;
};

class ContactBulkReference : public ContactBulkTest, public ::testing::WithParamInterface<ReferenceCase> {};

// Contact 1 is named in one place per case, and contact 2 is named nowhere. Deleting contact 2
// each time shows that the check does not keep contacts wholesale.
TEST_P(ContactBulkReference, DeleteKeepsEveryContactThatIsNamed) {
  const ReferenceCase &c = GetParam();
  UserPermission()->OfficeInstall = c.officeInstall;
  addContact(1, {{"LinkCode", "JB"}});
  addContact(2, {{"LinkCode", "ZZ"}});  // named by nothing
  if (c.listingField) {
    const QString field = QLatin1String(c.listingField);
    // Vendor takes the contact's code 1, whereas every other field takes its link code JB. A value
    // of the wrong sort would name nobody, and the contact would be deleted.
    addRow(QStringLiteral("LISTINGS"),
           {{"Code", 70}, {"Ref", "A070"}, {field, field == QLatin1String("Vendor") ? QVariant(1) : QVariant("JB")}});
  } else {
    addRow(QStringLiteral("RsSale"), {{"SaleNum", 1}, {"Listing", 70}, {"Buyer", 1}});
  }
  TContactBulk bulk(listOnAll());
  EXPECT_TRUE(bulk.ProcessSelected({1, 2}, BulkStep::DelContact));
  EXPECT_EQ(contactExists(1), c.kept);
  EXPECT_FALSE(contactExists(2));
}

// The second string is used directly as a column name of LISTINGS, so it must be spelled as the
// table has it. In the last case the sale row exists and names contact 1, yet the contact goes,
// because the installation is not an office.
INSTANTIATE_TEST_SUITE_P(Names, ContactBulkReference,
                         ::testing::Values(ReferenceCase{"Vendor", "Vendor", false, true},
                                           ReferenceCase{"ListBy", "ListBy", false, true},
                                           ReferenceCase{"ListBy2", "ListBy2", false, true},
                                           ReferenceCase{"ExcAgent", "ExcAgent", false, true},
                                           ReferenceCase{"Solicitor", "Solictior", false, true},
                                           ReferenceCase{"Tenant", "Tenant", false, true},
                                           ReferenceCase{"OfficeSaleBuyer", nullptr, true, true},
                                           ReferenceCase{"SaleBuyerOutsideAnOffice", nullptr, false, false}),
                         [](const ::testing::TestParamInfo<ReferenceCase> &row) { return row.param.name; });

TEST_F(ContactBulkTest, AFailedRowDeleteKeepsItsActivitiesAndIsListed) {
  addContact(1, {{"Tit_Init", "Ann"}, {"Surname", "Kept"}});
  addContact(2);
  addActivity(101, 1);
  addActivity(102, 1);
  addActivity(201, 2);
  T__dmContactList &m = listOnAll();
  // Refuses the deletion of the contact row itself, which puts the fate of its activities to the
  // test: a contact that stays must still have both of them.
  refuseOnCode(m.contact.beforeDelete, 1);
  TContactBulk bulk(m);
  EXPECT_TRUE(bulk.ProcessSelected({1, 2}, BulkStep::DelContact));
  EXPECT_TRUE(contactExists(1));
  EXPECT_EQ(activitiesOf(1), 2);
  EXPECT_FALSE(contactExists(2));
  // The failure on contact 1 must not carry over: contact 2 and its activity are still removed in
  // the same walk.
  EXPECT_EQ(activitiesOf(2), 0);
  ASSERT_EQ(bulk.Skipped().size(), 1);
  // The entry begins with the first name, the surname and the code in brackets.
  EXPECT_TRUE(bulk.Skipped()[0].startsWith(QStringLiteral("Ann Kept (1)"))) << bulk.Skipped()[0].toStdString();
}

// ---- Groups by whole codes

struct TypeCase {
  const char *name;
  // Picks the function under test: true adds the code to the list, false removes it.
  bool add;
  const char *typeIds;
  const char *code;
  const char *expected;
};

class ContactBulkTypes : public ::testing::TestWithParam<TypeCase> {};

// Both functions are static and work on plain strings, so no database or fixture is needed.
TEST_P(ContactBulkTypes, WholeCodesOnly) {
  const TypeCase &c = GetParam();
  const QString typeIds = QLatin1String(c.typeIds), code = QLatin1String(c.code);
  EXPECT_EQ(c.add ? TContactBulk::AddTypeCode(typeIds, code) : TContactBulk::RemoveTypeCode(typeIds, code),
            QLatin1String(c.expected));
}

// Codes are compared whole and with their case. Adding ABC to ABCD gives "ABCD,ABC" although the
// text already contains ABC, and removing ABC from "ABC,ABCD" leaves ABCD. A removal takes one
// comma with it, so "A,ABC,D" becomes "A,D" with no empty place between.
INSTANTIATE_TEST_SUITE_P(Table, ContactBulkTypes,
                         ::testing::Values(TypeCase{"AddToEmpty", true, "", "VIP", "VIP"},
                                           TypeCase{"AddAfter", true, "A,B", "C", "A,B,C"},
                                           TypeCase{"AddPresentKeeps", true, "A,VIP", "VIP", "A,VIP"},
                                           TypeCase{"AddInsideLongerCodeAdds", true, "ABCD", "ABC", "ABCD,ABC"},
                                           TypeCase{"AddShorterThanPresentAdds", true, "AB", "ABC", "AB,ABC"},
                                           TypeCase{"RemoveFirst", false, "ABC,D", "ABC", "D"},
                                           TypeCase{"RemoveMiddle", false, "A,ABC,D", "ABC", "A,D"},
                                           TypeCase{"RemoveLeavesLongerCode", false, "ABCD", "ABC", "ABCD"},
                                           TypeCase{"RemoveOnlyTheWholeOne", false, "ABC,ABCD", "ABC", "ABCD"},
                                           TypeCase{"RemoveAbsentKeeps", false, "A,B", "C", "A,B"},
                                           TypeCase{"CaseMatters", false, "vip", "VIP", "vip"}),
                         [](const ::testing::TestParamInfo<TypeCase> &row) { return row.param.name; });

// Both contacts end with ABCD: the first never had ABC and must not lose part of its longer code,
// the second loses only the whole entry.
TEST_F(ContactBulkTest, RemoveFromGroupLeavesTheLongerCodeOfAContact) {
  addContact(1, {{"TypeID", "ABCD"}});
  addContact(2, {{"TypeID", "ABC,ABCD"}});
  TContactBulk bulk(listOnAll());
  EXPECT_TRUE(bulk.ProcessSelected({1, 2}, BulkStep::RemoveType, QStringLiteral("ABC")));
  EXPECT_EQ(contactText(1, "TypeID"), QStringLiteral("ABCD"));
  EXPECT_EQ(contactText(2, "TypeID"), QStringLiteral("ABCD"));
}

// A group that would not fit TypeID (60 characters) is not added: cut, the contact would end with
// another label than the one chosen. Each contact left so is named; the others get it.
TEST_F(ContactBulkTest, AddToGroupThatDoesNotFitLeavesTheContactAndNamesIt) {
  const QString full = QStringLiteral("LABEL01,LABEL02,LABEL03,LABEL04,LABEL05,LABEL066,XYZ,ABC");  // 56
  // Guards the sum that the case rests on: 56 characters, a comma and the four of BUYH make 61,
  // one more than fits.
  ASSERT_EQ(full.size(), 56);
  addContact(1, {{"Surname", "Long"}, {"TypeID", full}});
  addContact(2, {{"Surname", "Short"}, {"TypeID", "A"}});
  TContactBulk bulk(listOnAll());
  // A group that does not fit counts as a skipped row, so the walk goes on to contact 2 and still
  // returns true.
  EXPECT_TRUE(bulk.ProcessSelected({1, 2}, BulkStep::AddType, QStringLiteral("BUYH")));
  EXPECT_EQ(contactText(1, "TypeID"), full);
  EXPECT_EQ(contactText(2, "TypeID"), QStringLiteral("A,BUYH"));
  ASSERT_EQ(bulk.Skipped().size(), 1);
  EXPECT_TRUE(bulk.Skipped()[0].contains(QStringLiteral("Long"))) << bulk.Skipped()[0].toStdString();
  EXPECT_TRUE(bulk.Skipped()[0].contains(QStringLiteral("at most 60"))) << bulk.Skipped()[0].toStdString();
}

// ---- Report rows, notes, e-mail

TEST_F(ContactBulkTest, ReportRowsNumberFromZeroInHighlightOrderWithTypeBAndTheListing) {
  for (int code : {1, 2, 3})
    addContact(code, {{"Sper", code == 2 ? "JB" : "KH"}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 70}, {"Ref", "A070"}, {"Property", 700}});
  T__dmContactList &m = listOnAll();
  RecordingReportRows rows;
  // The module keeps this pointer beyond the end of the test, so it is reset below while the local
  // object still exists.
  m.SetReportRows(&rows);
  TContactBulk bulk(m);
  // Every row gets this listing, and its property number, 700, is looked up from the LISTINGS row
  // added above.
  bulk.Listing = 70;
  EXPECT_TRUE(bulk.FillReportRows({3, 1, 2}));
  ASSERT_EQ(rows.rows.size(), 3);
  const int expected[] = {3, 1, 2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rows.rows[i].Item, i);
    EXPECT_EQ(rows.rows[i].Contact, expected[i]);
    EXPECT_EQ(rows.rows[i].TypeID, QStringLiteral("B"));
    EXPECT_EQ(rows.rows[i].Listing, 70);
    EXPECT_EQ(rows.rows[i].Prop, 700);
  }
  // Contact 2 was highlighted last and is the only one with salesperson JB, so the code must
  // follow the contact and not the position.
  EXPECT_EQ(rows.rows[2].SperLinkCode, QStringLiteral("JB"));
  m.SetReportRows(nullptr);
}

// A letter to a large highlight: the rows are read a few hundred codes a statement, not found one
// search (and count) at a time, and come out as the walk one by one gave them.
TEST_F(ContactBulkTest, ReportRowsOfAThousandHighlightedContactsAreReadInAFewStatements) {
  constexpr int kContacts = 1200;
  // Made by the engine from a counter: salesperson JB for every third contact, KH for the others.
  db::Query::execSql(QStringLiteral("KIVO"),
                     QStringLiteral("INSERT INTO contact (code, surname, sper, status) WITH RECURSIVE n(i) AS "
                                    "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :count) SELECT i, 'Contact' || "
                                    "i, CASE WHEN i % 3 = 0 THEN 'JB' ELSE 'KH' END, 'A' FROM n"),
                     {{QStringLiteral("count"), kContacts}});
  T__dmContactList &m = listOnAll();
  ASSERT_EQ(m.bdecdsContacts.recordCount(), kContacts);
  // Parks the list on a row in the middle, so that a fill that moves it without going back is
  // noticed at the end.
  ASSERT_TRUE(m.bdecdsContacts.locate(QStringLiteral("Code"), 600));
  // Highlighted from the last up, a code the list no longer holds among them.
  QList<int> codes;
  // Codes run from 1200 down to 1, against the list's own order by Code. The missing 999999
  // follows directly after 700, in the middle of the highlight.
  for (int code = kContacts; code >= 1; --code) {
    codes << code;
    if (code == 700)
      codes << 999999;
  }
  RecordingReportRows rows;
  m.SetReportRows(&rows);
  TContactBulk bulk(m);
  // The counter keeps running over the module's life, so only the difference before and after the
  // fill counts.
  const int readsBefore = m.bdecdsContacts.windowReads();
  EXPECT_TRUE(bulk.FillReportRows(codes));
  const int reads = m.bdecdsContacts.windowReads() - readsBefore;
  // 1,201 codes, 500 a statement.
  EXPECT_LE(reads, 3);
  // The missing code produces no row, so there are 1200 rows for 1201 highlighted codes. The test
  // stops here on a wrong count because the loop below indexes up to it.
  ASSERT_EQ(rows.rows.size(), kContacts);
  for (int i = 0; i < kContacts; ++i) {
    // Row i belongs to contact 1200 - i. Contact 700 is row 500 with item 500; the missing code
    // uses up 501, so contact 699 is row 501 with item 502.
    const int code = kContacts - i;
    // The code the list lacks keeps its number: the rows after it number one further on.
    const int item = code < 700 ? i + 1 : i;
    EXPECT_EQ(rows.rows[i].Contact, code) << i;
    EXPECT_EQ(rows.rows[i].Item, item) << i;
    EXPECT_EQ(rows.rows[i].TypeID, QStringLiteral("B")) << i;
    EXPECT_EQ(rows.rows[i].SperLinkCode, code % 3 == 0 ? QStringLiteral("JB") : QStringLiteral("KH")) << i;
  }
  // The list stands on the row it stood on.
  EXPECT_EQ(m.bdecdsContacts.field(QStringLiteral("Code")).asInteger(), 600);
  m.SetReportRows(nullptr);
}

TEST_F(ContactBulkTest, NoteGoesToEveryContactWithTheListingOnlyWhenAsked) {
  addContact(1);
  addContact(2);
  TContactBulk bulk(listOnAll());
  bulk.Listing = 70;
  TBulkArgument arg;
  arg.Note = TNoteArgs{true, false, QDate(2024, 3, 20)};
  EXPECT_TRUE(bulk.ProcessSelected({1, 2}, BulkStep::Note, QStringLiteral("Sent Email: Open home"), arg));
  db::Query q(QStringLiteral("KIVO"));
  q.setSql(QStringLiteral(
      "SELECT contact, listing, typeid, completed, description FROM activity WHERE typeid = 'N' ORDER BY contact"));
  q.open();
  // The query is ordered by contact and stands on its first row, so the checks below read the note
  // of contact 1.
  ASSERT_EQ(q.recordCount(), 2);
  EXPECT_EQ(q.field(QStringLiteral("listing")).asInteger(), 70);
  EXPECT_EQ(q.field(QStringLiteral("completed")).asString(), QStringLiteral("N"));
  EXPECT_EQ(q.field(QStringLiteral("description")).asString(), QStringLiteral("Sent Email: Open home"));
  // The listing is left set on the bulk object; only the switch changes, so it alone must decide
  // whether the note carries the listing.
  arg.Note.UseListing = false;
  EXPECT_TRUE(bulk.ProcessSelected({1}, BulkStep::Note, QStringLiteral("Second"), arg));
  // The note is found by its own text, which keeps the first note of the same contact out of the
  // result. toInt() turns a null into 0, so an empty listing passes as well.
  EXPECT_EQ(db::OpenQueryField(QStringLiteral("SELECT listing FROM activity WHERE description = ?"),
                               QStringLiteral("KIVO"), {QStringLiteral("Second")})
                .toInt(),
            0);
}

struct EmailCase {
  const char *name;
  // The order of highlighting, which decides whether the bad address comes up before or after the
  // good one.
  QList<int> order;
  kivo::DlgButton answer;
  bool result;
  // Codes of the contacts whose addresses have been collected by the time the walk ends.
  QList<int> addressed;
};

class ContactBulkEmail : public ContactBulkTest, public ::testing::WithParamInterface<EmailCase> {};

TEST_P(ContactBulkEmail, AnInvalidAddressAsksAbortOrIgnore) {
  const EmailCase &c = GetParam();
  addContact(1, {{"Tit_Init", "Bad"}, {"Surname", "Address"}, {"EMail", "no at sign"}});
  addContact(2, {{"Tit_Init", "Good"}, {"Surname", "Address"}, {"EMail", "good@example.com"}});
  TContactBulk bulk(listOnAll());
  QList<TEmailMetaData::Recipient> addresses;
  TBulkArgument arg;
  // The walk adds to the test's own list through this pointer, so what was gathered before an
  // abort can still be read.
  arg.Addresses = &addresses;
  ScriptedDialogs dialogs;
  // Contact 1 occurs once in every case, so exactly one question is scripted. It must offer Abort
  // and Ignore and name the contact.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Contact Bad Address may have an invalid email address"))
      .buttons(Abort | Ignore)
      .answer(c.answer);
  EXPECT_EQ(bulk.ProcessSelected(c.order, BulkStep::EmailBcc, QString(), arg), c.result);
  QList<int> codes;
  for (const auto &r : addresses)
    codes << r.ContactCode;
  EXPECT_EQ(codes, c.addressed);
  // AbortStops collects nothing. In the other two cases contact 2 is the only entry, so the first
  // element must be the good address.
  if (!addresses.isEmpty()) {
    EXPECT_TRUE(addresses[0].Address.contains(QStringLiteral("<good@example.com>")))
        << addresses[0].Address.toStdString();
  }
}

// Ignore leaves out the bad contact and goes on, with the result true. Abort returns false but
// does not empty the list: when the good contact came first, its address stays.
INSTANTIATE_TEST_SUITE_P(Answers, ContactBulkEmail,
                         ::testing::Values(EmailCase{"IgnoreGoesOn", {1, 2}, kivo::Ignore, true, {2}},
                                           EmailCase{"AbortStops", {1, 2}, kivo::Abort, false, {}},
                                           EmailCase{"AbortAtSecondKeepsFirst", {2, 1}, kivo::Abort, false, {2}}),
                         [](const ::testing::TestParamInfo<EmailCase> &row) { return row.param.name; });

TEST_F(ContactBulkTest, MassMailAndCodesAndFieldsAreCollectedInHighlightOrder) {
  addContact(1, {{"Greeting", "Ann"}, {"EMail", "ann@example.com"}, {"Company", "Acme"}});
  addContact(2, {{"Greeting", "Bob"}, {"EMail", "bob@example.com"}, {"Company", "Bobs"}});
  TContactBulk bulk(listOnAll());
  QList<TMassMailRow> mail;
  TBulkArgument arg;
  // Each step writes to the target meant for it: the mail rows go here, while codes and field
  // values go to List below.
  arg.MassMail = &mail;
  EXPECT_TRUE(bulk.ProcessSelected({2, 1}, BulkStep::Spam, QString(), arg));
  ASSERT_EQ(mail.size(), 2);
  EXPECT_EQ(mail[0].Greeting, QStringLiteral("Bob"));
  EXPECT_TRUE(mail[1].EmailAddress.contains(QStringLiteral("ann@example.com")));
  QStringList list;
  TBulkArgument listArg;
  listArg.List = &list;
  EXPECT_TRUE(bulk.ProcessSelected({2, 1}, BulkStep::GetCode, QString(), listArg));
  // For GetField the text argument names the column to read. The values are added behind the codes
  // already in the list, which the step does not clear.
  EXPECT_TRUE(bulk.ProcessSelected({2, 1}, BulkStep::GetField, QStringLiteral("Company"), listArg));
  EXPECT_EQ(list, (QStringList{"2", "1", "Bobs", "Acme"}));
}

// ---- Agent codes, new codes and the right to change contacts

TEST_F(ContactBulkTest, ChangeAgentRefusesACodeThatIsNoSalesperson) {
  addContact(1, {{"Sper", "KH"}});
  // Status SP together with a link code makes this contact a salesperson; the next one has a code
  // but not the status.
  addContact(9, {{"LinkCode", "JB"}, {"Status", "SP"}});
  addContact(8, {{"LinkCode", "ZB"}, {"Status", "A"}});  // a buyer with a code is no salesperson
  TContactBulk bulk(listOnAll());
  {
    // The script lives only in this inner block, so the valid change further down runs without any
    // expected message.
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("\"ZB\" is neither the office (O) nor a salesperson"))
        .type(MsgType::Error);
    EXPECT_FALSE(bulk.ProcessSelected({1}, BulkStep::ChangeAgent, QStringLiteral("ZB")));
  }
  EXPECT_EQ(contactText(1, "Sper"), QStringLiteral("KH"));
  // The refusal comes before any writing: neither the agent nor the note that records a change may
  // appear.
  EXPECT_EQ(activitiesOf(1), 0);
  EXPECT_TRUE(TContactBulk::IsAgentCode(QStringLiteral("O")));
  // The comparison ignores case, since the stored link code is JB. An empty code is refused.
  EXPECT_TRUE(TContactBulk::IsAgentCode(QStringLiteral("jb")));
  EXPECT_FALSE(TContactBulk::IsAgentCode(QString()));

  EXPECT_TRUE(bulk.ProcessSelected({1}, BulkStep::ChangeAgent, QStringLiteral("JB")));
  EXPECT_EQ(contactText(1, "Sper"), QStringLiteral("JB"));
  // A successful change also leaves an activity of type F holding the old and the new agent, so
  // the old code must be read before the contact is overwritten.
  EXPECT_EQ(db::OpenQueryField(QStringLiteral("SELECT description FROM activity WHERE contact = ? AND typeid = 'F'"),
                               QStringLiteral("KIVO"), {1})
                .toString(),
            QStringLiteral("Change of agent; From: KH To: JB"));
}

TEST_F(ContactBulkTest, GiveCodeLeavesContactsThatHaveOne) {
  addContact(1, {{"LinkCode", "KEEP1"}});
  addContact(2, {{"Sper", "KH"}});
  TContactBulk bulk(listOnAll());
  EXPECT_TRUE(bulk.ProcessSelected({1, 2}, BulkStep::NewCode));
  // An existing code must survive because other rows refer to contacts by it, as the listings do
  // in the deletion cases above.
  EXPECT_EQ(contactText(1, "LinkCode"), QStringLiteral("KEEP1"));
  // The new code begins with the contact's salesperson code. Only this beginning is checked, as
  // the rest is generated.
  EXPECT_TRUE(contactText(2, "LinkCode").startsWith(QStringLiteral("KH"))) << contactText(2, "LinkCode").toStdString();
}

struct RightCase {
  const char *name;
  QString step;
  QString argument;
};

class ContactBulkRight : public ContactBulkTest, public ::testing::WithParamInterface<RightCase> {};

TEST_P(ContactBulkRight, WithoutTheRightToModifyContactsNothingChanges) {
  // Takes the right away after SetUp granted it; the right to modify listings alone must not be
  // enough.
  UserPermission()->Rights = TPermission::ModifyListings;
  addContact(1, {{"TypeID", "A"}, {"Status", "A"}, {"Sper", "KH"}});
  // Makes JB a valid agent, so that the agent case can be refused only for the missing right and
  // not for an unknown code.
  addContact(9, {{"LinkCode", "JB"}, {"Status", "SP"}});
  addActivity(101, 1);
  TContactBulk bulk(listOnAll());
  ScriptedDialogs dialogs;
  // The permission question is settled once for the whole walk, with a single message and the
  // result false.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("you don't have permission"));
  EXPECT_FALSE(bulk.ProcessSelected({1}, GetParam().step, GetParam().argument));
  EXPECT_TRUE(contactExists(1));
  EXPECT_EQ(contactText(1, "TypeID"), QStringLiteral("A"));
  EXPECT_EQ(contactText(1, "Status"), QStringLiteral("A"));
  EXPECT_EQ(contactText(1, "Sper"), QStringLiteral("KH"));
  // Still one activity: the delete step took none away, and the agent step added no note about a
  // change.
  EXPECT_EQ(activitiesOf(1), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, ContactBulkRight,
                         ::testing::Values(RightCase{"AddType", BulkStep::AddType, "VIP"},
                                           RightCase{"Status", BulkStep::ChgStat, "P"},
                                           RightCase{"Delete", BulkStep::DelContact, ""},
                                           RightCase{"Agent", BulkStep::ChangeAgent, "JB"}),
                         [](const ::testing::TestParamInfo<RightCase> &row) { return row.param.name; });

// ---- CSV

struct CsvCase {
  const char *name;
  QStringList values;
  // True puts quotes round every field, even an empty one; false quotes only those that need it.
  bool quoteEvery;
  const char *expected;
};

class ContactBulkCsvLine : public ::testing::TestWithParam<CsvCase> {};

TEST_P(ContactBulkCsvLine, QuotesAsTheStandardAsks) {
  EXPECT_EQ(CsvLine(GetParam().values, GetParam().quoteEvery), QLatin1String(GetParam().expected));
}

// A comma, a quote or a blank at the edge makes a field quoted, and inner quotes are doubled. Line
// breaks become one blank, with CR LF counting as a single break, so "a\r\nb\nc" gives "a b c" and
// a record stays on one line. Two empty fields still give their comma.
INSTANTIATE_TEST_SUITE_P(Table, ContactBulkCsvLine,
                         ::testing::Values(CsvCase{"Plain", {"Ann", "12 Main St"}, false, "Ann,12 Main St"},
                                           CsvCase{"Comma", {"Smith, Jr", "x"}, false, "\"Smith, Jr\",x"},
                                           CsvCase{"Quote", {"The \"Lodge\""}, false, "\"The \"\"Lodge\"\"\""},
                                           CsvCase{"LineBreak", {"a\r\nb\nc"}, false, "a b c"},
                                           CsvCase{"EdgeBlank", {" lead"}, false, "\" lead\""},
                                           CsvCase{"EveryField", {"a", ""}, true, "\"a\",\"\""},
                                           CsvCase{"Empty", {"", ""}, false, ","}),
                         [](const ::testing::TestParamInfo<CsvCase> &row) { return row.param.name; });

TEST_F(ContactBulkTest, ExportWritesTheReportRowsInHighlightOrderAsWindows1252) {
  CreateUserPermission();  // acting as the office: the report's contacts are everyone's
  addContact(1, {{"Surname", QStringLiteral("M\u00fcller")}, {"Add1", "1 Quay St, Auckland"}});
  addContact(2, {{"Surname", "O'Brien"}, {"Add1", "The \"Lodge\""}});
  TContactBulk bulk(listOnAll());
  // No recorder is set here, so the rows go to the report module, from which the export below
  // reads them.
  ASSERT_TRUE(bulk.FillReportRows({2, 1}));
  CreateAndInitialiseReportsStuff(QStringLiteral("B"));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("out.csv"));
  // The selection exports' writer: quotes of either kind dropped, a value with a blank or a kept
  // comma quoted.
  const QStringList names{QStringLiteral("Contact.Surname"), QStringLiteral("Contact.Add1")};
  QString error;
  // The names are resolved to fields first and passed along with the headings, so both lists must
  // have the same order.
  ASSERT_TRUE(WriteReportRowsCsv(*ReportDS(), names, ResolveReportFields(*ReportDS(), names), file,
                                 {true, false, false}, {}, &error))
      << error.toStdString();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Contact 2 comes first, as highlighted. O'Brien loses its apostrophe and needs no quotes, while
  // "The Lodge" is quoted for its blank. The umlaut must be the single byte FC; as UTF-8 it would
  // take two bytes.
  EXPECT_EQ(f.readAll(), QByteArray("Contact.Surname,Contact.Add1\r\n"
                                    "OBrien,\"The Lodge\"\r\n"
                                    "M\xfcller,\"1 Quay St, Auckland\"\r\n"));
}

// The Contact Database resolves the names before it writes (its screen test shows an earlier file
// kept): the unknown one is named.
TEST_F(ContactBulkTest, AnUnknownExportFieldIsNamedBeforeAnythingIsWritten) {
  addContact(1);
  TContactBulk bulk(listOnAll());
  ASSERT_TRUE(bulk.FillReportRows({1}));
  CreateAndInitialiseReportsStuff(QStringLiteral("B"));
  try {
    // Resolving has to fail as a whole although the first name is known. Since it needs no file,
    // the caller learns of the bad name before an existing export is touched.
    ResolveReportFields(*ReportDS(), {QStringLiteral("Contact.Surname"), QStringLiteral("Contact.Nope")});
    // Reached only if nothing was thrown; without it the test would pass silently in that case.
    ADD_FAILURE() << "an unknown field resolved";
  } catch (const db::DbError &e) {
    EXPECT_EQ(e.kind(), db::DbErrorKind::NotFound);
    EXPECT_TRUE(e.message().contains(QStringLiteral("Contact.Nope")));
  }
}

}  // namespace contactbulk_test
