// The Contact Database's list opens on a window of its rows and still shows, orders, finds and
// refreshes what it shows read whole, calculated fields included.
#include "DataFixture.h"

#include "data/contacts/ContListDS.h"
#include "data/contacts/ContactListWindows.h"
#include "data/contacts/ContactSelection.h"

#include "db/Query.h"
#include "db/Transaction.h"

using namespace kivo;
using kivo::test::ShellTest;

namespace contactlistnarrow_test {

// Each test seeds 230 contacts and works on the contact list module opened over them. The first
// runs one routine of reads, a reorder and a search over the module's windowed list, then over a
// plain query on the same statement, and compares the two outputs string by string. The others
// check which fields a light read holds, and that a refresh after a save from a second workstation
// keeps the current contact. The module is shared and made on demand by CreateContactListDS, so
// TearDown frees it before the base fixture cleans up.
constexpr int kListContacts = 230;

class ContactListNarrowTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be tested
    // here before the tables are used.
    if (HasFatalFailure())
      return;
    fixedPermission(QStringLiteral("KH"));
    // FB, SEC and ZBUY are the short codes that the rows below hold in LookingFor and TypeID.
    addCode(9001, "LOOKFOR", "FB", "Family home", 0);
    addCode(9002, "LOOKFOR", "SEC", "Section", 0);
    addCode(9003, "CONTTYPE", "ZBUY", "Buyer", 0);
    db::Transaction tx(QStringLiteral("KIVO"));
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    for (int i = 1; i <= kListContacts; ++i) {
      ASSERT_TRUE(t.append());
      t.field(QStringLiteral("Code")).setAsInteger(i);
      // 7 and 26 share no factor, so the first letter runs through the whole alphabet before it
      // repeats. Contact 41 gets 287 % 26 = 1, hence "Bson 41", which the refresh test relies on.
      t.field(QStringLiteral("Surname")).setAsString(QStringLiteral("%1son %2").arg(QChar(u'A' + (i * 7) % 26)).arg(i));
      t.field(QStringLiteral("Tit_Init")).setAsString(i % 4 ? QStringLiteral("Mr J") : QString());
      t.field(QStringLiteral("Sper")).setAsString(i % 3 ? QStringLiteral("KH") : QStringLiteral("JB"));
      t.field(QStringLiteral("Status")).setAsString(i % 2 ? QStringLiteral("A") : QStringLiteral("C"));
      t.field(QStringLiteral("LookingFor")).setAsString(i % 5 ? QStringLiteral("FB,SEC") : QStringLiteral("SEC"));
      t.field(QStringLiteral("TypeID")).setAsString(i % 6 ? QStringLiteral("ZBUY") : QString());
      // The factor runs from 0 to 96, so prices go from 100,000 to 455,200 in steps of 3,700.
      // Factors 14 (151,800) to 81 (399,700) lie in the first test's price range: 136 of rows 1 to
      // 194 and 27 of the last 36, which make the 163 expected there.
      t.field(QStringLiteral("Price")).setAsFloat(100000.0 + 3700.0 * ((i * 13) % 97));
      t.field(QStringLiteral("Bedrooms")).setAsFloat(i % 5);
      t.field(QStringLiteral("Ph1")).setAsString(QStringLiteral("09 %1").arg(5550000 + i));
      t.field(QStringLiteral("EMail")).setAsString(i % 7 ? QStringLiteral("c%1@example.co.nz").arg(i) : QString());
      t.field(QStringLiteral("Street")).setAsString(QStringLiteral("%1 Road").arg(QChar(u'a' + i % 9)));
      t.field(QStringLiteral("StNo")).setAsString(QString::number(i % 40));
      t.field(QStringLiteral("Add1")).setAsString(QStringLiteral("%1 Main St").arg(i));
      t.field(QStringLiteral("PostCode")).setAsString(QString::number(1000 + i % 11));
      if (i % 8)
        t.field(QStringLiteral("EntDate")).setAsDate(QDate(2023, 1, 1).addDays(i));
      t.field(QStringLiteral("NoSpam")).setAsBoolean(i % 2 == 0);
      ASSERT_TRUE(t.post());
    }
    tx.commit();
  }
  void TearDown() override {
    FreeContactListDS();
    ShellTest::TearDown();
  }

  // Every field of every row of the list in its order, calculated ones as the grid shows them.
  static QStringList shown(db::Query &list) {
    // The values are laid end to end without row marks, so two lists compare equal only when both
    // their rows and their fields come in the same order.
    QStringList out;
    for (const db::Row &r : list.peekRows(db::Bookmark{}, true, 0, list.recordCount()))
      for (int i = 0; i < list.fieldCount(); ++i)
        out << list.rowValue(r, i).toString();
    return out;
  }

  // What the screen does with the list: the order it shows, a pass over the light fields, a grid
  // block, another order, finding a surname, and the current record's fields. `tieBreak` is added
  // to the orders of a list sorted in memory, whose equal keys keep the order they were read in.
  static QStringList useTheList(db::Query &list, const QString &tieBreak = QString()) {
    QStringList out;
    const QList<int> light{list.fieldIndex(QStringLiteral("Code")), list.fieldIndex(QStringLiteral("LookingFor")),
                           list.fieldIndex(QStringLiteral("Price")), list.fieldIndex(QStringLiteral("Bedrooms"))};
    // Values are taken straight from the row at their field index, so a row read with only the
    // light fields must keep the full field numbering.
    for (const db::Row &r : list.peekRows(db::Bookmark{}, true, 0, list.recordCount(), light))
      for (int f : light)
        out << r.values.value(f).toString();
    // With the first test's 163 rows, only 63 are left from offset 100, so this also covers a
    // block that runs past the end.
    for (const db::Row &r : list.peekRows(db::Bookmark{}, true, 100, 100))
      for (int i = 0; i < list.fieldCount(); ++i)
        out << list.rowValue(r, i).toString();
    list.setIndexFieldNames(QStringLiteral("LowerStreet;LowerStNo") + tieBreak);
    out << shown(list);
    db::LocateOptions o;
    o.caseInsensitive = true;
    o.partialKey = true;
    // Two contacts in the first test's price range match: 131 on "f Road" and 183 on "d Road".
    // Both lists must settle on the same one.
    EXPECT_TRUE(list.locate(QStringLiteral("Surname"), QStringLiteral("hSON 1"), o));
    for (int i = 0; i < list.fieldCount(); ++i)
      out << list.fieldAt(i).asString();
    return out;
  }
};

