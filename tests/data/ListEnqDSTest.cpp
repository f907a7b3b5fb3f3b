// The Listing Enquiry data module: its tables, the new-listing defaults and the listing alteration audit.
#include "ListDataFixture.h"

#include "data/core/KivoGlobalData.h"
#include "data/listings/ListEnqDS.h"

#include "common/KivoINIFile.h"
#include "common/Permissions.h"

#include "db/BDESupport.h"
#include "db/DbError.h"
#include "db/Schema.h"

#include <QRegularExpression>
#include <QSet>

#include <optional>

using namespace kivo;
using kivo::test::ListDataTest;
using kivo::test::ScriptedDialogs;

namespace {
namespace list_enq_ds_test {

using db::DatasetState;

// The post of a listing with no stored counterpart is scripted to show this message, so a
// rewording in the module fails AMissingBeforeImageIsReportedAndThePostGoesOn until this text
// follows.
const char *kNoBeforeImage = "Alteration cannot be saved for this listing, could not find record";

// The standard listing (Ref "A00100") with a list price of 450000, made `daysOld` days before
// the clock's today (none: no CreationDate), and the module over it. The clock can be moved.
class ListEnqTest : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    // The permission gets its clock as a lambda that reads the member `now` when it is called, so
    // a test can move the module's today halfway through without making anything again.
    TPermission &p = CreateUserPermission([this] { return now; });
    // KH comes back as the last part of the audit rows the tests expect.
    p.SperCode = QStringLiteral("KH");
  }
  void TearDown() override {
    // The module is a single instance that later calls hand out again. If it were left alive, the
    // next test would get this one's module, with its audit switch already read. The call must
    // accept that there is no module, as some tests have freed it themselves or made none.
    FreeListingEnquiryDataModule();
    ListDataTest::TearDown();
  }

  static void auditOn(bool on = true) {
    // A test has to call this before its first dm() or openOnListing(), because the module reads
    // the switch when it is created and not again.
    kivoIni().writeBool(QStringLiteral("ListingEnquiry"), QStringLiteral("RecordAlterations"), on);
  }
  static void listField(const QString &table, const QString &field) {
    // The names are stored just as given. The audit matches them without regard to case, which is
    // why the tests can list "CONTACT" for a table that the audit rows call "contact".
    addRow("ALTERATIONTABLEFIELDS", {{"TableName", table}, {"FieldName", field}});
  }
  // The fields the tests change, listed in several spellings.
  static void listUsualFields() {
    // The spellings differ from the module's on purpose of coverage: "street" listed for
    // "Property" still gives audit rows that read Property|Street.
    listField(QStringLiteral("listings"), QStringLiteral("CurrPrice"));
    listField(QStringLiteral("LISTINGS"), QStringLiteral("status"));
    listField(QStringLiteral("Property"), QStringLiteral("street"));
    listField(QStringLiteral("CONTACT"), QStringLiteral("Surname"));
  }

  // The listing is changed through a table of its own before the module exists, so the module
  // opens on the finished row. The assertions here leave just this helper when they fail; the
  // calling test runs on.
  void addAuditedListing(std::optional<int> daysOld) {
    addStandardListing();
    db::Table t(QStringLiteral("LISTINGS"));
    t.open();
    ASSERT_TRUE(t.locate("Code", 100));
    ASSERT_TRUE(t.edit());
    // This is the old price that the expected audit rows and the checks after a refused post refer
    // to.
    t.field("CurrPrice").setAsInteger(450000);
    // A value of 1 dates the listing the day before kToday, so its edits are audited; 0 dates it
    // kToday, when they are not. Without a value the date is left alone, and the listing is
    // audited like an older one.
    if (daysOld)
      t.field("CreationDate").setAsDate(kToday.addDays(-*daysOld));
    ASSERT_TRUE(t.post());
  }

  // The first call in a test creates the module and so fixes the audit switch; later calls return
  // the same object.
  T__dmListingEnquiry &dm() { return CreateListingEnquiryDataModule(); }
  // Making listing 100 current also brings its property (200) and vendor (300) into Prop and
  // Vendor, which the tests then change without locating them.
  void openOnListing() { ASSERT_TRUE(dm().Listings.locate("Code", 100)); }

