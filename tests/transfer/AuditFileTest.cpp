// The listing status audit file: lines as the other office writes them, long references and
// statuses carried whole, and statuses read through the listing's rules.
#include "StoppingProgress.h"
#include "TransferFixture.h"

#include "transfer/AuditFile.h"
#include "transfer/ReadInLog.h"

#include "db/MemDataset.h"

#include <QTemporaryDir>

namespace kivo::test {
namespace {

// The reference is padded to eight characters, then come a blank, the status, a blank and the
// date, day first. AB1234 is thus followed by three blanks, two of padding and one separator.
// Values longer than their column push the rest to the right instead of being cut.
TEST(AuditFileText, LinesAsTheOtherOfficeWritesThem) {
  EXPECT_EQ(AuditLineText("AB1234", "S", QDate(2007, 3, 3)), QStringLiteral("AB1234   S 03/03/2007"));
  EXPECT_EQ(AuditLineText("AB1234", "S", QDate()), QStringLiteral("AB1234   S           ")) << "ten blanks";
  EXPECT_EQ(AuditLineText("ABCDEFGHIJKL", "SOLD", QDate(2007, 3, 3)), QStringLiteral("ABCDEFGHIJKL SOLD 03/03/2007"));
}

struct AuditLineCase {
  const char *name;
  QString text;
  QString ref, status;
  QDate date;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AuditLineCase. Without it a failure would show the parameter as raw bytes instead of the case's
// name.
void PrintTo(const AuditLineCase &c, std::ostream *os) { *os << c.name; }

class AuditLineTest : public testing::TestWithParam<AuditLineCase> {};

TEST_P(AuditLineTest, ReadsItsColumns) {
  const AuditLineCase &c = GetParam();
  const AuditLine l = ParseAuditLine(c.text, 3);
  EXPECT_EQ(l.ref, c.ref);
  EXPECT_EQ(l.status, c.status);
  EXPECT_EQ(l.date, c.date);
}

// A line is not read by fixed columns alone: long references and statuses move what follows, and a
// blank status reads as A. A date that does not exist, such as 31/02/2007, or one with a sign
// gives an invalid QDate, while the reference and status on the line are still taken.
INSTANTIATE_TEST_SUITE_P(
    Transfer, AuditLineTest,
    testing::Values(AuditLineCase{"Fixed", "AB1234   S 03/03/2007", "AB1234", "S", QDate(2007, 3, 3)},
                    AuditLineCase{"NoDate", "AB1234   S           ", "AB1234", "S", QDate()},
                    AuditLineCase{"BlankStatusIsA", "AB1234     03/03/2007", "AB1234", "A", QDate(2007, 3, 3)},
                    AuditLineCase{"EightCharacterRef", "AB123456 W 01/12/2020", "AB123456", "W", QDate(2020, 12, 1)},
                    AuditLineCase{"LongRef", "ABCDEFGHIJKL S 03/03/2007", "ABCDEFGHIJKL", "S", QDate(2007, 3, 3)},
                    AuditLineCase{"LongStatus", "AB1234   SOLD 03/03/2007", "AB1234", "SOLD", QDate(2007, 3, 3)},
                    AuditLineCase{"LongRefNoDate", "ABCDEFGHIJKL SOLD           ", "ABCDEFGHIJKL", "SOLD", QDate()},
                    AuditLineCase{"BadDate", "AB1234   S 31/02/2007", "AB1234", "S", QDate()},
                    AuditLineCase{"SignedYear", "X 2/2/-2003", "X", "A", QDate()},
                    AuditLineCase{"SignedDay", "AB1234   S +3/03/2007", "AB1234", "S", QDate()}));

class AuditFileTest : public ReadInTest {
protected:
  // The file the sending office writes from its listings.
  static QByteArray fileOf(const QList<std::tuple<QString, QString, QDate>> &listings) {
    db::MemDataset ds;
    ds.addField("Ref", db::FieldType::Alpha, 12)
        .addField("Status", db::FieldType::Alpha, 4)
        .addField("StatusDate", db::FieldType::Date);
    ds.open();
    for (const auto &[ref, status, date] : listings) {
      ds.append();
      ds.field("Ref").setAsString(ref);
      ds.field("Status").setAsString(status);
      // An invalid date leaves the field null, which the file shows as ten blanks.
      if (date.isValid())
        ds.field("StatusDate").setAsDate(date);
      ds.post();
    }
    // The creation time is fixed, so that the header line can be compared word for word.
    return AuditFileBytes(ds, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
  }
  // Each listing starts in group A, which makes the move to group U on a withdrawal visible.
  void listing(int code, const QString &ref, const QString &status, const QDate &date) {
    addRow("LISTINGS", {{"Code", code}, {"Ref", ref}, {"Status", status}, {"StatusDate", date}, {"GroupId", "A"}});
  }
  // Parses the bytes, then applies each line with a fresh reader and log. The result is true only
  // if the file parsed and each line was applied without failure; a file that does not parse is
  // given up before any line is applied.
  bool readAll(const QByteArray &bytes) {
    AuditFile audit;
    if (!ParseAuditFile(bytes, audit))
      return false;
    log = std::make_unique<TReadInLog>(QStringLiteral("Audit Transfer"));
    TAuditReader reader(Create_dmRead(), *log);
    bool all = true;
    // Apply stands to the left of && so that it runs for each line, even after one has failed; the
    // other way round, the first failure would skip all the lines after it.
    for (const AuditLine &l : audit.lines)
      all = reader.Apply(l) && all;
    return all;
  }
  // Kept in the fixture because the tests read the log after the reader that wrote to it is gone;
  // each file that parses replaces it.
  std::unique_ptr<TReadInLog> log;
};

TEST_F(AuditFileTest, StatusesComeIntoLineThroughTheListingsRules) {
  listing(1, "AB1234", "A", QDate(2007, 1, 1));
  listing(2, "ABCDEFGHIJKL", "A", QDate(2007, 1, 1));
  listing(3, "NODATE", "S", QDate(2007, 1, 1));
  listing(4, "SAME", "A", QDate(2007, 1, 1));
  // One line for each outcome: a changed status, a long reference with a long status, a missing
  // date, a status that stays the same under a new date, and a reference without a listing.
  const QByteArray bytes = fileOf({{"AB1234", "W", QDate(2007, 3, 3)},
                                   {"ABCDEFGHIJKL", "SOLD", QDate(2007, 3, 4)},
                                   {"NODATE", "S", QDate()},
                                   {"SAME", "A", QDate(2007, 5, 5)},
                                   {"UNKNOWN", "S", QDate(2007, 3, 3)}});
  EXPECT_TRUE(
      bytes.startsWith("Kivora Listing Status Audit File\r\nCreated 01/03/2024 09:00:00\r\nAB1234   W 03/03/2007\r\n"));
  // The missing date and the unknown reference are in this file, yet the read succeeds: neither
  // counts as a failure of Apply.
  ASSERT_TRUE(readAll(bytes)) << log->Text().toStdString();
  EXPECT_EQ(rows("LISTINGS", "Ref = 'AB1234' and Status = 'W' and GroupId = 'U'"), 1) << "W withdraws: group U";
  EXPECT_EQ(rows("LISTINGS", "Ref = 'ABCDEFGHIJKL' and Status = 'SOLD'"), 1) << "carried whole";
  // The blank date clears the stored 01/01/2007 although the status was S already, and the log
  // names the line.
  EXPECT_EQ(rows("LISTINGS", "Ref = 'NODATE' and StatusDate is null"), 1);
  EXPECT_EQ(rows("LISTINGS", "Ref = 'SAME' and Status = 'A'"), 1);
  EXPECT_EQ(rows("LISTINGS"), 4) << "an unknown reference is skipped";
  const QString text = log->Lines().join('\n');
  EXPECT_TRUE(text.contains("AB1234 changed from A to W")) << text.toStdString();
  EXPECT_TRUE(text.contains("Invalid Status Date (Status Updated) NODATE   S           ")) << text.toStdString();
  EXPECT_FALSE(text.contains("SAME")) << "an unchanged status says nothing";
  // A second read changes nothing more.
  ASSERT_TRUE(readAll(bytes));
  EXPECT_EQ(rows("LISTINGS", "Status = 'W' and GroupId = 'U'"), 1);
  EXPECT_EQ(rows("LISTINGS"), 4);
}

TEST_F(AuditFileTest, AnotherFileIsRefusedBeforeAnyChange) {
  listing(1, "AB1234", "A", QDate(2007, 1, 1));
  // The first line lacks the word File, and that is enough to refuse the whole, even though the
  // third line is well formed.
  EXPECT_FALSE(readAll("Kivora Listing Status Audit\r\nCreated\r\nAB1234   S 03/03/2007\r\n"));
  EXPECT_EQ(rows("LISTINGS", "Status = 'A'"), 1);
  AuditFile audit;
  EXPECT_FALSE(ParseAuditFile("\x00\x01\x02", audit));
  EXPECT_EQ(audit.error, QStringLiteral("Invalid Audit File, aborting"));
}

TEST_F(AuditFileTest, WrittenFromTheListingsAndReplacedWhole) {
  listing(1, "AB1234", "S", QDate(2007, 3, 3));
  QTemporaryDir dir;
  QString error;
  ASSERT_TRUE(WriteAuditFile(dir.filePath("restatch.txt"), error)) << error.toStdString();
  QFile f(dir.filePath("restatch.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // Only the end is compared, since the header holds the time of writing and differs from run to
  // run.
  EXPECT_TRUE(bytes.endsWith("\r\nAB1234   S 03/03/2007\r\n")) << bytes.toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"restatch.txt"}) << "no temporary file left";
}

// Each line is reported with its Ref once applied; a Cancel stops before the next line, the lines
// before it applied and the rest left as they were.
TEST_F(AuditFileTest, EachLineIsReportedAndACancelStopsBeforeTheNext) {
  listing(1, "ONE", "A", QDate(2007, 1, 1));
  listing(2, "TWO", "A", QDate(2007, 1, 1));
  listing(3, "THREE", "A", QDate(2007, 1, 1));
  AuditFile audit;
  ASSERT_TRUE(ParseAuditFile(
      fileOf({{"ONE", "S", QDate(2007, 3, 3)}, {"TWO", "S", QDate(2007, 3, 3)}, {"THREE", "S", QDate(2007, 3, 3)}}),
      audit));
  TReadInLog stoppedLog(QStringLiteral("Audit Transfer"));
  TAuditReader reader(Create_dmRead(), stoppedLog);
  StoppingProgress stopping(1);
  EXPECT_EQ(reader.ApplyAll(audit, stopping), 1);
  // The first report, 0 of 3, comes before any line is applied; the second follows the first line
  // and is where the stop takes effect.
  EXPECT_EQ(stopping.reports, (QList<QPair<qint64, qint64>>{{0, 3}, {1, 3}}));
  EXPECT_EQ(stopping.snapshot().text, QStringLiteral("ONE"));
  EXPECT_EQ(rows("LISTINGS", "Status = 'S'"), 1);
  EXPECT_EQ(rows("LISTINGS", "Ref = 'ONE' and Status = 'S'"), 1) << stoppedLog.Text().toStdString();
  EXPECT_TRUE(stoppedLog.Text().contains(QStringLiteral("Cancelled"))) << stoppedLog.Text().toStdString();

  TReadInLog wholeLog(QStringLiteral("Audit Transfer"));
  TAuditReader again(Create_dmRead(), wholeLog);
  StoppingProgress whole;
  // The count is of lines applied, not of statuses changed: ONE is already S from the stopped run
  // and is counted again.
  EXPECT_EQ(again.ApplyAll(audit, whole), 3);
  EXPECT_EQ(whole.reports.last(), qMakePair(qint64(3), qint64(3)));
  EXPECT_EQ(rows("LISTINGS", "Status = 'S'"), 3);
}

}  // namespace
}  // namespace kivo::test
