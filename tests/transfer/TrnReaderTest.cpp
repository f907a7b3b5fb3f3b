// The legacy transfer files: checked whole first, then written one record at a time; refused files
// change nothing, a second read adds nothing, a failure keeps the records before it.
#include "TransferFixture.h"

#include "transfer/TrnReader.h"

#include "data/core/KivoGlobalData.h"

#include <QBuffer>
#include <QDateTime>

namespace kivo::test {
namespace {

// Text placed at 1-based columns of a line.
class Line {
public:
  // Pads a short line with blanks up to the column, then writes over what stands there and keeps
  // the text beyond it. Line().at(1, "NEW").at(5, "15/03/2024") pads three letters to four and
  // puts the date in columns 5 to 14. Where two texts overlap, the later call wins.
  Line &at(int column, const QString &text) {
    if (m_text.size() < column - 1)
      m_text += QString(column - 1 - m_text.size(), QLatin1Char(' '));
    m_text = m_text.left(column - 1) + text + m_text.mid(column - 1 + text.size());
    return *this;
  }
  operator QString() const { return m_text; }

private:
  QString m_text;
};

// A transfer file with a ten-character header date (every later date column two wider).
struct TrnBuilder {
  // Changes the header alone: the columns of the records stay as placed for ten-character dates,
  // whatever is set here.
  QString date = QStringLiteral("15/03/2024");
  // Kept as text, so that a test can write a count that is no number.
  QString n = QStringLiteral("130");
  QStringList listings;
  QStringList alterations;
  QStringList activities;