  // Every LISTINGALTERATIONS row in Code order: "kind|ref|table|field|old|new|user".
  static QStringList alterations() {
    // A separate table reads what is stored, independent of the state of the module's own
    // datasets.
    db::Table t(QStringLiteral("LISTINGALTERATIONS"));
    t.open();
    QStringList seen;
    for (t.first(); !t.eof(); t.next()) {
      QStringList parts;
      // Fields without a value turn into empty text, so an insert, which has no table, field or
      // values, reads I|B00001|||||KH.
      for (const char *f : {"UpdateKind", "Ref", "TableName", "FieldName", "OldValue", "NewValue", "UserID"})
        parts << t.field(QLatin1String(f)).asString();
      seen << parts.join(QLatin1Char('|'));
    }
    return seen;
  }

  // The next alteration row's code will collide with a stored row after `good` rows were written:
  // the audit write fails there.
  static void failAuditWriteAfter(int good) {
    // Asking for a code uses it up, so the audit's next rows get the codes after it. If this
    // returns 7, the audit takes 8 and then 9; with `good` = 1 the blocking row gets 7 + 1 + 1 =
    // 9, so the first row is written and the second collides. With `good` = 0 the very first one
    // collides.
    const int last = db::GetNextCodeFromCntFile(QStringLiteral("KIVO"), QStringLiteral("ListingAlterations"),
                                                QStringLiteral("code"));
    // The kind X and this Ref set the blocking row apart from real audit rows. It shows up in
    // alterations() as X|IN THE WAY|||||.
    addRow("LISTINGALTERATIONS",
           {{"Code", last + good + 1}, {"SystemNumber", 1}, {"UpdateKind", "X"}, {"Ref", "IN THE WAY"}});
  }
  // Takes away the row that failAuditWriteAfter() put in, found by its kind X, so that the same
  // post can be tried again.
  static void removeBlockingRow() {
    db::Table t(QStringLiteral("LISTINGALTERATIONS"));
    t.open();
    ASSERT_TRUE(t.locate("UpdateKind", QStringLiteral("X")));
    ASSERT_TRUE(t.deleteRecord());
  }

  // Tests move this by whole days to age a listing, while the dates already stored stay at kToday
  // or relative to it.
  QDateTime now{kToday, QTime(10, 30)};
  ScriptedDialogs dialogs;  // any prompt not expected fails the test
};

// ---- The audit, field by field

enum class ListEnqTarget { Listing, Property, Vendor };

// One change to one field of a listing, its property or its vendor, with the audit rows it must
// leave. An empty `expected` means the change is saved but not audited.
struct AuditCase {
  const char *name;
  ListEnqTarget target;
  const char *listedTable;  // as ALTERATIONTABLEFIELDS spells it
  const char *listedField;
  const char *field;  // the field changed
  // An invalid QVariant stands for clearing the field.
  QVariant value;
  std::optional<int> daysOld;
  QStringList expected;
  // The statement must have exactly one placeholder, which is bound to the listing's code 100. It
  // runs before the module opens, so its result counts as the old value.
  const char *storedBefore = nullptr;  // a statement run on the stored listing first
};

// GoogleTest finds this by argument-dependent lookup. Without it, a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const AuditCase &c, std::ostream *os) { *os << c.name; }

class ListEnqAuditTest : public ListEnqTest, public ::testing::WithParamInterface<AuditCase> {};

TEST_P(ListEnqAuditTest, ChangedListedFieldsWrittenFromTheDayAfterCreation) {
  const AuditCase &c = GetParam();
  // Switch, listing, field list and stored value are put in place before openOnListing(), since
  // that call creates the module.
  auditOn();
  addAuditedListing(c.daysOld);
  listField(QLatin1String(c.listedTable), QLatin1String(c.listedField));
  if (c.storedBefore)
    db::ExecQuery(QLatin1String(c.storedBefore), QStringLiteral("KIVO"), {100});
  openOnListing();
  T__dmListingEnquiry &m = dm();
  // The casts give the three branches one common type, so the rest of the test can treat listing,
  // property and vendor alike.
  db::Dataset &target = c.target == ListEnqTarget::Listing    ? static_cast<db::Dataset &>(m.Listings)
                        : c.target == ListEnqTarget::Property ? static_cast<db::Dataset &>(m.Prop)
                                                              : static_cast<db::Dataset &>(m.Vendor);
  // The target itself is not put into edit or posted by the test: with the listing in edit its
  // details accept changes, and posting the listing saves them too.
  m.EditListing();
  target.field(QLatin1String(c.field)).setValue(c.value);
  ASSERT_TRUE(m.Listings.post());
  // The whole list is compared, so an extra row for a field that was not changed fails as well.
  EXPECT_EQ(alterations(), c.expected);
  // The change itself was saved either way.
  db::Table stored(static_cast<db::Table &>(target).tableName());
  // This table is opened after the post, so it shows the stored row and not the module's buffer.
  stored.open();
  ASSERT_TRUE(stored.locate("Code", target.field("Code").value()));
  // Comparing as text lets one check serve numbers, dates and text; a cleared price is empty on
  // both sides.
  EXPECT_EQ(stored.field(QLatin1String(c.field)).asString(), target.field(QLatin1String(c.field)).asString());
}

