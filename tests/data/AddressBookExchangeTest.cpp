// The contact exchange with a vCard folder: the mapping both ways, the link through
// OutlookEntryID, and the cards that change or vanish between the listing and the import.
#include "ListDataFixture.h"
#include "RecordingProgress.h"

#include "data/contacts/AddressBookExchange.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kivo::test {
namespace addressbookexchangetest {

// A card in vCard 3.0 with the given property lines between BEGIN/VERSION and END.
QByteArray abxCard(const QString &lines) {
  QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\n") + lines;
  // A caller may leave out the last line end. Without this, END:VCARD would run on from the last
  // property and the card would not be closed.
  if (!text.endsWith(QLatin1String("\r\n")))
    text += QStringLiteral("\r\n");
  return (text + QStringLiteral("END:VCARD\r\n")).toUtf8();
}

// Gives each test an empty temporary folder with a real vCard book over it. The exchange is
// created only when a test first asks for it through ex().
class AddressBookExchangeTest : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    ASSERT_TRUE(folder.isValid());
    // Stands in for the desktop: the address is recorded in opened and true reports success, so no
    // program is started.
    book = std::make_unique<TVCardAddressBook>(folder.path(), [this](const QUrl &url) {
      opened << url;
      return true;
    });
  }
  void TearDown() override {
    // The exchange was built on the book and on the module's Contact table, so it goes first, then
    // the book, and the base class closes down last.
    exchange.reset();
    book.reset();
    ListDataTest::TearDown();
  }

  void writeCard(const QString &fileName, const QByteArray &bytes) {
    // The file name is independent of the card's UID, so tests can choose either freely. An
    // existing file is replaced.
    QFile f(folder.filePath(fileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  QStringList vcfFiles() const { return QDir(folder.path()).entryList({QStringLiteral("*.vcf")}, QDir::Files); }
  VCard readCard(const QString &fileName) {
    QFile f(folder.filePath(fileName));
    // Checks that do not stop the test are used because the function returns a value, which the
    // fatal ones do not allow. If nothing was parsed, value(0) gives an empty card and no access
    // out of range.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<VCard> cards = VCard::parse(f.readAll());
    EXPECT_EQ(cards.size(), 1);
    return cards.value(0);
  }

  TAddressBookExchange &ex() {
    // Built on first use, so a test can add its rows before the Contact table is opened. Later
    // calls return the same exchange, which keeps the listing between FillList and
    // ImportListedContact.
    if (!exchange) {
      module().Contact.open();
      exchange = std::make_unique<TAddressBookExchange>(*book, module().Contact);
    }
    return *exchange;
  }
  // One CONTACT value read straight from the table.
  static QString value(int code, const QString &field) {
    // A new table for each read shows what is stored, whatever row or edit the module's Contact
    // table holds at that moment.
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    // A missing row gives a text of its own, so it cannot pass for an empty field and a failure
    // names the code.
    if (!t.locate(QStringLiteral("Code"), code))
      return QStringLiteral("<no row %1>").arg(code);
    return t.field(field).asString();
  }
  static int codeOf(const QString &entryId) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    // Returns 0 when no row carries the link, so tests check for a code above 0.
    return t.locate(QStringLiteral("OutlookEntryID"), entryId) ? t.field(QStringLiteral("Code")).asInteger() : 0;
  }

  // Declared ahead of the book and the exchange, so the folder is removed after both are gone.
  QTemporaryDir folder;
  std::unique_ptr<TVCardAddressBook> book;
  std::unique_ptr<TAddressBookExchange> exchange;
  QList<QUrl> opened;
};

// ---- Import mapping

struct ImportCase {
  const char *name;
  const char *cardLines;  // the card's properties, UID "u1"
  // Only fields whose old value matters to the case are listed, such as an Add3 that must survive
  // or be replaced.
  QVariantMap before;     // the linked row's values before the import
  // Fields missing here are not compared.
  QVariantMap expected;   // values after it
};

class AddressBookImportMapping : public AddressBookExchangeTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(AddressBookImportMapping, SetsTheRowAsMapped) {
  const ImportCase &c = GetParam();
  QVariantMap row = c.before;
  // The code, salesperson and link go in after the case's own values, so a case cannot override
  // them by accident.
  row.insert(QStringLiteral("Code"), 7);
  row.insert(QStringLiteral("Sper"), QStringLiteral("KH"));
  row.insert(QStringLiteral("OutlookEntryID"), QStringLiteral("u1"));
  addRow("CONTACT", row);
  // The UID is the same as the row's OutlookEntryID, which is how the import finds row 7. A broken
  // link would add a second row, and the count below would catch it.
  writeCard(QStringLiteral("u1.vcf"), abxCard(QStringLiteral("UID:u1\r\n") + QString::fromUtf8(c.cardLines)));

  // The import takes a line number of the latest listing, so FillList has to run first.
  ASSERT_EQ(ex().FillList().size(), 1);
  ASSERT_TRUE(ex().ImportListedContact(0)) << ex().LastProblem().toStdString();

  EXPECT_EQ(rows("CONTACT"), 1);
  for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
    EXPECT_EQ(value(7, it.key()), it.value().toString()) << it.key().toStdString();
  // Checked for every case, whether or not it mentions a status.
  EXPECT_EQ(value(7, QStringLiteral("Status")), QStringLiteral("A"));
  EXPECT_EQ(value(7, QStringLiteral("OutlookEntryID")), QStringLiteral("u1"));
}

// The doubled backslash reaches the card as the vCard escape for a line break. The street "12 Main
// Road" plus "Kelburn" therefore gives StNo 12, Street Main Road and Add2 Kelburn, with the city
// in Add3. With one street line the city moves up to Add2 and Add3 is left alone. "Flat 2 Main
// Road" does not begin with a number, so it goes whole into Street and StNo is emptied. A card
// without an address changes none of these fields, whereas a missing phone or fax number clears
// the old one.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressBookImportMapping,
    ::testing::Values(ImportCase{"TwoStreetLines",
                                 "N:Smith;Anna;;;\r\nADR;TYPE=HOME:;;12 Main Road\\nKelburn;Wellington;;;\r\n",
                                 {{"Add3", "Old"}},
                                 {{"StNo", "12"},
                                  {"Street", "Main Road"},
                                  {"Add2", "Kelburn"},
                                  {"Add3", "Wellington"},
                                  {"Surname", "Smith"},
                                  {"Greeting", "Anna"},
                                  {"Tit_Init", "Anna"}}},
                      ImportCase{"OneStreetLineCityIntoAdd2",
                                 "N:Smith;Anna;;;\r\nADR:;;12 Main Road;Wellington;;;\r\n",
                                 {{"Add2", "Kelburn"}, {"Add3", "Old"}},
                                 {{"StNo", "12"}, {"Street", "Main Road"}, {"Add2", "Wellington"}, {"Add3", "Old"}}},
                      ImportCase{"StreetStartingWithAWord",
                                 "N:Smith;Anna;;;\r\nADR:;;Flat 2 Main Road;Wellington;;;\r\n",
                                 {{"StNo", "9"}},
                                 {{"StNo", ""}, {"Street", "Flat 2 Main Road"}}},
                      ImportCase{"NoStreetKeepsTheAddress",
                                 "N:Smith;Anna;;;\r\n",
                                 {{"StNo", "5"}, {"Street", "Oak Lane"}, {"Add2", "Kelburn"}, {"Add3", "Wellington"}},
                                 {{"StNo", "5"}, {"Street", "Oak Lane"}, {"Add2", "Kelburn"}, {"Add3", "Wellington"}}},
                      ImportCase{"PhonesTakeTheirTypes",
                                 "N:Smith;Anna;;;\r\nTEL;TYPE=HOME:111\r\nTEL;TYPE=WORK:222\r\nTEL;TYPE=CELL:333\r\n"
                                 "TEL;TYPE=WORK,FAX:444\r\nEMAIL:anna@example.com\r\nORG:Acme Ltd\r\n",
                                 {{"Ph1Type", "X"}, {"Ph2Type", "X"}, {"Ph3Type", "X"}},
                                 {{"Ph1", "111"},
                                  {"Ph1Type", "H"},
                                  {"Ph2", "222"},
                                  {"Ph2Type", "W"},
                                  {"Ph3", "333"},
                                  {"Ph3Type", "M"},
                                  {"Fax", "444"},
                                  {"EMail", "anna@example.com"},
                                  {"Company", "Acme Ltd"}}},
                      ImportCase{"EmptyNumberClearsButKeepsTheType",
                                 "N:Smith;Anna;;;\r\nTEL;TYPE=HOME:111\r\n",
                                 {{"Ph2", "999"}, {"Ph2Type", "W"}, {"Fax", "888"}},
                                 {{"Ph1", "111"}, {"Ph2", ""}, {"Ph2Type", "W"}, {"Fax", ""}}},
                      ImportCase{"AnyStatusBecomesA", "N:Smith;Anna;;;\r\n", {{"Status", "D"}}, {{"Status", "A"}}}),
    [](const ::testing::TestParamInfo<ImportCase> &p) { return std::string(p.param.name); });