  TrnBuilder &listing(const QString &ref, const QMap<int, QString> &values, int lines = 130) {
    listings << Line().at(1, "NEW").at(5, "15/03/2024").at(16, ref);
    for (int i = 1; i <= lines; ++i)
      listings << (i == 1 ? ref : values.value(i));
    return *this;
  }
  TrnBuilder &alteration(const QString &code, const QString &when, const QString &ref, const QString &oldValue,
                         const QString &newValue) {
    // The old value has columns 41 to 101; a longer one would be overwritten from column 102 by
    // the new value.
    alterations << Line().at(1, code).at(5, when).at(32, ref).at(41, oldValue).at(102, newValue);
    return *this;
  }
  TrnBuilder &activity(const QString &ref, const QString &link, const QString &when, const QString &type,
                       const QString &description) {
    // The link code has columns 19 to 24 before the blank and the date at 26, so a code given with
    // its trailing blanks, as "AB12  ", fills its six columns exactly.
    activities << Line().at(10, ref).at(19, link).at(26, when).at(37, type).at(39, description);
    return *this;
  }
  QByteArray bytes() const {
    QStringList all{"KIVORA TRANSFER", "OFFICE", Line().at(1, "Date:").at(7, date),
                    Line().at(1, "Lines per listing").at(33, n)};
    // END is written even when there are no listings, and the blank line and the ACTIVITY heading
    // even when there are no activities.
    all << listings << "END" << alterations << ""
        << "ACTIVITY" << activities;
    // Latin-1 writes one byte a character and agrees with Windows-1252 on the accented letters
    // used here. The last line gets its line break too, so bytes a test appends stand after it.
    return all.join("\r\n").toLatin1() + "\r\n";
  }
};

QMap<int, QString> standardValues(const QString &suburb = QStringLiteral("REMUERA")) {
  return {{2, "$450,000 NEW"}, {3, "A"},  {4, "TBA"},         {5, "01/03/2024"}, {6, "main st"},   {7, "12"},
          {8, suburb},         {9, "KH"}, {11, "01/02/2024"}, {12, "Jones"},     {13, "Mr Jones"}, {14, "Mr A"},
          {15, "5 Vendor Rd"}, {17, "3"}, {38, "Y"},          {59, "2"},         {76, "great"},    {77, "sunny"}};
}

class TrnReaderTest : public ReadInTest {
protected:
  void SetUp() override {
    // The base set-up comes first, as the row below needs the fresh tables.
    ReadInTest::SetUp();
    // "Y" lets the standard listings in. A listing from a suburb that is not in the table is left
    // out, and the suburb is added with "N".
    addRow("SUBURBS",
           {{"Suburb", "REMUERA"}, {"FromREINZ", "N"}, {"FromListingTransfers", "Y"}, {"OnMarketShare", "N"}});
  }
  // Checks and reads one file as the read-in does, from the file itself; the check must pass.
  bool read(const QByteArray &bytes, bool alterations = true) {
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    TrnFile trn;
    // An EXPECT, so a refused file fails the test but the read below still runs. The buffer is not
    // rewound here between the check and the read.
    EXPECT_TRUE(ParseTrnStream(file, QStringLiteral("kivovd.trn"), trn, {})) << trn.error.toStdString();
    // A new log for each read: what a test looks up afterwards belongs to its latest read alone.
    log = std::make_unique<TReadInLog>(QStringLiteral("Transfer file read-in"));
    TTrnReader reader(Create_dmRead(), *log);
    reader.ReadAlterations = alterations;
    return reader.Read(file, trn);
  }
  // Opens SYSTEM anew, so a change made through another connection is seen. The date is invalid as
  // long as no read has stamped it.
  static QDate lastTransfer() {
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    return sys.field("LastTransfer").asDate();
  }
  std::unique_ptr<TReadInLog> log;
};

// ---- Parsing

struct HeaderCase {
  const char *name;
  QString date;
  QString n;
  int lines;  // value lines written per record
  bool accepted;
  // The 1-based file line the parse stops at, or 0 for an accepted file.
  int errorLine;
};

// GoogleTest finds this by the argument's namespace and prints the case's name in failure messages
// instead of the bytes of the struct.
void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.name; }

class TrnHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(TrnHeaderTest, RefusesWhatItCannotRead) {
  const HeaderCase &c = GetParam();
  TrnBuilder b;
  b.date = c.date;
  b.n = c.n;
  b.listing("AB1", standardValues(), c.lines);
  TrnFile trn;
  EXPECT_EQ(ParseTrnFile(b.bytes(), QStringLiteral("kivovd.trn"), trn), c.accepted) << trn.error.toStdString();
  EXPECT_EQ(trn.errorLine, c.errorLine);
  if (c.accepted) {
    ASSERT_EQ(trn.listings.size(), 1);
    // With a count of 131 the record keeps no more than kTrnValueLines values, yet the extra line
    // must still be read past, or it would be taken for the start of the next record.
    EXPECT_EQ(trn.listings[0].values.size(), qMin(c.n.toInt(), kTrnValueLines));
    // Taken from the first value line, which does not depend on the width of the header date.
    EXPECT_EQ(trn.listings[0].value(1), QStringLiteral("AB1"));
  }
}

INSTANTIATE_TEST_SUITE_P(Transfer, TrnHeaderTest,
                         testing::Values(HeaderCase{"Standard", "15/03/2024", "130", 130, true, 0},
                                         HeaderCase{"TwoDigitYear", "15/03/24", "130", 130, true, 0},
                                         HeaderCase{"NZero", "15/03/2024", "0", 130, false, 4},
                                         HeaderCase{"NNotANumber", "15/03/2024", "x", 130, false, 4},
                                         HeaderCase{"NPast130ReadAndIgnored", "15/03/2024", "131", 131, true, 0},
                                         HeaderCase{"RecordCutShort", "15/03/2024", "130", 100, false, 5},
                                         HeaderCase{"DateNotADate", "1x/03/2024", "130", 130, false, 3}));

TEST(TrnParse, ColumnsFollowTheHeaderDateWidth) {
  TrnBuilder b;
  b.listing("AB1", standardValues());
  b.alteration("CP", "20/03/2024", "AB1", "450000", "440000");
  b.activity("AB1", "AB12  ", "21/03/2024", "N", "Rang the vendor");
  TrnFile trn;
  ASSERT_TRUE(ParseTrnFile(b.bytes(), QStringLiteral("kivovd.trn"), trn)) << trn.error.toStdString();
  EXPECT_TRUE(trn.tenCharacterDates);
  EXPECT_EQ(trn.transferDate, QDate(2024, 3, 15));
  ASSERT_EQ(trn.alterations.size(), 1);
  EXPECT_EQ(trn.alterations[0].code, QStringLiteral("CP"));
  // The ref's columns run on to 40, so the blanks after "AB1" have been trimmed off.
  EXPECT_EQ(trn.alterations[0].ref, QStringLiteral("AB1"));
  EXPECT_EQ(trn.alterations[0].oldValue, QStringLiteral("450000"));
  EXPECT_EQ(trn.alterations[0].newValue, QStringLiteral("440000"));
  ASSERT_EQ(trn.activities.size(), 1);
  // Unlike the ref, the link code keeps its trailing blanks; the contact look-up has to trim it.
  EXPECT_EQ(trn.activities[0].linkCode, QStringLiteral("AB12  "));
  EXPECT_EQ(trn.activities[0].type, QStringLiteral("N"));
  EXPECT_EQ(trn.activities[0].description, QStringLiteral("Rang the vendor"));
}

// Every record of a file read `block` bytes at a time, as text.
QStringList trnRecordsByBlock(const QByteArray &bytes, qsizetype block) {
  QBuffer file;
  file.setData(bytes);
  file.open(QIODevice::ReadOnly);
  QStringList out;
  const QChar sep(u'|');
  // One handler each for listings, alterations and activities. The comma operator lets a lambda
  // append its record and then return true. Each text starts with the record's line number, so a
  // record counted at the wrong line shows up as a difference too.
  const TrnRecordHandlers keep{
      [&](const TrnFile &, const TrnListing &l) {
        return out << QStringLiteral("L%1:").arg(l.line) + l.values.join(sep), true;
      },
      [&](const TrnFile &, const TrnAlteration &a) {
        return out << QStringList{QString::number(a.line),
                                  a.code,
                                  a.dateText,
                                  a.ref,
                                  a.oldValue,
                                  a.newValue,
                                  a.heading,
                                  a.text,
                                  a.features}
                          .join(sep),
               true;
      },
      [&](const TrnFile &, const TrnActivity &a) {
        return out << QStringList{QString::number(a.line), a.ref, a.linkCode, a.dateText, a.type, a.description}.join(
                   sep),
               true;
      }};
  TrnFile trn;
  EXPECT_TRUE(ParseTrnStream(file, QStringLiteral("kivovd.trn"), trn, keep, nullptr, block))
      << block << ": " << trn.error.toStdString();
  return out;
}

TEST(TrnParse, ReadABlockAtATimeGivesTheRecordsOfTheWholeFile) {
  // Windows-1252 text with CR LF line ends, an advert over several lines and end-of-file marks
  // after the last line break.
  TrnBuilder b;
  QMap<int, QString> values = standardValues();
  // Each accented letter is one byte above 0x7F in the file, so a wrong decoding would change the
  // text.
  values[77] = QStringLiteral("Caf\u00e9 and p\u00e2tisserie nearby");
  b.listing("AB1", values).listing("AB2", standardValues());
  b.alteration("ADP", "20/03/2024", "AB1", "", "");
  // The first line after the ADP line is the heading, then comes the text up to a line with the
  // end mark, then the features up to the next mark. Here "and a garden" shares its line with the
  // mark, and the expected text is "Three bedrooms" without it.
  b.alterations << "A sunny home"
                << "Three bedrooms"
                << "and a garden @@@@@@@@@@@"
                << "Garage"
                << "@@@@@@@@@@@";
  b.alteration("CP", "20/03/2024", "AB2", "450000", "440000");
  b.activity("AB1", "AB12  ", "21/03/2024", "N", "Rang the vendor");
  b.activity("AB2", "AB13  ", "22/03/2024", "P", "Open home");
  const QByteArray bytes = b.bytes() + "\x1a\x1a";
  // Makes sure the sample really holds a CR LF and an accented byte; without them the block
  // comparisons below would prove less.
  ASSERT_TRUE(bytes.contains("\r\n") && bytes.contains('\xe9'));

  TrnFile whole;
  ASSERT_TRUE(ParseTrnFile(bytes, QStringLiteral("kivovd.trn"), whole)) << whole.error.toStdString();
  ASSERT_EQ(whole.listings.size(), 2);
  EXPECT_EQ(whole.listings[0].line, 5);
  EXPECT_EQ(whole.listings[0].value(77), QStringLiteral("Caf\u00e9 and p\u00e2tisserie nearby"));
  // The first listing takes its own line and 130 value lines, 5 to 135, so the second starts at
  // 136.
  EXPECT_EQ(whole.listings[1].line, 5 + 131);
  ASSERT_EQ(whole.alterations.size(), 2);
  EXPECT_EQ(whole.alterations[0].heading, QStringLiteral("A sunny home"));
  EXPECT_EQ(whole.alterations[0].text, QStringLiteral("Three bedrooms"));
  EXPECT_EQ(whole.alterations[0].features, QStringLiteral("Garage"));
  EXPECT_EQ(whole.alterations[1].newValue, QStringLiteral("440000"));
  ASSERT_EQ(whole.activities.size(), 2);  // the end-of-file marks are no activity
  EXPECT_EQ(whole.activities[1].description, QStringLiteral("Open home"));
  for (const TrnListing &l : std::as_const(whole.listings))
    for (const QString &v : l.values)
      EXPECT_FALSE(v.contains(QLatin1Char('\r')) || v.contains(QChar(0x1a)));

  // Blocks that end inside a line, inside a CR LF, between the end-of-file marks, and one block
  // for the whole file: the same records.
  const QStringList expected = trnRecordsByBlock(bytes, bytes.size() + 1);
  // Two listings, two alterations and two activities, in file order, so index 2 is the ADP
  // alteration.
  ASSERT_EQ(expected.size(), 6);
  // Sections count from 0: line, code, date, ref, old and new value are 0 to 5, so section 6
  // onwards is heading, text and features.
  EXPECT_EQ(expected[2].section(QLatin1Char('|'), 6), QStringLiteral("A sunny home|Three bedrooms|Garage"));
  for (const qsizetype block : {1, 2, 3, 7, 64, 131, 4096})
    EXPECT_EQ(trnRecordsByBlock(bytes, block), expected) << "block " << block;
  // A line break that is the last byte of a block, checked directly.
  const qsizetype breakAt = bytes.indexOf("\r\n", bytes.indexOf("Caf")) + 1;
  EXPECT_EQ(trnRecordsByBlock(bytes, breakAt + 1), expected);
  EXPECT_EQ(trnRecordsByBlock(bytes, breakAt), expected);
}

TEST(TrnParse, AFileCutShortIsRefusedBeforeAnyRecordIsHandedOn) {
  TrnBuilder b;
  b.listing("AB1", standardValues()).listing("AB2", standardValues(), 100);
  QBuffer file;
  file.setData(b.bytes());
  file.open(QIODevice::ReadOnly);
  int handed = 0;
  // The later handlers stay empty, as the parse fails before it reaches an alteration or an
  // activity.
  const TrnRecordHandlers count{[&](const TrnFile &, const TrnListing &) { return ++handed, true; }, {}, {}};
  TrnFile trn;
  // The check without handlers refuses it; a parse with them refuses it too, the record before the
  // cut having been handed on (the read-in checks first).
  EXPECT_FALSE(ParseTrnStream(file, QStringLiteral("kivovd.trn"), trn, {}, nullptr, 16));
  EXPECT_EQ(trn.errorLine, 5 + 131);
  EXPECT_EQ(handed, 0);
  // The same buffer again without a rewind: the parse has to start from the beginning for the same
  // error line to come out.
  EXPECT_FALSE(ParseTrnStream(file, QStringLiteral("kivovd.trn"), trn, count, nullptr, 16));
  EXPECT_EQ(trn.errorLine, 5 + 131);
}

TEST(TrnParse, TextConversions) {
  // The currency sign, the comma and the words after the number are dropped; text without a number
  // gives 0 rather than an error.
  EXPECT_EQ(TrnMoney(QStringLiteral("$450,000 NEW")), 450000.0);
  EXPECT_EQ(TrnMoney(QStringLiteral("TBA")), 0.0);
  EXPECT_EQ(TrnMoney(QStringLiteral("offers")), 0.0);
  EXPECT_EQ(TrnStreet(QStringLiteral(" main st")), QStringLiteral("Main Street"));
  // "st" is written out in the middle of a name as well as at its end.
  EXPECT_EQ(TrnStreet(QStringLiteral("high st north")), QStringLiteral("High Street North"));
  // The day comes first and the two-digit year 07 is 2007; a day the month does not have gives an
  // invalid date instead of rolling over.
  EXPECT_EQ(TrnDate(QStringLiteral("03/03/07")), QDate(2007, 3, 3));
  EXPECT_FALSE(TrnDate(QStringLiteral("31/02/2007")).isValid());
  TrnListing l;
  l.values = QStringList(130, QString());
  for (const auto &[line, code, expected] : {std::tuple{59, "2", "Double garage"},
                                             {59, "d", "Double garage"},
                                             {59, "X", ""},
                                             {41, "k", "Kitchen/Dining Area"}}) {
    l.values.fill(QString());
    l.values[line - 1] = QString::fromLatin1(code);
    EXPECT_EQ(TrnFeaturesText(l, {}), QString::fromLatin1(expected)) << line << code;
  }
  l.values.fill(QString());
  l.values[75] = "great";
  l.values[76] = "sunny";
  l.values[103] = "yes";
  QStringList labels(19);
  labels[5] = "Pool: ";
  EXPECT_EQ(TrnCommentsText(l, labels), QStringLiteral("Cmt: great,    sunny,    Pool: yes"));
}

// ---- Writing

TEST_F(TrnReaderTest, ReadsListingsAlterationsAndActivitiesAndASecondReadAddsNothing) {
  // The link code is stored without blanks while the file has "AB12  ", and the contact belongs to
  // another salesperson than the signed-in KH.
  addRow("CONTACT", {{"Code", 900}, {"Surname", "Other"}, {"Sper", "ZZ"}, {"LinkCode", "AB12"}});
  TrnBuilder b;
  b.listing("AB1", standardValues());
  b.listing("AB2", standardValues(QStringLiteral("Ponsonby")));  // not read in: suburb added "N"
  b.alteration("CP", "20/03/2024", "AB1", "450000", "440000");
  b.alteration("ST", "20/03/2024", "AB1", "A", "S");
  b.activity("AB1", "AB12  ", "21/03/2024", "N", "Rang the vendor");
  b.activity("", "AB12  ", "22/03/2024", "V", "Viewed");

  ASSERT_TRUE(read(b.bytes()));
  EXPECT_EQ(log->Count(ReadInDecision::Error), 0) << log->Lines().join('\n').toStdString();
  EXPECT_EQ(rows("LISTINGS"), 1);
  EXPECT_EQ(rows("SUBURBS", "Suburb = 'PONSONBY' and FromListingTransfers = 'N'"), 1);
  db::Table l(QStringLiteral("LISTINGS"));
  l.open();
  ASSERT_TRUE(l.locate(QStringLiteral("Ref"), QStringLiteral("AB1")));
  // The listing record brings 450000 and the CP alteration after it sets 440000, so this also
  // shows that alterations are applied after the listings.
  EXPECT_EQ(l.field("CurrPrice").asFloat(), 440000.0);
  EXPECT_EQ(l.field("ListPrice").asFloat(), 0.0);
  EXPECT_EQ(l.field("Status").asString(), QStringLiteral("S"));
  // The date of the ST alteration replaces the 01/03/2024 of the listing record.
  EXPECT_EQ(l.field("StatusDate").asDate(), QDate(2024, 3, 20));
  EXPECT_EQ(l.field("GroupId").asString(), QStringLiteral("U")) << "the listing rules ran";
  EXPECT_EQ(l.field("StreetShort").asString(), QStringLiteral("Main Street"));
  {
    db::Table ad(QStringLiteral("ADTEXT"));
    ad.open();
    // One advert for AB1 and none for AB2, whose suburb kept it out.
    ASSERT_EQ(ad.recordCount(), 1);
    EXPECT_EQ(ad.field("Features").asString(), QStringLiteral("Separate Lounge,    Double garage"));
    EXPECT_EQ(ad.field("OtherFeatures").asString(), QStringLiteral("Cmt: great,    sunny"));
    EXPECT_EQ(ad.field("Listing").asInteger(), l.field("Code").asInteger());
  }
  {
    db::Table v(QStringLiteral("CONTACT"));
    v.open();
    ASSERT_TRUE(v.locate(QStringLiteral("Surname"), QStringLiteral("Jones")));
    // "VEND" from the listing record, then the vendor rules follow the "ST" alteration to sold.
    EXPECT_TRUE(v.field("TypeID").asString().startsWith(QStringLiteral("VESA")))
        << v.field("TypeID").asString().toStdString();
    EXPECT_EQ(v.field("Status").asString(), QStringLiteral("D"));
    EXPECT_EQ(v.field("StNo").asString(), QStringLiteral("5"));
    EXPECT_EQ(v.field("Code").asInteger(), l.field("Vendor").asInteger());
  }
  // The alteration recorded once, the activities with the contact found by its trimmed link code.
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("TypeID = 'F' and AltType = 'CP'")), 1);
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("Contact = 900 and Description = 'Rang the vendor'")), 1);
  // Here the link code goes in front of the description in brackets, with its blanks untrimmed.
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("Contact = 900 and Description = '(AB12  ) Viewed'")), 1);
  // The header's date, not that of the latest alteration or activity in the file.
  EXPECT_EQ(lastTransfer(), QDate(2024, 3, 15));

  // Counts taken after the first read, so the second is measured against what was really stored.
  // They include the suburb added for AB2.
  const int listings = rows("LISTINGS"), properties = rows("PROPERTY"), contacts = rows("CONTACT"),
            activities = rows("ACTIVITY"), adverts = rows("ADTEXT"), suburbs = rows("SUBURBS");
  ASSERT_TRUE(read(b.bytes()));
  EXPECT_EQ(rows("LISTINGS"), listings);
  EXPECT_EQ(rows("PROPERTY"), properties);
  EXPECT_EQ(rows("CONTACT"), contacts);
  EXPECT_EQ(rows("ACTIVITY"), activities);
  EXPECT_EQ(rows("ADTEXT"), adverts);
  EXPECT_EQ(rows("SUBURBS"), suburbs);
  // The log is that of the second read, so the rows added by the first do not count.
  EXPECT_EQ(log->Count(ReadInDecision::Added), 0) << log->Lines().join('\n').toStdString();
}

