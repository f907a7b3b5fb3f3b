// Contact imports: vCards, RealNZ contact files and matched CSV files parsed whole, then written one
// contact per transaction, matched against every contact so that a second read adds nothing.
#include "TransferFixture.h"

#include "transfer/ContactImport.h"

#include "db/Connection.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

namespace kivo::test {
namespace {

// The tests that read sample cards need this folder at this absolute path.
const QString kVCardReference = QStringLiteral("/work/shared/reference/vcard");

// A missing file gives empty bytes and no failure of its own, so a caller that must tell "missing"
// from "no cards" has to check for that first.
QByteArray vcardReferenceFile(const QString &name) {
  QFile f(QDir(kVCardReference).filePath(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Three cards: a 3.0 card with four numbers, a 2.1 card in ISO-8859-1 quoted-printable with a
// folded photo, and a 4.0 card with a two-line street.
const QByteArray kThreeImportCards =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-1\r\nN:Smith;Anna;;Dr;\r\nFN:Dr Anna Smith\r\n"
    "ADR;TYPE=home:;;12A Queen Street;Auckland;Auckland Region;1010;NZ\r\n"
    "EMAIL;TYPE=INTERNET:anna@example.com\r\nitem1.TEL;type=HOME:09 111\r\nTEL;TYPE=work,voice:09 222\r\n"
    "TEL;TYPE=CELL:021 333\r\nTEL;TYPE=FAX:09 444\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=F6rg\r\n"
    "TEL;CELL:027 555\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n "
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHR\r\n"
    " ofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/\r\n\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Brown;Tom;;;\r\nADR:;;Flat 2\\n7 Hill Road\\nRemuera;Auckland;;;\r\n"
    "TEL;VALUE=uri;TYPE=cell:tel:+64-21-999\r\nEND:VCARD\r\n";

// Joins the two halves of an import: the tests parse a file into records, `write` puts these in
// CONTACT one by one, and `contact` reads a row back. ReadInTest supplies the database, addRow and
// rows.
class ContactImportTest : public ReadInTest {
protected:
  // Writes every record of `f` as the importers do; false when one failed.
  bool write(const ContactImportFile &f, int failAt = -1) {
    // A new log for each call, so after two writes the counts are those of the second only.
    log = std::make_unique<TReadInLog>(QStringLiteral("Contact import"));
    // The tests that replace Contact.beforePost do so on what Create_dmRead returns and then call
    // write, so both must be working with the same object.
    T__dmRead &dm = Create_dmRead();
    TReadInRecords records(dm, *log);
    TContactImportWriter writer(dm, *log);
    bool all = true;
    // records.Write stands to the left of `&& all` so that it is called for every record, even
    // after one has failed. With the operands the other way round, the first failure would keep
    // the later records from being tried.
    for (int i = 0; i < f.records.size(); ++i)
      all = records.Write(f.records[i].place, [&] {
        // The failure comes after the record has been written but still inside the callback, so
        // the row is already there to be undone.
        writer.Write(f.records[i]);
        if (i == failAt)
          throw ReadInError(QStringLiteral("the disk was pulled"));
      }) && all;
    return all;
  }
  // Opens the table afresh, so it sees what is stored and not what the importer holds in memory.
  // An unknown surname gives an empty map, whose entries then read as unset.
  static QVariantMap contact(const QString &surname) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    QVariantMap m;
    if (!t.locate(QStringLiteral("Surname"), surname))
      return m;
    for (const char *f : {"Code", "Tit_Init", "Greeting", "StNo", "Street", "Add2", "Add3", "EMail", "Ph1", "Ph1Type",
                          "Ph2", "Ph2Type", "Ph3", "Ph3Type", "Status", "Sper", "LinkCode", "TypeID", "OutlookEntryID"})
      m.insert(QString::fromLatin1(f), t.field(f).asString());
    return m;
  }
  // Empty until the first write; the tests look at it only after that.
  std::unique_ptr<TReadInLog> log;
};

// ---- A record's values

// Filled in any order, with a field set twice, a record's values hold what a map of the same
// inserts holds: each field's last value, in the order of the names, and nothing for a field never
// set.
TEST(ContactImportValues, HoldWhatAMapOfTheSameInsertsHolds) {
  // Out of order on purpose. Add2 and Surname come twice, and "add2" is a separate name because
  // case counts, sorting behind all the names with a capital.
  const std::pair<const char *, const char *> inserts[] = {
      {"Surname", "Smith"}, {"Add2", "Remuera"}, {"Ph1", "09 111"}, {"Tit_Init", "Dr"},   {"Ph1Type", "H"},
      {"EMail", ""},        {"Add2", "Epsom"},   {"add2", "lower"}, {"Surname", "Jones"}, {"StNo", "12A"}};
  ContactValues values;
  QMap<QString, QString> map;
  for (const auto &[key, value] : inserts) {
    values.insert(QString::fromLatin1(key), QString::fromLatin1(value));
    map.insert(QString::fromLatin1(key), QString::fromLatin1(value));
    // Both are listed in full after every insert, so a wrong place or a lost value is caught at
    // the step that caused it.
    QStringList got, expected;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      got << it.key() + QLatin1Char('=') + it.value();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      expected << it.key() + QLatin1Char('=') + it.value();
    ASSERT_EQ(got, expected) << "after " << key;
  }
  EXPECT_EQ(values.size(), map.size());
  // Names that are present are mixed with absent ones from different places in the order: ""
  // before every name, "Street" between StNo and Surname, "Zz" between Surname and "add2". A
  // search that went past either end or stopped at a neighbour would show here.
  for (const char *key : {"Surname", "Add2", "add2", "EMail", "Street", "", "Zz"}) {
    const QString k = QString::fromLatin1(key);
    EXPECT_EQ(values.contains(k), map.contains(k)) << key;
    EXPECT_EQ(values.value(k), map.value(k)) << key;
    // EMail is present but empty, so it must give "" here and not the fallback "none".
    EXPECT_EQ(values.value(k, QStringLiteral("none")), map.value(k, QStringLiteral("none"))) << key;
    EXPECT_EQ(values[k], map.value(k)) << key;
  }
}

// append is given the names in ascending order, as the lookups need them; "Ph1" comes before
// "Ph1Type" because a prefix sorts first. The result has to equal what insert builds from the same
// pairs.
TEST(ContactImportValues, AddedInTheOrderOfTheirNamesHoldWhatInsertsHold) {
  const std::pair<const char *, const char *> fields[] = {
      {"Add2", "Remuera"}, {"EMail", ""}, {"Ph1", "09 111"}, {"Ph1Type", "H"}, {"Surname", "Smith"}};
  ContactValues appended, inserted;
  for (const auto &[key, value] : fields) {
    appended.append(QString::fromLatin1(key), QString::fromLatin1(value));
    inserted.insert(QString::fromLatin1(key), QString::fromLatin1(value));
  }
  // The loop below tests only the end of `appended`, so equal sizes have to be certain before it
  // starts.
  ASSERT_EQ(appended.size(), inserted.size());
  for (auto a = appended.cbegin(), i = inserted.cbegin(); a != appended.cend(); ++a, ++i) {
    EXPECT_EQ(a.key(), i.key());
    EXPECT_EQ(a.value(), i.value());
  }
  for (const char *key : {"Add2", "Ph1Type", "Surname", "Street"})
    EXPECT_EQ(appended.value(QString::fromLatin1(key), QStringLiteral("none")),
              inserted.value(QString::fromLatin1(key), QStringLiteral("none")))
        << key;
}

// A null value stays null and an empty one empty, whether added, inserted or set again, and
// whichever way it is read back.
TEST(ContactImportValues, KeepANullValueNullAndAnEmptyOneEmpty) {
  ContactValues values;
  values.append(QStringLiteral("Add2"), QString());
  values.append(QStringLiteral("EMail"), QStringLiteral(""));
  values.append(QStringLiteral("Ph1"), QStringLiteral("09 111"));
  // Inserts now land among appended fields: Add3 goes between Add2 and EMail, and Street goes to
  // the end.
  values.insert(QStringLiteral("Add3"), QStringLiteral(""));
  values.insert(QStringLiteral("Street"), QString());
  values.insert(QStringLiteral("StNo"), QStringLiteral("12"));
  values.insert(QStringLiteral("Ph1"), QString());            // set again: null
  values.insert(QStringLiteral("StNo"), QStringLiteral(""));  // set again: empty
  values.insert(QStringLiteral("Add2"), QStringLiteral("Remuera"));
  // name, value (nullptr: null)
  const std::pair<const char *, const char *> expected[] = {{"Add2", "Remuera"}, {"Add3", ""}, {"EMail", ""},
                                                            {"Ph1", nullptr},    {"StNo", ""}, {"Street", nullptr}};
  ASSERT_EQ(values.size(), qsizetype(std::size(expected)));
  auto it = values.cbegin();
  for (const auto &[key, text] : expected) {
    const QString name = QString::fromLatin1(key);
    const QString value = text ? QString::fromLatin1(text) : QString();
    ASSERT_NE(it, values.cend());
    EXPECT_EQ(it.key(), name);
    // The four ways of reading a value, through the iterator's value(), its *, value() and [],
    // must agree with one another.
    for (const QString &got : {it.value(), *it, values.value(name), values[name]}) {
      // QString's == treats a null and an empty string as equal, so this line alone could not tell
      // them apart; the isNull check after it does.
      EXPECT_EQ(got, value) << key;
      EXPECT_EQ(got.isNull(), text == nullptr) << key;
    }
    ++it;
  }
  EXPECT_EQ(it, values.cend());
  EXPECT_TRUE(values.value(QStringLiteral("Zz")).isNull());
}

// ---- Parsing

struct PhoneTypeCase {
  const char *tel;     // a TEL line's name and parameters
  const char *letter;  // its type letter
};

class ContactImportPhoneType : public ::testing::TestWithParam<PhoneTypeCase> {};

// Builds a card with a single number for each case, so the number is always Ph1 and only the
// letter changes.
TEST_P(ContactImportPhoneType, WorkThenHomeThenCellThenFax) {
  const PhoneTypeCase &c = GetParam();
  const QByteArray card =
      QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;Anna\r\n") + c.tel + ":09 111\r\nEND:VCARD\r\n";
  const ContactImportFile f = ParseVCardContacts(card, QStringLiteral("one.vcf"));
  ASSERT_EQ(f.records.size(), 1) << f.error.toStdString();
  EXPECT_EQ(f.records[0].values["Ph1"], QStringLiteral("09 111"));
  // An expected "" stands for no recognised type; it matches an unset value as well as an empty
  // one.
  EXPECT_EQ(f.records[0].values["Ph1Type"], QString::fromLatin1(c.letter));
}

// "cell,work" gives W because work ranks before cell, wherever it stands in the list. Quotes,
// blanks, case and empty items make no difference, and the bare FAX;CELL of older cards counts
// too. X-TYPE is another parameter, and "WÖRK" is not WORK, so that line falls through to its fax.
INSTANTIATE_TEST_SUITE_P(Cases, ContactImportPhoneType,
                         ::testing::Values(PhoneTypeCase{"TEL;TYPE=cell,work", "W"},
                                           PhoneTypeCase{"TEL;TYPE=\"fax, Home\"", "H"},
                                           PhoneTypeCase{"TEL;FAX;CELL", "M"}, PhoneTypeCase{"TEL;type= Fax ", "F"},
                                           PhoneTypeCase{"TEL;TYPE=voice", ""}, PhoneTypeCase{"TEL;X-TYPE=WORK", ""},
                                           PhoneTypeCase{"TEL;TYPE=,,cell,,;TYPE=VOICE", "M"},
                                           PhoneTypeCase{"TEL;TYPE=W\xC3\x96RK;TYPE=fax", "F"}));

TEST(ContactImportParse, VCardsEveryCardWithNameAddressAndFirstThreePhones) {
  const ContactImportFile f = ParseVCardContacts(kThreeImportCards, QStringLiteral("three.vcf"));
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 3) << "every card of a file is read";
  const auto &a = f.records[0].values;
  // The place is the line of BEGIN, counted from 1.
  EXPECT_EQ(f.records[0].place.line, 1);
  EXPECT_EQ(f.records[0].uid, QStringLiteral("card-1"));
  EXPECT_EQ(a["Surname"], QStringLiteral("Smith"));
  EXPECT_EQ(a["Greeting"], QStringLiteral("Anna"));
  EXPECT_EQ(a["Tit_Init"], QStringLiteral("Dr"));
  EXPECT_EQ(a["StNo"], QStringLiteral("12A"));
  EXPECT_EQ(a["Street"], QStringLiteral("Queen Street"));
  EXPECT_EQ(a["Add2"], QStringLiteral("Auckland"));
  EXPECT_EQ(a["Add3"], QStringLiteral("Auckland Region"));
  EXPECT_EQ(a["EMail"], QStringLiteral("anna@example.com"));
  // Joined into one string to check three numbers and their letters together: 09 111 H, 09 222 W,
  // 021 333 M. They keep the order of the card; the ranking of types picks a number's letter and
  // does not sort the numbers.
  EXPECT_EQ(a["Ph1"] + a["Ph1Type"] + a["Ph2"] + a["Ph2Type"] + a["Ph3"] + a["Ph3Type"],
            QStringLiteral("09 111H09 222W021 333M"))
      << "the fourth number is left out";
  const auto &b = f.records[1].values;
  EXPECT_EQ(b["Surname"], QStringLiteral("Müller"));
  EXPECT_EQ(b["Tit_Init"], QStringLiteral("Jörg")) << "no prefix: the given name";
  EXPECT_EQ(b["Ph1"], QStringLiteral("027 555"));
  // Reading a field that was never set gives a null string and does not add it.
  EXPECT_EQ(b["Ph2"], QString());
  EXPECT_FALSE(b.contains(QStringLiteral("Street")));
  const auto &c = f.records[2].values;
  // "Flat 2" does not begin with a number, so it is left whole as the street and no street number
  // is taken from it.
  EXPECT_EQ(c["StNo"], QString());
  EXPECT_EQ(c["Street"], QStringLiteral("Flat 2"));
  // The further lines of the street value move into Add2 and Add3, where the first card had its
  // city and region.
  EXPECT_EQ(c["Add2"], QStringLiteral("7 Hill Road"));
  EXPECT_EQ(c["Add3"], QStringLiteral("Remuera"));
  // The value is a URI here; its "tel:" is taken off and the rest is kept with its dashes.
  EXPECT_EQ(c["Ph1"] + c["Ph1Type"], QStringLiteral("+64-21-999M"));
  for (const auto &r : f.records)
    EXPECT_EQ(r.values["Status"], QStringLiteral("A"));
}

// The same card gives the same record however its values are written: plain, with blanks around
// them, escaped, quoted-printable or in a charset (values taken from the card's bytes as they
// stand give what values decoded give).
TEST(ContactImportParse, ACardGivesTheSameRecordHoweverItsValuesAreWritten) {
  // The same contact five times: plain, with blanks or tabs around the values, with needless
  // backslashes, in quoted-printable, and with a charset named. The first is the measure for the
  // rest.
  const char *const cards[] = {
      "N:Smith;Anna;;Dr;\r\nADR;TYPE=HOME:;;12 Queen Street;Remuera;Auckland;;\r\nEMAIL:anna@example.com\r\n"
      "TEL;TYPE=WORK:09 111\r\nTEL;TYPE=CELL:021 222\r\nUID:card-1\r\n",
      "N: Smith ;Anna ;; Dr;\r\nADR;TYPE=HOME:;; 12 Queen Street ;Remuera\t; Auckland;;\r\n"
      "EMAIL: anna@example.com \r\nTEL;TYPE=WORK: 09 111\r\nTEL;TYPE=CELL:021 222 \r\nUID: card-1 \r\n",
      "N:\\Smith;Ann\\a;;D\\r;\r\nADR;TYPE=HOME:;;12 Queen\\ Street;Remuer\\a;Auckland;;\r\n"
      "EMAIL:anna\\@example.com\r\nTEL;TYPE=WORK:09\\ 111\r\nTEL;TYPE=CELL:021 22\\2\r\nUID:card\\-1\r\n",
      "N;ENCODING=QUOTED-PRINTABLE:Smi=74h;Anna;;Dr;\r\n"
      "ADR;TYPE=HOME;ENCODING=QUOTED-PRINTABLE:;;12=20Queen Street;Remuera;Auckland;;\r\n"
      "EMAIL;ENCODING=QUOTED-PRINTABLE:anna=40example.com\r\nTEL;TYPE=WORK;ENCODING=QUOTED-PRINTABLE:09=20111\r\n"
      "TEL;TYPE=CELL;QUOTED-PRINTABLE:021 222\r\nUID;ENCODING=QUOTED-PRINTABLE:card-1\r\n",
      "N;CHARSET=UTF-8:Smith;Anna;;Dr;\r\nADR;TYPE=HOME;CHARSET=ISO-8859-1:;;12 Queen Street;Remuera;Auckland;;\r\n"
      "EMAIL;CHARSET=UTF-8:anna@example.com\r\nTEL;TYPE=WORK;CHARSET=UTF-8:09 111\r\n"
      "TEL;TYPE=CELL;CHARSET=windows-1252:021 222\r\nUID;CHARSET=UTF-8:card-1\r\n",
  };
  // value(0) gives an empty record when nothing was parsed, so a card that fails shows as unequal
  // fields and does not read past the list.
  const auto recordOf = [](const char *card) {
    const ContactImportFile f = ParseVCardContacts(
        QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\n") + card + "END:VCARD\r\n", QStringLiteral("one.vcf"));
    EXPECT_TRUE(f.problems.isEmpty()) << f.problems.join(QLatin1Char(';')).toStdString();
    return f.records.value(0);
  };
  const ContactImportRecord plain = recordOf(cards[0]);
  QStringList fields;
  for (auto it = plain.values.cbegin(); it != plain.values.cend(); ++it)
    fields << it.key() + QLatin1Char('=') + it.value();
  // The plain record is pinned to literal values first. Without this, five cards misread in the
  // same way would still agree.
  ASSERT_EQ(fields, QStringList({"Add2=Remuera", "Add3=Auckland", "EMail=anna@example.com", "Greeting=Anna",
                                 "Ph1=09 111", "Ph1Type=W", "Ph2=021 222", "Ph2Type=M", "StNo=12", "Status=A",
                                 "Street=Queen Street", "Surname=Smith", "Tit_Init=Dr"}));
  EXPECT_EQ(plain.place.ref, QStringLiteral("Anna Smith"));
  EXPECT_EQ(plain.uid, QStringLiteral("card-1"));
  for (const char *card : cards) {
    SCOPED_TRACE(card);
    const ContactImportRecord r = recordOf(card);
    EXPECT_EQ(r.place.ref, plain.place.ref);
    EXPECT_EQ(r.uid, plain.uid);
    // The loop walks both records side by side and stops at the end of `r` only, so their sizes
    // must match first.
    ASSERT_EQ(r.values.size(), plain.values.size());
    for (auto a = r.values.cbegin(), b = plain.values.cbegin(); a != r.values.cend(); ++a, ++b) {
      EXPECT_EQ(a.key(), b.key());
      EXPECT_EQ(a.value(), b.value()) << a.key().toStdString();
      // Checked apart from the value, since a null and an empty string compare equal.
      EXPECT_EQ(a.value().isNull(), b.value().isNull()) << a.key().toStdString();
    }
  }
}

TEST(ContactImportParse, VCardsWrittenByCommonPrograms) {
  // file, card, surname, given, e-mail, first phone and its letter
  const std::tuple<const char *, int, const char *, const char *, const char *, const char *> cases[] = {
      {"John_Doe_IPHONE.vcf", 0, "Doe", "John", "john.doe@ibm.com", "905-555-1234M"},
      {"John_Doe_GMAIL.vcf", 0, "Doe", "John", "john.doe@ibm.com", "905-555-1234M"},
      {"John_Doe_EVOLUTION.vcf", 0, "Doe", "John", "john.doe@ibm.com", "905-666-1234M"},
      {"John_Doe_MS_OUTLOOK.vcf", 0, "Doe", "John", "john.doe@ibm.cm", "(905) 555-1234W"},
      {"rfc6350-example.vcf", 0, "Perreault", "Simon", "simon.perreault@viagenie.ca", "+1-418-656-9254 x102W"},
  };
  for (const auto &[file, card, surname, given, email, phone] : cases) {
    const QByteArray bytes = vcardReferenceFile(QString::fromLatin1(file));
    // Without this, a missing sample would look like a fault in the parser.
    ASSERT_FALSE(bytes.isEmpty()) << file;
    const ContactImportFile f = ParseVCardContacts(bytes, QString::fromLatin1(file));
    ASSERT_TRUE(f.ok()) << file << f.error.toStdString();
    // `card` is an index, so there must be more records than its value.
    ASSERT_GT(f.records.size(), card) << file;
    const auto &v = f.records[card].values;
    EXPECT_EQ(v["Surname"], QString::fromUtf8(surname)) << file;
    EXPECT_EQ(v["Greeting"], QString::fromUtf8(given)) << file;
    EXPECT_EQ(v["EMail"], QString::fromUtf8(email)) << file;
    EXPECT_EQ(QString(v["Ph1"] + v["Ph1Type"]), QString::fromUtf8(phone)) << file;
  }
  // Android's export: six cards in one file, every one read.
  EXPECT_EQ(ParseVCardContacts(vcardReferenceFile(QStringLiteral("John_Doe_ANDROID.vcf")), "a.vcf").records.size() +
                ParseVCardContacts(vcardReferenceFile(QStringLiteral("John_Doe_ANDROID.vcf")), "a.vcf").problems.size(),
            6);
}

// Cards without a structured name (optional in vCard 4.0), as the examples of RFC 2426 are: the
// name is taken from the formatted name and the company from the organisation; a firm's card whose
// formatted name is its organisation is named by it.
TEST(ContactImportParse, ACardWithoutAStructuredNameIsNamedByItsFormattedName) {
  const ContactImportFile f =
      ParseVCardContacts(vcardReferenceFile(QStringLiteral("rfc2426-example.vcf")), "rfc2426-example.vcf");
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  EXPECT_TRUE(f.problems.isEmpty()) << f.problems.join('\n').toStdString();
  ASSERT_EQ(f.records.size(), 2);
  const auto &frank = f.records[0].values;
  // The last word of the formatted name becomes the surname and what stands before it goes into
  // Tit_Init.
  EXPECT_EQ(frank["Surname"], QStringLiteral("Dawson"));
  EXPECT_EQ(frank["Tit_Init"], QStringLiteral("Frank"));
  EXPECT_EQ(frank["Company"], QStringLiteral("Lotus Development Corporation"));
  EXPECT_EQ(frank["EMail"], QStringLiteral("Frank_Dawson@Lotus.com"));
  EXPECT_EQ(f.records[1].values["Surname"], QStringLiteral("Howes"));
  EXPECT_EQ(f.records[1].values["Company"], QStringLiteral("Netscape Communications Corp."));
  const ContactImportFile firm = ParseVCardContacts(
      "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Harbour Plumbing Ltd\r\nORG:Harbour Plumbing Ltd\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:4.0\r\nORG:Only A Firm;Sales\r\nEND:VCARD\r\n",
      QStringLiteral("firm.vcf"));
  ASSERT_EQ(firm.records.size(), 2) << firm.problems.join('\n').toStdString();
  // The formatted name equals the organisation, so it is kept whole; split like a person's name it
  // would have given the surname "Ltd".
  EXPECT_EQ(firm.records[0].values["Surname"], QStringLiteral("Harbour Plumbing Ltd"));
  EXPECT_EQ(firm.records[0].values["Company"], QStringLiteral("Harbour Plumbing Ltd"));
  // With no name of either kind the organisation stands in, and only its first part: "Sales" after
  // the semicolon is a department.
  EXPECT_EQ(firm.records[1].values["Surname"], QStringLiteral("Only A Firm"));
  // A card with a structured name keeps it, and takes its company too.
  const ContactImportFile gmail = ParseVCardContacts(vcardReferenceFile(QStringLiteral("John_Doe_GMAIL.vcf")), "g.vcf");
  ASSERT_EQ(gmail.records.size(), 1);
  EXPECT_EQ(gmail.records[0].values["Surname"], QStringLiteral("Doe"));
  EXPECT_EQ(gmail.records[0].values["Company"], QStringLiteral("IBM"));
}

// Some exporters write UTF-16: with its byte-order mark (either order) or without one, the cards
// read as the UTF-8 file's do.
TEST(ContactImportParse, UTF16CardsAreRead) {
  const QByteArray utf8 = vcardReferenceFile(QStringLiteral("John_Doe_EVOLUTION.vcf"));
  ASSERT_FALSE(utf8.isEmpty());
  const ContactImportFile expected = ParseVCardContacts(utf8, "e.vcf");
  ASSERT_EQ(expected.records.size(), 1);
  const QString text = QString::fromUtf8(utf8);
  // utf16() gives the units in the machine's own byte order, so these bytes are little-endian on a
  // little-endian machine. Each unit takes two bytes, hence the size times 2.
  QByteArray le(reinterpret_cast<const char *>(text.utf16()), text.size() * 2), be;
  // Swaps the two bytes of each pair to make the big-endian copy.
  for (qsizetype i = 0; i < le.size(); i += 2)
    be += QByteArray() + le[i + 1] + le[i];
  // Little-endian is also tried without a mark; there the encoding can only be told from the bytes
  // themselves.
  const std::pair<const char *, QByteArray> files[] = {{"little-endian with its mark", "\xFF\xFE" + le},
                                                       {"big-endian with its mark", "\xFE\xFF" + be},
                                                       {"little-endian without a mark", le}};
  for (const auto &[what, bytes] : files) {
    const ContactImportFile f = ParseVCardContacts(bytes, "e.vcf");
    ASSERT_TRUE(f.ok()) << what << ": " << f.error.toStdString();
    ASSERT_EQ(f.records.size(), 1) << what;
    for (auto a = f.records[0].values.cbegin(), b = expected.records[0].values.cbegin();
         b != expected.records[0].values.cend(); ++a, ++b) {
      EXPECT_EQ(a.key(), b.key()) << what;
      EXPECT_EQ(a.value(), b.value()) << what << " " << a.key().toStdString();
    }
  }
}

// A file cut short inside its last card: the card is reported and not half read.
TEST(ContactImportParse, AnUnterminatedLastCardIsReportedNotRead) {
  // Removes just the last END line, so the third card has all its fields and lacks nothing but its
  // end.
  QByteArray cut = kThreeImportCards;
  cut.chop(QByteArray("END:VCARD\r\n").size());
  const ContactImportFile f = ParseVCardContacts(cut, QStringLiteral("cut.vcf"));
  // A card cut short is a problem and not an error: the file stays usable and the two whole cards
  // before it are kept.
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 2);
  EXPECT_EQ(f.records[1].values["Surname"], QStringLiteral("Müller"));
  ASSERT_EQ(f.problems.size(), 1);
  EXPECT_TRUE(f.problems[0].startsWith(QStringLiteral("cut.vcf: line 22: the last card has no END")))
      << f.problems[0].toStdString();
}

TEST(ContactImportParse, EachCardNamedByTheLineItBeginsOnWhateverTheLineEnds) {
  // LF, CR LF, CR CR LF and blank lines; "begin : vcard" in any case with blanks after its words.
  const QByteArray bytes =
      "BEGIN:VCARD\nN:One;A\nEND:VCARD\n"
      "\r\n"
      "begin\t: vCard \r\nN:Two;B\r\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\r\nN:Three;C\r\nNOTE:not BEGIN:VCARD\r\nEND:VCARD";
  const ContactImportFile f = ParseVCardContacts(bytes, QStringLiteral("ends.vcf"));
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 3);
  EXPECT_EQ(f.records[0].place.line, 1);
  EXPECT_EQ(f.records[1].place.line, 5);
  EXPECT_EQ(f.records[2].place.line, 8);
  EXPECT_EQ(f.records[2].values["Surname"], QStringLiteral("Three"));

  // A file in the Windows code page is read as such, card by card.
  const ContactImportFile w =
      ParseVCardContacts("BEGIN:VCARD\r\nN:M\xFCller;J\xF6rg\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Ng\xE2;\r\nEND:VCARD\r\n",
                         QStringLiteral("old.vcf"));
  ASSERT_EQ(w.records.size(), 2);
  // 0xFC and 0xF6 are not valid UTF-8 in these places; in the Windows code page they are ü and ö.
  EXPECT_EQ(w.records[0].values["Surname"], QStringLiteral("M\u00FCller"));
  EXPECT_EQ(w.records[0].values["Greeting"], QStringLiteral("J\u00F6rg"));
  EXPECT_EQ(w.records[1].values["Surname"], QStringLiteral("Ng\u00E2"));
  EXPECT_EQ(w.records[1].place.line, 4);
}

// "BEGIN:VCARD" written inside a value (on a folded line, or after a quoted-printable soft break)
// begins no card: the cards after it are named by the lines they begin on.
TEST(ContactImportParse, ABeginInsideAValueMovesNoCardsLine) {
  const QByteArray bytes =
      "BEGIN:VCARD\r\nN:One;A\r\nNOTE:copied from\r\n BEGIN:VCARD\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Two;B\r\nNOTE;ENCODING=QUOTED-PRINTABLE:see=\r\nBEGIN:VCARD\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nN:Three;C\r\n";
  const ContactImportFile f = ParseVCardContacts(bytes, QStringLiteral("inside.vcf"));
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 2);
  EXPECT_EQ(f.records[0].place.line, 1);
  EXPECT_EQ(f.records[1].place.line, 6);
  EXPECT_EQ(f.records[1].values["Surname"], QStringLiteral("Two"));
  ASSERT_EQ(f.problems.size(), 1);
  EXPECT_EQ(
      f.problems[0],
      QStringLiteral("inside.vcf: line 12: the last card has no END (the file may be cut short) and was not read"));
}

TEST(ContactImportParse, HostileFilesAreRefusedNamingFileAndLine) {
  const QStringList names = RealNZFieldNames();
  QStringList columns{QStringLiteral("Surname"), QStringLiteral("Ph1")};
  // The byte arrays with control characters are given their length, 21 and 11, because a zero byte
  // would end the text otherwise. In the "open quote" case the line named is the one where the
  // quote opens, and "wider record" has three values for two columns.
  const std::tuple<const char *, ContactImportFile, const char *> cases[] = {
      {"binary vCard", ParseVCardContacts(QByteArray("BEGIN:VCARD\nN:A;B\n\x00\x01\x02", 21), "x.vcf"),
       "x.vcf, line 3"},
      {"no card", ParseVCardContacts("Surname,Phone\nSmith,1\n", "x.vcf"), "x.vcf, line 1"},
      {"short RealNZ", ParseRealNZContacts("1\n2\n3\n", "r.txt", QString(), false), "r.txt, line 3"},
      {"binary CSV",
       ParseCsvContacts(QByteArray("Smith,1\n\x7f\x00z", 11), "c.csv", columns, {}, false, {"Surname", "Ph1"}),
       "c.csv, line 2"},
      {"open quote", ParseCsvContacts("Smith,1\n\"Jones,2\n", "c.csv", columns, {}, false, {"Surname", "Ph1"}),
       "c.csv, line 2"},
      {"header unlike", ParseCsvContacts("Smith,1\n", "c.csv", {"Surname", "Shoe size"}, {}, false, {"Surname", "Ph1"}),
       "\"Shoe size\" is not a contact field"},
      {"wider record", ParseCsvContacts("Smith,1\nJones,2,3\n", "c.csv", columns, {}, false, {"Surname", "Ph1"}),
       "c.csv, line 2"},
  };
  for (const auto &[what, f, expected] : cases) {
    EXPECT_FALSE(f.ok()) << what;
    // A refused file offers no records at all, not even the good lines before the bad one, so a
    // caller cannot import half of it.
    EXPECT_TRUE(f.records.isEmpty()) << what;
    EXPECT_TRUE(f.error.contains(QString::fromUtf8(expected))) << what << ": " << f.error.toStdString();
  }
}

TEST(ContactImportText, ABadByteOrAHighOneIsFoundWhereverItLies) {
  // Lines of 21 bytes ending CR LF, so that the blocks the check reads at a time begin mid-line;
  // tab, form feed and the DOS end-of-file mark are allowed anywhere.
  QByteArray clean;
  while (clean.size() < 300)
    clean += "N:Ann\tLee\f;Jo\x1a;x;y\r\n";
  // Places on both sides of 16, 64, 128 and 256, where a check that reads in blocks passes from
  // one to the next, and places near both ends of the text.
  const qsizetype positions[] = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 191, 250, 256, 290, clean.size() - 3};
  QByteArray utf8;
  int badLine = 0;
  ASSERT_TRUE(ContactTextUtf8(clean, utf8, badLine));
  EXPECT_EQ(utf8, clean);
  for (const qsizetype at : positions) {
    // A line end must not be overwritten: that would change the number of lines and with it the
    // line expected below.
    ASSERT_NE(clean[at], '\r');
    ASSERT_NE(clean[at], '\n');
    // Control bytes that lie next to the allowed ones: 0x08 is just below tab, 0x0b between LF and
    // form feed, 0x0e just above CR, 0x1b just above 0x1a. A range drawn one too wide would let
    // one of them in.
    for (const char bad : {'\x00', '\x08', '\x0b', '\x0e', '\x1b', '\x1f'}) {
      QByteArray text = clean;
      text[at] = bad;
      SCOPED_TRACE(testing::Message() << "byte " << int(bad) << " at " << at);
      badLine = 0;
      EXPECT_FALSE(ContactTextUtf8(text, utf8, badLine));
      EXPECT_EQ(badLine, 1 + text.left(at).count('\n'));
    }
    // One byte of the Windows code page anywhere: the text is converted, not handed on as UTF-8.
    QByteArray text = clean;
    // 0xE9 followed by an ASCII character is not valid UTF-8, so the text has to be taken as the
    // code page.
    text[at] = '\xe9';
    SCOPED_TRACE(testing::Message() << "0xE9 at " << at);
    ASSERT_TRUE(ContactTextUtf8(text, utf8, badLine));
    // Only that byte changes, into the two bytes of é in UTF-8; all before and after it stays the
    // same, and the result is one byte longer.
    EXPECT_EQ(utf8, text.left(at) + "\xc3\xa9" + text.mid(at + 1));
  }
}

