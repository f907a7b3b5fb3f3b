// The legacy office text files: checked whole first, then read a block at a time, each record
// written on its own; a record that cannot be read is named by its line and writes nothing, a
// second read adds nothing.
#include "TransferFixture.h"

#include "transfer/LegacyTextFiles.h"

#include <QBuffer>
#include <QMap>

namespace kivo::test {
namespace {

// Records of `lines` values each, lines given by number; CR LF line ends.
QByteArray legacyFileBytes(int lines, const QList<QMap<int, QString>> &records) {
  QStringList all;
  for (const QMap<int, QString> &r : records)
    for (int i = 1; i <= lines; ++i)
      all << r.value(i);
  // join() puts CR LF only between the lines, so the last line gets its own here; without it the
  // last value would be a line left unended.
  return all.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

QMap<int, QString> buyer(const QString &link, const QString &surname, QMap<int, QString> more = {}) {
  QMap<int, QString> r{{2, link}, {4, surname}, {5, "Mr " + surname}, {6, "12 Main Road"}, {11, "KH"}};
  // Values in `more` win over the ones above, so a test can spoil or blank a single line, as {{13,
  // "lots"}} does for the price, and leave the rest readable.
  for (auto it = more.cbegin(); it != more.cend(); ++it)
    r[it.key()] = it.value();
  return r;
}

QMap<int, QString> saleHistory(const QString &ref, const QString &suburb, const QString &date,
                               QMap<int, QString> more = {}) {
  QMap<int, QString> r{{1, ref},       {2, "$450,000"}, {3, "main st"}, {4, "12"},   {5, suburb},    {6, "KH"},
                       {7, "RES"},     {8, "3"},        {9, "650 M2"},  {10, "120"}, {12, "400000"}, {14, "corner"},
                       {15, "460000"}, {16, date},      {17, "REINZ"},  {18, "FH"}};
  for (auto it = more.cbegin(); it != more.cend(); ++it)
    r[it.key()] = it.value();
  return r;
}

// ---- Parsing

// Every record of a file read `block` bytes at a time, as text, and the count of a check.
QStringList legacyRecordsByBlock(const QByteArray &bytes, LegacyFileKind kind, qsizetype block, int &counted) {
  // The same open buffer goes through the parse twice and is not rewound here in between, so the
  // parse itself has to start from the beginning of the device for the second pass to give
  // records.
  QBuffer file;
  file.setData(bytes);
  file.open(QIODevice::ReadOnly);
  LegacyTextFile f;
  // The first pass has an empty handler: it checks the file and counts its records without handing
  // them out.
  EXPECT_TRUE(ParseLegacyTextStream(file, QStringLiteral("file.txt"), kind, f, {}, nullptr, block)) << block;
  counted = f.count;
  QStringList out;
  // The second pass gets `f` as its result again, so what the check found is kept in a copy to be
  // passed beside it.
  const LegacyTextFile checked = f;
  EXPECT_TRUE(ParseLegacyTextStream(
      file, QStringLiteral("file.txt"), kind, f,
      [&out](const LegacyRecord &r) {
        // The + binds tighter than the <<, so one string is appended per record: its line, its
        // problem line, its problem, then the values joined by bars. The values come after the
        // last arg(), so a percent sign in them is not taken for a place marker. The comma makes
        // the handler's result true whatever the append returns.
        return out << QStringLiteral("%1:%2:%3:").arg(r.line).arg(r.problemLine).arg(r.problem) +
                          r.values.join(QLatin1Char('|')),
               true;
      },
      &checked, block))
      << block;
  return out;
}

TEST(LegacyTextParse, ReadABlockAtATimeGivesTheRecordsOfTheWholeFile) {
  // Windows-1252 with CR LF, a blank record between two, a short last record and an end-of-file
  // mark; the same in UTF-8 with its byte-order mark.
  const QByteArray latin = QByteArray(
      "B1\r\n15/03/2024\r\nCaf\xe9\r\n\r\n\r\n"
      "\r\n \r\n\r\n\r\n\r\n"
      "B3\r\nnot a date\r\nAmes\r\nX\r\nY\r\n"
      "B4\r\n\x1a");
  // For these bytes Latin-1 and Windows-1252 agree, so fromLatin1() gives the right text. In UTF-8
  // the accented letter takes two bytes, which lets a small block cut it in half.
  QByteArray utf8 = "\xEF\xBB\xBF" + QString::fromLatin1(latin).toUtf8();
  struct Case {
    const char *name;
    QByteArray bytes;
  };
  for (const Case &c : {Case{"Windows-1252", latin}, Case{"UTF-8", utf8}}) {
    SCOPED_TRACE(c.name);
    LegacyTextFile whole;
    ASSERT_TRUE(ParseLegacyTextFile(c.bytes, QStringLiteral("file.txt"), LegacyFileKind::Spers, whole));
    ASSERT_EQ(whole.records.size(), 3);
    EXPECT_EQ(whole.records[0].value(3), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(whole.records[1].line, 11);
    EXPECT_EQ(whole.records[2].line, 16);
    EXPECT_EQ(whole.records[2].values, QStringList({"B4", "", "", "", ""}));  // no end-of-file mark
    int counted = 0;
    // A block larger than the file brings it in with one read. That result is the measure for the
    // smaller blocks below.
    const QStringList expected = legacyRecordsByBlock(c.bytes, LegacyFileKind::Spers, c.bytes.size() + 1, counted);
    EXPECT_EQ(counted, 3);
    ASSERT_EQ(expected.size(), 3);
    EXPECT_TRUE(expected[0].endsWith(QStringLiteral("B1|15/03/2024|Caf\u00e9||"))) << expected[0].toStdString();
    // The sizes are chosen to cut in awkward places: 1 parts each CR from its LF, 1 and 2 split
    // the byte-order mark, and 64 falls between the CR and LF after "Y" in the 70 bytes of the
    // Windows-1252 text.
    for (const qsizetype block : {1, 2, 3, 4, 5, 9, 64}) {
      EXPECT_EQ(legacyRecordsByBlock(c.bytes, LegacyFileKind::Spers, block, counted), expected) << "block " << block;
      EXPECT_EQ(counted, 3);
    }
  }
}

TEST(LegacyTextParse, RecordsOfFixedLinesAShortLastRecordFilledAndBlankLinesAtTheEndIgnored) {
  const QByteArray bytes = "S1\r\nSmith\r\n5 High St\r\n111\r\n222\r\nS2\r\nJones\r\n\r\n\r\n";
  LegacyTextFile f;
  ASSERT_TRUE(ParseLegacyTextFile(bytes, QStringLiteral("sper.txt"), LegacyFileKind::Spers, f));
  ASSERT_EQ(f.records.size(), 2);
  EXPECT_EQ(f.records[0].line, 1);
  EXPECT_EQ(f.records[1].line, 6);
  EXPECT_EQ(f.records[1].value(2), QStringLiteral("Jones"));
  // The missing fifth line is filled with an empty value, so code that asks for value(5) needs no
  // check of the record's length, and a short last record is no problem in itself.
  EXPECT_EQ(f.records[1].values.size(), 5);
  EXPECT_EQ(f.records[1].value(5), QString());
  EXPECT_TRUE(f.records[1].problem.isEmpty());
}

TEST(LegacyTextParse, ABinaryFileIsRefusedNamingItsLine) {
  LegacyTextFile f;
  EXPECT_FALSE(ParseLegacyTextFile(QByteArray("S1\r\nSmith\r\n\x01\x02\r\n", 14), QStringLiteral("sper.txt"),
                                   LegacyFileKind::Spers, f));
  EXPECT_EQ(f.errorLine, 3);
  EXPECT_TRUE(f.records.isEmpty());
}

// One file of two records: the first always reads, the second is the one under test.
struct ProblemCase {
  const char *name;
  LegacyFileKind kind;
  QByteArray bytes;
  int problemLine;  // 0: the record reads
};

// GoogleTest finds this by its argument type and prints the case by its name in place of its raw
// bytes.
void PrintTo(const ProblemCase &c, std::ostream *os) { *os << c.name; }

class LegacyProblemTest : public testing::TestWithParam<ProblemCase> {};

TEST_P(LegacyProblemTest, AValueThatCannotBeReadNamesItsLine) {
  const ProblemCase &c = GetParam();
  LegacyTextFile f;
  // A value that cannot be read does not refuse the file. The parse succeeds, and the problem
  // stays with its record, so the other records can still be written.
  ASSERT_TRUE(ParseLegacyTextFile(c.bytes, QStringLiteral("file.txt"), c.kind, f));
  ASSERT_EQ(f.records.size(), 2);
  EXPECT_TRUE(f.records[0].problem.isEmpty()) << f.records[0].problem.toStdString();
  EXPECT_EQ(f.records[1].problemLine, c.problemLine) << f.records[1].problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Transfer, LegacyProblemTest,
    testing::Values(
        ProblemCase{"BuyerReads", LegacyFileKind::Buyers,
                    legacyFileBytes(34, {buyer("A1", "Ames"), buyer("A2", "Bell", {{13, "$450,000"}, {3, "1/2/07"}})}),
                    0},
        ProblemCase{"BuyerPriceNotANumber", LegacyFileKind::Buyers,
                    legacyFileBytes(34, {buyer("A1", "Ames"), buyer("A2", "Bell", {{13, "lots"}})}), 34 + 13},
        ProblemCase{"BuyerEntryDateNotADate", LegacyFileKind::Buyers,
                    legacyFileBytes(34, {buyer("A1", "Ames"), buyer("A2", "Bell", {{3, "soon"}})}), 34 + 3},
        ProblemCase{"BuyerWithoutLinkCode", LegacyFileKind::Buyers,
                    legacyFileBytes(34, {buyer("A1", "Ames"), buyer("", "Bell")}), 34 + 2},
        ProblemCase{"SaleDateNotADate", LegacyFileKind::SalesHistory,
                    legacyFileBytes(19, {saleHistory("R1", "Remuera", "01/03/2007"),
                                         saleHistory("R2", "Remuera", "31/02/2007")}),
                    19 + 16},
        ProblemCase{"LandAreaNotANumber", LegacyFileKind::SalesHistory,
                    legacyFileBytes(19, {saleHistory("R1", "Remuera", "01/03/2007"),
                                         saleHistory("R2", "Remuera", "01/03/2007", {{9, "big"}})}),
                    19 + 9},
        ProblemCase{"SuburbWithoutName", LegacyFileKind::Suburbs, "Remuera\r\nY\r\n \r\nN\r\n", 3}));

// A list of types, the code added to it, and the list expected afterwards.
struct TypeCase {
  QString types;
  QString code;
  QString result;
};

// The code is compared with whole entries, ignoring case: VEND2 does not count as VEND, so VEND is
// added, while "news" is found as NEWS and changes nothing. Empty entries go when the code is
// added, so ",A,,B," with C becomes "A,B,C".
TEST(LegacyTextParse, TypesAreACommaListOfWholeCodes) {
  for (const TypeCase &c :
       {TypeCase{"", "VEND", "VEND"}, TypeCase{"VEND", "VEND", "VEND"}, TypeCase{",A,,B,", "C", "A,B,C"},
        TypeCase{"VEND2", "VEND", "VEND2,VEND"}, TypeCase{"P01,NEWS", "news", "P01,NEWS"}})
    EXPECT_EQ(LegacyAddType(c.types, c.code), c.result) << c.types.toStdString() << " + " << c.code.toStdString();
}

TEST(LegacyTextParse, ExtraCommentsLeaveOutEmptyAndZeroItems) {
  LegacyRecord r;
  r.values = QStringList(34, QString());
  r.values[13] = "800";
  r.values[14] = "0";
  r.values[30] = "Builder";
  EXPECT_EQ(LegacyBuyerExtraComments(r), QStringLiteral("Land Area: 800,  Occupation: Builder"));
  EXPECT_EQ(LegacySaleSource("REINZ"), "R");
  EXPECT_EQ(LegacySaleSource("VNZSAL"), "V");
  EXPECT_EQ(LegacySaleSource("KH"), "O");
}

// ---- Writing

// Cancels once `done` records are reported done, as the progress window's Cancel does.
class LegacyCancelAt : public ProgressState {
public:
  explicit LegacyCancelAt(qint64 done) : m_at(done) {}

protected:
  // The test is >= and not ==, so a report that passes the number without stopping on it still
  // cancels.
  void changed() override {
    if (snapshot().done >= m_at)
      cancel();
  }

private:
  qint64 m_at;
};

// Base of the tests that write to the database. Each read() starts a new log, so count() and `log`
// speak of the latest read only; a test that reads twice has to check the first read's counts
// before it reads again.
class LegacyReadTest : public ReadInTest {
protected:
  // Parses and reads; the parse must succeed. True when the read ran to the end.
  bool read(LegacyFileKind kind, LegacyRead what, const QByteArray &bytes,
            const std::function<void(TLegacyTextReader &)> &setUp = {},
            ProgressSink &progress = NullProgress::instance()) {
    // As the read-in reads it: the file checked, then read again from the file itself.
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    // EXPECT and not ASSERT, as the ASSERT macros return without a value and cannot be used in a
    // function that returns bool.
    LegacyTextFile f;
    EXPECT_TRUE(ParseLegacyTextStream(file, LegacyFixedName(kind), kind, f, {})) << f.error.toStdString();
    log = std::make_unique<TReadInLog>(QStringLiteral("Legacy read-in"));
    // The reader ends with this call; the log is a member so that the test can look at it
    // afterwards.
    TLegacyTextReader reader(Create_dmRead(), *log);
    if (setUp)
      setUp(reader);
    // The reader gets the device as well as the result of the check, since that check handed out
    // no records: the values come from the second reading of the file.
    return reader.Read(file, f, what, progress);
  }
  int count(ReadInDecision d) const { return log->Count(d); }
  static QVariantMap contact(const QString &linkCode) {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    // An empty map means that no contact has this link code, which is how the tests ask whether a
    // record left nothing behind.
    if (!t.locate(QStringLiteral("LinkCode"), linkCode))
      return {};
    QVariantMap m;
    for (const char *f : {"Surname", "Status", "TypeID", "Greeting", "FormalGreeting", "StNo", "Street", "Ph1",
                          "Ph1Type", "Ph2Type", "Sper", "Price", "ExtraComments", "Category", "Code"})
      m.insert(QLatin1String(f), t.field(QLatin1String(f)).value());
    return m;
  }
  std::unique_ptr<TReadInLog> log;
};

TEST_F(LegacyReadTest, SalespeopleAndSolicitorsAreMatchedByLinkCodeAndReadTwiceAddNothing) {
  const QByteArray spers = "S1\r\nSmith\r\n5 High St\r\n111\r\n222\r\nS2\r\nJones\r\n\r\n333\r\n\r\n";
  const QByteArray sols = "L1\r\nLaw Ltd\r\nBrown\r\n9 Court Rd\r\nTown\r\nCity\r\n1\r\n2\r\n3\r\n";
  // The second pass must find the rows of the first by their link codes. The counts start afresh
  // with each read, so the salespeople are 2 added and then 2 updated.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_TRUE(read(LegacyFileKind::Spers, LegacyRead::Spers, spers));
    EXPECT_EQ(count(ReadInDecision::Added), pass == 0 ? 2 : 0);
    EXPECT_EQ(count(ReadInDecision::Updated), pass == 0 ? 0 : 2);
    EXPECT_TRUE(read(LegacyFileKind::Solicitors, LegacyRead::Solicitors, sols));
    EXPECT_EQ(count(ReadInDecision::Added), pass == 0 ? 1 : 0);
  }
  EXPECT_EQ(rows("CONTACT", "status = 'SP'"), 2);
  EXPECT_EQ(rows("CONTACT", "status = 'SOL'"), 1);
  db::Table t(QStringLiteral("CONTACT"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("LinkCode"), QStringLiteral("S1")));
  // The single address line "5 High St" is stored in two fields, number and street.
  EXPECT_EQ(t.field("StNo").asString(), QStringLiteral("5"));
  EXPECT_EQ(t.field("Street").asString(), QStringLiteral("High St"));
  EXPECT_EQ(t.field("Ph2").asString(), QStringLiteral("222"));
  EXPECT_EQ(t.field("Sper").asString(), QStringLiteral("O"));
  ASSERT_TRUE(t.locate(QStringLiteral("LinkCode"), QStringLiteral("L1")));
  EXPECT_EQ(t.field("Company").asString(), QStringLiteral("Law Ltd"));
  EXPECT_EQ(t.field("Fax").asString(), QStringLiteral("3"));
}

TEST_F(LegacyReadTest, SuburbsAreOneRowWhateverTheirCaseWithTheDefaultChosen) {
  // The stored key is in capitals and its three flags are N, so both the match ignoring case and
  // the change of the flags can be seen.
  addRow("SUBURBS", {{"Suburb", "REMUERA"}, {"FromREINZ", "N"}, {"FromListingTransfers", "N"}, {"OnMarketShare", "N"}});
  EXPECT_TRUE(read(LegacyFileKind::Suburbs, LegacyRead::Suburbs, "Remuera\r\nY\r\nEpsom\r\nN\r\nepsom\r\nY\r\n",
                   [](TLegacyTextReader &r) { r.SuburbDefault = QStringLiteral("Y"); }));
  // "Remuera" updates the row that was there, "Epsom" is added, and "epsom" updates the row added
  // just before it in the same read: 1 added, 2 updated, 2 rows.
  EXPECT_EQ(count(ReadInDecision::Added), 1);
  EXPECT_EQ(count(ReadInDecision::Updated), 2);
  EXPECT_EQ(rows("SUBURBS"), 2);
  db::Table t(QStringLiteral("SUBURBS"));
  t.open();
  ASSERT_TRUE(t.locate(QStringLiteral("Suburb"), QStringLiteral("Epsom"))) << "the key as the file has it";
  EXPECT_EQ(t.field("OnMarketShare").asString(), QStringLiteral("Y"));
  EXPECT_EQ(t.field("FromREINZ").asString(), QStringLiteral("Y"));
  // An update leaves the key as stored: the row is still found as REMUERA although the file writes
  // Remuera.
  ASSERT_TRUE(t.locate(QStringLiteral("Suburb"), QStringLiteral("REMUERA")));
  EXPECT_EQ(t.field("FromListingTransfers").asString(), QStringLiteral("Y"));
}

struct BuyerTypeCase {
  const char *name;
  QString status;  // line 23
  QString type;    // line 24
  QString farm;    // line 12
  QString storedStatus;
  QString types;
};

void PrintTo(const BuyerTypeCase &c, std::ostream *os) { *os << c.name; }

// WithParamInterface and not TestWithParam, as LegacyReadTest already brings the testing::Test
// base and a second one would clash.
class LegacyBuyerTypeTest : public LegacyReadTest, public testing::WithParamInterface<BuyerTypeCase> {};

TEST_P(LegacyBuyerTypeTest, StatusAndTypeCodesAreAddedOnceByWholeCode) {
  const BuyerTypeCase &c = GetParam();
  const QByteArray bytes = legacyFileBytes(34, {buyer("B1", "Ames", {{23, c.status}, {24, c.type}, {12, c.farm}})});
  // The second pass runs against the stored status and types. A code found in the list must not be
  // added again, so both passes expect the same text.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_TRUE(read(LegacyFileKind::Buyers, LegacyRead::Buyers, bytes));
    const QVariantMap m = contact("B1");
    EXPECT_EQ(m.value("Status").toString(), c.storedStatus) << "pass " << pass;
    EXPECT_EQ(m.value("TypeID").toString(), c.types) << "pass " << pass;
  }
  EXPECT_EQ(rows("CONTACT"), 1);
}

INSTANTIATE_TEST_SUITE_P(Transfer, LegacyBuyerTypeTest,
                         testing::Values(BuyerTypeCase{"VendorBecomesClient", "V", "", "", "C", "VEND"},
                                         BuyerTypeCase{"ReferrerBecomesClient", "R", "", "", "C", "REFO"},
                                         BuyerTypeCase{"NoStatusIsActive", "", "", "", "A", ""},
                                         BuyerTypeCase{"MonthCode", "B", "01", "", "B", "P01"},
                                         BuyerTypeCase{"PartOfAMonthCodeIsNone", "B", "1", "", "B", ""},
                                         BuyerTypeCase{"TwoCodesWithABlankIsNone", "B", "2 0", "", "B", ""},
                                         BuyerTypeCase{"PhoneAndNewsletter", "A", "PN", "", "A", "PH,NEWS"},
                                         BuyerTypeCase{"CardAndNewsletter", "A", "CN", "", "A", "CARD,NEWS"},
                                         BuyerTypeCase{"FarmCode", "F", "X7", "FA3", "F", "X7"},
                                         BuyerTypeCase{"PartOfAFarmCodeIsNone", "F", "X7", "A", "F", ""}));

TEST_F(LegacyReadTest, BuyerFieldsAndExtraCommentsAndABadRecordNamedByItsLine) {
  const QByteArray bytes =
      legacyFileBytes(34, {buyer("B1", "Ames", {{9, "0912345"}, {13, "$450,000"}, {14, "800"}, {31, "Builder"}}),
                           buyer("B2", "Bell", {{13, "lots"}}), buyer("B3", "Cole")});
  EXPECT_TRUE(read(LegacyFileKind::Buyers, LegacyRead::Buyers, bytes));
  EXPECT_EQ(count(ReadInDecision::Added), 2);
  EXPECT_EQ(count(ReadInDecision::Error), 1);
  EXPECT_TRUE(log->Text().contains(QStringLiteral("Error: kivobuy.txt, line 47, Ref B2: the price \"lots\"")))
      << log->Text().toStdString();
  EXPECT_TRUE(contact("B2").isEmpty());
  const QVariantMap m = contact("B1");
  EXPECT_EQ(m.value("Surname").toString(), QStringLiteral("Ames"));
  EXPECT_EQ(m.value("Greeting").toString(), QStringLiteral("Mr Ames"));
  EXPECT_EQ(m.value("StNo").toString(), QStringLiteral("12"));
  EXPECT_EQ(m.value("Street").toString(), QStringLiteral("Main Road"));
  EXPECT_EQ(m.value("Ph1Type").toString(), QStringLiteral("W"));
  EXPECT_EQ(m.value("Ph2Type").toString(), QStringLiteral("H"));
  EXPECT_DOUBLE_EQ(m.value("Price").toDouble(), 450000);
  EXPECT_EQ(m.value("ExtraComments").toString(), QStringLiteral("Land Area: 800,  Occupation: Builder"));
}

TEST_F(LegacyReadTest, WithDontUpdateContactsExistingContactsKeepEveryFieldAndNewOnesAreAdded) {
  EXPECT_TRUE(read(LegacyFileKind::Buyers, LegacyRead::Buyers, legacyFileBytes(34, {buyer("B1", "Ames")})));
  // One file holds a buyer already stored and a new one, so skipping and adding are seen in the
  // same read.
  const QByteArray second = legacyFileBytes(34, {buyer("B1", "Changed"), buyer("B2", "Bell")});
  EXPECT_TRUE(read(LegacyFileKind::Buyers, LegacyRead::Buyers, second,
                   [](TLegacyTextReader &r) { r.DontUpdateContacts = true; }));
  EXPECT_EQ(contact("B1").value("Surname").toString(), QStringLiteral("Ames"));
  EXPECT_EQ(contact("B2").value("Surname").toString(), QStringLiteral("Bell"));
  EXPECT_EQ(count(ReadInDecision::Skipped), 1);
}

TEST_F(LegacyReadTest, AnotherSalespersonsBuyerIsUpdatedNotAddedTwiceAndTheFilterComesBack) {
  UserPermission()->SperCode = QStringLiteral("ZZ");
  addRow("CONTACT", {{"Code", 900}, {"LinkCode", "B1"}, {"Surname", "Old"}, {"Sper", "ZZ"}, {"Status", "A"}});
  UserPermission()->SperCode = QStringLiteral("KH");
  T__dmRead &dm = Create_dmRead();
  // The filter's state is noted before the read, since the reader works on this same dataset and
  // has to leave it as it found it.
  const bool filtered = dm.Contact.filtered();
  EXPECT_TRUE(read(LegacyFileKind::Buyers, LegacyRead::Buyers, legacyFileBytes(34, {buyer("B1", "New")})));
  EXPECT_EQ(count(ReadInDecision::Updated), 1);
  EXPECT_EQ(rows("CONTACT"), 1);
  EXPECT_EQ(contact("B1").value("Surname").toString(), QStringLiteral("New"));
  EXPECT_EQ(dm.Contact.filtered(), filtered);
}

TEST_F(LegacyReadTest, APurchaseGivesStatusAndTypeFromItsDateAndOneBoughtNote) {
  addRow("LISTINGS", {{"Code", 77}, {"Ref", "AB12"}, {"Status", "S"}});
  const QByteArray bytes =
      legacyFileBytes(34, {buyer("B1", "Ames", {{21, "AB12"}, {22, "15/03/2007 10:30"}, {23, "B"}}),
                           buyer("B2", "Bell", {{21, ""}, {23, "B"}}), buyer("B3", "Cole", {{21, "AB12"}, {23, "A"}}),
                           buyer("B4", "Dunn", {{21, "ZZ9"}, {22, "someday"}, {23, "B"}})});
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_TRUE(read(LegacyFileKind::Buyers, LegacyRead::Purchases, bytes));
    EXPECT_EQ(count(ReadInDecision::Error), 1) << log->Text().toStdString();
    const QVariantMap m = contact("B1");
    // Both codes come from the purchase date 15/03/2007: the year gives B07, the month P03.
    EXPECT_EQ(m.value("Status").toString(), QStringLiteral("B07"));
    EXPECT_EQ(m.value("TypeID").toString(), QStringLiteral("P03"));
    // The second pass must recognise the note it wrote before, or each read would add another
    // "Bought AB12".
    EXPECT_EQ(rows("ACTIVITY"), 1) << "pass " << pass;
    EXPECT_EQ(rows("CONTACT"), 1) << "only the purchase's buyer";
  }
  EXPECT_TRUE(log->Text().contains(QStringLiteral("line 124: the purchase date"))) << log->Text().toStdString();
  db::Table act(QStringLiteral("ACTIVITY"));
  act.open();
  EXPECT_EQ(act.field("Description").asString(), QStringLiteral("Bought AB12"));
  EXPECT_EQ(act.field("TypeID").asString(), QStringLiteral("N"));
  EXPECT_EQ(act.field("Date_").asDate(), QDate(2007, 3, 15));
  EXPECT_EQ(act.field("Listing").asInteger(), 77);
  EXPECT_EQ(act.field("Contact").asInteger(), contact("B1").value("Code").toInt());
  EXPECT_EQ(act.field("Completed").asString(), QStringLiteral("Y"));
}

TEST_F(LegacyReadTest, AFailureInsideARecordKeepsTheRecordsBeforeItAndNothingOfIt) {
  T__dmRead &dm = Create_dmRead();
  // The purchase's note fails after its contact was saved: the contact goes with it.
  const db::Dataset::Event rules = dm.Activity.beforePost;
  // The dataset's own rules are called from inside the new handler, so the notes of B1 and B3 are
  // posted under the same rules as before.
  dm.Activity.beforePost = [rules](db::Dataset &ds) {
    if (ds.field("Description").asString() == QLatin1String("Bought FAIL"))
      throw ReadInError(QStringLiteral("the disk is full"));
    if (rules)
      rules(ds);
  };
  const QByteArray bytes = legacyFileBytes(34, {buyer("B1", "Ames", {{21, "AB1"}, {22, "1/2/2007"}, {23, "B"}}),
                                                buyer("B2", "Bell", {{21, "FAIL"}, {22, "1/2/2007"}, {23, "B"}}),
                                                buyer("B3", "Cole", {{21, "AB3"}, {22, "1/2/2007"}, {23, "B"}})});
  // The read still runs to its end and returns true: a failure inside one record is logged as that
  // record's error and does not stop the rest.
  EXPECT_TRUE(read(LegacyFileKind::Buyers, LegacyRead::Purchases, bytes));
  // The handler sits on the shared data module, which read() fetches again for itself, so it has
  // to be put back or it would stay in force after this test.
  dm.Activity.beforePost = rules;
  EXPECT_FALSE(contact("B1").isEmpty());
  EXPECT_TRUE(contact("B2").isEmpty());
  EXPECT_FALSE(contact("B3").isEmpty());
  EXPECT_EQ(rows("ACTIVITY"), 2);
  // The failure belongs to the record and not to one value, so the line named is the record's
  // first: 34 + 1 = 35.
  EXPECT_TRUE(log->Text().contains(QStringLiteral("Error: kivobuy.txt, line 35, Ref B2: the disk is full")))
      << log->Text().toStdString();
}

TEST_F(LegacyReadTest, CancelStopsBeforeTheNextRecordAndSaysWhere) {
  const QByteArray bytes = legacyFileBytes(34, {buyer("B1", "Ames"), buyer("B2", "Bell"), buyer("B3", "Cole")});
  LegacyCancelAt progress(1);  // Cancel once the first record is written
  EXPECT_FALSE(read(LegacyFileKind::Buyers, LegacyRead::Buyers, bytes, {}, progress));
  EXPECT_EQ(progress.snapshot().done, 1);
  EXPECT_EQ(progress.snapshot().total, 3);
  EXPECT_EQ(rows("CONTACT"), 1);
  EXPECT_FALSE(log->Complete());
  EXPECT_TRUE(log->Summary().contains(QStringLiteral("Cancelled at kivobuy.txt, line 35, Ref B2")))
      << log->Summary().toStdString();
}

class LegacySalesHistoryTest : public LegacyReadTest {
protected:
  void SetUp() override {
    // The base comes first, since the rows below need the database it prepares.
    LegacyReadTest::SetUp();
    addRow("SUBURBS",
           {{"Suburb", "REMUERA"}, {"FromREINZ", "Y"}, {"FromListingTransfers", "N"}, {"OnMarketShare", "N"}});
    addRow("SUBURBS", {{"Suburb", "EPSOM"}, {"FromREINZ", "N"}, {"FromListingTransfers", "Y"}, {"OnMarketShare", "N"}});
  }
  // The fields of the one sale with this Ref; empty when there is not exactly one.
  static QVariantMap saleOf(const QString &ref) {
    db::Table t(QStringLiteral("SALES"));
    t.setFilter(QStringLiteral("Ref = '%1'").arg(ref));
    t.setFiltered(true);
    t.open();
    if (t.recordCount() != 1)
      return {};
    QVariantMap m;
    for (const char *f : {"Source", "SalePrice", "ListPrice", "SaleDate", "CMAComment", "Property"})
      m.insert(QLatin1String(f), t.field(QLatin1String(f)).value());
    return m;
  }
};

TEST_F(LegacySalesHistoryTest, SalesAreReadForControlledSuburbsWithTheirPropertyAndASecondReadAddsNothing) {
  // The sales come from REINZ, so the suburb's FromREINZ flag decides. Remuera has Y; Epsom has N
  // and its sale is skipped, although its FromListingTransfers is Y. R3 differs from R1 in its
  // street, which makes it a property of its own.
  const QByteArray bytes =
      legacyFileBytes(19, {saleHistory("R1", "remuera", "01/03/2007"), saleHistory("R2", "Epsom", "01/03/2007"),
                           saleHistory("R3", "Remuera", "01/03/2007", {{3, "high st"}, {9, "2.5HA"}})});
  EXPECT_TRUE(read(LegacyFileKind::SalesHistory, LegacyRead::SalesHistory, bytes));
  EXPECT_EQ(count(ReadInDecision::Added), 2) << log->Text().toStdString();
  EXPECT_EQ(count(ReadInDecision::Skipped), 1);
  EXPECT_EQ(rows("SALES"), 2);
  EXPECT_EQ(rows("PROPERTY"), 2);
  {
    const QVariantMap s = saleOf("R1");
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s.value("Source").toString(), QStringLiteral("R"));
    EXPECT_DOUBLE_EQ(s.value("SalePrice").toDouble(), 460000);
    EXPECT_DOUBLE_EQ(s.value("ListPrice").toDouble(), 450000);
    EXPECT_EQ(s.value("SaleDate").toDate(), QDate(2007, 3, 1));
    EXPECT_EQ(s.value("CMAComment").toString(), QStringLiteral("corner"));
    db::Table p(QStringLiteral("PROPERTY"));
    p.open();
    ASSERT_TRUE(p.locate(QStringLiteral("Code"), s.value("Property").toInt()));
    // The street and suburb are tidied before they are stored: "main st" becomes "Main Street" and
    // "remuera" becomes "Remuera".
    EXPECT_EQ(p.field("Street").asString(), QStringLiteral("Main Street"));
    EXPECT_EQ(p.field("Suburb").asString(), QStringLiteral("Remuera"));
    EXPECT_DOUBLE_EQ(p.field("LandArea").asFloat(), 650);
    EXPECT_EQ(p.field("LandAreaUnit").asString(), QStringLiteral("M2"));
    EXPECT_EQ(p.field("Tenure").asString(), QStringLiteral("FH"));
    ASSERT_TRUE(p.locate(QStringLiteral("Code"), saleOf("R3").value("Property").toInt()));
    // The land area is split into number and unit with or without a blank between them: "650 M2"
    // gives 650 and M2, "2.5HA" gives 2.5 and HA.
    EXPECT_DOUBLE_EQ(p.field("LandArea").asFloat(), 2.5);
    EXPECT_EQ(p.field("LandAreaUnit").asString(), QStringLiteral("HA"));
  }
  EXPECT_TRUE(read(LegacyFileKind::SalesHistory, LegacyRead::SalesHistory, bytes));
  EXPECT_EQ(count(ReadInDecision::Added), 0);
  EXPECT_EQ(rows("SALES"), 2);
  EXPECT_EQ(rows("PROPERTY"), 2);
}