const QVariant kNull;

// The cases fix when a row is written and what counts as a change. 450000 to 465000 on a day-old
// listing gives one row in the module's own spelling, however the field was listed; on the day of
// creation it gives none. Values are compared as values: 450000.0 equals 450000, and a stored
// empty text equals a null. A blank number set to 0 is a change, though, and so is a price that is
// cleared. A field listed for one table does not count for another, as with Street under Listings.
INSTANTIATE_TEST_SUITE_P(
    Fields, ListEnqAuditTest,
    ::testing::Values(
        AuditCase{"ListingPriceNextDay",
                  ListEnqTarget::Listing,
                  "LISTINGS",
                  "currprice",
                  "CurrPrice",
                  465000,
                  1,
                  {"U|A00100|Listings|CurrPrice|450000|465000|KH"}},
        AuditCase{"ListingPriceSameDay", ListEnqTarget::Listing, "LISTINGS", "currprice", "CurrPrice", 465000, 0, {}},
        AuditCase{"ListingPriceNoCreationDate",
                  ListEnqTarget::Listing,
                  "Listings",
                  "CurrPrice",
                  "CurrPrice",
                  465000,
                  std::nullopt,
                  {"U|A00100|Listings|CurrPrice|450000|465000|KH"}},
        AuditCase{"PropertyStreetNextDay",
                  ListEnqTarget::Property,
                  "property",
                  "STREET",
                  "Street",
                  "High Street",
                  1,
                  {"U|A00100|Property|Street|Main Street|High Street|KH"}},
        AuditCase{
            "PropertyStreetSameDay", ListEnqTarget::Property, "property", "STREET", "Street", "High Street", 0, {}},
        AuditCase{"ContactSurnameNextDay",
                  ListEnqTarget::Vendor,
                  "Contact",
                  "surname",
                  "Surname",
                  "Smith",
                  30,
                  {"U|A00100|contact|Surname|Jones|Smith|KH"}},
        AuditCase{"ContactSurnameSameDay", ListEnqTarget::Vendor, "Contact", "surname", "Surname", "Smith", 0, {}},
        AuditCase{"UnlistedFieldNotWritten",
                  ListEnqTarget::Listing,
                  "Listings",
                  "CurrPrice",
                  "PriceComment",
                  "Offers over",
                  1,
                  {}},
        AuditCase{"FieldListedForAnotherTable",
                  ListEnqTarget::Property,
                  "Listings",
                  "Street",
                  "Street",
                  "High Street",
                  1,
                  {}},
        AuditCase{"DateAsText",
                  ListEnqTarget::Listing,
                  "listings",
                  "EXPIRYDATE",
                  "ExpiryDate",
                  QDate(2024, 6, 30),
                  1,
                  {"U|A00100|Listings|ExpiryDate||30/06/2024|KH"}},
        AuditCase{"PriceClearedIsAChange",
                  ListEnqTarget::Listing,
                  "listings",
                  "CurrPrice",
                  "CurrPrice",
                  kNull,
                  1,
                  {"U|A00100|Listings|CurrPrice|450000||KH"}},
        AuditCase{"SamePriceAsFractionIsNoChange",
                  ListEnqTarget::Listing,
                  "listings",
                  "CurrPrice",
                  "CurrPrice",
                  450000.0,
                  1,
                  {}},
        AuditCase{"BlankNumberToZeroIsAChange",
                  ListEnqTarget::Property,
                  "Property",
                  "LandArea",
                  "LandArea",
                  0,
                  1,
                  {"U|A00100|Property|LandArea||0|KH"}},
        AuditCase{"StoredEmptyTextEqualsBlank",
                  ListEnqTarget::Listing,
                  "listings",
                  "PriceComment",
                  "PriceComment",
                  kNull,
                  1,
                  {},
                  "UPDATE listings SET pricecomment = '' WHERE code = ?"}),
    [](const ::testing::TestParamInfo<AuditCase> &row) { return std::string(row.param.name); });