TEST_F(ContactListNarrowTest, TheListReadInWindowsShowsWhatItShowsReadWhole) {
  T__dmContactList &m = CreateContactListDS();
  TContactSelection sel;
  sel.PriceRange = TNumRange{1, 150000, 400000, 1};
  const TContactListStatement statement = BuildContactListStatement(sel, QString(), true);
  m.OpenList(statement, QStringLiteral("LowerSurname"), true);
  ContactListWindows &list = m.bdecdsContacts;
  EXPECT_LE(list.storedRowCount(), ContactListWindows::kWindowRows);
  const QStringList windowed = useTheList(list);
  // More than one read shows that the routine did go beyond the first window; otherwise the
  // comparison below would say nothing about moving between windows.
  EXPECT_GT(list.windowReads(), 1);

  // The same list read whole by a plain query, its calculated fields as the module fills them.
  db::Query whole(QStringLiteral("KIVO"));
  ContactListWindows::declareColumns(whole);
  for (const db::FieldDef &f : list.fieldDefs())
    if (f.calculated)
      whole.addCalculatedField(f.name, f.type, f.size);
  // The handler borrows the module by reference, so the module must outlive this query; it is
  // freed only in TearDown.
  whole.onCalcFields = [&m](db::Dataset &ds) { m.bdecdsContactsCalcFields(ds); };
  statement.ApplyTo(whole);
  whole.open();
  whole.setIndexFieldNames(QStringLiteral("LowerSurname;Code"));
  const QStringList read = useTheList(whole, QStringLiteral(";Code"));
  EXPECT_EQ(whole.recordCount(), 163);  // the contacts priced from 150,000 to 400,000
  EXPECT_EQ(windowed, read);
}

TEST_F(ContactListNarrowTest, LightFieldsAreTheColourInputsAndTheOrder) {
  EXPECT_EQ(ContactListLightFields(QStringLiteral("Sper;LowerSurname")),
            (QStringList{"Code", "LookingFor", "Price", "Bedrooms", "Sper", "LowerSurname"}));
  // The order column is matched without regard to case and is not listed a second time.
  EXPECT_EQ(ContactListLightFields(QStringLiteral("price")), (QStringList{"Code", "LookingFor", "Price", "Bedrooms"}));
}

TEST_F(ContactListNarrowTest, ARefreshShowsAnotherWorkstationsChangeOnTheSameRow) {
  kivo::test::configureSecondWorkstation(QStringLiteral("OTHER"));
  T__dmContactList &m = CreateContactListDS();
  m.OpenList(BuildContactListStatement(TContactSelection{}, QString(), true), QStringLiteral("LowerSurname"), true);
  db::Query &list = m.bdecdsContacts;
  ASSERT_TRUE(list.locate(QStringLiteral("Code"), 41));
  EXPECT_EQ(list.field(QStringLiteral("FullName")).asString(), QStringLiteral("Mr J Bson 41"));
  // "Aardvark" sorts before every seeded surname, so the save moves contact 41 to the top of the
  // list. The refresh therefore has to find it again by its code, not by its old position.
  ASSERT_NO_FATAL_FAILURE(kivo::test::saveOnSecondWorkstation(QStringLiteral("OTHER"), QStringLiteral("CONTACT"), 41,
                                                              QStringLiteral("Surname"), QStringLiteral("Aardvark")));
  m.RefreshList();
  EXPECT_EQ(list.field(QStringLiteral("Code")).asInteger(), 41) << "back on the same contact";
  EXPECT_EQ(list.field(QStringLiteral("FullName")).asString(), QStringLiteral("Mr J Aardvark"));
  list.first();
  EXPECT_EQ(list.field(QStringLiteral("Code")).asInteger(), 41) << "first in surname order now";
  EXPECT_LE(list.storedRowCount(), ContactListWindows::kWindowRows) << "the list was read whole";
}

}  // namespace contactlistnarrow_test
