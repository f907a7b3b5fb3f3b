// The buyer transfer: chosen contacts out as a buyers-only archive, read back in field by field,
// and a second read adding no one.
#include "TransferFixture.h"

#include "transfer/BuyersTransfer.h"
#include "transfer/TransferArchive.h"
#include "transfer/VDReadInEngine.h"

#include "db/BDESupport.h"

#include <QTemporaryDir>

namespace kivo::test {
namespace {

// Adds nothing to the read-in fixture; it gives these tests a suite name of their own.
class BuyersTransferTest : public ReadInTest {};

// Codes arrive as text and leave as sorted numbers, each once. " 3" is trimmed and counts. "7);
// DELETE FROM contact; --" is dropped whole and not cut down to 7, so no part of such text can
// reach a query.
TEST(BuyerCodesTest, WholeNumbersOnceInOrder) {
  EXPECT_EQ(BuyerCodes({"12", " 3", "x", "12", "", "7); DELETE FROM contact; --", "5"}), (QList<int>{3, 5, 12}));
}

// Sends two of three contacts out, remembers their fields, empties the table and reads the archive
// twice. The values are compared after the second read, so they must survive both the adding and
// the updating.
TEST_F(BuyersTransferTest, BuyersOutThenInAreEqualAndASecondReadAddsNoOne) {
  // A row chosen to be hard to carry: both kinds of quote in the surname, characters outside
  // ASCII, dates, areas with units, and a comment of 310 characters.
  addRow("CONTACT", {{"Code", 5},
                     {"Surname", "O'Hara \"Kate\""},
                     {"LinkCode", "OHA1"},
                     {"TypeID", "B"},
                     {"Sper", "KH"},
                     {"Price", 750000},
                     {"Bedrooms", 3},
                     {"LookingFor", "HOUSE"},
                     {"EMail", "kate@example.com"},
                     {"StNo", "4"},
                     {"Street", "Hill Road"},
                     {"Add1", "4 Hill Road"},
                     {"LandArea", 2},
                     {"LandAreaUnit", "HA"},
                     {"LandAreaM2", 20000},
                     {"FloorArea", 150},
                     {"FloorAreaUnit", "M2"},
                     {"FloorAreaM2", 150},
                     {"EntDate", QDate(2007, 1, 5)},
                     {"StatusDate", QDate(2019, 6, 30)},
                     {"ExtraComments", QString(QString(300, u'x') + QStringLiteral(" — the end"))},
                     {"Comment", QStringLiteral("Wants sea views — über")}});
  // Mostly unset fields beside two areas of 0, so a transfer that turned unset into 0 or 0 into
  // unset would show in the comparison.
  addRow("CONTACT", {{"Code", 3},
                     {"Surname", "Lee"},
                     {"LinkCode", "LEE1"},
                     {"TypeID", "B"},
                     {"Sper", "KH"},
                     {"LandAreaM2", 0},
                     {"FloorAreaM2", 0},
                     {"EntDate", QDate(2011, 10, 2)}});
  // Its code is not among those passed below; the archive's record count of 2 shows that it stayed
  // behind.
  addRow("CONTACT", {{"Code", 9}, {"Surname", "NotChosen"}, {"LinkCode", "NOT1"}, {"Sper", "KH"}});
  QTemporaryDir transfer;
  QString zip, error;
  ASSERT_TRUE(WriteBuyersTransfer({"5", "3"}, transfer.path(), zip, error)) << error.toStdString();
  EXPECT_EQ(QFileInfo(zip).fileName(), QStringLiteral("TransferData.zip"));
  EXPECT_EQ(QDir(transfer.path()).entryList(QDir::Files), QStringList{"TransferData.zip"})
      << "the table's files are in the archive, not left beside it";

  // What was sent, as the contacts stood: every field but the change date, which the contact's
  // rules stamp when it is saved (the entry date is the buyer's own and comes back as it went).
  const QStringList compared = [] {
    QStringList f = VDVendorFields();
    f.removeAll(QLatin1String("ChangeDate"));
    return f;
  }();
  // The values are kept per link code in the order of `compared`, which lets the check at the end
  // pair them by position.
  QMap<QString, QVariantList> sent;
  {
    db::Table c(QStringLiteral("CONTACT"));
    c.open();
    for (const char *link : {"OHA1", "LEE1"}) {
      ASSERT_TRUE(c.locate("LinkCode", QLatin1String(link)));
      for (const QString &f : compared)
        sent[QLatin1String(link)] << c.field(f).value();
    }
  }
  // Read into an office without them.
  db::ExecQuery(QStringLiteral("DELETE FROM contact"), QStringLiteral("KIVO"), {});
  Free_dmRead();
  // The first pass adds both buyers and the second has to find them. Each pass unpacks the archive
  // into a new folder, so nothing unpacked earlier is reused.
  for (int read = 0; read < 2; ++read) {
    QTemporaryDir folder;
    QString run;
    // `run` receives the place the tables were unpacked to, which is what Open needs next.
    ASSERT_TRUE(UnpackTransferArchive(zip, folder.path(), run, error)) << error.toStdString();
    T__dmVDReadIn tables;
    tables.Open(run);
    ASSERT_TRUE(tables.BuyersOpen()) << tables.Reasons().join('\n').toStdString();
    EXPECT_EQ(tables.tBuyers.recordCount(), 2);
    EXPECT_EQ(tables.Messages().size(), 3);
    TReadInLog log(QStringLiteral("Vendara Readin"));
    TVDReadIn reader(Create_dmRead(), tables, log, {});
    QString summary;
    ASSERT_TRUE(reader.Run({TVDReadIn::Buyers}, summary)) << log.Text().toStdString();
    // The same two records move from the Added count to the Updated count; a match that failed
    // would give "Added 2" again.
    EXPECT_TRUE(summary.contains(read == 0 ? "Buyers: Added 2, Updated 0" : "Buyers: Added 0, Updated 2"))
        << summary.toStdString();
    // Closed before the temporary folder with the table files is removed at the end of the pass.
    tables.Close();
    EXPECT_EQ(rows("CONTACT"), 2) << "read " << read;
  }
  db::Table c(QStringLiteral("CONTACT"));
  c.open();
  for (const char *link : {"OHA1", "LEE1"}) {
    ASSERT_TRUE(c.locate("LinkCode", QLatin1String(link)));
    QVariantList back;
    for (const QString &f : compared)
      back << c.field(f).value();
    // Compared one field at a time, so that a failure names the contact and the field and not just
    // two unequal lists.
    for (int i = 0; i < compared.size(); ++i)
      EXPECT_EQ(back.at(i), sent[QLatin1String(link)].at(i)) << link << " " << compared.at(i).toStdString();
  }
}

// Writes a good archive, then makes the second write fail on the table file. The first archive
// must come through with its size unchanged, so the old one cannot be given up before the new one
// is complete.
TEST_F(BuyersTransferTest, AnEarlierArchiveStaysWhenTheNewOneCannotBeWritten) {
  addRow("CONTACT", {{"Code", 3}, {"Surname", "Lee"}, {"LinkCode", "LEE1"}});
  QTemporaryDir transfer;
  QString zip, error;
  ASSERT_TRUE(WriteBuyersTransfer({"3"}, transfer.path(), zip, error)) << error.toStdString();
  const qint64 size = QFileInfo(zip).size();
  ASSERT_GT(size, 0);
  // The table's file cannot be replaced: a folder stands in its name.
  QFile::remove(QDir(transfer.path()).filePath("Buyers.db"));
  // A folder cannot be opened for writing as a file, which makes the write fail even for a user
  // whom file permissions would not stop.
  ASSERT_TRUE(QDir(transfer.path()).mkdir("Buyers.db"));
  EXPECT_FALSE(WriteBuyersTransfer({"3"}, transfer.path(), zip, error));
  EXPECT_TRUE(error.contains("Buyers.db")) << error.toStdString();
  EXPECT_EQ(QFileInfo(QDir(transfer.path()).filePath("TransferData.zip")).size(), size);
}

}  // namespace
}  // namespace kivo::test