// ---- Insert, edit, delete over the days

TEST_F(ListEnqTest, AuditOffWritesNothingEver) {
  // A day-old listing with listed fields would be audited if the switch were on, so the switch is
  // what this test isolates.
  addAuditedListing(1);
  listUsualFields();
  openOnListing();
  T__dmListingEnquiry &m = dm();
  EXPECT_FALSE(m.RecordAlterations());
  ASSERT_TRUE(m.Listings.append());
  m.Listings.field("Ref").setAsString(QStringLiteral("A00101"));
  ASSERT_TRUE(m.Listings.post());
  // The edit and the delete below are meant for listing 100, not for the listing just added.
  ASSERT_TRUE(m.Listings.locate("Code", 100));
  m.EditListing();
  m.Listings.field("CurrPrice").setAsInteger(1);
  m.Prop.field("Street").setAsString(QStringLiteral("High Street"));
  ASSERT_TRUE(m.Listings.post());
  // The answer to the delete question has to be scripted before deleteRecord(), which asks it.
  answerDelete(true);
  ASSERT_TRUE(m.Listings.deleteRecord());
  // One insert, one edit with a detail and one delete have gone through by now, and none left a
  // row.
  EXPECT_EQ(alterations(), QStringList());
}

TEST_F(ListEnqTest, TheSwitchIsReadOnceAtCreation) {
  addAuditedListing(1);
  listUsualFields();
  // This must come before openOnListing(), which creates the module and thereby reads the switch.
  auditOn();
  openOnListing();
  auditOn(false);  // takes effect at the next start
  T__dmListingEnquiry &m = dm();
  m.EditListing();
  m.Listings.field("CurrPrice").setAsInteger(465000);
  ASSERT_TRUE(m.Listings.post());
  // The row is there although the setting says off by the time of the post.
  EXPECT_EQ(alterations(), QStringList{"U|A00100|Listings|CurrPrice|450000|465000|KH"});
}

TEST_F(ListEnqTest, ANewListingIsAuditedForItsInsertThenFromTheNextDay) {
  auditOn();
  listUsualFields();
  T__dmListingEnquiry &m = dm();
  ASSERT_TRUE(m.Listings.append());
  m.Listings.field("Ref").setAsString(QStringLiteral("B00001"));
  m.Listings.field("CurrPrice").setAsInteger(300000);
  m.Prop.field("Street").setAsString(QStringLiteral("Bay Road"));
  m.Vendor.field("Surname").setAsString(QStringLiteral("Ngata"));
  // This one post inserts the listing together with the property and vendor whose fields were set
  // above.
  ASSERT_TRUE(m.Listings.post());
  // Its property and vendor, inserted with it, are not audited.
  EXPECT_EQ(alterations(), QStringList{"I|B00001|||||KH"});
  EXPECT_EQ(m.Listings.field("CreationDate").asDate(), kToday);

  // The clock has not moved, so today still equals CreationDate and the change to 310000 is saved
  // without a row.
  m.EditListing();
  m.Listings.field("CurrPrice").setAsInteger(310000);
  ASSERT_TRUE(m.Listings.post());
  EXPECT_EQ(alterations().size(), 1) << "an edit on the day of creation was audited";

  // Only the clock moves on; CreationDate stays at kToday, which makes the listing one day old and
  // its edits subject to the audit.
  now = now.addDays(1);
  m.EditListing();
  m.Listings.field("CurrPrice").setAsInteger(320000);
  m.Prop.field("Street").setAsString(QStringLiteral("Beach Road"));
  m.Vendor.field("Surname").setAsString(QStringLiteral("Ngati"));
  ASSERT_TRUE(m.Listings.post());
  // The rows show the order of saving: property, then vendor, then the listing itself. The old
  // price is 310000 and not 300000, because the before-image is the stored row, which includes the
  // unaudited edit of the first day.
  EXPECT_EQ(alterations(),
            QStringList({"I|B00001|||||KH", "U|B00001|Property|Street|Bay Road|Beach Road|KH",
                         "U|B00001|contact|Surname|Ngata|Ngati|KH", "U|B00001|Listings|CurrPrice|310000|320000|KH"}));
}