// ---- Export mapping

TEST_F(AddressBookExchangeTest, ExportWritesEveryMappedPropertyFromTheRow) {
  // Every mapped field has its own value, so a swapped pair would show. Greeting and Tit_Init
  // differ for the same reason.
  addRow("CONTACT", {{"Code", 7},
                     {"Sper", "KH"},
                     {"Surname", "Brown"},
                     {"Greeting", "Jo"},
                     {"Tit_Init", "Mrs J"},
                     {"Ph1", "111"},
                     {"Ph1Type", "H"},
                     {"Ph2", "222"},
                     {"Ph2Type", "W"},
                     {"Ph3", "333"},
                     {"Ph3Type", "M"},
                     {"Fax", "444"},
                     {"EMail", "jo@example.com"},
                     {"Company", "Acme"},
                     {"Add1", "12 Main Road"},
                     {"Add2", "Kelburn"},
                     {"Add3", "Wellington"}});
  ASSERT_TRUE(module().Contact.open());
  // The export works on the row the Contact table stands on, so the table is placed before the
  // call.
  ASSERT_TRUE(module().Contact.locate("Code", 7));
  ex().ExportCurrentContact();

  const QStringList files = vcfFiles();
  // The book picks the new card's file name, so the test takes the only file there is.
  ASSERT_EQ(files.size(), 1);
  const VCard card = readCard(files.first());
  EXPECT_EQ(card.LastName(), QStringLiteral("Brown"));
  EXPECT_EQ(card.FirstName(), QStringLiteral("Jo"));  // Greeting, not Tit_Init
  EXPECT_EQ(card.Phone(VCard::PhoneKind::Home), QStringLiteral("111"));
  EXPECT_EQ(card.Phone(VCard::PhoneKind::Work), QStringLiteral("222"));
  EXPECT_EQ(card.Phone(VCard::PhoneKind::Mobile), QStringLiteral("333"));
  EXPECT_EQ(card.Phone(VCard::PhoneKind::Fax), QStringLiteral("444"));
  EXPECT_EQ(card.Email(), QStringLiteral("jo@example.com"));
  EXPECT_EQ(card.Company(), QStringLiteral("Acme"));
  // Add1 and Add2 become the two lines of the street and Add3 becomes the city, the reverse of the
  // two-line import case.
  EXPECT_EQ(card.AddressStreet(), QStringLiteral("12 Main Road\nKelburn"));
  EXPECT_EQ(card.AddressCity(), QStringLiteral("Wellington"));
  // The export writes the new card's UID back into the row. Later exports and imports rely on this
  // link.
  EXPECT_EQ(value(7, QStringLiteral("OutlookEntryID")), card.Uid());
}

