// The Thornell CMS contact export: addresses, categories and titles as the importer reads them,
// and a second read that adds no contact.
#include "TransferFixture.h"

#include "transfer/ThornellCMSFiles.h"

namespace kivo::test {
namespace {

const QByteArray kCmsExport =
    "Surname,First Names,Courtesy Title,Address Salutation,Postal Address 1,Postal Address 2,Postal Suburb,"
    "Postal City,PostalName,Address 1,Address 2,Suburb,City,Categories,Business Phone,Home Phone,Mobile Phone,"
    "Pager,EMail\r\n"
    "Ng,Ann,Mr&Mrs&Dr,Ann and Bo,,,,,,12 Hill Road,,Epsom,Auckland,Buyer  Vendor,09 1,09 2,021 3,,ann@x.nz\r\n"
    "Lee,Bo,Ms,Bo,PO Box 5,Box Lobby,Remuera,Auckland,The Lees,7 Bay Road,,,,\"Investor, Unknown\",,,,555,\r\n";

TEST(ThornellCMSParse, AddressesCategoriesAndTitles) {
  // The keys are in small letters while the export writes Buyer and Investor, so the parser has to
  // lower the case before it looks a category up.
  const QHash<QString, QString> categories = {{"buyer", "B"}, {"vendor", "V"}, {"investor", "I"}};
  ThornellCmsOptions o;
  ContactImportFile f = ParseThornellCMS(kCmsExport, QStringLiteral("cms_details.csv"), o, categories);
  ASSERT_TRUE(f.ok()) << f.error.toStdString();
  ASSERT_EQ(f.records.size(), 2);
  const auto &a = f.records[0].values;
  // Auto: no postal lines, so the street address.
  EXPECT_EQ(a["StNo"], QStringLiteral("12"));
  EXPECT_EQ(a["Street"], QStringLiteral("Hill Road"));
  // The second address line is empty, so the suburb moves up into Add2 and the city into Add3.
  // Lee's second postal line takes Add2, which leaves suburb and city to share Add3 as "Remuera,
  // Auckland".
  EXPECT_EQ(a["Add2"], QStringLiteral("Epsom"));
  EXPECT_EQ(a["Add3"], QStringLiteral("Auckland"));
  EXPECT_EQ(a["TypeID"], QStringLiteral("B, V")) << "two blanks separate categories";
  EXPECT_EQ(a["Tit_Init"], QStringLiteral("Mr & Mrs&Dr")) << "the first ampersand only";
  EXPECT_EQ(a["Greeting"], QStringLiteral("Ann"));
  EXPECT_EQ(a["Ph1Type"], QStringLiteral("W"));
  EXPECT_EQ(a["Status"], QStringLiteral("A"));
  const auto &b = f.records[1].values;
  // A box address stays whole in Street; the 5 is not split off as a house number, as the 12 of
  // "12 Hill Road" is.
  EXPECT_EQ(b["Street"], QStringLiteral("PO Box 5"));
  EXPECT_EQ(b["Add2"], QStringLiteral("Box Lobby"));
  EXPECT_EQ(b["Add3"], QStringLiteral("Remuera, Auckland"));
  EXPECT_EQ(b["TypeID"], QStringLiteral("I")) << "a quoted comma stays in its value";
  // Values without a contact field of their own are kept as name=value, one to a line. The
  // categories are kept as the export wrote them, including Investor, which was found.
  EXPECT_EQ(b["ExtraComments"], QStringLiteral("PostalName=The Lees\nCategories=Investor, Unknown\nPager=555"));
  // An unknown category is reported with its line but does not fail the file: f.ok() holds and the
  // contact keeps the category that was found.
  EXPECT_EQ(f.problems, QStringList{"cms_details.csv, line 3: Category not found: Unknown"});

  o.address = ThornellCmsAddress::Street;
  o.greeting = ThornellCmsGreeting::AddressSalutation;
  o.defaultStatus = QStringLiteral("P");
  // Replaces the records that a and b refer into, so the checks from here on index f again.
  f = ParseThornellCMS(kCmsExport, QStringLiteral("cms_details.csv"), o, categories);
  // With Street chosen, Lee's postal lines no longer win over 7 Bay Road, whose number is split
  // off.
  EXPECT_EQ(f.records[1].values["Street"], QStringLiteral("Bay Road"));
  EXPECT_EQ(f.records[0].values["Greeting"], QStringLiteral("Ann and Bo"));
  EXPECT_EQ(f.records[0].values["Status"], QStringLiteral("P"));

  EXPECT_FALSE(ParseThornellCMS("Name\r\nx\r\n", QStringLiteral("c.csv"), {}, {}).ok()) << "no Surname column";
  EXPECT_FALSE(ParseThornellCMS("Surname\r\n\"open\r\n", QStringLiteral("c.csv"), {}, {}).ok()) << "a quote left open";
}

class ThornellCMSTest : public ReadInTest {};

TEST_F(ThornellCMSTest, ReadTwiceAddsNoContactAndTheTableIsKept) {
  UserPermission()->ActingAsOffice = true;
  // Investor is left out of the lookup, so Lee has no known category and must be written all the
  // same.
  const ContactImportFile f =
      ParseThornellCMS(kCmsExport, QStringLiteral("cms_details.csv"), {}, {{"buyer", "B"}, {"vendor", "V"}});
  const int before = rows(QStringLiteral("CONTACT"));
  for (int run = 0; run < 2; ++run) {
    TReadInLog log(QStringLiteral("CMS"));
    T__dmRead &dm = Create_dmRead();
    TReadInRecords records(dm, log);
    TContactImportWriter writer(dm, log);
    // The record goes through records.Write, which runs the writer in the lambda and tells whether
    // it succeeded; r.place is passed along to say where the record stands in the file.
    for (const ContactImportRecord &r : f.records)
      EXPECT_TRUE(records.Write(r.place, [&] { writer.Write(r); })) << log.Text().toStdString();
    EXPECT_EQ(rows(QStringLiteral("CONTACT")), before + 2) << log.Text().toStdString();
    if (run == 1) {
      // A contact found unchanged must not count as updated, or a repeated read would report work
      // it did not do.
      EXPECT_EQ(log.Count(ReadInDecision::Updated), 0) << "nothing changed: " << log.Text().toStdString();
    }
  }
  db::Table c(QStringLiteral("CONTACT"));
  c.open();
  ASSERT_TRUE(c.locate(QStringLiteral("Surname"), QStringLiteral("Ng")));
  EXPECT_TRUE(c.field("TypeID").asString().contains(QStringLiteral("B"))) << c.field("TypeID").asString().toStdString();

  db::MemDataset table;
  // The columns are defined before open(), and append() comes before the fields are set and post()
  // after them. Below, the second dataset is only defined and left for the load to fill.
  DefineThornellCMSCategories(table);
  table.open();
  table.append();
  table.field("CMSCategory").setAsString(QStringLiteral("Buyer"));
  table.field("VendaraType").setAsString(QStringLiteral("B"));
  table.post();
  SaveThornellCMSCategories(table);
  db::MemDataset again;
  DefineThornellCMSCategories(again);
  QString error;
  ASSERT_TRUE(LoadThornellCMSCategories(again, error)) << error.toStdString();
  // The row was typed as Buyer and comes back under "buyer", the form of key the parser looks up.
  EXPECT_EQ(ThornellCMSCategoryMap(again), (QHash<QString, QString>{{"buyer", "B"}}));
}

// Cancels once `records` records are reported done, as the form's Cancel does.
class ThornellCancelAt : public ProgressState {
public:
  explicit ThornellCancelAt(qint64 records) : m_at(records) {}
  QList<qint64> done;

protected:
  // Keeps every call, repeats included, so a list of exactly 1, 2 proves one report for each
  // record. The cancel is asked for from inside the report, and a limit of 0 means none is asked
  // for.
  void changed() override {
    done << snapshot().done;
    if (m_at > 0 && done.last() >= m_at)
      cancel();
  }

private:
  qint64 m_at;
};

TEST_F(ThornellCMSTest, TheWriteReportsEachRecordAndACancelKeepsTheRecordsBeforeIt) {
  UserPermission()->ActingAsOffice = true;
  const ContactImportFile f =
      ParseThornellCMS(kCmsExport, QStringLiteral("cms_details.csv"), {}, {{"buyer", "B"}, {"vendor", "V"}});
  const int before = rows(QStringLiteral("CONTACT"));
  {
    TReadInLog log(QStringLiteral("CMS"));
    ThornellCancelAt progress(1);  // Cancel once the first contact is written
    // The result counts the contacts added. The cancel comes with the report for the first record,
    // so the loop must stop before it writes the second.
    EXPECT_EQ(WriteThornellCMS(Create_dmRead(), log, f, progress), 1);
    EXPECT_EQ(progress.done, (QList<qint64>{1}));
    EXPECT_EQ(progress.snapshot().total, 2);
    EXPECT_EQ(rows(QStringLiteral("CONTACT")), before + 1);
    EXPECT_FALSE(log.Complete());
    EXPECT_TRUE(log.Summary().contains(QStringLiteral("Cancelled at cms_details.csv, line 3")))
        << log.Summary().toStdString();
    db::Table c(QStringLiteral("CONTACT"));
    c.open();
    ASSERT_TRUE(c.locate(QStringLiteral("Surname"), QStringLiteral("Ng")));
    EXPECT_EQ(c.field("Street").asString(), QStringLiteral("Hill Road")) << "the contact written is whole";
  }
  TReadInLog log(QStringLiteral("CMS"));
  ThornellCancelAt progress(0);
  // Both records are gone through, as the reports 1 and 2 show, but Ng is already in the table, so
  // one contact is added.
  EXPECT_EQ(WriteThornellCMS(Create_dmRead(), log, f, progress), 1) << "the one not read before is added";
  EXPECT_EQ(progress.done, (QList<qint64>{1, 2}));
  EXPECT_TRUE(log.Complete());
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), before + 2);
}

}  // namespace
}  // namespace kivo::test