// A street and key details longer than their fields are cut as they are stored: the log names each
// with its listing, the summary counts the listing, and a second read finds the listing's property
// again.
TEST_F(TrnReaderTest, TextLongerThanItsFieldIsNamedInTheLog) {
  // 51 characters for a field the log reports as too short; the check below makes sure of it
  // should the text be edited.
  const QString street = QStringLiteral("Great South Western Motorway Service Lane Extension");
  const QString keys = QStringLiteral("Keys with the neighbour at number 14, ring first, the dog is friendly");
  ASSERT_GT(street.size(), 30);
  ASSERT_GT(keys.size(), 40);
  QMap<int, QString> values = standardValues();
  values[6] = street;
  values[29] = keys;
  TrnBuilder b;
  b.listing("AB1", values);
  ASSERT_TRUE(read(b.bytes()));
  EXPECT_EQ(log->Count(ReadInDecision::Error), 0) << log->Lines().join('\n').toStdString();
  const QString text = log->Text();
  EXPECT_TRUE(text.contains(QStringLiteral("Cut: kivovd.trn, line 5, Ref AB1: Street \"%1\"").arg(street)))
      << text.toStdString();
  // The text kept is the first 40 characters, "Keys with the neighbour at number 14, ri".
  EXPECT_TRUE(text.contains(
      QStringLiteral("KeyDetails \"%1\" is longer than its 40 characters; kept \"%2\"").arg(keys, keys.left(40))))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("StreetShort"))) << "a short copy is short by design";
  // Two fields were cut, but both in one listing: the count is of records, not of fields.
  EXPECT_EQ(log->CutRecords(), 1);
  EXPECT_TRUE(log->Summary().contains(QStringLiteral("1 record(s) had text longer than its field")));
  ASSERT_TRUE(read(b.bytes()));
  EXPECT_EQ(rows("LISTINGS"), 1);
  // The stored street is the cut one, so the second read has to match on the cut text; looking for
  // all 51 characters would miss the row and add a property.
  EXPECT_EQ(rows("PROPERTY"), 1);
}