TEST_F(AddressBookExchangeTest, ExportOverwritesTheLinkedCardAndKeepsItsOtherLines) {
  // BDAY and X-ANDROID-CUSTOM have no field in the contact. They must survive the overwrite, while
  // ORG, which is mapped, follows the row.
  writeCard(QStringLiteral("u1.vcf"), abxCard(QStringLiteral("UID:u1\r\nFN:Old Name\r\nN:Old;Name;;;\r\n"
                                                             "ORG:Old Company\r\nBDAY:1970-01-02\r\n"
                                                             "X-ANDROID-CUSTOM:keep me\r\n")));
  addRow("CONTACT", {{"Code", 7}, {"Sper", "KH"}, {"Surname", "Brown"}, {"OutlookEntryID", "u1"}});
  ASSERT_TRUE(module().Contact.open());
  ASSERT_TRUE(module().Contact.locate("Code", 7));
  ex().ExportCurrentContact();
  // The second run shows that overwriting can be repeated: there is still one file, and the lines
  // kept by the first run are not lost by the next.
  ex().ExportCurrentContact();

  EXPECT_EQ(vcfFiles(), QStringList{QStringLiteral("u1.vcf")});
  const VCard card = readCard(QStringLiteral("u1.vcf"));
  EXPECT_EQ(card.LastName(), QStringLiteral("Brown"));
  EXPECT_EQ(card.Company(), QString());  // an empty value is written too: ORG goes
  ASSERT_NE(card.find(QStringLiteral("BDAY")), nullptr);
  ASSERT_NE(card.find(QStringLiteral("X-ANDROID-CUSTOM")), nullptr);
  EXPECT_EQ(value(7, QStringLiteral("OutlookEntryID")), QStringLiteral("u1"));
}