TEST_F(ListEnqTest, ADetailPostedByItselfIsAuditedWithTheListingsRef) {
  auditOn();
  addAuditedListing(1);
  listUsualFields();
  openOnListing();
  T__dmListingEnquiry &m = dm();
  // The listing is not in edit here; the vendor is edited and posted alone. Its audit row must
  // still carry A00100, which is the Ref of the current listing and not a value of the contact.
  ASSERT_TRUE(m.Vendor.edit());
  m.Vendor.field("Surname").setAsString(QStringLiteral("Smith"));
  ASSERT_TRUE(m.Vendor.post());
  EXPECT_EQ(alterations(), QStringList{"U|A00100|contact|Surname|Jones|Smith|KH"});
  // The before-images stay open for the next audit.
  EXPECT_TRUE(m.tVendorOldValues.isActive());
  // A before-image table is opened by the first audit that needs it, and no property has been
  // posted in this test.
  EXPECT_FALSE(m.tPropOldValues.isActive());
}

TEST_F(ListEnqTest, ADeletedListingWritesItsRef) {
  auditOn();
  addAuditedListing(1);
  openOnListing();
  answerDelete(true);
  ASSERT_TRUE(dm().Listings.deleteRecord());
  // A delete is recorded with the Ref alone: table, field and both values stay empty.
  EXPECT_EQ(alterations(), QStringList{"D|A00100|||||KH"});
  // The Ref stays available from the module after its row is gone.
  EXPECT_EQ(dm().DeletedRef(), QStringLiteral("A00100"));
}

TEST_F(ListEnqTest, AListingDeletedOnItsCreationDayWritesNothing) {
  auditOn();
  addAuditedListing(0);
  openOnListing();
  answerDelete(true);
  ASSERT_TRUE(dm().Listings.deleteRecord());
  // The row count shows that the delete did take place, so the empty audit below is due to the
  // date and not to a refused delete.
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Code = 100")), 0);
  EXPECT_EQ(alterations(), QStringList());
}

TEST_F(ListEnqTest, ADeleteRefusedWritesNothing) {
  auditOn();
  addAuditedListing(1);
  openOnListing();
  answerDelete(false);
  // Answering no makes deleteRecord() return false; it does not throw.
  EXPECT_FALSE(dm().Listings.deleteRecord());
  EXPECT_EQ(alterations(), QStringList());
}

TEST_F(ListEnqTest, ADeleteWhoseAuditFailsDeletesNothing) {
  auditOn();
  addAuditedListing(1);
  // With 0 good rows the delete's own audit row is the one that collides.
  failAuditWriteAfter(0);
  openOnListing();
  answerDelete(true);
  EXPECT_THROW(dm().Listings.deleteRecord(), db::DbError);
  // Listing, property and both advertising texts must still be there: the delete with its cascade
  // and the audit row succeed or fail together.
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Code = 100")), 1);
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200")), 1);
  EXPECT_EQ(rows("ADTEXT", QStringLiteral("Listing = 100")), 2);
  EXPECT_EQ(alterations(), QStringList{"X|IN THE WAY|||||"});
}

// ---- Failures

TEST_F(ListEnqTest, AMissingBeforeImageIsReportedAndThePostGoesOn) {
  auditOn();
  addAuditedListing(1);
  listUsualFields();
  openOnListing();
  T__dmListingEnquiry &m = dm();
  m.EditListing();
  // The row is saved under a code no stored row has: there is nothing to compare with.
  m.Listings.field("Code").setAsInteger(999);
  // This change would normally be audited. With no stored row under code 999 there is no old
  // value, so it is saved without an audit row.
  m.Listings.field("CurrPrice").setAsInteger(465000);
  // The message must be scripted before the post, since a prompt that is not expected fails the
  // test.
  dialogs.expect("message", kNoBeforeImage);
  // A missing before-image is just reported and the post returns true, unlike a failing audit
  // write, which throws and abandons the post.
  ASSERT_TRUE(m.Listings.post());
  dialogs.verify();
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Code = 999 and CurrPrice = 465000")), 1);
  EXPECT_EQ(alterations(), QStringList());
}

