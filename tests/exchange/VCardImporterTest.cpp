// "Import VCard(s)" by its widgets, reached from the hub's "VCard(s)" entry: it asks for the files,
// runs by itself, reports the contacts processed and closes.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "WhenShown.h"

#include "exchange/ReadIn.h"
#include "exchange/RealNZContactImport.h"
#include "exchange/VCardImporter.h"
#include "transfer/ContactImport.h"
#include "transfer/ReadinDS.h"

#include "common/BlankTables.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Table.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// Runs the vCard and RealNZ contact importers on small files written into the temporary settings
// folder, through the hub's commands or through the importer windows directly. Dialog answers are
// scripted before each command, because the command returns only after its dialogs are done.
// Results are judged by the closing message together with the number of records in CONTACT. Two of
// the tests run the same import twice to show that contacts already held are not added again.
const QString kImporterKivo = QStringLiteral("/opt/kivo/bin/kivo");

// Gives each test fresh tables and a permission object with the code KH, and frees the shared
// objects afterwards so that the next test does not inherit them.
class VCardImporterTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshDataTables();
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = QStringLiteral("KH");
  }
  void TearDown() override {
    Free_dmRead();
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
  }
  // Returns the full path of the file written. The QFile closes as the function returns, so an
  // importer given the path finds the bytes on disk. A failed open is recorded, but the path is
  // still returned.
  QString file(const QString &name, const QByteArray &bytes) {
    const QString path = settings.path() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Opens the table anew on each call, so the count comes from the stored records and not from an
  // importer's own tally.
  static int contacts() {
    db::Table t(QStringLiteral("CONTACT"));
    t.open();
    return t.recordCount();
  }
  TempSettings settings;
};

// Two cards in one file, one with an e-mail address and one with a mobile number, check that
// reading goes on past the first END:VCARD.
const QByteArray kTwoImportCards =
    "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Anna;;;\nEMAIL:anna@example.com\nEND:VCARD\n"
    "BEGIN:VCARD\nVERSION:3.0\nN:Brown;Tom;;;\nTEL;TYPE=CELL:021 1\nEND:VCARD\n";

TEST_F(VCardImporterTest, TheHubsEntryImportsEveryCardAndASecondRunAddsNoOne) {
  const QString two = file(QStringLiteral("two.vcf"), kTwoImportCards);
  // Differs from the other file on purpose: version 2.1, CRLF line ends and a bare HOME without
  // TYPE=.
  const QString one =
      file(QStringLiteral("one.vcf"), "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Cole;Ann\r\nTEL;HOME:09 5\r\nEND:VCARD\r\n");
  TReadinKivo hub(kImporterKivo, {kImporterKivo});
  auto *entry = hub.findChild<QAction *>(QStringLiteral("miVCards"));
  ASSERT_NE(entry, nullptr);
  {
    // The window begins by itself as it shows: there is no Begin button to press.
    TfVCardImporter window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Import VCard(s)"));
    // The window is never shown, so isVisible() would be false for any button. isVisibleTo() tells
    // whether this one would appear if the window were shown.
    EXPECT_FALSE(window.findChild<QPushButton *>(QStringLiteral("bbBegin"))->isVisibleTo(&window));
  }
  EXPECT_TRUE(entry->isEnabled());
  EXPECT_EQ(entry->text(), QStringLiteral("VCard(s)"));
  // The first run takes two cards from one file and one from the other, 3 in all. The second finds
  // them all present, reports 0 and leaves the count at 3.
  for (int run = 0; run < 2; ++run) {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFiles"), QStringLiteral("Import VCard(s)")).answerFiles({two, one});
    dialogs.expect(QStringLiteral("message"),
                   run == 0 ? QStringLiteral("Processed 3 Contacts") : QStringLiteral("Processed 0 Contacts"));
    hub.RunCommand(QStringLiteral("miVCards"));
    dialogs.verify();
    EXPECT_EQ(contacts(), 3) << "run " << run;
  }
}

TEST_F(VCardImporterTest, AFileThatIsNoVCardIsNamedAndChangesNothing) {
  const QString bad = file(QStringLiteral("photo.vcf"), QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10));
  const QString good = file(QStringLiteral("two.vcf"), kTwoImportCards);
  ScriptedDialogs dialogs;
  dialogs
      .expect(QStringLiteral("message"),
              QRegularExpression(QStringLiteral("Processed 2 Contacts(.|\\n)*photo.vcf, line 3")))
      .type(MsgType::Warning);
  TfVCardImporter importer;
  // One unreadable file does not stop the others: Run() still succeeds with the two contacts of
  // the good file. With the bad file alone, further down, it returns false.
  EXPECT_TRUE(importer.Run({bad, good}));
  EXPECT_EQ(contacts(), 2);
  EXPECT_TRUE(importer.LogText().contains(QStringLiteral("this is not a text file")))
      << importer.LogText().toStdString();

  ScriptedDialogs again;
  again.expect(QStringLiteral("message"), QStringLiteral("Processed 0 Contacts")).type(MsgType::Warning);
  EXPECT_FALSE(importer.Run({bad}));
  EXPECT_EQ(contacts(), 2);
}