// Writes one line for every field name, in the order of RealNZFieldNames, and a blank line for a
// field not given. The lines carry no names, so leaving a blank one out would move every value
// after it into the wrong field.
QByteArray realNZRecord(const QMap<QString, QString> &values) {
  QByteArray out;
  for (const QString &name : RealNZFieldNames())
    out += values.value(name).toUtf8() + "\r\n";
  return out;
}

TEST(ContactImportParse, RealNZRecordsOf157Lines) {
  const QByteArray one = realNZRecord({{"SEQ", "77"},
                                       {"LNAME", "Hart"},
                                       {"TITLE", "Mr"},
                                       {"PH_BUS", "09 1"},
                                       {"MOBILE", "021 2"},
                                       {"STREET", "4 Lake Road"},
                                       {"SUBURB", "Takapuna"},
                                       {"CITY", "Auckland"},
                                       {"CATEGORY", "aB"},
                                       {"SALE_CODE", "JS"},
                                       {"PER_SALUT", "Jim"},
                                       {"EMAIL", "jim@example.com"}});
  QByteArray two = one + realNZRecord({{"SEQ", "78"}, {"LNAME", "Kerr"}, {"SALE_CODE", "KH"}});
  ASSERT_EQ(two.count('\n'), 314);
  // 314 lines and 86 blank ones make 400. The 86 left after two records are fewer than the 157 a
  // record needs, and being blank they are passed over without an error.
  ContactImportFile f = ParseRealNZContacts(two + QByteArray(86, '\n'), "r.txt", QString(), false);
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 2) << "400 lines hold two records";
  const auto &v = f.records[0].values;
  EXPECT_EQ(f.records[0].linkCode, QStringLiteral("77"));
  // CATEGORY "aB" holds two letters of different case and gives two types, joined by a comma.
  EXPECT_EQ(v["TypeID"], QStringLiteral("VSLA,VSUB"));
  EXPECT_EQ(v["StNo"] + "|" + v["Street"], QStringLiteral("4|Lake Road"));
  // Each kind of number has its own place here: with no second number, Ph2Type stays empty and the
  // mobile is still Ph3. A vCard's numbers fill the places from the first on.
  EXPECT_EQ(v["Ph1"] + v["Ph1Type"] + v["Ph2Type"] + v["Ph3"] + v["Ph3Type"], QStringLiteral("09 1W021 2M"));
  EXPECT_EQ(v["Status"], QStringLiteral("V"));
  EXPECT_FALSE(v.contains(QStringLiteral("Sper"))) << "not acting as the office";
  // The second record starts right after the 157 lines of the first.
  EXPECT_EQ(f.records[1].place.line, 158);
  // With a salesperson given and the last argument true, only that salesperson's records are kept:
  // the one with SALE_CODE KH stays and the one with JS is counted as skipped.
  f = ParseRealNZContacts(two, "r.txt", QStringLiteral("KH"), true);
  ASSERT_EQ(f.records.size(), 1);
  EXPECT_EQ(f.skipped, 1);
  EXPECT_EQ(f.records[0].values["Sper"], QStringLiteral("KH"));
}