TEST_F(ListEnqTest, AFailingAuditWriteAbandonsThePostAndItsCascade) {
  auditOn();
  addAuditedListing(1);
  listUsualFields();
  failAuditWriteAfter(1);  // the property's row is written, the listing's fails
  openOnListing();
  T__dmListingEnquiry &m = dm();
  m.EditListing();
  m.Listings.field("CurrPrice").setAsInteger(465000);
  m.Prop.field("Street").setAsString(QStringLiteral("High Street"));
  // The property goes first, so by the time the listing's audit row collides, the property's
  // change and its audit row have already been written.
  EXPECT_THROW(m.Listings.post(), db::DbError);

  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Code = 100 and CurrPrice = 450000")), 1);
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200 and Street = 'Main Street'")), 1);
  // The property's audit row, written before the failure, is gone again. Audit rows are part of
  // the same transaction as the data they describe.
  EXPECT_EQ(alterations(), QStringList{"X|IN THE WAY|||||"});
  // Both datasets are back in edit with the typed values kept, so the user can repeat the post
  // without entering anything again.
  EXPECT_EQ(m.Listings.state(), DatasetState::Edit);
  EXPECT_EQ(m.Prop.state(), DatasetState::Edit);
  EXPECT_EQ(m.Prop.field("Street").asString(), QStringLiteral("High Street"));

  // Once the audit can be written the same post saves everything, its rows written once.
  removeBlockingRow();
  ASSERT_TRUE(m.Listings.post());
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Code = 100 and CurrPrice = 465000")), 1);
  // The property's row appears once: the first attempt left nothing behind, and the second
  // compared with the stored Main Street afresh.
  EXPECT_EQ(alterations(), QStringList({"U|A00100|Property|Street|Main Street|High Street|KH",
                                        "U|A00100|Listings|CurrPrice|450000|465000|KH"}));
}

TEST_F(ListEnqTest, AnotherWorkstationsChangeIsRefusedNotRecordedAsOurs) {
  auditOn();
  addAuditedListing(1);
  listUsualFields();
  openOnListing();
  T__dmListingEnquiry &m = dm();
  m.EditListing();
  m.Listings.field("CurrPrice").setAsInteger(465000);
  m.Prop.field("Street").setAsString(QStringLiteral("High Street"));
  // A second alias is set up for KIVO2, so the other save does not go through this module's
  // datasets.
  test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  // The other save falls between this user's edit and post. The wrapper is needed because a failed
  // assertion inside a helper would otherwise not stop this test.
  ASSERT_NO_FATAL_FAILURE(test::saveOnSecondWorkstation(QStringLiteral("KIVO2"), QStringLiteral("LISTINGS"), 100,
                                                        QStringLiteral("Status"), QStringLiteral("C")));
  // The other station changed Status while this one changed CurrPrice. The post is refused all the
  // same, so the check is not limited to the fields changed here.
  EXPECT_THROW(m.Listings.post(), db::DbError);
  EXPECT_EQ(alterations(), QStringList());
  // The property was saved ahead of the listing in the cascade and has to be undone with it.
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("Code = 200 and Street = 'Main Street'")), 1);

  // Read again and saved: only this user's changes are recorded, not the other's status.
  ASSERT_TRUE(m.Listings.cancel());
  // The refresh brings in the other station's Status. Without it the next post would again start
  // from the outdated row and be refused.
  m.Listings.refresh();
  m.Prop.refresh();
  // The changes are entered a second time because the edit that held them was cancelled.
  m.EditListing();
  m.Listings.field("CurrPrice").setAsInteger(465000);
  m.Prop.field("Street").setAsString(QStringLiteral("High Street"));
  ASSERT_TRUE(m.Listings.post());
  EXPECT_EQ(alterations(), QStringList({"U|A00100|Property|Street|Main Street|High Street|KH",
                                        "U|A00100|Listings|CurrPrice|450000|465000|KH"}));
  // The second save leaves the other station's status in place.
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("Code = 100 and Status = 'C'")), 1);
}

// ---- New listings

