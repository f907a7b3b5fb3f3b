// Combining contacts: the labels, every reference by Code and by LinkCode, the refusals, and
// that any failure (at each step, or a change another workstation saved) leaves the data as it
// was.
#include "ContactEntryFixture.h"
#include "RowPrinting.h"

#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactMerge.h"

#include "db/DbError.h"
#include "db/Query.h"

namespace kivo {
// Combining contacts takes two calls: PlanContactMerge works out a plan from the kept contact and
// the chosen codes, and RunContactMerge carries it out, calling an optional hook with its steps.
// Tests of a successful combine check where references ended up; tests of a failed one compare
// text snapshots of the tables from before and after. Failures are injected by throwing from the
// hook, while refusals arrive as ContactMergeRefused. Joining labels is also tested alone, without
// a database. PrintTo shows a step by name in test messages and must stay in the step's own
// namespace for the test framework to find it.
void PrintTo(TContactMergeStep step, std::ostream *os) { *os << ContactMergeStepName(step); }
}  // namespace kivo

namespace ContactMergeTest {

using kivo::ContactMergeRefused;
using kivo::TContactMergeStep;

// Three contacts to combine (1 kept, 2 and 3 merged away), one bystander (9), and a row naming
// 2 or 3 in every field that can.
class ContactMerge : public kivo::test::ContactEntryTest {
protected:
  void SetUp() override {
    ContactEntryTest::SetUp();
    if (HasFatalFailure())
      return;
    addContact(1, {{"Surname", "Kept"}, {"TypeID", "A,B"}, {"LinkCode", "K1"}});
    addContact(2, {{"Surname", "Second"}, {"TypeID", "B,C"}, {"LinkCode", "B2"}});
    addContact(3, {{"Surname", "Third"}, {"LinkCode", "G3"}});
    // Contact 9 is not merged, but its Sper and Sol hold the LinkCodes of 2 and 3, so a combine
    // has to rewrite fields in contacts that stay as well.
    addContact(9, {{"Surname", "Bystander"}, {"LinkCode", "O9"}, {"Sper", "B2"}, {"Sol", "G3"}});
    // Vendor names a contact by Code, and the other five fields name one by LinkCode. One listing
    // thus covers both kinds of reference, while listing 101 names only contact 9 and must stay as
    // it is.
    addRow("LISTINGS", {{"Code", 100},
                        {"Ref", "A100"},
                        {"Vendor", 2},
                        {"ListBy", "B2"},
                        {"ListBy2", "G3"},
                        {"ExcAgent", "B2"},
                        {"Solictior", "G3"},
                        {"Tenant", "B2"}});
    addRow("LISTINGS", {{"Code", 101}, {"Ref", "A101"}, {"Vendor", 9}, {"ListBy", "O9"}});
    addRow("PROPERTY", {{"Code", 200}, {"Owner", 3}});
    addRow("PROPERTY", {{"Code", 201}, {"Owner", 9}});
    addRow("SALES", {{"Code", 300}, {"Vendor", 2}, {"Buyer", 3}, {"SoldBy", "B2"}, {"ListBy", "G3"}});
    addActivity(400, 2, QDate(2024, 3, 1), "N");
    addActivity(401, 3, QDate(2024, 3, 2), "Y");
    addActivity(402, 9, QDate(2024, 3, 3), "N");
    // addActivity sets no Sper, so it is filled in afterwards. Activity 402 belongs to contact 9
    // but names contact 3 by LinkCode, so its Sper has to move while its Contact stays.
    ASSERT_EQ(kivo::db::ExecQuery(QStringLiteral("UPDATE activity SET sper = ? WHERE code = ?"), kivo::kKivo,
                                  {QStringLiteral("G3"), 402}),
              1);
    addRow("RsSale", {{"SaleNum", 1}, {"Listing", 100}, {"Buyer", 3}, {"Sper", "B2"}});
    addRow("InvoiceContact", {{"Code", 1}, {"Contact", "B2"}, {"InvoiceType", "I"}, {"Amount", 100.0}});
  }
  void TearDown() override {
    kivo::FreeContactListDS();
    ContactEntryTest::TearDown();
  }

  // Writes by SQL, past the shared contact table. Exactly one row must change, so a wrong code is
  // reported here and not later as a puzzling merge result.
  static void setTypeId(int code, const char *typeId) {
    ASSERT_EQ(kivo::db::ExecQuery(QStringLiteral("UPDATE contact SET typeid = ? WHERE code = ?"), kivo::kKivo,
                                  {QString::fromLatin1(typeId), code}),
              1);
  }