TEST_F(LegacySalesHistoryTest, ASaleWithin20DaysIsThatSaleAnOfficeSaleUpdatesIt) {
  // The sale already stored is an office sale, as its source KH is not one of the outside sources.
  // That is what decides below which later sale may change it.
  EXPECT_TRUE(read(LegacyFileKind::SalesHistory, LegacyRead::SalesHistory,
                   legacyFileBytes(19, {saleHistory("R1", "Remuera", "01/03/2007", {{17, "KH"}, {14, "first"}})})));
  ASSERT_EQ(rows("SALES"), 1);
  const QByteArray bytes =
      legacyFileBytes(19, {saleHistory("R2", "REMUERA", "21/03/2007", {{17, "REINZ"}}),  // 20 days after: the same sale
                           saleHistory("R3", "Remuera", "22/03/2007", {{17, "REINZ"}}),  // 21 days after: another sale
                           saleHistory("R4", "Remuera", "10/03/2007", {{17, "KH"}, {15, "470000"}, {14, "second"}})});
  // Against the sale of 1 March, R2 on the 21st is the same sale but comes from REINZ, so it is
  // skipped. R3 on the 22nd is 21 days away and is added. R4 on the 10th comes from the office and
  // updates the first sale, although it lies within 20 days of R3 as well.
  EXPECT_TRUE(read(LegacyFileKind::SalesHistory, LegacyRead::SalesHistory, bytes));
  EXPECT_EQ(count(ReadInDecision::Skipped), 1) << log->Text().toStdString();
  EXPECT_EQ(count(ReadInDecision::Added), 1);
  EXPECT_EQ(count(ReadInDecision::Updated), 1);
  EXPECT_EQ(rows("SALES"), 2);
  EXPECT_EQ(rows("PROPERTY"), 1) << "the second sale is of the same property";
  // The update gives the stored sale the new Ref and price, so it is now found as R4, while the
  // comment it already had is kept: "first", not "second".
  const QVariantMap updated = saleOf("R4");
  ASSERT_FALSE(updated.isEmpty());
  EXPECT_DOUBLE_EQ(updated.value("SalePrice").toDouble(), 470000);
  EXPECT_EQ(updated.value("CMAComment").toString(), QStringLiteral("first"));
  EXPECT_EQ(saleOf("R3").value("Property"), updated.value("Property"));
}

}  // namespace
}  // namespace kivo::test