QByteArray realNZContactLines(const QMap<QString, QString> &values) {
  QByteArray out;
  // Each field writes one line, an empty one when no value is given. Nothing else marks where a
  // record ends, so leaving out an empty line would shift every value after it.
  for (const QString &name : RealNZFieldNames())
    out += values.value(name).toUtf8() + "\r\n";
  return out;
}

TEST_F(VCardImporterTest, RealNZContactsFromTheHubOnlyOfTheCodeAskedForAndTwiceAddsNothing) {
  // Two records that differ in SALE_CODE: with KH asked for, 102 is imported and 101 is skipped.
  const QString path = file(QStringLiteral("contacts.txt"),
                            realNZContactLines({{"SEQ", "101"}, {"LNAME", "Hart"}, {"SALE_CODE", "JS"}}) +
                                realNZContactLines({{"SEQ", "102"}, {"LNAME", "Kerr"}, {"SALE_CODE", "KH"}}));
  TReadinKivo hub(kImporterKivo, {kImporterKivo});
  EXPECT_TRUE(hub.findChild<QAction *>(QStringLiteral("miRealNZContacts"))->isEnabled());
  for (int run = 0; run < 2; ++run) {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("openFile")).answer(Ok, path);
    dialogs.expect(QStringLiteral("message"), run == 0 ? QStringLiteral("Added 1") : QStringLiteral("Added 0"));
    whenShown<TfRealNZContactImporter>([run](TfRealNZContactImporter *w) {
      EXPECT_EQ(w->windowTitle(), QStringLiteral("RealNZ Contact Importer"));
      // The code must be entered before Begin is clicked, since the import runs within that click
      // and the skipped count is read straight after it.
      w->findChild<QLineEdit *>(QStringLiteral("eOnlyCode"))->setText(QStringLiteral("KH"));
      w->findChild<QPushButton *>(QStringLiteral("bbBegin"))->click();
      EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lSkipped"))->text(),
                run == 0 ? QStringLiteral("1") : QStringLiteral("2"))
          << "the other code's contact, then also the one already up to date";
      w->findChild<QPushButton *>(QStringLiteral("bbClose"))->click();
    });
    hub.RunCommand(QStringLiteral("miRealNZContacts"));
    dialogs.verify();
    EXPECT_EQ(contacts(), 1) << "run " << run;
  }
  db::Table t(QStringLiteral("CONTACT"));
  t.open();
  // One record is left in the table, so no search is needed. Its link code is the SEQ value of the
  // KH contact.
  EXPECT_EQ(t.field("LinkCode").asString(), QStringLiteral("102"));
  EXPECT_EQ(t.field("Status").asString(), QStringLiteral("V"));
}

TEST_F(VCardImporterTest, TheBrowserShowsTheFileRecordByRecord) {
  // The stray last line is too short to be a record, so the browser is expected to count 2
  // records, not 3.
  const QByteArray bytes = realNZContactLines({{"SEQ", "1"}, {"LNAME", "Hart"}}) +
                           realNZContactLines({{"SEQ", "2"}, {"LNAME", "Kerr"}}) + "stray\r\n";
  const QString path = file(QStringLiteral("contacts.txt"), bytes);
  TfRealNZContactImporter importer;
  importer.SetFile(path);
  // The checks sit in a callback. If the browser never opened they would not run at all, and the
  // test would pass without this flag.
  bool seen = false;
  whenShown<TfExamineLineDelimitedData>([&](TfExamineLineDelimitedData *b) {
    seen = true;
    EXPECT_EQ(b->windowTitle(), QStringLiteral("Examine Line Delimited Data"));
    auto *grid = b->findChild<QTableWidget *>(QStringLiteral("sgData"));
    auto *status = b->findChild<QLabel *>(QStringLiteral("lStatus"));
    const auto enabled = [&](const char *name) {
      return b->findChild<QPushButton *>(QLatin1String(name))->isEnabled();
    };
    // One row for each field, with the name in column 0 and the current record's value in column
    // 1. Rows count from 0, so row 4 is the fifth field.
    EXPECT_EQ(grid->rowCount(), 157);
    EXPECT_EQ(grid->item(4, 0)->text(), QStringLiteral("LNAME"));
    EXPECT_EQ(grid->item(4, 1)->text(), QStringLiteral("Hart"));
    EXPECT_EQ(status->text(), QStringLiteral("1 of 2"));
    // The buttons follow the position: at record 1 of 2 only the forward ones work, and after
    // bLast only the backward ones.
    EXPECT_FALSE(enabled("bFirst"));
    EXPECT_FALSE(enabled("bPrior"));
    EXPECT_TRUE(enabled("bNext"));
    b->findChild<QPushButton *>(QStringLiteral("bLast"))->click();
    EXPECT_EQ(grid->item(4, 1)->text(), QStringLiteral("Kerr"));
    EXPECT_EQ(status->text(), QStringLiteral("2 of 2"));
    EXPECT_FALSE(enabled("bNext"));
    EXPECT_FALSE(enabled("bLast"));
    EXPECT_TRUE(enabled("bPrior"));
    b->accept();
  });
  // The click returns once the browser has been closed, so `seen` is already set when it is
  // checked.
  importer.findChild<QPushButton *>(QStringLiteral("bExamine"))->click();
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kivo::test