TEST_F(AddressBookExchangeTest, ExportTwiceMakesOneCard) {
  addRow("CONTACT", {{"Code", 7}, {"Sper", "KH"}, {"Surname", "Brown"}});
  ASSERT_TRUE(module().Contact.open());
  ASSERT_TRUE(module().Contact.locate("Code", 7));
  ex().ExportCurrentContact();
  // The link from the first export is what leads the second one to the same card. If it were not
  // stored, there would be two files.
  const QString first = value(7, QStringLiteral("OutlookEntryID"));
  ASSERT_FALSE(first.isEmpty());
  ex().ExportCurrentContact();
  EXPECT_EQ(vcfFiles().size(), 1);
  EXPECT_EQ(value(7, QStringLiteral("OutlookEntryID")), first);
}

TEST_F(AddressBookExchangeTest, ALinkWhoseCardIsGoneGetsANewCard) {
  // No card in the folder has the UID "gone", so the link leads nowhere and the export has to
  // start a new card.
  addRow("CONTACT", {{"Code", 7}, {"Sper", "KH"}, {"Surname", "Brown"}, {"OutlookEntryID", "gone"}});
  ASSERT_TRUE(module().Contact.open());
  ASSERT_TRUE(module().Contact.locate("Code", 7));
  ex().ExportCurrentContact();
  ASSERT_EQ(vcfFiles().size(), 1);
  const QString now = value(7, QStringLiteral("OutlookEntryID"));
  EXPECT_NE(now, QStringLiteral("gone"));
  // The old link is replaced by the new card's UID, so the next export finds this card and makes
  // no other.
  EXPECT_EQ(readCard(vcfFiles().first()).Uid(), now);
}

TEST_F(AddressBookExchangeTest, ExportThenImportFindsTheSameRow) {
  // The values are chosen to survive the round trip. StNo and Street together equal Add1, which is
  // the line exported, and Greeting equals Tit_Init because an import fills both from the card's
  // first name.
  addRow("CONTACT", {{"Code", 7},
                     {"Sper", "KH"},
                     {"Surname", "Brown"},
                     {"Greeting", "Jo"},
                     {"Tit_Init", "Jo"},
                     {"StNo", "12"},
                     {"Street", "Main Road"},
                     {"Add1", "12 Main Road"},
                     {"Add2", "Kelburn"},
                     {"Add3", "Wellington"},
                     {"Ph1", "111"},
                     {"Ph1Type", "H"},
                     {"EMail", "jo@example.com"},
                     {"Status", "A"}});
  ASSERT_TRUE(module().Contact.open());
  ASSERT_TRUE(module().Contact.locate("Code", 7));
  ex().ExportCurrentContact();
  // The link is not in this list; the row count after the import covers it, since a lost link
  // would add a row.
  const QStringList fields{"Surname", "Greeting", "Tit_Init", "StNo",  "Street", "Add2",
                           "Add3",    "Ph1",      "Ph1Type",  "EMail", "Status"};
  QStringList before;
  for (const QString &f : fields)
    before << value(7, f);

  // A listed line is the first name followed by the last name.
  ASSERT_EQ(ex().FillList(), QStringList{QStringLiteral("Jo Brown")});
  ASSERT_TRUE(ex().ImportListedContact(0)) << ex().LastProblem().toStdString();
  EXPECT_EQ(rows("CONTACT"), 1);
  QStringList after;
  for (const QString &f : fields)
    after << value(7, f);
  EXPECT_EQ(after, before);
}