TEST(ContactImportParse, CsvKeepsQuotedCommasAndLineBreaksInTheirValue) {
  const QStringList fields{"LinkCode", "Surname", "Tit_Init", "StNo", "Street", "Ph1", "EMail", "Add2", "Status"};
  // A title may carry its table's name in front and differ in case; the field is returned as the
  // list spells it.
  EXPECT_EQ(MatchCsvTitle(QStringLiteral("CONTACT.surname"), fields), QStringLiteral("Surname"));
  EXPECT_EQ(MatchCsvTitle(QStringLiteral("Ph1"), fields), QStringLiteral("Ph1"));
  // An unknown title gives an empty string, which leaves the column unmatched.
  EXPECT_EQ(MatchCsvTitle(QStringLiteral("Shoe size"), fields), QString());
  const QByteArray csv =
      "Name,Address,Phone,Suburb\r\n"
      "Anna Smith,\"12 Queen St, Level 2\",09 1,Ponsonby\r\n"
      "\"Tom \"\"T\"\" Brown\",\"7 Hill Rd\nRear\",09 2,Remuera\r\n";
  // "fullname" and "ADD1" are not in `fields`; they stand for values to be split, into Tit_Init
  // and Surname, and into StNo and Street. The true says that the first line is a heading, and the
  // fixed "status" goes to every record under the field's own spelling.
  const ContactImportFile f =
      ParseCsvContacts(csv, "c.csv", {"fullname", "ADD1", "Ph1", "Add2"}, {{"status", "B"}}, true, fields);
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 2);
  // "12 Queen St, Level 2" gives up its leading number to StNo, and the quoted comma stays in the
  // street.
  EXPECT_EQ(f.records[0].values["Street"], QStringLiteral("Queen St, Level 2"));
  EXPECT_EQ(f.records[0].values["Add2"], QStringLiteral("Ponsonby")) << "later columns do not shift";
  EXPECT_EQ(f.records[0].values["Tit_Init"] + "|" + f.records[0].values["Surname"], QStringLiteral("Anna|Smith"));
  EXPECT_EQ(f.records[0].values["Status"], QStringLiteral("B"));
  // A doubled quote inside quotes is one quote. The value reads Tom "T" Brown, and its last word
  // becomes the surname.
  EXPECT_EQ(f.records[1].values["Tit_Init"], QStringLiteral("Tom \"T\""));
  EXPECT_EQ(f.records[1].values["Street"], QStringLiteral("Hill Rd\nRear"));
  EXPECT_EQ(f.records[1].values["Add2"], QStringLiteral("Remuera"));
  EXPECT_EQ(f.records[1].place.line, 3);
}