// Old DOS copies end the file with Ctrl-Z: it is no activity line of its own.
TEST_F(TrnReaderTest, AnEndOfFileMarkIsNoLine) {
  addRow("CONTACT", {{"Code", 900}, {"Surname", "Other"}, {"Sper", "KH"}, {"LinkCode", "AB12"}});
  TrnBuilder b;
  b.listing("AB1", standardValues());
  b.activity("AB1", "AB12  ", "21/03/2024", "N", "Rang the vendor");
  // The mark comes after the last line break, so it would otherwise make a line of its own in the
  // activity part.
  for (const QByteArray &end : {QByteArray("\x1a"), QByteArray("\x1a\x1a")}) {
    TrnFile trn;
    ASSERT_TRUE(ParseTrnFile(b.bytes() + end, QStringLiteral("kivovd.trn"), trn)) << trn.error.toStdString();
    EXPECT_EQ(trn.activities.size(), 1);
  }
  ASSERT_TRUE(read(b.bytes() + "\x1a"));
  // A mark taken for an activity without a type or contact could show up here as a skipped record.
  EXPECT_EQ(log->Count(ReadInDecision::Skipped), 0) << log->Lines().join('\n').toStdString();
  EXPECT_EQ(log->Count(ReadInDecision::Error), 0) << log->Lines().join('\n').toStdString();
}