TEST_F(AddressBookExchangeTest, ImportOfAnUnlinkedCardAddsOneRowThroughTheRecordRules) {
  // The file is called a.vcf while the UID is new-1. The link takes the UID, not the file name.
  writeCard(QStringLiteral("a.vcf"), abxCard(QStringLiteral("UID:new-1\r\nN:Green;Sam;;;\r\n")));
  ASSERT_EQ(ex().FillList().size(), 1);
  ASSERT_TRUE(ex().ImportListedContact(0));
  ASSERT_TRUE(ex().ImportListedContact(0));  // the second finds the first's row
  EXPECT_EQ(rows("CONTACT"), 1);
  const int code = codeOf(QStringLiteral("new-1"));
  ASSERT_GT(code, 0);  // a code given by the post rule
  EXPECT_EQ(value(code, QStringLiteral("Surname")), QStringLiteral("Green"));
  // The card carries no salesperson, so KH is filled in on the way into the table.
  EXPECT_EQ(value(code, QStringLiteral("Sper")), QStringLiteral("KH"));
}

// ---- Cards that change between the listing and the import

TEST_F(AddressBookExchangeTest, ImportTakesTheListedCardWhenTheFolderIsReordered) {
  writeCard(QStringLiteral("m.vcf"), abxCard(QStringLiteral("UID:m1\r\nN:Middle;Mo;;;\r\n")));
  writeCard(QStringLiteral("z.vcf"), abxCard(QStringLiteral("UID:z1\r\nN:Last;Zed;;;\r\n")));
  ASSERT_EQ(ex().FillList(), (QStringList{"Mo Middle", "Zed Last"}));
  // A card sorting first arrives after the listing: line 0 still means "Mo Middle".
  writeCard(QStringLiteral("a.vcf"), abxCard(QStringLiteral("UID:a1\r\nN:First;Al;;;\r\n")));
  // The new file must not shift the lines: the listing decides which card a number means, not the
  // folder as it is now.
  ASSERT_TRUE(ex().ImportListedContact(0));
  EXPECT_EQ(rows("CONTACT"), 1);
  EXPECT_GT(codeOf(QStringLiteral("m1")), 0);
  // The card that arrived late was never listed, so it must not have been imported.
  EXPECT_EQ(codeOf(QStringLiteral("a1")), 0);
}

TEST_F(AddressBookExchangeTest, ACardRemovedAfterTheListingIsSkippedAndNamed) {
  writeCard(QStringLiteral("m.vcf"), abxCard(QStringLiteral("UID:m1\r\nN:Middle;Mo;;;\r\n")));
  writeCard(QStringLiteral("z.vcf"), abxCard(QStringLiteral("UID:z1\r\nN:Last;Zed;;;\r\n")));
  ASSERT_EQ(ex().FillList().size(), 2);
  ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("m.vcf"))));
  EXPECT_FALSE(ex().ImportListedContact(0));
  EXPECT_TRUE(ex().LastProblem().contains(QStringLiteral("Mo Middle"))) << ex().LastProblem().toStdString();
  EXPECT_EQ(rows("CONTACT"), 0);
  EXPECT_TRUE(ex().ImportListedContact(1));  // the next line still imports its own card
  EXPECT_GT(codeOf(QStringLiteral("z1")), 0);
}

TEST_F(AddressBookExchangeTest, AnUnreadableFileIsLeftOutOfTheListAndNamed) {
  writeCard(QStringLiteral("good.vcf"), abxCard(QStringLiteral("UID:g1\r\nN:Good;Gus;;;\r\n")));
  // The length is passed because the data begins with a zero byte, where a plain C string would
  // end and leave the file empty.
  writeCard(QStringLiteral("junk.vcf"), QByteArray("\x00\x01\x02 not a card", 15));
  EXPECT_EQ(ex().FillList(), QStringList{QStringLiteral("Gus Good")});
  // The file is reported by name, and the good card beside it is still listed.
  EXPECT_TRUE(ex().Problems().join(QLatin1Char('\n')).contains(QStringLiteral("junk.vcf")))
      << ex().Problems().join(QLatin1Char('\n')).toStdString();
}