// ---- Writing

TEST_F(ContactImportTest, VCardsTwiceAddNothingTheSecondTime) {
  const ContactImportFile f = ParseVCardContacts(kThreeImportCards, QStringLiteral("three.vcf"));
  ASSERT_TRUE(write(f)) << log->Lines().join('\n').toStdString();
  EXPECT_EQ(log->Count(ReadInDecision::Added), 3);
  EXPECT_EQ(rows("CONTACT"), 3);
  const QVariantMap anna = contact(QStringLiteral("Smith"));
  EXPECT_EQ(anna["Sper"], QStringLiteral("KH"));
  // The card's UID is stored with the contact.
  EXPECT_EQ(anna["OutlookEntryID"], QStringLiteral("card-1"));
  EXPECT_EQ(anna["Ph3Type"], QStringLiteral("M"));
  EXPECT_NE(anna["Code"].toInt(), 0) << "the contact rules gave the code";

  ASSERT_TRUE(write(f)) << log->Lines().join('\n').toStdString();
  // The row count and the Added count are both checked, so neither a silent insert nor a wrong log
  // entry gets by.
  EXPECT_EQ(rows("CONTACT"), 3);
  EXPECT_EQ(log->Count(ReadInDecision::Added), 0);
  // The reference cards too: read twice, nothing added the second time.
  const ContactImportFile iphone = ParseVCardContacts(vcardReferenceFile("John_Doe_IPHONE.vcf"), "John_Doe_IPHONE.vcf");
  ASSERT_TRUE(write(iphone));
  ASSERT_TRUE(write(iphone));
  EXPECT_EQ(rows("CONTACT"), 4);
}

