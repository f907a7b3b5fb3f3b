// Sales statistics and contact lists: parsed whole first, each sale or contact written on its
// own; a second read of one file adds nothing.
#include "TransferFixture.h"

#include "transfer/SalesStatFiles.h"

namespace kivo::test {
namespace {

// Feeds small hand-made files, built as bytes in memory, to the sales and contact parsers and
// checks the fields, line numbers and errors they return. The later tests pass such parse results
// on to the writers and compare the decisions counted in the log with the rows then found in the
// tables. The fixture's write() makes a new log and writer for each call, while the tables keep
// their rows, so a second call with the same bytes shows what a repeated read does. Whether a
// suburb is read depends on the SUBURBS rows put in by SetUp.
QByteArray statLinesOf(const QStringList &lines) { return lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n"; }

// A REINZ residential line: fields 4 suburb, 5 street, 6 number, 8 sale price, 9 sale date.
QString residential(const QString &suburb, const QString &street, const QString &no, const QString &price,
                    const QString &date) {
  // Fields count from 0, so the four letters in front put the suburb at 4. The fixed 400000 at 7
  // and 01/01/2007 at 10 differ from the usual price and date arguments, so a parser reading the
  // neighbouring field fails the checks.
  return QStringLiteral("a,b,c,d,%1,%2,%3,400000,%4,%5,01/01/2007,3,U,x,FH,650,390000")
      .arg(suburb, street, no, price, date);
}

// The quoted form of the header row; the parse test strips the quotes to get the plain form, so
// both variants name the same columns in the same order.
const QString kCoSPHeader =
    QStringLiteral("\"Number\",\"Road Name\",\"Suburb\",\"Sale Price\",\"Agreement Date\",\"Town/City\",\"Type\"");

// ---- Parsing

TEST(SalesStatParse, ResidentialFieldsAndItsReference) {
  // The input is in small letters and abbreviated on purpose: "remuera" has to come back as
  // "Remuera" and "main st" as "Main Street". The date 01/03/2007 is read day first, as 1 March.
  const StatSaleFile f =
      ParseREINZResidential(statLinesOf({residential("remuera", "main st", "12", "450000", "01/03/2007")}),
                            QStringLiteral("AKL0307X.1"), QStringLiteral("AKL03"));
  ASSERT_TRUE(f.ok());
  ASSERT_EQ(f.records.size(), 1);
  const StatSaleRecord &r = f.records[0];
  EXPECT_TRUE(r.problem.isEmpty()) << r.problem.toStdString();
  EXPECT_EQ(r.property.value("Suburb").toString(), QStringLiteral("Remuera"));
  EXPECT_EQ(r.property.value("Street").toString(), QStringLiteral("Main Street"));
  EXPECT_EQ(r.sale.value("Category").toString(), QStringLiteral("RU"));
  EXPECT_EQ(r.sale.value("SaleDate").toDate(), QDate(2007, 3, 1));
  EXPECT_EQ(r.property.value("LandAreaUnit").toString(), QStringLiteral("M2"));
  EXPECT_TRUE(r.control);
  // The reference comes from the file name alone: "akl0307x9.1" is put in capitals and keeps
  // AKL030 and the 9, while the 7, the x and the extension do not appear in it.
  EXPECT_EQ(REINZResidentialRef(QStringLiteral("akl0307x9.1")), QStringLiteral("AKL0309"));
}

TEST(SalesStatParse, CollegeHeadersQuotedOrNotFindTheirColumnsAndAQuotedCommaStaysInItsValue) {
  for (const QString &header : {kCoSPHeader, QString(kCoSPHeader).remove(QLatin1Char('"'))}) {
    // The row mixes plain and quoted values. "$450,000" has to lose its dollar sign and its comma
    // and become 450000; split at that comma, the date and the town would each land one column too
    // far right.
    const StatSaleFile f = ParseREINZCoSP(
        statLinesOf({header, "12,\"main rd\",Remuera,\"$450,000\",01/03/2007,Auckland,U"}), QStringLiteral("cosp.csv"));
    ASSERT_TRUE(f.ok()) << f.error.toStdString();
    ASSERT_EQ(f.records.size(), 1);
    const StatSaleRecord &r = f.records[0];
    EXPECT_TRUE(r.problem.isEmpty()) << r.problem.toStdString();
    EXPECT_EQ(r.property.value("St_No").toString(), QStringLiteral("12"));
    EXPECT_EQ(r.property.value("Street").toString(), QStringLiteral("Main Road"));
    EXPECT_DOUBLE_EQ(r.sale.value("SalePrice").toDouble(), 450000);
    EXPECT_EQ(r.property.value("District").toString(), QStringLiteral("Auckland"));
    EXPECT_EQ(r.sale.value("Ref").toString(), QStringLiteral("REINZ"));
  }
  StatSaleFile bad = ParseREINZCoSP(statLinesOf({"a,b,c"}), QStringLiteral("x.csv"));
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.errorLine, 1);
}

TEST(SalesStatParse, VNZAreasRollsAndReference) {
  // Indexes 0 to 30, all empty except those set below, so each expected value can be traced to one
  // field.
  QStringList fields(31, QString());
  fields[1] = "17";
  fields[6] = "12";
  fields[7] = "Main Street";
  fields[8] = "RDX";
  fields[9] = "01/03/2007";
  fields[10] = "400000";
  fields[21] = "x";  // not a number: counts 0
  fields[13] = "7";
  // The areas are scaled to square metres: 14.5 times 10 gives the floor area 145, and 0.0607
  // hectares times 10000 gives the land area 607. Both are compared as whole numbers, so a
  // fraction lost in the conversion would show.
  fields[14] = "14.5";
  fields[15] = "0.0607";
  QStringList outside = fields;
  outside[1] = "40001";
  QStringList notANumber = fields;
  notANumber[1] = "x";
  // The fixed text is 24 characters long and 11 blanks follow, so AKL123 starts at position 35
  // counted from 0. The proposed reference is VN followed by that text.
  const QString header = QStringLiteral("Valpak-3 Import file 2.0") + QString(11, QLatin1Char(' ')) + "AKL123";
  // A good line stands after [end]: if the parser read on, there would be four records and not
  // three.
  const QByteArray bytes =
      statLinesOf({header, fields.join(','), outside.join(','), notANumber.join(','), "[end]", fields.join(',')});
  // The lookup stands in for the roll table. It knows roll 17 alone and answers an empty string
  // for other numbers, which is how a roll without a suburb is told to the parser.
  const auto rolls = [](int roll) { return roll == 17 ? QStringLiteral("Remuera") : QString(); };
  const StatSaleFile f = ParseVNZ(bytes, QStringLiteral("vnz.txt"), QStringLiteral("VNAKL123"), rolls, true);
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE(f.headerOk);
  EXPECT_EQ(f.proposedRef, QStringLiteral("VNAKL123"));
  ASSERT_EQ(f.records.size(), 3) << "up to [end]";
  const StatSaleRecord &r = f.records[0];
  EXPECT_EQ(r.property.value("Suburb").toString(), QStringLiteral("Remuera"));
  EXPECT_EQ(r.property.value("FloorAreaM2").toLongLong(), 145);
  EXPECT_EQ(r.property.value("LandAreaM2").toLongLong(), 607);
  // No field of the line spells 2000, so the parser derives this year and does not copy it.
  EXPECT_EQ(r.property.value("YearBuilt").toString(), QStringLiteral("2000"));
  EXPECT_DOUBLE_EQ(r.sale.value("SalePrice").toDouble(), 400000);
  // The field holds RDX; the category is its first two letters.
  EXPECT_EQ(r.sale.value("Category").toString(), QStringLiteral("RD"));
  EXPECT_FALSE(r.withoutSuburb);
  // Rolls outside 1..40000 or no number have no suburb: the sale keeps the roll text.
  EXPECT_TRUE(f.records[1].withoutSuburb);
  EXPECT_EQ(f.records[1].property.value("Suburb").toString(), QStringLiteral("40001"));
  EXPECT_TRUE(f.records[2].withoutSuburb);
  EXPECT_EQ(f.records[2].property.value("Suburb").toString(), QStringLiteral("x"));
  // Starts as true so that the check below proves the call itself set it to false.
  bool ok = true;
  VNZProposedRef("Something else\r\n", ok);
  EXPECT_FALSE(ok);
}

TEST(SalesStatParse, RollTableKeepsOnlyRollsFrom1To40000) {
  // Both ends of the range are tried: 40000 stays, 0 and 40001 go. "x" is no number and "12" has
  // no suburb, and neither stops the lines around it from being read. The kept rolls stay in file
  // order.
  const auto rolls = ParseVnzRolls(statLinesOf({"1,Remuera", "0,Zero", "40000,Epsom", "40001,Past", "x,Not", "12"}));
  EXPECT_EQ(rolls, (QList<QPair<int, QString>>{{1, "Remuera"}, {40000, "Epsom"}}));
}

struct RealtyRefCase {
  QString name;
  QString ref;
};

TEST(SalesStatParse, RealtyReferencesFromLongAndShortNames) {
  // The four cases fit one pattern, counting characters from 0: RD, then character 6, then
  // everything from 8 on, then characters 4 and 5. RDSA0307AB.TXT gives RD + 0 + AB.TXT + 03, and
  // ABCDEFG gives RD + G + EF. Parts a short name lacks are left out, so a.txt gives only its
  // character 4, and an empty name gives plain RD. Letters keep their case.
  for (const RealtyRefCase &c : {RealtyRefCase{"RDSA0307AB.TXT", "RD0AB.TXT03"}, RealtyRefCase{"a.txt", "RDt"},
                                 RealtyRefCase{"", "RD"}, RealtyRefCase{"ABCDEFG", "RDGEF"}})
    EXPECT_EQ(RealtyDataRef(c.name), c.ref) << c.name.toStdString();
}

TEST(SalesStatParse, APalmRecordOverThreeLinesIsOneContact) {
  const StatContactFile f = ParsePalmDesktop(
      statLinesOf({"\"Smith\",\"John\",\"\",\"Acme\",\"111\",\"222\",\"\",\"\",\"j@x.nz\",\"5 High St\",\"Town",
                   "Second line\",\"City\",\"\",\"\",\"o1\",\"\",\"\",\"\",\"notes", "more\"", "",
                   "\"Jones\",\"Ann\",\"A\""}),
      QStringLiteral("palm.csv"));
  ASSERT_TRUE(f.ok());
  ASSERT_EQ(f.records.size(), 2);
  const QVariantMap &v = f.records[0].values;
  EXPECT_EQ(v.value("Surname").toString(), QStringLiteral("Smith"));
  // The third value of the record is empty, so the first name fills Tit_Init.
  EXPECT_EQ(v.value("Tit_Init").toString(), QStringLiteral("John"));
  EXPECT_EQ(v.value("StNo").toString(), QStringLiteral("5"));
  EXPECT_EQ(v.value("Add2").toString(), QStringLiteral("Town Second line"));
  EXPECT_EQ(v.value("ExtraComments").toString(), QStringLiteral("notes more"));
  EXPECT_EQ(f.records[1].line, 5);
}

// ---- Writing

class SalesStatReadTest : public ReadInTest {
protected:
  void SetUp() override {
    ReadInTest::SetUp();
    // The small "y" is deliberate: the Remuera sales are read, so the flag counts in either case,
    // just as REMUERA here matches Remuera in the files.
    addRow("SUBURBS",
           {{"Suburb", "REMUERA"}, {"FromREINZ", "y"}, {"FromListingTransfers", "N"}, {"OnMarketShare", "N"}});
    // Epsom says no to REINZ but yes to listing transfers, so a writer looking at the wrong column
    // would add its sales and fail the tests.
    addRow("SUBURBS", {{"Suburb", "EPSOM"}, {"FromREINZ", "N"}, {"FromListingTransfers", "Y"}, {"OnMarketShare", "N"}});
  }
  // Writes one parsed file through a new log, so the counts belong to this call alone, while the
  // table rows add up over the calls of a test. The three numbers are copied out because the
  // writer ends with the function.
  void write(const StatSaleFile &f, bool window = false) {
    ASSERT_TRUE(f.ok()) << f.error.toStdString();
    log = std::make_unique<TReadInLog>(QStringLiteral("Sales read-in"));
    TSalesStatWriter writer(Create_dmRead(), *log);
    writer.DuplicateWindow = window;
    writer.Write(f);
    read = writer.Read();
    withoutSuburb = writer.WithoutSuburb();
    present = writer.SkippedPresent();
  }
  // Null until the first write() of a test; the contact test fills it directly, as it uses another
  // writer.
  std::unique_ptr<TReadInLog> log;
  int read = 0, withoutSuburb = 0, present = 0;
};

TEST_F(SalesStatReadTest, ResidentialSuburbControlAndASecondReadAddsNothing) {
  const QByteArray bytes = statLinesOf({residential("Remuera", "main st", "12", "450000", "01/03/2007"),
                                        residential("Epsom", "high st", "3", "500000", "01/03/2007"),
                                        residential("Remuera", "main st", "14", "bad", "01/03/2007")});
  write(ParseREINZResidential(bytes, QStringLiteral("a.1"), QStringLiteral("A1")));
  EXPECT_EQ(log->Count(ReadInDecision::Added), 1) << log->Text().toStdString();
  EXPECT_EQ(log->Count(ReadInDecision::Skipped), 1);
  EXPECT_EQ(log->Count(ReadInDecision::Error), 1);
  EXPECT_TRUE(log->Text().contains(QStringLiteral("a.1, line 3, Ref A1: the SalePrice \"bad\" is not a number")))
      << log->Text().toStdString();
  EXPECT_EQ(rows("SALES"), 1);
  EXPECT_EQ(rows("PROPERTY"), 1);
  // The same bytes with the same reference: the Remuera sale is recognised in the table and
  // counted as present, so SALES stays at one row.
  write(ParseREINZResidential(bytes, QStringLiteral("a.1"), QStringLiteral("A1")));
  EXPECT_EQ(log->Count(ReadInDecision::Added), 0);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(rows("SALES"), 1);
  // The control table edited, the same file reads the Epsom sale.
  Free_dmRead();
  db::Table sub(QStringLiteral("SUBURBS"));
  sub.open();
  // The row must be found before edit() is called, and edit() must come before the field is set;
  // post() then stores the change. Because of the && a missing row is not edited.
  ASSERT_TRUE(sub.locate(QStringLiteral("Suburb"), QStringLiteral("EPSOM")) && sub.edit());
  sub.field("FromREINZ").setAsString(QStringLiteral("Y"));
  ASSERT_TRUE(sub.post());
  write(ParseREINZResidential(bytes, QStringLiteral("a.1"), QStringLiteral("A1")));
  // Only Epsom is new. The Remuera sale is already present and the line with the bad price fails
  // again, which makes two sales in all.
  EXPECT_EQ(log->Count(ReadInDecision::Added), 1);
  EXPECT_EQ(rows("SALES"), 2);
}

TEST_F(SalesStatReadTest, TheDuplicateWindowSkips20DaysAfterAndAdds21) {
  write(ParseREINZResidential(statLinesOf({residential("Remuera", "main st", "12", "450000", "01/03/2007")}),
                              QStringLiteral("a.1"), QStringLiteral("A1")));
  // Counted from the stored sale of 1 March, 21 March is 20 days later and is skipped, and 22
  // March is 21 days later and is added. The skipped sale opens no window of its own, or the sale
  // one day after it would be skipped too.
  const QByteArray later = statLinesOf({residential("Remuera", "main st", "12", "455000", "21/03/2007"),
                                        residential("Remuera", "Main St", "12", "456000", "22/03/2007")});
  // Different reference, prices and dates keep these from matching as the same sale read again, so
  // only the window, switched on here, can skip one.
  write(ParseREINZResidential(later, QStringLiteral("b.1"), QStringLiteral("B1")), true);
  EXPECT_EQ(log->Count(ReadInDecision::Skipped), 1) << log->Text().toStdString();
  EXPECT_EQ(log->Count(ReadInDecision::Added), 1);
  EXPECT_EQ(rows("SALES"), 2);
  EXPECT_EQ(rows("PROPERTY"), 1) << "both sales of one property";
}

TEST_F(SalesStatReadTest, RuralSalesAskTheControlOfTheirDistrictAndAlwaysTheDuplicateWindow) {
  // Fields: 1 district, 2 suburb, 3 number, 4 street, 6 category, 7 hectares, 11 sale price,
  // 13 sale date, 17 comment; quotes dropped, the rest of the line past 18 fields skipped.
  const auto rural = [](const QString &district, const QString &no, const QString &date, const QString &price) {
    // The price, %4, stands before the date, %3, in the line, although arg() is given the date
    // first. The suburb is fixed to clevedon, which has no SUBURBS row, so it is the district that
    // decides whether a sale is read.
    return QStringLiteral(
               "x,\"%1\",clevedon,%2,north rd,y,FARM,40.5,a,b,900000,%4,01/01/2007,%3,800000,c,FH,"
               "\"good, flat\",extra,more")
        .arg(district, no, date, price);
  };
  // The second sale falls to Epsom's N. The third is the same property 14 days after the first,
  // within the window.
  const QByteArray bytes =
      statLinesOf({rural("Remuera", "100", "01/03/2007", "950000"), rural("Epsom", "200", "01/03/2007", "950000"),
                   rural("Remuera", "100", "15/03/2007", "960000")});
  const StatSaleFile f = ParseREINZRural(bytes, QStringLiteral("RU0307.dat"), QStringLiteral("RU0307"));
  ASSERT_TRUE(f.ok());
  ASSERT_EQ(f.records.size(), 3);
  EXPECT_EQ(f.records[0].property.value("Suburb").toString(), QStringLiteral("Clevedon"));
  EXPECT_EQ(f.records[0].property.value("Street").toString(), QStringLiteral("North Road"));
  EXPECT_EQ(f.records[0].property.value("LandAreaUnit").toString(), QStringLiteral("HA"));
  // Unlike in the college files, quotes do not protect a comma here: "good, flat" is split and
  // only "good" reaches the comment.
  EXPECT_EQ(f.records[0].sale.value("CMAComment").toString(), QStringLiteral("good")) << "a field ends at a comma";
  write(f, true);
  EXPECT_EQ(log->Count(ReadInDecision::Added), 1) << log->Text().toStdString();
  EXPECT_EQ(log->Count(ReadInDecision::Skipped), 2) << "Epsom is not read; 14 days after is the same sale";
  db::Table p(QStringLiteral("PROPERTY"));
  p.open();
  // Read from the row the table opens on, which is the only one, since a single sale was added.
  EXPECT_EQ(p.field("District").asString(), QStringLiteral("Remuera"));
  EXPECT_DOUBLE_EQ(p.field("LandArea").asFloat(), 40.5);
}

TEST_F(SalesStatReadTest, CollegeLinesTwiceInOneFileAreBothAddedAndTheFileAgainAddsNothing) {
  // Two identical lines in one file count as two sales, so the check for sales already present
  // must not match a line with one just written from the same file. The last line has x as its
  // date and ends as an error; its doubled quotes stand for quotes inside the value.
  const QByteArray bytes = statLinesOf({kCoSPHeader, "12,Main Rd,Remuera,450000,01/03/2007,Auckland,H",
                                        "12,Main Rd,Remuera,450000,01/03/2007,Auckland,H",
                                        "\"3\",\"O'Brien's \"\"Lane\"\"\",Epsom,1,x,A,U"});
  write(ParseREINZCoSP(bytes, QStringLiteral("cosp.csv")));
  EXPECT_EQ(log->Count(ReadInDecision::Added), 2) << log->Text().toStdString();
  EXPECT_EQ(log->Count(ReadInDecision::Error), 1) << "the line without a date writes nothing";
  write(ParseREINZCoSP(bytes, QStringLiteral("cosp.csv")));
  EXPECT_EQ(log->Count(ReadInDecision::Added), 0);
  // Both twins are found again: each line of the second read is matched with a sale of its own.
  EXPECT_EQ(present, 2);
  EXPECT_EQ(rows("SALES"), 2);
}

TEST_F(SalesStatReadTest, VNZWithTheControlSkipsRollsWithoutSuburbAndWithoutItKeepsTheirNumber) {
  QStringList known(31, QString()), unknown;
  known[1] = "17";
  known[6] = "12";
  known[7] = "Main Street";
  known[9] = "01/03/2007";
  known[10] = "400000";
  unknown = known;
  // Roll 99 lies within 1 to 40000 but the lookup has no suburb for it, which is a different case
  // from a roll out of range.
  unknown[1] = "99";
  const QByteArray bytes = statLinesOf({"Valpak-3 Import file 2.0", known.join(','), unknown.join(',')});
  const auto rolls = [](int roll) { return roll == 17 ? QStringLiteral("Remuera") : QString(); };
  write(ParseVNZ(bytes, QStringLiteral("v.txt"), QStringLiteral("VN1"), rolls, true));
  EXPECT_EQ(read, 1);
  // With the control on, the line for roll 99 is left out and is not counted here. With it off,
  // further down, the line is written with "99" as its suburb and counted.
  EXPECT_EQ(withoutSuburb, 0);
  write(ParseVNZ(bytes, QStringLiteral("v.txt"), QStringLiteral("VN1"), rolls, false));
  EXPECT_EQ(read, 1) << "the known one is present already";
  EXPECT_EQ(withoutSuburb, 1);
  db::Table p(QStringLiteral("PROPERTY"));
  p.open();
  EXPECT_TRUE(p.locate(QStringLiteral("Suburb"), QStringLiteral("99")));
  db::Table s(QStringLiteral("SALES"));
  s.open();
  EXPECT_EQ(s.field("Source").asString(), QStringLiteral("V"));
}

TEST_F(SalesStatReadTest, ARealtySaleIsStoredWithSourceR) {
  // Fields from 0: roll 2, number 6, street 7, date 8, category 11, price 16. RESID is stored as
  // its first two letters, RE. The reference is built from the file name, so the name passed below
  // matters.
  const QByteArray bytes = statLinesOf({"x,y,17,a,b,c,12,\"Main Street\",01/03/2007,e,g,RESID,h,i,j,k,350000"});
  write(ParseRealtyData(bytes, QStringLiteral("RDSA0307AB.TXT"), [](int) { return QStringLiteral("Remuera"); }));
  EXPECT_EQ(read, 1) << log->Text().toStdString();
  db::Table s(QStringLiteral("SALES"));
  s.open();
  EXPECT_EQ(s.field("Source").asString(), QStringLiteral("R"));
  EXPECT_EQ(s.field("Ref").asString(), QStringLiteral("RD0AB.TXT03"));
  EXPECT_EQ(s.field("Category").asString(), QStringLiteral("RE"));
  EXPECT_DOUBLE_EQ(s.field("SalePrice").asFloat(), 350000);
}

TEST_F(SalesStatReadTest, ContactListsUpdateTheSameContactAndLeaveAnotherSalespersonsAlone) {
  const QByteArray rpnz = statLinesOf({"header", "Smith,a,b,5 High St,Town,City,o1,John", "Brown,a,b,9 Low Rd,,,,"});
  // The first pass adds both contacts and the second finds them by surname and address. They count
  // as updated on the second pass even though the list is the same.
  for (int pass = 0; pass < 2; ++pass) {
    log = std::make_unique<TReadInLog>(QStringLiteral("RPNZ"));
    TStatContactWriter(Create_dmRead(), *log, TStatContactWriter::Match::SurnameAndAddress)
        .Write(ParseRPNZ(rpnz, QStringLiteral("rpnz.txt")));
    EXPECT_EQ(log->Count(pass == 0 ? ReadInDecision::Added : ReadInDecision::Updated), 2) << log->Text().toStdString();
  }
  EXPECT_EQ(rows("CONTACT", "status = 'RPNZ'"), 2);
  // Another salesperson's contact with the same name is not changed, nor added again.
  addRow(
      "CONTACT",
      {{"Code", 900}, {"Surname", "Jones"}, {"Greeting", "Ann"}, {"Tit_Init", "A"}, {"Sper", "ZZ"}, {"Status", "A"}});
  Free_dmRead();
  log = std::make_unique<TReadInLog>(QStringLiteral("Palm"));
  // The list has the name in small letters and the table has it in capitals, so the match must
  // ignore case to find the other salesperson's contact. Without a match a second Jones would be
  // added.
  TStatContactWriter(Create_dmRead(), *log, TStatContactWriter::Match::SurnameGreetingInitials)
      .Write(ParsePalmDesktop(statLinesOf({"\"jones\",\"ann\",\"a\""}), QStringLiteral("palm.csv")));
  EXPECT_EQ(log->Count(ReadInDecision::Skipped), 1) << log->Text().toStdString();
  // Asks for both spellings, so a contact added as "jones" would be counted as well.
  EXPECT_EQ(rows("CONTACT", "Surname = 'Jones' or Surname = 'jones'"), 1);
}

}  // namespace
}  // namespace kivo::test