TEST_F(AddressBookExchangeTest, ACardLinkedToAHiddenRowIsReportedNotDuplicated) {
  // This row has the salesperson JB, where the other tests use KH. It stands for a contact the
  // module's table does not show, though its link is stored.
  addRow("CONTACT", {{"Code", 8}, {"Sper", "JB"}, {"Surname", "Hidden"}, {"OutlookEntryID", "h1"}});
  writeCard(QStringLiteral("h.vcf"), abxCard(QStringLiteral("UID:h1\r\nN:Changed;Hal;;;\r\n")));
  ASSERT_EQ(ex().FillList().size(), 1);
  // Not finding the row in the module's table is no reason to add one, as that would put the same
  // link on two contacts. The import refuses, names the card and leaves row 8 as it was.
  EXPECT_FALSE(ex().ImportListedContact(0));
  EXPECT_TRUE(ex().LastProblem().contains(QStringLiteral("Hal Changed"))) << ex().LastProblem().toStdString();
  EXPECT_EQ(rows("CONTACT"), 1);
  EXPECT_EQ(value(8, QStringLiteral("Surname")), QStringLiteral("Hidden"));
}

TEST_F(AddressBookExchangeTest, ExportContactCodesExportsFoundCodesUntilStopped) {
  addRow("CONTACT", {{"Code", 7}, {"Sper", "KH"}, {"Surname", "Brown"}});
  addRow("CONTACT", {{"Code", 8}, {"Sper", "KH"}, {"Surname", "Green"}});
  addRow("CONTACT", {{"Code", 9}, {"Sper", "KH"}, {"Surname", "White"}});
  // The progress asks to stop at its third report.
  test::RecordingProgress progress(3);
  // Code 7 is exported, 99 is not found and 8 is exported, then the run stops before 9. The result
  // counts exported contacts, hence 2, while the reports count codes handled, hence 3 of 4.
  EXPECT_EQ(ex().ExportContactCodes({"7", "99", "8", "9"}, progress), 2);
  EXPECT_EQ(progress.reports.size(), 3);
  EXPECT_EQ(progress.reports.last(), qMakePair(qint64(3), qint64(4)));
  EXPECT_EQ(vcfFiles().size(), 2);
  EXPECT_FALSE(value(7, QStringLiteral("OutlookEntryID")).isEmpty());
  EXPECT_FALSE(value(8, QStringLiteral("OutlookEntryID")).isEmpty());
  EXPECT_TRUE(value(9, QStringLiteral("OutlookEntryID")).isEmpty());
}

// The folder's book, refusing the n-th card it is asked to save.
class FailingNthSaveBook : public TAddressBook {
public:
  // Holds only a reference, so the wrapped book must outlive this one. Everything but Save is
  // passed straight on.
  FailingNthSaveBook(TAddressBook &inner, int failing) : m_inner(inner), m_failing(failing) {}
  QList<std::shared_ptr<TAddressBookItem>> Items() override { return m_inner.Items(); }
  std::shared_ptr<TAddressBookItem> ItemFromID(const QString &id) override { return m_inner.ItemFromID(id); }
  std::shared_ptr<TAddressBookItem> NewItem() override { return m_inner.NewItem(); }
  QString Save(TAddressBookItem &item) override {
    // The counter goes up before the comparison and also counts the refused call. With 3, the
    // first two saves go through, the third throws and a fourth would pass again.
    if (++m_saves == m_failing)
      throw AddressBookError(QStringLiteral("disk full"));
    return m_inner.Save(item);
  }
  bool Display(const TAddressBookItem &item) override { return m_inner.Display(item); }
  QStringList Problems() const override { return m_inner.Problems(); }
  // Batches must reach the real book, otherwise its saves would run outside the batch that the
  // exchange opens.
  void BeginBatch() override { m_inner.BeginBatch(); }
  void EndBatch() override { m_inner.EndBatch(); }

private:
  TAddressBook &m_inner;
  int m_failing;
  int m_saves = 0;
};