// Comments are memo text: stored whole by every import however long, whatever part of them the
// row holds (the CMS and RealBase contact imports write through the same writer).
TEST_F(ContactImportTest, MemoValuesAreStoredWhole) {
  const QString realNZComment = QStringLiteral("Wants a north-facing section with room for a shed; ") +
                                QStringLiteral("call after 5pm, never on Sundays — ask for Jim.");
  // Makes sure that the text really is long; a short one would pass even if comments were cut.
  ASSERT_GT(realNZComment.size(), 80);
  QString csvComment;
  // The loop stops once the text has passed 100000 characters. The numbered lines make every part
  // of it different, so a piece lost or repeated in the middle would show.
  for (int i = 0; csvComment.size() < 100000; ++i)
    csvComment += QStringLiteral("line %1 of the notes, ").arg(i);
  csvComment += QStringLiteral("the end.");
  const QStringList fields{"LinkCode", "Surname", "ExtraComments"};
  const ContactImportFile files[] = {
      ParseRealNZContacts(realNZRecord({{"SEQ", "77"}, {"LNAME", "Hart"}, {"COMMENTS", realNZComment}}), "r.txt",
                          QString(), false),
      ParseCsvContacts("C1,Able,\"" + csvComment.toUtf8() + "\"\n", "c.csv", fields, {}, false, fields),
  };
  const QString expected[] = {realNZComment, csvComment};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(files[i].ok()) << files[i].error.toStdString();
    ASSERT_TRUE(write(files[i])) << log->Lines().join('\n').toStdString();
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    // Found by link code, which comes from SEQ in the one file and from the first column in the
    // other.
    ASSERT_TRUE(t.locate(QStringLiteral("LinkCode"), files[i].records[0].linkCode));
    EXPECT_EQ(t.field("ExtraComments").asString(), expected[i]) << files[i].file.toStdString();
    // A comment is never counted as cut, unlike the surname and e-mail in the test after this one.
    EXPECT_EQ(log->CutRecords(), 0);
    // Read again: the whole comment is what is stored, so nothing changes.
    ASSERT_TRUE(write(files[i]));
    // A record that is found and has nothing to change counts as Skipped, not Updated. If only
    // part of the comment were compared with the whole, this would be an update on every read.
    EXPECT_EQ(log->Count(ReadInDecision::Skipped), 1) << log->Lines().join('\n').toStdString();
  }
  EXPECT_EQ(rows("CONTACT"), 2);
}

