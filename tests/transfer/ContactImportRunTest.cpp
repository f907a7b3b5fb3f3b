// Parsed contact files written record by record: each reported, a Cancel stopping before the next
// record with the contacts before it whole, a record that fails named with its line.
#include "StoppingProgress.h"
#include "TransferFixture.h"

#include "transfer/ContactImportRun.h"

namespace kivo::test {
namespace {

class ContactImportRunTest : public ReadInTest {
protected:
  static ContactImportFile threeContacts() {
    const QStringList fields{"Surname", "Tit_Init", "Ph1", "EMail", "Status"};
    const QByteArray csv =
        "Smith,Anna,09 1,anna@example.com\r\n"
        "Brown,Tom,09 2,tom@example.com\r\n"
        "Green,Jo,09 3,jo@example.com\r\n";
    return ParseCsvContacts(csv, "c.csv", {"Surname", "Tit_Init", "Ph1", "EMail"}, {{"Status", "B"}}, false, fields);
  }
};

TEST_F(ContactImportRunTest, EachContactIsReportedAndACancelStopsBeforeTheNext) {
  const ContactImportFile f = threeContacts();
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 3);
  const int before = rows("CONTACT");
  TReadInLog stoppedLog(QStringLiteral("Contacts from CSV Wizard"));
  StoppingProgress stopping(2);
  const ContactImportRun stopped = WriteContactRecords(f, Create_dmRead(), stoppedLog, stopping);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.taken, 2);
  EXPECT_TRUE(stopped.errors.isEmpty()) << stopped.errors.join('\n').toStdString();
  EXPECT_EQ(stopping.reports, (QList<QPair<qint64, qint64>>{{0, 3}, {1, 3}, {2, 3}}));
  EXPECT_EQ(stopping.snapshot().text, QStringLiteral("Processing Contact 2 of 3"));
  EXPECT_EQ(rows("CONTACT"), before + 2);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Surname = 'Brown' and EMail = 'tom@example.com' and Status = 'B'")), 1);
  EXPECT_EQ(rows("CONTACT", QStringLiteral("Surname = 'Green'")), 0);
  EXPECT_TRUE(stoppedLog.Text().contains(QStringLiteral("Cancelled"))) << stoppedLog.Text().toStdString();

  // Read again whole: the two read before are matched, only the third is added.
  TReadInLog wholeLog(QStringLiteral("Contacts from CSV Wizard"));
  StoppingProgress whole;
  const ContactImportRun all = WriteContactRecords(f, Create_dmRead(), wholeLog, whole);
  EXPECT_FALSE(all.cancelled);
  EXPECT_EQ(all.taken, 3);
  EXPECT_EQ(whole.reports.last(), qMakePair(qint64(3), qint64(3)));
  EXPECT_EQ(wholeLog.Count(ReadInDecision::Added), 1) << wholeLog.Text().toStdString();
  EXPECT_EQ(rows("CONTACT"), before + 3);
}

}  // namespace
}  // namespace kivo::test