TEST_F(TrnReaderTest, AFailingRecordKeepsTheOnesBeforeItAndLeavesLastTransfer) {
  TrnBuilder b;
  b.listing("AB1", standardValues());
  QMap<int, QString> bad = standardValues();
  // The file still passes the check, which looks at its structure; the bad status date is found
  // when the record is written.
  bad[5] = "not a date";
  b.listing("AB2", bad);
  b.listing("AB3", standardValues());
  EXPECT_FALSE(read(b.bytes()));
  // AB1 stays and AB3 is not reached: the read stops at the first record that fails.
  EXPECT_EQ(rows("LISTINGS"), 1);
  EXPECT_EQ(rows("PROPERTY"), 1);
  EXPECT_EQ(rows("CONTACT"), 1);
  EXPECT_EQ(rows("ADTEXT"), 1);
  // Left unset, so a read that stopped halfway does not pass for a finished transfer.
  EXPECT_FALSE(lastTransfer().isValid());
  EXPECT_TRUE(log->Summary().contains(QStringLiteral("Error at kivovd.trn")));
  EXPECT_TRUE(log->Lines().join('\n').contains(QStringLiteral("Ref AB2: the status date \"not a date\" is not a date")))
      << log->Lines().join('\n').toStdString();
}

// A read to its end stamps the file's date whatever SYSTEM held when the program last read it:
// here another workstation or a tool set the date back after the first read of the same file.
class TrnReaderStampTest : public TrnReaderTest, public testing::WithParamInterface<ChangedElsewhere> {};