// A surname and an e-mail longer than their fields are cut as they are stored; the log names each
// cut value with its card and counts the card in the summary, and a second read of the same file
// finds the contact by the values as stored instead of adding it again.
TEST_F(ContactImportTest, LongValuesAreCutNamedInTheLogAndFoundAgain) {
  const QString surname = QStringLiteral("Kristoffersen-Ødegårdsvollen-Bjørnstjernesen-Haugland-Sæther");
  const QString email = QStringLiteral("kristoffersen.odegardsvollen.bjornstjernesen@example.com");
  // The test means something only if both values are longer than the 50 characters their fields
  // hold.
  ASSERT_GT(surname.size(), 50);
  ASSERT_GT(email.size(), 50);
  const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + surname.toUtf8() + ";Ola;;;\r\nEMAIL:" + email.toUtf8() +
                          "\r\nEND:VCARD\r\n";
  const ContactImportFile f = ParseVCardContacts(card, QStringLiteral("long.vcf"));
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_TRUE(write(f)) << log->Lines().join('\n').toStdString();
  EXPECT_EQ(log->Count(ReadInDecision::Added), 1);
  // Counts records and not values: two values were cut, but both on one card.
  EXPECT_EQ(log->CutRecords(), 1);
  const QString text = log->Text();
  // The %1 appears twice, in the reference and in the quoted value, and a single arg fills both
  // with the full surname. The log thus keeps the text that the field could not hold.
  EXPECT_TRUE(text.contains(QStringLiteral("Cut: long.vcf, line 1, Ref Ola %1: Surname \"%1\"").arg(surname)))
      << text.toStdString();
  EXPECT_TRUE(text.contains(
      QStringLiteral("EMail \"%1\" is longer than its 50 characters; kept \"%2\"").arg(email, email.left(50))))
      << text.toStdString();
  EXPECT_TRUE(log->Summary().contains(QStringLiteral("1 record(s) had text longer than its field")))
      << log->Summary().toStdString();
  // The row is looked up by the first 50 characters, the surname as it was stored.
  EXPECT_EQ(contact(surname.left(50))["EMail"], email.left(50));

  ASSERT_TRUE(write(f)) << log->Lines().join('\n').toStdString();
  EXPECT_EQ(log->Count(ReadInDecision::Added), 0) << log->Lines().join('\n').toStdString();
  EXPECT_EQ(rows("CONTACT"), 1);
  // The shared cards of real address books, read twice: the second read adds no one.
  int before = rows("CONTACT");
  for (const char *name :
       {"John_Doe_ANDROID.vcf", "John_Doe_EVOLUTION.vcf", "John_Doe_GMAIL.vcf", "John_Doe_IPHONE.vcf",
        "John_Doe_MS_OUTLOOK.vcf", "outlook-2003.vcf", "rfc2426-example.vcf", "rfc6350-example.vcf"}) {
    const ContactImportFile real = ParseVCardContacts(vcardReferenceFile(QLatin1String(name)), QLatin1String(name));
    ASSERT_TRUE(write(real)) << name;
    const int added = rows("CONTACT");
    ASSERT_TRUE(write(real)) << name;
    // Each file is compared with the count after its own first read, so a contact that an earlier
    // file brought in does not matter.
    EXPECT_EQ(rows("CONTACT"), added) << name << ": added again\n" << log->Lines().join('\n').toStdString();
    // Not strictly more: a file may hold only contacts that are already there from the files
    // before it.
    EXPECT_GE(added, before) << name;
    before = added;
  }
}