TEST_F(AddressBookExchangeTest, AFailureMidwayKeepsEveryCardAndLinkBeforeIt) {
  for (int code = 1; code <= 5; ++code)
    addRow("CONTACT", {{"Code", code}, {"Sper", "KH"}, {"Surname", QStringLiteral("Row%1").arg(code)}});
  FailingNthSaveBook failing(*book, 3);
  // This test builds its own exchange on the failing book, so it has to open the table itself, as
  // ex() would otherwise do.
  module().Contact.open();
  TAddressBookExchange failingExchange(failing, module().Contact);
  // Contacts 1 and 2 are saved, the third save throws, and 4 and 5 are never reached.
  EXPECT_THROW(failingExchange.ExportContactCodes({"1", "2", "3", "4", "5"}), AddressBookError);
  // The first two cards are in place under their own names, each named by its row's link.
  const QStringList files = vcfFiles();
  ASSERT_EQ(files.size(), 2);
  QStringList uids;
  for (const QString &file : files)
    uids << readCard(file).Uid();
  // The links are looked up among all the UIDs, because the files need not be listed in the order
  // of the contact codes.
  for (int code : {1, 2})
    EXPECT_TRUE(uids.contains(value(code, QStringLiteral("OutlookEntryID")))) << code;
  // Contact 3 must have no link either, since its card was never saved.
  for (int code : {3, 4, 5})
    EXPECT_TRUE(value(code, QStringLiteral("OutlookEntryID")).isEmpty()) << code;
  // Nothing half-written is left behind.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
  // The cards written are found again by the next listing, and link back to their rows.
  ex().FillList();
  // From here ex() works over the real book, as a user would after the error.
  ASSERT_EQ(ex().ListedCount(), 2);
  EXPECT_TRUE(ex().ImportListedContact(0));
  // Still five rows: the imported card found its contact through the link written before the
  // failure.
  EXPECT_EQ(rows("CONTACT"), 5);
}

// The folder's book, where the first card saved cannot be put in place: by the time its batch
// ends, a folder stands at the card's file name.
class BlockedFirstCardBook : public TAddressBook {
public:
  // Only the folder's path is copied; the wrapped book is referenced and must outlive this one.
  BlockedFirstCardBook(TAddressBook &inner, QString folder) : m_inner(inner), m_folder(std::move(folder)) {}
  QList<std::shared_ptr<TAddressBookItem>> Items() override { return m_inner.Items(); }
  std::shared_ptr<TAddressBookItem> ItemFromID(const QString &id) override { return m_inner.ItemFromID(id); }
  std::shared_ptr<TAddressBookItem> NewItem() override { return m_inner.NewItem(); }
  QString Save(TAddressBookItem &item) override {
    // The card is saved first because its id gives the file name to block. A folder with another
    // inside it then takes the place of that name, so no file can be put there. If the folder
    // cannot be made, m_blocked stays false and the next save tries again.
    const QString id = m_inner.Save(item);
    if (!m_blocked)
      m_blocked = QDir().mkpath(m_folder + QStringLiteral("/") + id + QStringLiteral(".vcf/in-the-way"));
    return id;
  }
  bool Display(const TAddressBookItem &item) override { return m_inner.Display(item); }
  QStringList Problems() const override { return m_inner.Problems(); }
  void BeginBatch() override { m_inner.BeginBatch(); }
  void EndBatch() override { m_inner.EndBatch(); }

private:
  TAddressBook &m_inner;
  QString m_folder;
  bool m_blocked = false;
};

TEST_F(AddressBookExchangeTest, ACardThatCannotBeWrittenFailsTheExportAndNoContactGetsASecondCard) {
  // Contact 1 already has a card and contact 2 has none. They are exported as 2, 1, so the new
  // card that fails comes before the linked one is looked up.
  writeCard(QStringLiteral("c1.vcf"), abxCard(QStringLiteral("UID:c1\r\nN:Linked;Lee;;;\r\n")));
  addRow("CONTACT", {{"Code", 1}, {"Sper", "KH"}, {"Surname", "Linked"}, {"OutlookEntryID", "c1"}});
  addRow("CONTACT", {{"Code", 2}, {"Sper", "KH"}, {"Surname", "Unlinked"}});
  BlockedFirstCardBook blocked(*book, folder.path());
  module().Contact.open();
  TAddressBookExchange blockedExchange(blocked, module().Contact);

  // Contact 2's new card cannot be put in place when contact 1's card is looked up after it.
  EXPECT_THROW(blockedExchange.ExportContactCodes({"2", "1"}), AddressBookWriteError);

  // The failure must not be taken for a missing card. If it were, contact 1 would be given a new
  // card and its link would change.
  EXPECT_EQ(value(1, QStringLiteral("OutlookEntryID")), QStringLiteral("c1"));
  int linkedCards = 0;
  // vcfFiles lists files only, so the blocking folder is not opened as a card although its name
  // ends in .vcf.
  for (const QString &file : vcfFiles())
    if (readCard(file).LastName() == QLatin1String("Linked"))
      ++linkedCards;
  EXPECT_EQ(linkedCards, 1);
}