  // The tests count on getting the same table at every call: they run a combine through it and
  // then look at its state and current row.
  static kivo::db::Table &contactTable() { return kivo::CreateContactListDS().contact; }

  // Every row of every table a combine touches, as sorted text.
  static QStringList snapshot() {
    QStringList out;
    for (const char *table :
         {"CONTACT", "LISTINGS", "PROPERTY", "SALES", "ACTIVITY", "RsSale", "InvoiceContact", "SPERS"}) {
      kivo::db::Query q(kivo::kKivo);
      q.setSql(QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(table).toLower()));
      q.open();
      QStringList rows;
      for (q.first(); !q.eof(); q.next()) {
        QStringList values;
        // Each value carries its field name, so a snapshot that differs shows which field changed.
        for (int i = 0; i < q.fieldCount(); ++i)
          values << q.fieldDefs()[i].name + QLatin1Char('=') + q.field(q.fieldDefs()[i].name).asString();
        rows << values.join(QLatin1Char('|'));
      }
      // The query asks for no order, so the rows are sorted to make equal data give equal
      // snapshots.
      rows.sort();
      for (const QString &row : std::as_const(rows))
        out << QLatin1String(table) + QLatin1Char(':') + row;
    }
    return out;
  }

  static QString stored(const QString &sql, const QVariantList &params) {
    return kivo::db::OpenQueryField(sql, kivo::kKivo, params).toString();
  }

  // A refusal may come from either call, and callers see no difference. The workstation test makes
  // the two calls itself, because it needs a change to fall between them.
  static kivo::TContactMergeCounts combine(int kept, const QList<int> &codes,
                                           const kivo::ContactMergeStepHook &hook = {}) {
    const kivo::TContactMergePlan plan = kivo::PlanContactMerge(contactTable(), kept, codes);
    return kivo::RunContactMerge(contactTable(), plan, hook);
  }

  // No row anywhere names a contact of those Codes or LinkCodes.
  static void expectNothingNames(const QVariantList &codes, const QStringList &linkCodes) {
    const struct {
      const char *table;
      const char *field;
    } byCode[] = {{"listings", "vendor"}, {"property", "owner"},   {"sales", "vendor"},
                  {"sales", "buyer"},     {"activity", "contact"}, {"rssale", "buyer"}};
    for (const auto &f : byCode)
      for (const QVariant &code : codes)
        EXPECT_EQ(
            kivo::db::CountRows(
                QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(QLatin1String(f.table), QLatin1String(f.field)),
                kivo::kKivo, {code}),
            0)
            << f.table << "." << f.field << " names " << code.toInt();
    // The entries have the form table.field and come from the merge code itself, so a field added
    // to that list is checked here without touching the test.
    for (const QString &field : kivo::ContactLinkCodeFields()) {
      const QStringList parts = field.split(QLatin1Char('.'));
      for (const QString &link : linkCodes)
        EXPECT_EQ(kivo::db::CountRows(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(parts[0].toLower(), parts[1]),
                                      kivo::kKivo, {link}),
                  0)
            << qPrintable(field) << " names " << qPrintable(link);
    }
    // The merged contacts themselves must be gone too, not just no longer named by other rows.
    for (const QVariant &code : codes)
      EXPECT_EQ(kivo::db::CountRows(QStringLiteral("SELECT 1 FROM contact WHERE code = ?"), kivo::kKivo, {code}), 0);
  }
};