TEST_F(ContactImportTest, AnotherSalespersonsContactIsLoggedAndSkipped) {
  // The same link code as the first record, but owned by ZZ while the importing salesperson is KH.
  addRow("CONTACT", {{"Code", 900}, {"Surname", "Hart"}, {"Sper", "ZZ"}, {"LinkCode", "77"}});
  const ContactImportFile f = ParseRealNZContacts(
      realNZRecord({{"SEQ", "77"}, {"LNAME", "Hart"}}) + realNZRecord({{"SEQ", "78"}, {"LNAME", "Kerr"}}), "r.txt",
      QString(), false);
  // A contact skipped for its owner is not a failure, so write still returns true and the second
  // record is added.
  ASSERT_TRUE(write(f)) << log->Lines().join('\n').toStdString();
  EXPECT_EQ(log->Count(ReadInDecision::Skipped), 1);
  EXPECT_EQ(log->Count(ReadInDecision::Added), 1);
  EXPECT_TRUE(log->Lines().join('\n').contains(QStringLiteral("belongs to salesperson ZZ")));
  EXPECT_EQ(rows("CONTACT", QStringLiteral("LinkCode = '77'")), 1) << "never inserted again";
  EXPECT_EQ(contact("Hart")["Status"], QString()) << "left as it is";
  // Acting as the office the same contact is updated.
  UserPermission()->ActingAsOffice = true;
  ASSERT_TRUE(write(f));
  // Only one: the other contact was stored by the first write and has nothing to change.
  EXPECT_EQ(log->Count(ReadInDecision::Updated), 1);
  EXPECT_EQ(contact("Hart")["Status"], QStringLiteral("V"));
  EXPECT_EQ(rows("CONTACT"), 2);
}

TEST_F(ContactImportTest, AFailureMidRecordKeepsEarlierRecordsAndNothingOfThatOne) {
  const QByteArray csv = "1,Able,09 1\n2,Baker,09 2\n3,Cole,09 3\n";
  const ContactImportFile f =
      ParseCsvContacts(csv, "c.csv", {"LinkCode", "Surname", "Ph1"}, {}, false, {"LinkCode", "Surname", "Ph1"});
  ASSERT_TRUE(f.ok());
  // Index 1 is the second record, the one for Baker. It fails after it was written, so the absence
  // of its row below shows that the record was undone.
  EXPECT_FALSE(write(f, 1));
  // Able before it and Cole after it: one bad record does not end the run.
  EXPECT_EQ(rows("CONTACT"), 2);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Surname = 'Baker'")), 0);
  EXPECT_EQ(log->Count(ReadInDecision::Error), 1);
  EXPECT_TRUE(log->Lines().join('\n').contains(QStringLiteral("the disk was pulled")));
  // Read again whole: Baker comes in, the other two are found by their link codes.
  ASSERT_TRUE(write(f));
  EXPECT_EQ(rows("CONTACT"), 3);
  EXPECT_EQ(log->Count(ReadInDecision::Added), 1);
}