TEST_P(TrnReaderStampTest, AReadToItsEndStampsTheFilesDateOverAChangeMadeElsewhere) {
  TrnBuilder b;
  b.listing("AB1", standardValues());
  ASSERT_TRUE(read(b.bytes()));
  ASSERT_EQ(lastTransfer(), QDate(2024, 3, 15));
  configureSecondWorkstation(QStringLiteral("KIVO_WS2"));
  // A fatal failure inside the helper would only return from it; this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(
      setOnlyRowElsewhere(GetParam(), QStringLiteral("KIVO_WS2"), "SYSTEM", "LastTransfer", QDate(2024, 1, 2)));
  // Makes sure the change is visible here before the second read, or the stamp checked below could
  // be the one left by the first.
  ASSERT_EQ(lastTransfer(), QDate(2024, 1, 2));

  EXPECT_TRUE(read(b.bytes())) << log->Lines().join('\n').toStdString();
  EXPECT_EQ(lastTransfer(), QDate(2024, 3, 15));
  // The user's copy in memory must follow the stored date; a plain date becomes midnight of that
  // day.
  EXPECT_EQ(UserPermission()->LastTransfer, QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
}

// The function at the end turns the change into the test's name suffix, which GoogleTest requires
// to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Transfer, TrnReaderStampTest,
                         testing::Values(ChangedElsewhere::OnAnotherWorkstation, ChangedElsewhere::ByATool),
                         [](const testing::TestParamInfo<ChangedElsewhere> &param) {
                           return std::string(changedElsewhereName(param.param));
                         });