TEST_F(ContactMerge, LabelsJoinAndEveryReferenceMovesToTheKeptContact) {
  // The kept contact is passed both as the one to keep and among the codes to combine; leaving it
  // out of the codes is refused.
  const kivo::TContactMergeCounts n = combine(1, {1, 2, 3});

  EXPECT_EQ(storedContact(1, "TypeID"), "A,B,C");
  EXPECT_EQ(storedContact(1, "LinkCode"), "K1");
  // Sweeps all the reference fields for leftovers of 2 and 3. The checks after it are still
  // needed, because a reference that was blanked or sent to the wrong contact would pass the
  // sweep.
  expectNothingNames({2, 3}, {QStringLiteral("B2"), QStringLiteral("G3")});
  EXPECT_EQ(stored("SELECT vendor FROM listings WHERE code = ?", {100}).toInt(), 1);
  EXPECT_EQ(stored("SELECT vendor FROM listings WHERE code = ?", {101}).toInt(), 9);
  EXPECT_EQ(stored("SELECT owner FROM property WHERE code = ?", {200}).toInt(), 1);
  EXPECT_EQ(stored("SELECT vendor FROM sales WHERE code = ?", {300}).toInt(), 1);
  EXPECT_EQ(stored("SELECT buyer FROM sales WHERE code = ?", {300}).toInt(), 1);
  EXPECT_EQ(stored("SELECT buyer FROM rssale WHERE salenum = ?", {1}).toInt(), 1);
  for (const char *field : {"ListBy", "ListBy2", "ExcAgent", "Solictior", "Tenant"})
    EXPECT_EQ(stored(QStringLiteral("SELECT %1 FROM listings WHERE code = ?").arg(QLatin1String(field)), {100}), "K1")
        << field;
  EXPECT_EQ(stored("SELECT ListBy FROM listings WHERE code = ?", {101}), "O9");
  EXPECT_EQ(stored("SELECT soldby FROM sales WHERE code = ?", {300}), "K1");
  EXPECT_EQ(stored("SELECT listby FROM sales WHERE code = ?", {300}), "K1");
  EXPECT_EQ(stored("SELECT sper FROM activity WHERE code = ?", {402}), "K1");
  EXPECT_EQ(storedContact(9, "Sper"), "K1");
  EXPECT_EQ(storedContact(9, "Sol"), "K1");
  EXPECT_EQ(stored("SELECT sper FROM rssale WHERE salenum = ?", {1}), "K1");
  EXPECT_EQ(stored("SELECT contact FROM invoicecontact WHERE code = ?", {1}), "K1");
  // One row each: nothing copied, nothing lost.
  EXPECT_EQ(rows("CONTACT"), 2);
  EXPECT_EQ(rows("ACTIVITY"), 3);
  EXPECT_EQ(rows("LISTINGS"), 2);
  EXPECT_EQ(rows("InvoiceContact"), 1);
  // Activities 400 and 401 have moved to contact 1, while 402 still belongs to contact 9.
  EXPECT_EQ(kivo::db::CountRows(QStringLiteral("SELECT 1 FROM activity WHERE contact = ?"), kivo::kKivo, {1}), 2);

  EXPECT_EQ(n.Listings, 1);
  EXPECT_EQ(n.Properties, 1);
  // Activity 402 had its Sper rewritten and is not counted: the number covers only activities that
  // changed contact.
  EXPECT_EQ(n.Activities, 2);
  EXPECT_EQ(n.OfficeSales, 1);
  // The sale and the office sale are two rows, yet OfficeSales and Sales add up to three, one for
  // each Vendor or Buyer reference moved.
  EXPECT_EQ(n.Sales, 2);
  EXPECT_EQ(n.Deleted, 2);
  // The report leaves out the Sales and Deleted counts.
  EXPECT_EQ(kivo::CombineReport(n),
            "Listings Updated=1\nProperties Updated=1\nActivity Records Updated=2\nOffice Sales Updated=1");
  // The shared table has to end on the kept contact and show the joined labels, not the values it
  // held before the combine.
  EXPECT_EQ(contactTable().field("Code").asInteger(), 1);
  EXPECT_EQ(contactTable().field("TypeID").asString(), "A,B,C");
}

TEST_F(ContactMerge, AKeptContactWithoutLinkCodeTakesTheFirstMergedOneInUse) {
  // 2's code names nothing; 3's is in use, so the kept contact takes G3 and B2's rows follow.
  ASSERT_EQ(kivo::db::ExecQuery(QStringLiteral("UPDATE contact SET linkcode = ? WHERE code = ?"), kivo::kKivo,
                                {QString(), 1}),
            1);
  ASSERT_EQ(kivo::db::ExecQuery(QStringLiteral("UPDATE contact SET linkcode = ? WHERE code = ?"), kivo::kKivo,
                                {QStringLiteral("UNUSED"), 2}),
            1);
  // Contact 2 comes first in the codes, but its LinkCode is passed over because no row uses it.
  combine(1, {2, 1, 3});
  EXPECT_EQ(storedContact(1, "LinkCode"), "G3");
  // Rows naming G3 are already right once the kept contact has taken that code over.
  EXPECT_EQ(stored("SELECT ListBy2 FROM listings WHERE code = ?", {100}), "G3");
  EXPECT_EQ(stored("SELECT ListBy FROM listings WHERE code = ?", {100}), "B2");  // no contact had B2 now
  EXPECT_EQ(storedContact(9, "Sol"), "G3");
  EXPECT_EQ(rows("CONTACT"), 2);
  // G3 is not in the list of codes to look for, because it now rightly names the kept contact.
  expectNothingNames({2, 3}, {QStringLiteral("UNUSED")});
}