TEST_F(ContactImportTest, ARefusedFileChangesNoRow) {
  addRow("CONTACT", {{"Code", 5}, {"Surname", "Kept"}, {"Sper", "KH"}});
  // The first line is good and the second opens a quote that never closes, so the file is refused
  // whole, Able included.
  const ContactImportFile f =
      ParseCsvContacts("1,Able\n2,\"Baker\n", "c.csv", {"LinkCode", "Surname"}, {}, false, {"LinkCode", "Surname"});
  ASSERT_FALSE(f.ok());
  // With no records the loop does not run and write returns true; callers must look at ok() to
  // know that a file was refused.
  EXPECT_TRUE(write(f)) << "nothing to write";
  EXPECT_EQ(rows("CONTACT"), 1);
}

// ---- A save that fails, and two workstations reading the same file

// A contact whose save fails (a conflict, the server gone) is logged as that record's error: the
// salesperson filter comes back without posting the failed contact again, and the program goes on.
TEST_F(ContactImportTest, AFailedSaveIsLoggedAndTheSalespersonFilterComesBack) {
  const ContactImportFile f =
      ParseCsvContacts("1,Able\n2,Baker\n", "c.csv", {"LinkCode", "Surname"}, {}, false, {"LinkCode", "Surname"});
  ASSERT_TRUE(f.ok());
  T__dmRead &dm = Create_dmRead();
  // Makes sure the filter is on to begin with, or finding it on at the end would prove nothing.
  ASSERT_TRUE(dm.Contact.filtered());
  const auto rules = dm.Contact.beforePost;
  // The handler in place is copied and called for the other contacts, so they still go through the
  // contact rules; replacing it outright would store them without.
  dm.Contact.beforePost = [rules](db::Dataset &ds) {
    if (ds.field("Surname").asString() == QLatin1String("Able"))
      throw db::DbError(db::DbErrorKind::Conflict, QStringLiteral("the record was changed by another user"),
                        QStringLiteral("CONTACT"));
    if (rules)
      rules(ds);
  };
  EXPECT_FALSE(write(f));
  EXPECT_EQ(log->Count(ReadInDecision::Error), 1);
  // A conflict concerns one record only, so the next one is still written.
  EXPECT_EQ(log->Count(ReadInDecision::Added), 1);
  EXPECT_TRUE(log->Lines().join('\n').contains(QStringLiteral("the record was changed by another user")));
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Surname = 'Able'")), 0);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Surname = 'Baker'")), 1);
  EXPECT_TRUE(dm.Contact.filtered()) << "the filter is back";
  // Browse shows that the failed contact is not left half edited, where the next move or filter
  // change could post it again.
  EXPECT_EQ(dm.Contact.state(), db::DatasetState::Browse);
}

// The server goes away mid read-in: the read stops at that record with the reason logged, the
// records before it kept and nothing after it tried.
TEST_F(ContactImportTest, ALostConnectionStopsTheReadWithTheRecordsBeforeItKept) {
  const ContactImportFile f = ParseCsvContacts("1,Able\n2,Baker\n3,Cole\n", "c.csv", {"LinkCode", "Surname"}, {}, false,
                                               {"LinkCode", "Surname"});
  ASSERT_TRUE(f.ok());
  T__dmRead &dm = Create_dmRead();
  const auto rules = dm.Contact.beforePost;
  // As in the test above, but the error is of the Connection kind. The kind alone makes the
  // difference between going on to the next record and stopping.
  dm.Contact.beforePost = [rules](db::Dataset &ds) {
    if (ds.field("Surname").asString() == QLatin1String("Baker"))
      throw db::DbError(db::DbErrorKind::Connection, db::kConnectionLostMessage, QStringLiteral("CONTACT"));
    if (rules)
      rules(ds);
  };
  EXPECT_FALSE(write(f));
  EXPECT_EQ(rows("CONTACT"), 1);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Surname = 'Able'")), 1);
  // write still hands over Cole after the failure, so the refusal to go on lies in the records
  // object, and it adds no second error.
  EXPECT_EQ(log->Count(ReadInDecision::Error), 1) << "one error, not one per record left";
  EXPECT_FALSE(log->Complete());
  EXPECT_TRUE(log->Lines().join('\n').contains(
      QStringLiteral("Stopped: The connection to the database server was lost at c.csv, line 2")))
      << log->Lines().join('\n').toStdString();
}

// Another workstation reads the same file at the same moment: its record is written and held
// uncommitted while this one reads the same record. This one's match waits for the other's commit,
// finds the contact and adds nothing.
TEST_F(ContactImportTest, TheSameFileOnTwoWorkstationsAtOnceAddsEachContactOnce) {
  const ContactImportFile f = ParseCsvContacts("1,Able,09 1\n", "c.csv", {"LinkCode", "Surname", "Ph1"}, {}, false,
                                               {"LinkCode", "Surname", "Ph1"});
  ASSERT_TRUE(f.ok());
  // Tells this thread that the other one has its row written; atomic because both threads use it.
  std::atomic<bool> written{false};
  std::string otherError;
  std::thread other([&] {
    try {
      // The other workstation has its own data module, log and writer, and shares only the parsed
      // file, which neither side changes.
      T__dmRead dm;
      TReadInLog otherLog(QStringLiteral("Contact import"));
      TReadInRecords records(dm, otherLog);
      TContactImportWriter writer(dm, otherLog);
      if (!records.Write(f.records[0].place, [&] {
            writer.Write(f.records[0]);
            written = true;
            // Still inside the callback, so the record is not committed yet. The pause keeps it so
            // long enough for this thread to begin on the same record.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
          }))
        otherError = otherLog.Lines().join('\n').toStdString();
    } catch (const std::exception &e) {
      // An exception that left the thread function would end the whole program, so it is kept as
      // text and checked after the join.
      otherError = e.what();
    }
    // Set again for the case that the write failed before reaching it; otherwise the wait below
    // would run its full length.
    written = true;
    // Called on this thread once its data module is gone with the try block, so nothing is still
    // using what it closes.
    db::closeConnections();
  });
  // At most 500 waits of 10 ms, about 5 seconds, so a thread that gets stuck early does not hold
  // this loop forever.
  for (int i = 0; i < 500 && !written; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool ok = write(f);
  // Joined before otherError is read, as that string has no lock of its own, and before anything
  // can leave the test while the thread is running.
  other.join();
  EXPECT_EQ(otherError, std::string());
  EXPECT_TRUE(ok) << log->Lines().join('\n').toStdString();
  EXPECT_EQ(rows("CONTACT", QStringLiteral("LinkCode = '1'")), 1);
  // The log is this side's: it matched the other's contact and added none, while the row count
  // above shows that the contact is there once.
  EXPECT_EQ(log->Count(ReadInDecision::Added), 0);
}

}  // namespace
}  // namespace kivo::test