TEST_F(TrnReaderTest, ARefusedFileChangesNothing) {
  TrnBuilder b;
  b.n = "x";
  b.listing("AB1", standardValues());
  TrnFile trn;
  EXPECT_FALSE(ParseTrnFile(b.bytes(), QStringLiteral("kivovd.trn"), trn));
  EXPECT_EQ(rows("LISTINGS"), 0);
  EXPECT_FALSE(lastTransfer().isValid());
}

TEST_F(TrnReaderTest, WithoutTheAlterationSwitchOnlyAdvertsApply) {
  // The listing goes in with its own file first, as the second file holds alterations alone and
  // needs a listing to apply them to.
  TrnBuilder first;
  first.listing("AB1", standardValues());
  ASSERT_TRUE(read(first.bytes()));
  TrnBuilder b;
  b.alteration("CP", "20/03/2024", "AB1", "450000", "1");
  // This line ends after the ref, with no old or new value, so the parse has to cope with a line
  // shorter than its last column.
  b.alterations << Line().at(1, "ADP").at(5, "20/03/2024").at(32, "AB1") << "Sunny family home"
                << "Big garden"
                << "@@@@@@@@@@@"
                << "Double garage"
                << "@@@@@@@@@@@";
  ASSERT_TRUE(read(b.bytes(), false));
  // With the switch off the price stays at 450000 from the first file instead of becoming 1.
  EXPECT_EQ(rows("LISTINGS", QStringLiteral("CurrPrice = 450000")), 1) << "CP not applied";
  EXPECT_EQ(rows("ADTEXT", QStringLiteral("Heading = 'Sunny family home' and Text = 'Big garden'")), 1);
  // Neither the CP left out nor the advert applied is recorded as an activity of type F.
  EXPECT_EQ(rows("ACTIVITY", QStringLiteral("TypeID = 'F'")), 0);
}

}  // namespace
}  // namespace kivo::test