TEST_F(ContactMerge, AKeptContactWithoutLinkCodeStaysWithoutWhenNoMergedOneIsInUse) {
  ASSERT_EQ(kivo::db::ExecQuery(QStringLiteral("UPDATE contact SET linkcode = ? WHERE code = ?"), kivo::kKivo,
                                {QString(), 1}),
            1);
  ASSERT_EQ(kivo::db::ExecQuery(QStringLiteral("UPDATE contact SET linkcode = ? WHERE code = ?"), kivo::kKivo,
                                {QStringLiteral("UNUSED"), 2}),
            1);
  // Contact 3 is not among the codes, so its G3 cannot be taken over, and UNUSED is not adopted
  // merely because the kept contact has no code. Contacts 1, 3 and 9 remain.
  combine(1, {1, 2});
  EXPECT_EQ(storedContact(1, "LinkCode"), "");
  EXPECT_EQ(rows("CONTACT"), 3);
}

// ---- A failure at each step

class ContactMergeFailure : public ContactMerge, public ::testing::WithParamInterface<TContactMergeStep> {};

TEST_P(ContactMergeFailure, LeavesTheDatabaseAsBefore) {
  const QStringList before = snapshot();
  const TContactMergeStep failAt = GetParam();
  QList<TContactMergeStep> ran;
  // The hook notes each step before it throws, so the list shows how far the combine got.
  EXPECT_THROW(combine(1, {1, 2, 3},
                       [&](TContactMergeStep step) {
                         ran << step;
                         if (step == failAt)
                           throw kivo::db::DbError(kivo::db::DbErrorKind::General, QStringLiteral("injected"));
                       }),
               kivo::db::DbError);
  // This shows both that the chosen step was reached and that no further step was announced after
  // the failure.
  EXPECT_EQ(ran.last(), failAt);
  EXPECT_EQ(snapshot(), before);
  // Restoring the stored rows is not enough: the shared table must also have left its edit and
  // show the old labels again.
  EXPECT_EQ(contactTable().state(), kivo::db::DatasetState::Browse);
  EXPECT_EQ(contactTable().field("TypeID").asString(), "A,B");
  // The table can still be written: nothing of the failed combine is left holding it.
  ASSERT_TRUE(contactTable().edit());
  contactTable().field("Surname").setAsString(QStringLiteral("After"));
  EXPECT_TRUE(contactTable().post());
  EXPECT_EQ(storedContact(1, "Surname"), "After");
}

// The steps come from ContactMergeSteps, so a new step gets its own failure test. Step names
// become part of the test names and must therefore be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(EachStep, ContactMergeFailure, ::testing::ValuesIn(kivo::ContactMergeSteps()),
                         [](const auto &row) { return std::string(kivo::ContactMergeStepName(row.param)); });

// ---- Refusals before any change

enum class Arrange { Nothing, SalespersonSettings, LongLabels, KeptGone, NoRightToModifyContacts };

// One combine that has to be refused: arrange says what to change in the data or the user's rights
// beforehand, and message is a part of the expected text, not the whole of it.
struct RefusalCase {
  const char *name;
  Arrange arrange;
  int kept;
  QList<int> codes;
  const char *message;
};