// The listings table with its web-password field named as given.
class ListEnqPasswordTest : public ListEnqTest, public ::testing::WithParamInterface<const char *> {
protected:
  // Swaps the stored LISTINGS table for one that differs in a single column name, before the
  // module under test is created.
  void SetUp() override {
    ListEnqTest::SetUp();
    // A copy of the original description is kept, both as the pattern for the renamed one and for
    // putting it back in TearDown().
    m_listings = db::registry().get(QStringLiteral("LISTINGS"));
    const QString column = QLatin1String(GetParam());
    if (column == QLatin1String("VendorPassword"))
      return;
    // The description is rebuilt field by field with one name replaced. Keys and indexes are
    // copied with their field names as they stand, so this works as long as the renamed column is
    // not part of one.
    db::TableDef renamed(m_listings->name(), m_listings->alias());
    for (const db::FieldDef &f : m_listings->fields()) {
      const QString name = f.name == QLatin1String("VendorPassword") ? column : f.name;
      if (f.calculated)
        renamed.calculated(name, f.type, f.size);
      else
        renamed.field(name, f.type, f.size, f.required);
    }
    renamed.primaryKey(m_listings->primaryKeyFields());
    for (const db::IndexDef &i : m_listings->indexes())
      renamed.index(i.name, i.fields, i.unique, i.descending, i.caseInsensitive);
    // The global module's tables are made again over the new description.
    Free_dmKivoGlobal();
    // The order matters: the global module has let go of the table, the old table is dropped, the
    // new description is registered, the table is created from it, and then the global module
    // opens it again.
    db::ExecQuery(QStringLiteral("DROP TABLE listings"), QStringLiteral("KIVO"));
    db::registry().add(renamed);
    ASSERT_TRUE(db::createTable(renamed));
    Create_dmKivoGlobal();
  }
  // The registry is shared by the tests of the run, so the original description has to return to
  // it. The module goes first, because its tables were opened over the renamed one. The base class
  // frees the module again, which then finds nothing to free.
  void TearDown() override {
    FreeListingEnquiryDataModule();
    if (m_listings)
      db::registry().add(*m_listings);
    ListEnqTest::TearDown();
  }
  // Stays empty if SetUp() stops before reading the registry, and TearDown() then restores
  // nothing.
  std::optional<db::TableDef> m_listings;
};

TEST_P(ListEnqPasswordTest, ANewListingGetsAWebPasswordAndItsDefaults) {
  const QString column = QLatin1String(GetParam());
  T__dmListingEnquiry &m = dm();
  // The module finds out by itself which of the two names the table uses.
  EXPECT_EQ(m.WebPasswordField(), column);
  ASSERT_TRUE(m.Listings.append());
  // The password is read straight after append(), before anything is posted: it is a default of
  // the new row and not a step of saving.
  const QString password = m.Listings.field(column).asString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{5}$")).match(password).hasMatch()) << password.toStdString();
  EXPECT_EQ(m.Listings.field("TradeMeFeatured").asString(), QStringLiteral("N"));
  // Appending a listing also starts the insert of its property, which gets its own defaults.
  EXPECT_EQ(m.Prop.state(), DatasetState::Insert);
  EXPECT_EQ(m.Prop.field("LandAreaUnit").asString(), QStringLiteral("M2"));
  m.Listings.field("Ref").setAsString(QStringLiteral("C00001"));
  ASSERT_TRUE(m.Listings.post());

  db::Table stored(QStringLiteral("LISTINGS"));
  stored.open();
  ASSERT_TRUE(stored.locate("Ref", QStringLiteral("C00001")));
  // The stored password is the one shown at append(); the post does not draw another.
  EXPECT_EQ(stored.field(column).asString(), password);
  EXPECT_EQ(rows("PROPERTY", QStringLiteral("LandAreaUnit = 'M2'")), 1);
}

// VendorPassword runs on the table as the registry describes it, Password on the rebuilt one.
INSTANTIATE_TEST_SUITE_P(Columns, ListEnqPasswordTest, ::testing::Values("VendorPassword", "Password"),
                         [](const ::testing::TestParamInfo<const char *> &row) { return std::string(row.param); });

TEST(ListEnqWebPassword, FiveCapitalsDrawnOverTheWholeAlphabet) {
  QSet<QChar> letters;
  const QRegularExpression fiveCapitals(QStringLiteral("^[A-Z]{5}$"));
  // 1000 passwords give 5000 letters. With an even draw, the chance that a given letter is missing
  // is (25/26) to the power 5000, far too small to make this test fail by accident.
  for (int i = 0; i < 1000; ++i) {
    const QString password = NewWebPassword();
    ASSERT_TRUE(fiveCapitals.match(password).hasMatch()) << password.toStdString();
    for (QChar c : password)
      letters.insert(c);
  }
  // A range that is one short, such as A to Y, would stop at 25.
  EXPECT_EQ(letters.size(), 26);
}

// ---- Tables of the module