TEST_F(AddressBookExchangeTest, AnEmptyFirstAddressLineComesBackInItsPlace) {
  // The first address line is empty while the second is filled, so dropping the empty line would
  // move the others up.
  addRow("CONTACT", {{"Code", 7},
                     {"Sper", "KH"},
                     {"Surname", "Brown"},
                     {"Add1", ""},
                     {"Add2", "PO Box 12"},
                     {"Add3", "Wellington"},
                     {"Status", "A"}});
  ASSERT_TRUE(module().Contact.open());
  ASSERT_TRUE(module().Contact.locate("Code", 7));
  ex().ExportCurrentContact();
  ASSERT_EQ(vcfFiles().size(), 1);
  // The leading line break keeps the empty line's place. Without it the card would have one street
  // line, and the import would put PO Box 12 in Street and Wellington in Add2.
  EXPECT_EQ(readCard(vcfFiles().first()).AddressStreet(), QStringLiteral("\nPO Box 12"));

  ASSERT_EQ(ex().FillList().size(), 1);
  ASSERT_TRUE(ex().ImportListedContact(0)) << ex().LastProblem().toStdString();
  EXPECT_EQ(value(7, QStringLiteral("StNo")), QString());
  EXPECT_EQ(value(7, QStringLiteral("Street")), QString());
  EXPECT_EQ(value(7, QStringLiteral("Add2")), QStringLiteral("PO Box 12"));
  EXPECT_EQ(value(7, QStringLiteral("Add3")), QStringLiteral("Wellington"));
}

TEST_F(AddressBookExchangeTest, ACodeExportedTwiceInOneRunMakesOneCard) {
  addRow("CONTACT", {{"Code", 7}, {"Sper", "KH"}, {"Surname", "Brown"}});
  // The result counts codes handled, so naming contact 7 twice gives 2 although there is one card.
  // The second pass has to find the card written by the first, even within the same run.
  EXPECT_EQ(ex().ExportContactCodes({"7", "7"}), 2);
  ASSERT_EQ(vcfFiles().size(), 1);
  EXPECT_EQ(readCard(vcfFiles().first()).Uid(), value(7, QStringLiteral("OutlookEntryID")));
  // Hidden files are counted too, so a temporary file left in the folder would fail the test.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(AddressBookExchangeTest, DisplayHandsTheCardFileToTheDesktop) {
  writeCard(QStringLiteral("g.vcf"), abxCard(QStringLiteral("UID:g1\r\nN:Good;Gus;;;\r\n")));
  ex().FillList();
  // The item comes from the latest listing, so FillList has to run before it.
  std::shared_ptr<TAddressBookItem> item = ex().ListedItem(0);
  ASSERT_TRUE(item);
  // Display ends in the function that SetUp passed to the book, which records the address in place
  // of opening it.
  EXPECT_TRUE(book->Display(*item));
  ASSERT_EQ(opened.size(), 1);
  // The address is that of the card's own file, g.vcf, although the UID is g1.
  EXPECT_EQ(opened.first(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("g.vcf"))));
}

TEST_F(AddressBookExchangeTest, OpeningFailsLikeAConnectionWhenTheFolderIsUnusable) {
  // The path leads to an ordinary file where the book needs a folder.
  const QString file = folder.filePath(QStringLiteral("plain-file"));
  writeCard(QStringLiteral("plain-file"), "x");
  // The constructor itself must throw, so an unusable folder shows up at once and not at the first
  // card. The empty function is never called.
  EXPECT_THROW(TVCardAddressBook(file, {}), AddressBookError);
}

}  // namespace addressbookexchangetest
}  // namespace kivo::test