class ContactMergeRefusal : public ContactMerge, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ContactMergeRefusal, ChangesNothing) {
  const RefusalCase &c = GetParam();
  switch (c.arrange) {
  case Arrange::Nothing: break;
  // A SPERS row holding G3 is what makes contact 3 a salesperson, who may not be merged away.
  case Arrange::SalespersonSettings: addRow("SPERS", {{"LinkCode", "G3"}}); break;
  case Arrange::LongLabels:  // 2 + 8 labels of 7 and 9 commas: 67
    setTypeId(2, "LABEL01,LABEL02,LABEL03,LABEL04,LABEL05");
    setTypeId(3, "LABEL06,LABEL07,LABEL08");
    break;
  case Arrange::KeptGone:
    kivo::db::ExecQuery(QStringLiteral("DELETE FROM contact WHERE code = ?"), kivo::kKivo, {1});
    break;
  // Replaces all the user's rights with the one to modify listings, so the right to modify
  // contacts is gone.
  case Arrange::NoRightToModifyContacts: kivo::UserPermission()->Rights = kivo::TPermission::ModifyListings; break;
  }
  // Taken after the arrangement, so that the deleted contact or the added row counts as the state
  // to preserve.
  const QStringList before = snapshot();
  // The exception is caught here because its text is checked as well. An exception of another type
  // passes through and fails the test.
  try {
    combine(c.kept, c.codes);
    ADD_FAILURE() << "combined";
  } catch (const ContactMergeRefused &e) {
    EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << qPrintable(e.message());
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_NE(contactTable().state(), kivo::db::DatasetState::Edit);
}

// In KeptNotHighlighted contact 9 exists but is not among the chosen codes 1 and 2; in
// NothingToMerge the kept contact is the only one chosen.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContactMergeRefusal,
    ::testing::Values(
        RefusalCase{"MergedAwaySalesperson", Arrange::SalespersonSettings, 1, {1, 2, 3}, "Third (G3) is a salesperson"},
        RefusalCase{
            "LabelsPastTheField", Arrange::LongLabels, 1, {1, 2, 3}, "67 characters long; a contact holds at most 60"},
        RefusalCase{"KeptNotHighlighted", Arrange::Nothing, 9, {1, 2}, "Highlight the contact you want to keep"},
        RefusalCase{"NothingToMerge", Arrange::Nothing, 1, {1}, "at least two"},
        RefusalCase{"KeptGone", Arrange::KeptGone, 1, {1, 2}, "no longer there"},
        RefusalCase{
            "NoRightToModifyContacts", Arrange::NoRightToModifyContacts, 1, {1, 2, 3}, "you don't have permission"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(ContactMerge, LabelsOfExactlySixtyCharactersAreKept) {
  // A,B + five of 7 + one of 13 + LA: 52 characters and 8 commas.
  setTypeId(2, "LABEL01,LABEL02,LABEL03,LABEL04,LABEL05");
  setTypeId(3, "LABEL6ABCDEFG,LA");
  combine(1, {1, 2, 3});
  // Sixty is the last length allowed, as the refusal cases give it as the most a contact holds.
  // LABEL6ABCDEFG comes last because its 6 sorts after the 0 in LABEL05.
  EXPECT_EQ(storedContact(1, "TypeID"), "A,B,LA,LABEL01,LABEL02,LABEL03,LABEL04,LABEL05,LABEL6ABCDEFG");
  EXPECT_EQ(storedContact(1, "TypeID").size(), 60);
}

// ---- Another workstation

TEST_F(ContactMerge, TheKeptContactChangedMeanwhileElsewhereRollsAllBack) {
  // The plan has to be made before the other workstation saves; planned afterwards, it would
  // already know the new labels and there would be no conflict.
  const kivo::TContactMergePlan plan = kivo::PlanContactMerge(contactTable(), 1, {1, 2, 3});
  kivo::test::configureSecondWorkstation(QStringLiteral("KIVO2"));
  ASSERT_NO_FATAL_FAILURE(
      kivo::test::saveOnSecondWorkstation(QStringLiteral("KIVO2"), QStringLiteral("CONTACT"), 1, "TypeID", "THEIRS"));
  // Taken after the other save, so the rollback has to bring back a state that includes THEIRS.
  const QStringList before = snapshot();
  try {
    kivo::RunContactMerge(contactTable(), plan);
    ADD_FAILURE() << "combined over another workstation's change";
  } catch (const kivo::db::DbError &e) {
    // A change made meanwhile is reported as a database conflict, not as a refusal, because it
    // comes to light only while the plan is being carried out.
    EXPECT_EQ(e.kind(), kivo::db::DbErrorKind::Conflict);
  }
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(storedContact(1, "TypeID"), "THEIRS");
  EXPECT_EQ(rows("CONTACT"), 4);
}

// ---- The labels alone

struct LabelCase {
  // typeIds holds one comma-separated label string for each contact, in the order they are joined;
  // that order decides which spelling of a repeated label survives.
  const char *name;
  QStringList typeIds;
  const char *merged;
};

// Derives from the plain parameterised test class, as joining labels needs no tables.
class ContactMergeLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ContactMergeLabels, JoinSortedOnce) {
  EXPECT_EQ(kivo::MergeContactLabels(GetParam().typeIds), QLatin1String(GetParam().merged));
}

// Sorting ignores case, so "c,B" and "a" give "a,B,c", where a plain character sort would put B
// first. Repeats are matched without case too: of Ab, AB and ab only the first, Ab, is kept.
// Labels are trimmed and empty parts dropped, so " X , ,Y," becomes "X,Y".
INSTANTIATE_TEST_SUITE_P(Cases, ContactMergeLabels,
                         ::testing::Values(LabelCase{"OverlapAndNone", {"A,B", "B,C", ""}, "A,B,C"},
                                           LabelCase{"SortedWithoutCase", {"c,B", "a"}, "a,B,c"},
                                           LabelCase{"RepeatInOtherCaseKeepsFirst", {"Ab", "AB,ab"}, "Ab"},
                                           LabelCase{"BlanksAndEmptyParts", {" X , ,Y,", ",,"}, "X,Y"},
                                           LabelCase{"AllEmpty", {"", ""}, ""}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace ContactMergeTest