TEST_F(ListEnqTest, TenantSolicitorAndActivityContactFollowTheListing) {
  addAuditedListing(1);
  addRow("CONTACT", {{"Code", 400}, {"LinkCode", "TEN1"}, {"Surname", "Brown"}, {"Tit_Init", "Ms J"}});
  addRow("CONTACT", {{"Code", 401}, {"LinkCode", "SOL1"}, {"Surname", "Law"}, {"Status", "SOL"}});
  // This contact has no LinkCode and is the trap for the last checks: a blank Tenant must not be
  // matched to it.
  addRow("CONTACT", {{"Code", 402}, {"Surname", "No Code"}});
  addRow("ACTIVITY", {{"Sys_no", 1}, {"Code", 3}, {"Listing", 100}, {"Contact", 300}, {"Date_", kToday}});
  {
    db::Table t(QStringLiteral("LISTINGS"));
    t.open();
    ASSERT_TRUE(t.locate("Code", 100));
    ASSERT_TRUE(t.edit());
    t.field("Tenant").setAsString(QStringLiteral("TEN1"));
    t.field("Solictior").setAsString(QStringLiteral("SOL1"));
    ASSERT_TRUE(t.post());
  }
  // The second listing has neither tenant nor solicitor.
  addRow("LISTINGS", {{"Code", 101}, {"Ref", "A00101"}});
  openOnListing();
  T__dmListingEnquiry &m = dm();
  ASSERT_FALSE(m.tTenant.isEmpty());
  EXPECT_EQ(m.tTenant.field("Code").asInteger(), 400);
  // FullName is put together from Tit_Init and Surname.
  EXPECT_EQ(m.tTenant.field("FullName").asString(), QStringLiteral("Ms J Brown"));
  ASSERT_FALSE(m.Sol.isEmpty());
  EXPECT_EQ(m.Sol.field("Code").asInteger(), 401);
  ASSERT_TRUE(m.Activity.locate("Code", 3));
  // The name comes from contact 300, which the activity row refers to by its code.
  EXPECT_EQ(m.Activity.field("ContactName").asString(), QStringLiteral("Mr A Jones"));
  // Every contact, whoever's: the lookups find them all.
  EXPECT_EQ(m.Contact.recordCount(), 4);

  // A listing without tenant or solicitor shows neither, not the contacts without a LinkCode.
  ASSERT_TRUE(m.Listings.locate("Code", 101));
  // Both tables must be empty after the move: neither may keep the contact of listing 100 or pick
  // up 402 through its blank LinkCode.
  EXPECT_TRUE(m.tTenant.isEmpty());
  EXPECT_TRUE(m.Sol.isEmpty());
}

TEST_F(ListEnqTest, EditListingStartsAnEditOnlyWhenNoneIsUnderWay) {
  addAuditedListing(1);
  openOnListing();
  T__dmListingEnquiry &m = dm();
  m.EditListing();
  EXPECT_EQ(m.Listings.state(), DatasetState::Edit);
  m.Listings.field("CurrPrice").setAsInteger(1);
  // The second call must leave the edit under way alone; restarting it would bring the stored
  // 450000 back.
  m.EditListing();
  EXPECT_EQ(m.Listings.field("CurrPrice").asInteger(), 1);
  m.Listings.cancel();
  ASSERT_TRUE(m.Listings.append());
  // A new listing is already open for changes, so the call must not turn its insert into an edit.
  m.EditListing();
  EXPECT_EQ(m.Listings.state(), DatasetState::Insert);
  m.Listings.cancel();
}

TEST_F(ListEnqTest, OneModuleForTheRun) {
  EXPECT_EQ(dmListingEnquiry(), nullptr);
  T__dmListingEnquiry &first = CreateListingEnquiryDataModule();
  // Creating twice returns the same object, so callers can ask for the module without checking
  // whether it is there.
  EXPECT_EQ(&CreateListingEnquiryDataModule(), &first);
  EXPECT_EQ(dmListingEnquiry(), &first);
  EXPECT_TRUE(first.Listings.isActive());
  EXPECT_TRUE(first.tTenant.isActive());
  // Some tables are left closed at creation, the notes and the before-images among them.
  EXPECT_FALSE(first.Notes.isActive());
  EXPECT_FALSE(first.tListingsOldValues.isActive());
  FreeListingEnquiryDataModule();
  // Freeing also clears the global pointer, so no caller is handed a module that is gone.
  EXPECT_EQ(dmListingEnquiry(), nullptr);
}

}  // namespace list_enq_ds_test
}  // namespace
