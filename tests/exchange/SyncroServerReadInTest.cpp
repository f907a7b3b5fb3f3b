// The synchronisation read-in against kivo-syncd on 127.0.0.1: the office's database (SQLite, the
// server's own) apart from the desk's (the engine under test), the screen driven by its widgets.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "WhenShown.h"

#include "exchange/ReadIn.h"
#include "exchange/SynchroAt.h"
#include "exchange/SyncroServerDebugger.h"
#include "exchange/SyncroServerGetLetters.h"
#include "exchange/SyncroServerGetReports.h"
#include "exchange/SyncroServerProgress.h"
#include "exchange/SyncroServerReadIn.h"
#include "exchange/SyncroServerReview.h"
#include "exchange/SyncroServerSummary.h"
#include "exchange/SyncroServerTaskTemplateHeader.h"
#include "sync/SyncError.h"
#include "sync/SynchroIniFile.h"
#include "sync/SyncroServerData.h"
#include "transfer/ReadinDS.h"
#include "transfer/SyncReadIn.h"
#include "ui/DataSetShow.h"

#include "report/ReportXml.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/LoginSecrets.h"
#include "common/Permissions.h"
#include "common/schema/Tables.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "data/core/StdCalcFields.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Schema.h"
#include "db/Table.h"
#include "db/TransactionGroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// Runs the synchronisation read-in end to end against a real kivo-syncd process. The fixture fills
// an office database and folders, then a separate desk database; GetDataFromServer() downloads
// office rows into the datasets of T__dmSyncroServer, ReadDataIntoDatabase() merges them into the
// desk, and syncCell() and syncRows() read the result. Office and desk share the alias KIVO, so
// code that touches the office must switch the alias and close connections on both sides. A test
// starts the server before it stores here() as an address, as the port is known only then, and
// arms expected dialogs before the call that opens them.
const char *kSyncCompany = "Harbour Realty";
const char *kSyncPassword = "SECRET9";

bool syncWriteFile(const QString &path, const QByteArray &bytes) {
  // The parent folders are made first, so callers can name paths such as media/AB100/plan.pdf
  // before any of them exist. An existing file is truncated. A short write returns false, and the
  // file is closed when f goes out of scope.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void syncInsert(const QString &table, const QVariantMap &values) {
  db::Table t(table);
  t.open();
  t.append();
  // Fields are set in the map's key order, which is alphabetical, and not in the order a caller
  // lists them. Rows go in through db::Table and not by SQL, one open and close for each row.
  for (auto it = values.begin(); it != values.end(); ++it)
    t.fieldByName(it.key()).setValue(it.value());
  t.post();
  t.close();
}

// The field of the row of `table` whose `key` field holds `value`; null when there is none.
QVariant syncCell(const char *table, const char *key, const QVariant &value, const char *field) {
  db::Table t(QString::fromLatin1(table));
  t.open();
  // A missing row gives an invalid QVariant, so tests for absence use isValid(); toInt() would
  // turn it into 0, which is also a real value in fields such as Note. With duplicates only the
  // row that locate() stops at is seen, so tests about doubled references count rows instead.
  return t.locate(QString::fromLatin1(key), value) ? t.field(QString::fromLatin1(field)).value() : QVariant();
}

int syncRows(const char *table) {
  db::Table t(QString::fromLatin1(table));
  t.open();
  return t.recordCount();
}

// Cancels once the sales step has taken its first row.
class CancelInSales : public ProgressSink {
public:
  void report(qint64 done, qint64, const QString &text) override {
    // The caption tells the steps apart, since every step reports through the same method. A
    // report with done at 0 is ignored, so one sale is through before the flag is set. The flag is
    // not cleared again: one object serves one run.
    if (text == SyncReadIn::StepCaption(SyncReadIn::sSales) && done >= 1)
      m_cancelled = true;
  }
  void setText(const QString &) override {}
  bool cancelled() const override { return m_cancelled; }

private:
  bool m_cancelled = false;
};

// The numbers to keep in mind: the office has listings AB100 (code 1, property 10, vendor 20),
// AB200 (code 2, property 11) and CD300 (code 3, property 11), and sales RE55 on property 10 and
// RE66 on property 11. The desk starts with AB100 alone, as listing 500 with property 600 and
// vendor 700. The code ranges do not overlap, so an office code that slips into the desk's tables
// is recognisable at once.
class SyncroServerReadInTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = settings.path();
    // The call hands back the limits in force before, which TearDown restores as its last step.
    // They are set ahead of startServer(), which hashes the server's login password.
    m_limits = setPasswordHashLimits(minimalPasswordHashLimits());
    schema::registerTables();
    // The office is made first because it points the alias KIVO at its own file. freshDatabases()
    // then gives the alias to the desk; the other way round, the desk's rows below would land in
    // the office's database.
    makeOffice();
    freshDatabases();
    db::createMissingTables(QStringLiteral("KIVO"));
    prepareDataTables();
    db::Table system(QStringLiteral("SYSTEM"));
    system.open();
    // SYSTEM holds one row for the office. An existing row is edited, so that a second one is not
    // added; the row is created only when the table is empty.
    if (system.isEmpty())
      system.append();
    else
      system.edit();
    // The same constant is the login name that startServer() writes into the server's [Logins]
    // section, so the two must change together.
    system.field(QStringLiteral("CompanyName")).setAsString(QString::fromLatin1(kSyncCompany));
    system.field(QStringLiteral("SperName")).setAsString(QStringLiteral("Office"));
    system.field(QStringLiteral("Sper")).setAsString(QStringLiteral("*"));
    system.field(QStringLiteral("Sys_No")).setAsInteger(1);
    system.post();
    system.close();
    TPermission &p = CreateUserPermission();
    // KH is the signed-in salesperson. Two tests depend on it: the desk's AB100 is listed by KH,
    // which makes its vendor "mine", and the contact with link code KH must not be overwritten.
    p.SperCode = QStringLiteral("KH");
    desk = root + QStringLiteral("/desk");
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("PicturesDir"), desk + QStringLiteral("/pics/"));
    kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("MediaDir"), desk + QStringLiteral("/media/"));
    // With 0 both office sales are read whatever their suburb. The options dialog shows 2 when the
    // key is missing, and under 2 RE55 would be skipped, so the row counts in most sales tests
    // rest on this line.
    kivoIni().writeInteger(QStringLiteral("SyncroServer"), QStringLiteral("SalesSuburbs"), 0);
    QDir().mkpath(desk + QStringLiteral("/pics"));
    QDir().mkpath(desk + QStringLiteral("/media"));
    // A listing of the desk's own numbering that the office also has (AB100).
    syncInsert(QStringLiteral("PROPERTY"),
               {{"Code", 600}, {"St_No", "1"}, {"Street", "Old Street"}, {"Suburb", "Ponsonby"}});
    // Link code V700 and note 42 differ from the office vendor's V20 and 9. That lets a test see
    // the surname change from Jones to Smith while these two stay.
    syncInsert(QStringLiteral("CONTACT"),
               {{"Code", 700}, {"Surname", "Jones"}, {"Status", "V"}, {"LinkCode", "V700"}, {"Note", 42}});
    syncInsert(
        QStringLiteral("LISTINGS"),
        {{"Code", 500}, {"Ref", "AB100"}, {"Property", 600}, {"Vendor", 700}, {"Category", "RES"}, {"ListBy", "KH"}});
    resetSynchroIni();
  }

  void TearDown() override {
    // The server goes first, since it works on files in the settings folder. The data modules and
    // code lists are freed before the connections close because they hold tables opened on them.
    stopServer();
    resetSynchroIni();
    Free_dmRead();
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
    db::closeConnections();
    setPasswordHashLimits(m_limits);
  }

  // The office: its own SQLite database, pictures and media.
  void makeOffice() {
    office = root + QStringLiteral("/office");
    QDir().mkpath(office + QStringLiteral("/data"));
    db::configureAlias(QStringLiteral("KIVO"), db::AliasConfig::sqlite(office + QStringLiteral("/data/kivo.db")));
    db::createMissingTables(QStringLiteral("KIVO"));
    // Change dates are relative to today, so the fixture does not age. A server added with the
    // usual 10 days gets a window of 15 days back: AB100 and AB200, changed 2 and 1 days ago, fall
    // inside it.
    const QDate today = QDate::currentDate();
    syncInsert(QStringLiteral("PROPERTY"),
               {{"Code", 10}, {"St_No", "12"}, {"Street", "Kauri Road"}, {"Suburb", "Ponsonby"}, {"Owner", 20}});
    syncInsert(QStringLiteral("PROPERTY"),
               {{"Code", 11}, {"St_No", "3A"}, {"Street", "Rata Street"}, {"Suburb", "Avondale"}});
    syncInsert(QStringLiteral("CONTACT"),
               {{"Code", 20}, {"Surname", "Smith"}, {"Status", "V"}, {"LinkCode", "V20"}, {"Note", 9}});
    syncInsert(QStringLiteral("LISTINGS"), {{"Code", 1},
                                            {"Ref", "AB100"},
                                            {"Property", 10},
                                            {"Vendor", 20},
                                            {"Category", "RES"},
                                            {"ListBy", "KH"},
                                            {"ChangeDate", today.addDays(-2)}});
    syncInsert(
        QStringLiteral("LISTINGS"),
        {{"Code", 2}, {"Ref", "AB200"}, {"Property", 11}, {"Category", "COM"}, {"ChangeDate", today.addDays(-1)}});
    // Changed 40 days ago, outside the usual window of 15 days. It lets a test see the cutoff at
    // work, and it gives the third advert a listing that does not reach the desk.
    syncInsert(
        QStringLiteral("LISTINGS"),
        {{"Code", 3}, {"Ref", "CD300"}, {"Property", 11}, {"Category", "RES"}, {"ChangeDate", today.addDays(-40)}});
    syncInsert(QStringLiteral("SALES"), {{"Code", 5},
                                         {"Ref", "RE55"},
                                         {"Property", 10},
                                         {"SaleDate", today.addDays(-3)},
                                         {"ChangeDate", today.addDays(-1)}});
    syncInsert(QStringLiteral("SALES"), {{"Code", 6},
                                         {"Ref", "RE66"},
                                         {"Property", 11},
                                         {"SaleDate", today.addDays(-3)},
                                         {"ChangeDate", today.addDays(-1)}});
    syncInsert(QStringLiteral("ADTEXT"),
               {{"Code", 1}, {"Listing", 1}, {"AdNo", 0}, {"Heading", "Sunny villa"}, {"ChangeDate", today}});
    syncInsert(QStringLiteral("ADTEXT"),
               {{"Code", 2}, {"Listing", 1}, {"AdNo", 2}, {"Heading", "Open Sunday"}, {"ChangeDate", today}});
    // Changed today, so the advert itself is recent enough to be sent, but its listing CD300 is
    // too old. The merge then meets an advert for a listing that the desk does not have.
    syncInsert(QStringLiteral("ADTEXT"),
               {{"Code", 3}, {"Listing", 3}, {"AdNo", 0}, {"Heading", "Not here"}, {"ChangeDate", today}});
    syncInsert(QStringLiteral("CODEDATA"),
               {{"Code", 1}, {"TypeID", "CATEGORY"}, {"Short", "RES"}, {"Description", "Residential"}});
    syncInsert(QStringLiteral("CODEDATA"),
               {{"Code", 2}, {"TypeID", "CATEGORY"}, {"Short", "LIF"}, {"Description", "Lifestyle"}});
    syncInsert(QStringLiteral("CONTACT"),
               {{"Code", 30}, {"Surname", "Law & Co"}, {"Status", "SOL"}, {"LinkCode", "SOL1"}, {"Note", 31}});
    // Three salespeople for the contact read-in: O stands for the office and KH for the signed-in
    // user, which must both be left alone, and JB is the one that may be added. A read-in of SP
    // therefore counts 1 and not 3.
    syncInsert(QStringLiteral("CONTACT"),
               {{"Code", 40}, {"Surname", "Server Office"}, {"Status", "SP"}, {"LinkCode", "O"}});
    syncInsert(QStringLiteral("CONTACT"),
               {{"Code", 41}, {"Surname", "Server Copy"}, {"Status", "SP"}, {"LinkCode", "KH"}});
    syncInsert(QStringLiteral("CONTACT"), {{"Code", 42}, {"Surname", "Bloggs"}, {"Status", "SP"}, {"LinkCode", "JB"}});
    // The description holds a full stop and a backslash in mid-text, so an import that cuts or
    // splits at either one shows up as a shortened description.
    syncInsert(QStringLiteral("TASKTEMPLATEHEADER"),
               {{"Code", 1}, {"ShortCode", "NEWL"}, {"Description", "New listing. Photos\\signs"}, {"Target", "L"}});
    syncInsert(QStringLiteral("TASKTEMPLATEITEMS"), {{"ShortCode", "NEWL"}, {"LineOrder", 1}, {"Description", "Sign"}});
    syncInsert(QStringLiteral("TASKTEMPLATEITEMS"),
               {{"ShortCode", "NEWL"}, {"LineOrder", 2}, {"Description", "Photos"}});
    // Releases the office's database file before the alias is turned to the desk and before
    // another process opens the file.
    db::closeConnections();
    // A hex escape in C++ runs on for as long as hex digits follow. The letter after \xD8 is j
    // here and in the next picture; a text starting with a to f or a digit would be swallowed into
    // the escape and change the bytes.
    ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/pics/JB.jpg"), "\xFF\xD8joe"));
    ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/pics/AB100.jpg"), "\xFF\xD8jpeg-one"));
    // Picture 1 of a reference lies in the pictures folder itself and picture 2 in its subfolder
    // Pic2. The merge must keep that layout on the desk, and the two file types also differ.
    ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/pics/Pic2/AB100.bmp"), "BMpicture-two"));
    QDir().mkpath(office + QStringLiteral("/media"));
    QDir().mkpath(office + QStringLiteral("/reports"));
    QDir().mkpath(office + QStringLiteral("/letters"));
  }

  bool startServer(const QStringList &switches = {}) {
    // Both ini files are written again at each start, so a restart in the same test picks up a
    // clean configuration. This one tells the server where the office's data, pictures, media,
    // reports and letters are.
    syncWriteFile(office + QStringLiteral("/office.ini"),
                  QStringLiteral("[Setup]\nDataDir=%1/data/\nPicturesDir=%1/pics/\nMediaDir=%1/media/\n"
                                 "ReportsDir=%1/reports/\nWPDir=%1/letters/\n")
                      .arg(office)
                      .toUtf8());
    syncWriteFile(office + QStringLiteral("/kivo-syncd.ini"),
                  QStringLiteral("[Server]\nKivoIni=%1/office.ini\nAddress=127.0.0.1\nPort=0\nRequireTls=0\n"
                                 "[Logins]\n%2=%3\n")
                      .arg(office, QString::fromLatin1(kSyncCompany), HashPassword(QString::fromLatin1(kSyncPassword)))
                      .toUtf8());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child starts from a copy of this process's environment, so its configuration folder and
    // data root are set to the office's own. The server then keeps apart from the desk's settings.
    env.insert(QStringLiteral("KIVO_CONFIG_DIR"), office + QStringLiteral("/config"));
    env.insert(QStringLiteral("KIVO_DATA_ROOT"), office + QStringLiteral("/root"));
    m_server.setProcessEnvironment(env);
    m_server.setProgram(QStringLiteral(KIVO_SYNCD_PATH));
    // Port 0 lets the system choose a free port, so parallel test runs do not collide. The number
    // chosen is known only from the server's output, which the loop below reads.
    m_server.setArguments(QStringList{QStringLiteral("--config"), office + QStringLiteral("/kivo-syncd.ini"),
                                      QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} +
                          switches);
    // Output kept from an earlier start still has a "Listening on" line with the old port. Without
    // this, a restart would match that line and report a port on which nothing answers.
    m_out.clear();
    m_server.start();
    if (!m_server.waitForStarted(10000))
      return false;
    static const QRegularExpression listening(QStringLiteral("Listening on 127\\.0\\.0\\.1:(\\d+)"));
    // Waits at most 100 rounds of 100 ms, about ten seconds, and gives up sooner if the process
    // ends. Output is collected across rounds and matched as a whole, because the line may arrive
    // in pieces.
    for (int i = 0; i < 100 && m_server.state() == QProcess::Running; ++i) {
      m_server.waitForReadyRead(100);
      m_out += m_server.readAllStandardOutput();
      const QRegularExpressionMatch m = listening.match(QString::fromUtf8(m_out));
      if (m.hasMatch()) {
        port = quint16(m.captured(1).toInt());
        return true;
      }
    }
    // Reached on a timeout or an early exit. The server's own output goes into the failure, since
    // the caller's ASSERT_TRUE can say only that the start returned false.
    ADD_FAILURE() << "kivo-syncd did not start: " << m_out.constData() << m_server.readAllStandardError().constData();
    return false;
  }
  void stopServer() {
    // The check makes the method harmless when no server runs, so TearDown can call it after any
    // test. A running server is asked to end and gets five seconds before it is killed; the last
    // wait lets QProcess take note of the end, so that the same object can start again.
    if (m_server.state() != QProcess::NotRunning) {
      m_server.terminate();
      if (!m_server.waitForFinished(5000))
        m_server.kill();
      m_server.waitForFinished(2000);
    }
  }
  QString serverOutput() {
    // Gives the server a short moment to deliver its latest lines, then returns everything printed
    // since the start, not just the new part. Tests can therefore search for calls made at any
    // point in the run.
    m_server.waitForReadyRead(50);
    m_out += m_server.readAllStandardOutput();
    return QString::fromUtf8(m_out);
  }

  // The server in "Synchro.ini" under `name`, last read in `daysAgo` days back.
  void addServer(const QString &name, const QString &host, int daysAgo = 10) {
    // The setters write through to Synchro.ini under this name, so a second call for the same name
    // changes that server. daysAgo is what the screen's days-back field is built from: 10 days ago
    // shows as 15.
    TSynchroINISetting s(name);
    s.SetHost(host);
    s.SetPassword(QString::fromLatin1(kSyncPassword));
    s.SetLastTransfer(QDate::currentDate().addDays(-daysAgo));
    // Turned off explicitly because encryption is on when the key is missing, while the test
    // server runs with RequireTls=0 and is given no certificate.
    SynchroIni().writeBool(name, QStringLiteral("UseEncryption"), false);
  }
  // Right only after startServer() has filled in the port; before that it gives port 0. After a
  // restart the port may be another one, so an address stored earlier has to be stored again.
  QString here() const { return QStringLiteral("127.0.0.1:%1").arg(port); }

  // Closes the summary as soon as it shows, keeping what its first tab said.
  void closeSummary() {
    // Must be armed before the click that starts the transfer, because that click returns only
    // after the summary is closed. The count lets a test tell one summary from none; the text is
    // copied here because the window is gone afterwards.
    whenShown<TfSyncroServerSummary>(
        [this](TfSyncroServerSummary *s) {
          ++summaries;
          summaryText = s->findChild<QPlainTextEdit *>(QStringLiteral("mSummary"))->toPlainText();
          s->accept();
        },
        30000);
  }

  TempSettings settings;
  QString root, office, desk;
  quint16 port = 0;
  // Also checked for staying 0: a run over all servers works without questions and must not open a
  // summary.
  int summaries = 0;
  QString summaryText;

private:
  QProcess m_server;
  QByteArray m_out;
  PasswordHashLimits m_limits;
};

QString syncEdit(QWidget &w, const char *name) { return w.findChild<QLineEdit *>(QString::fromLatin1(name))->text(); }
// QPushButton::click() does nothing on a disabled button, so a test whose click seems to have no
// effect should first check the enabled state.
void syncClick(QWidget &w, const char *name) { w.findChild<QPushButton *>(QString::fromLatin1(name))->click(); }

// Transfer Data reads listings, adverts, sales and photos; the local listing keeps its codes,
// property and vendor (and the vendor its link code and note); new rows take the desk's codes.
TEST_F(SyncroServerReadInTest, TransferDataMergesWithoutTakingTheServersKeys) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  TfSyncroServerReadIn screen(server, Create_dmRead());
  EXPECT_EQ(screen.findChild<QComboBox *>(QStringLiteral("cbServerList"))->currentText(), QStringLiteral("Default"));
  // The server was last read 10 days ago, and the screen adds 5 days of overlap.
  EXPECT_EQ(syncEdit(screen, "eDaysBack"), QStringLiteral("15"));
  EXPECT_EQ(syncEdit(screen, "eAddress"), here());
  closeSummary();
  syncClick(screen, "bbTransfer");
  EXPECT_EQ(summaries, 1);
  // AB200 is the new listing and AB100 the updated one. CD300 appears in neither count, since the
  // server did not send it.
  EXPECT_TRUE(summaryText.contains(QLatin1String("New: 1, Updated: 1"))) << summaryText.toStdString();
  EXPECT_TRUE(summaryText.endsWith(QLatin1String("ReadIn Completed"))) << summaryText.toStdString();
  EXPECT_EQ(screen.result(), QDialog::Accepted);

  EXPECT_EQ(syncCell("LISTINGS", "Ref", "AB100", "Code").toInt(), 500);
  EXPECT_EQ(syncCell("LISTINGS", "Ref", "AB100", "Property").toInt(), 600);
  EXPECT_EQ(syncCell("LISTINGS", "Ref", "AB100", "Vendor").toInt(), 700);
  // Property 600 keeps its code but takes the content of the office's property 10, so "Old Street"
  // becomes "Kauri Road". The vendor below follows the same pattern, Jones becoming Smith under
  // code 700.
  EXPECT_EQ(syncCell("PROPERTY", "Code", 600, "Street").toString().trimmed(), QStringLiteral("Kauri Road"));
  EXPECT_NE(syncCell("PROPERTY", "Code", 600, "Owner").toInt(), 20) << "the office's owner code is not ours";
  EXPECT_EQ(syncCell("CONTACT", "Code", 700, "Surname").toString().trimmed(), QStringLiteral("Smith"));
  EXPECT_EQ(syncCell("CONTACT", "Code", 700, "LinkCode").toString().trimmed(), QStringLiteral("V700"));
  EXPECT_EQ(syncCell("CONTACT", "Code", 700, "Note").toInt(), 42);
  EXPECT_FALSE(syncCell("CONTACT", "Code", 20, "Code").isValid()) << "no contact under the office's code";

  const int added = syncCell("LISTINGS", "Ref", "AB200", "Code").toInt();
  const int addedProperty = syncCell("LISTINGS", "Ref", "AB200", "Property").toInt();
  EXPECT_GT(added, 0);
  // In the office AB200 is listing 2 with property 11. Both must be renumbered here, and the
  // listing must point at the property's new number; the street found through that number shows
  // that the link holds.
  EXPECT_NE(added, 2);
  EXPECT_NE(addedProperty, 11);
  EXPECT_EQ(syncCell("PROPERTY", "Code", addedProperty, "Street").toString().trimmed(), QStringLiteral("Rata Street"));
  EXPECT_FALSE(syncCell("LISTINGS", "Ref", "CD300", "Code").isValid()) << "changed before the cutoff";

  // The main advert onto the listing's main advert, the second by its number; an advert of a
  // listing the desk lacks changes nothing.
  db::Table ads(QStringLiteral("ADTEXT"));
  ads.open();
  // The office's advert belongs to listing 1. It is looked up here under 500, the desk's code for
  // the same reference, so finding it proves that the link was translated.
  ASSERT_TRUE(ads.locate({QStringLiteral("Listing"), QStringLiteral("AdNo")}, {500, 2}));
  EXPECT_EQ(ads.field(QStringLiteral("Heading")).asString().trimmed(), QStringLiteral("Open Sunday"));
  EXPECT_NE(ads.field(QStringLiteral("Code")).asInteger(), 2);
  EXPECT_TRUE(ads.locate(QStringLiteral("Heading"), QStringLiteral("Sunny villa")));
  EXPECT_EQ(ads.field(QStringLiteral("Listing")).asInteger(), 500);
  EXPECT_FALSE(ads.locate(QStringLiteral("Heading"), QStringLiteral("Not here")));

  EXPECT_EQ(syncRows("SALES"), 2);
  const int saleProperty = syncCell("SALES", "Ref", "RE55", "Property").toInt();
  // The sale names property 10 in the office, and the same house is already property 600 here
  // through AB100. The sale must not carry 10 over; the street shows that its new code leads to
  // the right address.
  EXPECT_NE(saleProperty, 10);
  EXPECT_EQ(syncCell("PROPERTY", "Code", saleProperty, "Street").toString().trimmed(), QStringLiteral("Kauri Road"));

  QFile one(desk + QStringLiteral("/pics/AB100.jpg"));
  ASSERT_TRUE(one.open(QIODevice::ReadOnly));
  // The whole content is compared, not just the file's presence, since the bytes 0xFF and 0xD8
  // would be damaged by any text conversion on the way.
  EXPECT_EQ(one.readAll(), QByteArray("\xFF\xD8jpeg-one"));
  EXPECT_TRUE(QFile::exists(desk + QStringLiteral("/pics/Pic2/AB100.bmp")));

  EXPECT_EQ(SynchroIni().Setting(QStringLiteral("Default")).LastTransfer(), QDate::currentDate());
  TfSyncroServerReadIn again(server, *dmRead());
  // The completed run stored today as the last transfer, so a new screen starts at 0 days plus the
  // overlap of 5.
  EXPECT_EQ(syncEdit(again, "eDaysBack"), QStringLiteral("5"));
}

// "Get One Listing Only": the reference as the filter, 9999 days back, no sales; the question
// before updating; and the server's LastTransfer stays, as the run fetched one listing only.
TEST_F(SyncroServerReadInTest, OneListingAsksFetchesItAloneAndKeepsLastTransfer) {
  // With this switch the server prints each call with its arguments. The test needs it because the
  // filter and cutoff sent are not visible in the merged data.
  ASSERT_TRUE(startServer({QStringLiteral("--trace-calls")}));
  addServer(QStringLiteral("Default"), here());
  const QDate before = SynchroIni().Setting(QStringLiteral("Default")).LastTransfer();
  ScriptedDialogs dialogs;
  // Typed in lower case on purpose: the trace below must show "AB100", so the reference is
  // upper-cased before it is sent.
  dialogs.expect("input", "Enter the Listing Reference").answer(Ok, QStringLiteral("ab100"));
  dialogs.expect("message", "Listing already present, do you want to update it").answer(No);
  // The screen takes its clock as a parameter. With a fixed time, the cutoff text expected in the
  // trace can be worked out exactly; the real clock could move on between the click and the
  // comparison.
  const QDateTime fixed(QDate::currentDate(), QTime(9, 5));
  sync::T__dmSyncroServer server;
  TfSyncroServerReadIn screen(server, Create_dmRead(), nullptr, [fixed] { return fixed; });
  screen.findChild<QCheckBox *>(QStringLiteral("cbOneListing"))->setChecked(true);
  closeSummary();
  syncClick(screen, "bbTransfer");
  EXPECT_EQ(summaries, 1);
  const QString trace = serverOutput();
  EXPECT_TRUE(trace.contains(QStringLiteral("trace: GetListings(\"AB100\", \"\", \"%1\")")
                                 .arg(sync::cutoffDateTimeText(fixed.addDays(-9999)))))
      << trace.toStdString();
  EXPECT_FALSE(trace.contains(QLatin1String("GetSales"))) << trace.toStdString();
  // The answer was No, so the listing was fetched but not merged, and the desk's own street stays.
  EXPECT_EQ(syncCell("PROPERTY", "Code", 600, "Street").toString().trimmed(), QStringLiteral("Old Street"));
  EXPECT_EQ(SynchroIni().Setting(QStringLiteral("Default")).LastTransfer(), before);
}

// Sales with SalesSuburbs 2: a sale whose reference begins with "RE" is read only in a sales
// suburb, another anywhere; a local sale of that date and short address in another letter case
// is updated, not added again.
TEST_F(SyncroServerReadInTest, SalesBySuburbAndShortAddressInAnyCase) {
  stopServer();
  kivoIni().writeInteger(QStringLiteral("SyncroServer"), QStringLiteral("SalesSuburbs"), 2);
  // Makes Avondale a sales suburb and leaves Ponsonby out. Under setting 2 that gives one case of
  // each kind: RE55 in Ponsonby is skipped, RE66 in Avondale is read, and XY9 in Ponsonby is read
  // because its reference does not begin with RE.
  syncInsert(QStringLiteral("SUBURBS"),
             {{"Suburb", "AVONDALE"}, {"FromREINZ", "Y"}, {"FromListingTransfers", "Y"}, {"OnMarketShare", "N"}});
  const QDate sold = QDate::currentDate().addDays(-3);
  syncInsert(QStringLiteral("PROPERTY"),
             {{"Code", 901}, {"St_No", "3a"}, {"Street", "rata street"}, {"Suburb", "AVONDALE"}});
  // The match needs the sale date and the three short address fields together. Street number and
  // street are in lower case against the office's "3A Rata Street", and the number goes through
  // PadStNoShort() because that is the stored form it is compared in.
  syncInsert(QStringLiteral("SALES"), {{"Code", 900},
                                       {"Ref", "RE66"},
                                       {"Property", 901},
                                       {"SaleDate", sold},
                                       {"StreetShort", "rata street"},
                                       {"SuburbShort", "AVONDALE"},
                                       {"StNoShort", PadStNoShort(QStringLiteral("3a"))}});
  // The office's third sale: XY9 in Ponsonby, which is no sales suburb here.
  const db::AliasConfig deskAlias = db::aliasConfig(QStringLiteral("KIVO"));
  // An open connection still belongs to the file it was opened on, so it is closed before the
  // alias changes and again before the alias is given back. Without the second close, the desk's
  // later reads could go to the office.
  db::closeConnections();
  db::configureAlias(QStringLiteral("KIVO"), db::AliasConfig::sqlite(office + QStringLiteral("/data/kivo.db")));
  syncInsert(QStringLiteral("SALES"),
             {{"Code", 7}, {"Ref", "XY9"}, {"Property", 10}, {"SaleDate", sold}, {"ChangeDate", QDate::currentDate()}});
  db::closeConnections();
  db::configureAlias(QStringLiteral("KIVO"), deskAlias);
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  // The settings are a plain copy that the test may change before the run. Silent turns off the
  // questions, and clearing three of the choices leaves sales as the step that is merged.
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  run.Silent = true;
  run.GetListings = run.GetAdvertising = run.GetPhotos = false;
  // The download and the merge are separate calls that share the server object's datasets. This
  // one fills them without changing the desk's tables; the next one merges them.
  ASSERT_TRUE(readIn.GetDataFromServer(run)) << readIn.ErrorList().join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(readIn.ReadDataIntoDatabase(run));
  EXPECT_TRUE(readIn.QuickSummary().contains(QStringLiteral("New: 1, Updated: 1, Skipped: 1")))
      << readIn.QuickSummary().join(QLatin1Char('\n')).toStdString();
  // One message for each sale, in the order the server sent them: RE55, RE66, XY9. The first and
  // last have the same address, so the verb at the front is what tells them apart.
  EXPECT_EQ(readIn.SaleMessages(),
            (QStringList{QStringLiteral("Skipped: 12 Kauri Road"), QStringLiteral("Updated: 3A Rata Street"),
                         QStringLiteral("Added: 12 Kauri Road")}));
  // The desk's own sale 900, now updated, and the added XY9. A count of 3 would mean that the
  // letter case had defeated the match.
  EXPECT_EQ(syncRows("SALES"), 2);
  EXPECT_EQ(syncCell("SALES", "Code", 900, "Ref").toString().trimmed(), QStringLiteral("RE66"));
  EXPECT_TRUE(syncCell("SALES", "Ref", "XY9", "Code").isValid());
  EXPECT_FALSE(syncCell("SALES", "Ref", "RE55", "Code").isValid());
  EXPECT_EQ(SynchroIni().Setting(QStringLiteral("Default")).LastTransfer(), QDate::currentDate().addDays(-10))
      << "a run without listings and adverts leaves the server's LastTransfer";
}

// The review shows the pages of what was fetched; "Get Picture" takes the photo off the list and
// "Put in Media" makes the listing's media folder.
TEST_F(SyncroServerReadInTest, ReviewShowsWhatWasFetchedAndPutsMediaInItsFolder) {
  ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/media/AB100/plan.pdf"), "%PDF-plan"));
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  run.Silent = true;
  run.GetSales = run.GetAdvertising = false;
  run.GetMedia = true;
  ASSERT_TRUE(readIn.GetDataFromServer(run)) << readIn.ErrorList().join(QLatin1Char('\n')).toStdString();

  TfSyncroServerReview review(server);
  auto *tabs = review.findChild<QTabWidget *>(QStringLiteral("pcSyncro"));
  // A page is hidden, not removed, when its kind was not fetched, so a page's index stays the same
  // from run to run. Sales and adverts were switched off above, which leaves three visible.
  QStringList visible;
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->isTabVisible(i))
      visible << tabs->tabText(i);
  EXPECT_EQ(visible, (QStringList{QStringLiteral("Listings"), QStringLiteral("Photos"), QStringLiteral("Media")}));

  const QString folder = desk + QStringLiteral("/media/AB100");
  // The folder must be absent beforehand, or the test could not tell that "Put in Media" creates
  // it.
  ASSERT_FALSE(QFileInfo::exists(folder));
  auto *files = review.findChild<QListWidget *>(QStringLiteral("lbFiles"));
  ASSERT_EQ(files->count(), 1);
  EXPECT_FALSE(review.findChild<QPushButton *>(QStringLiteral("bPutInMedia"))->isEnabled());
  files->item(0)->setSelected(true);
  syncClick(review, "bPutInMedia");
  QFile plan(folder + QStringLiteral("/plan.pdf"));
  ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
  EXPECT_EQ(plan.readAll(), QByteArray("%PDF-plan"));
  // A file that was put in its folder leaves the list, so the list shows what is still to be
  // placed.
  EXPECT_EQ(files->count(), 0);

  const int photos = server.cdsPicsNotGot.recordCount();
  ASSERT_GT(photos, 0);
  // The picture button works on the dataset's current row, so the cursor is set first. The
  // reference and number are noted before the click, because the row is gone after it.
  server.cdsPicsNotGot.first();
  const QString first = server.cdsPicsNotGot.field(QStringLiteral("Ref")).asString() + QLatin1Char('/') +
                        server.cdsPicsNotGot.field(QStringLiteral("PicNum")).asString();
  syncClick(review, "bGetPicture");
  EXPECT_EQ(server.cdsPicsNotGot.recordCount(), photos - 1) << first.toStdString();

  // A picture the server can no longer be asked for: its error as it stands, the picture still to get.
  if (photos > 1) {
    // Breaks the connection while rows are still waiting. The failed fetch must keep its row in
    // the list, so that the picture can be asked for again, and the message must name the file in
    // the platform's own path style.
    server.Disconnect();
    const QString file = QDir::toNativeSeparators(server.cdsPicsNotGot.field(QStringLiteral("FileName")).asString());
    dialogs.expect("message", "Not connected to the synchronisation server").type(MsgType::Error);
    syncClick(review, "bGetPicture");
    ASSERT_FALSE(dialogs.seen().isEmpty());
    EXPECT_EQ(dialogs.seen().last().text,
              QStringLiteral("Could not save photo %1 (Not connected to the synchronisation server)").arg(file));
    EXPECT_EQ(server.cdsPicsNotGot.recordCount(), photos - 1);
  }
}

// A clicked column title sorts the page's dataset by that field; "Show Detailed Data" shows the
// active page's dataset in the data viewer.
TEST_F(SyncroServerReadInTest, ReviewSortsByColumnTitleAndShowsDetail) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  run.Silent = true;
  run.GetAdvertising = run.GetPhotos = false;
  ASSERT_TRUE(readIn.GetDataFromServer(run)) << readIn.ErrorList().join(QLatin1Char('\n')).toStdString();
  // Walks the dataset itself, so it returns the order the dataset is in at that moment. It leaves
  // the cursor at the end, and later steps that depend on a current row have to position it again.
  const auto refs = [](db::Dataset &ds) {
    QStringList rows;
    for (ds.first(); !ds.eof(); ds.next())
      rows << ds.field(QStringLiteral("Ref")).asString().trimmed();
    return rows;
  };
  ASSERT_EQ(server.cdsSales.recordCount(), 2);

  TfSyncroServerReview review(server);
  auto *tabs = review.findChild<QTabWidget *>(QStringLiteral("pcSyncro"));
  auto *grid = review.findChild<QTableView *>(QStringLiteral("tsSalesGrid"));
  ASSERT_NE(grid, nullptr);
  const auto column = [grid](const char *title) {
    // Columns are looked up by title, so the test does not depend on their positions. A missing
    // title gives -1, which the ASSERT_GE checks below catch before the index is used for sorting.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
      if (grid->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String(title))
        return c;
    return -1;
  };
  // Sale prices put RE66 first, references put RE55 first.
  server.cdsSales.first();
  // The two prices are chosen so that the orders disagree: by price RE66 (100) comes before RE55
  // (900000), by reference RE55 comes first. With matching orders, a click that sorted nothing
  // could pass.
  for (int i = 0; i < 2; ++i, server.cdsSales.next()) {
    server.cdsSales.edit();
    server.cdsSales.field(QStringLiteral("SalePrice"))
        .setAsFloat(server.cdsSales.field(QStringLiteral("Ref")).asString().trimmed() == QLatin1String("RE55") ? 900000
                                                                                                               : 100);
    server.cdsSales.post();
  }
  ASSERT_GE(column("SalePrice"), 0);
  // The picture flags are check boxes; the other columns are shown as they are.
  ASSERT_GE(column("Pic1"), 0);
  EXPECT_NE(grid->itemDelegateForColumn(column("Pic1")), nullptr);
  EXPECT_EQ(grid->itemDelegateForColumn(column("Ref")), nullptr);
  // The signal is emitted directly, which reaches the same slot as a mouse click on the title
  // without needing the header to be drawn or the column scrolled into view.
  emit grid->horizontalHeader()->sectionClicked(column("SalePrice"));
  EXPECT_EQ(refs(server.cdsSales), (QStringList{QStringLiteral("RE66"), QStringLiteral("RE55")}));
  // Checks the grid as well as the dataset, since the grid must follow the new order and not keep
  // showing rows it read before.
  EXPECT_EQ(grid->model()->data(grid->model()->index(0, column("Ref"))).toString().trimmed(), QStringLiteral("RE66"));
  emit grid->horizontalHeader()->sectionClicked(column("Ref"));
  EXPECT_EQ(refs(server.cdsSales), (QStringList{QStringLiteral("RE55"), QStringLiteral("RE66")}));
  EXPECT_EQ(grid->model()->data(grid->model()->index(0, column("Ref"))).toString().trimmed(), QStringLiteral("RE55"));

  tabs->setCurrentIndex(1);
  // The viewer's rows are counted while it is open. Starting at -1 separates "the viewer did not
  // open" from "it opened empty".
  int shownRows = -1;
  whenShown<TfShowDataSet>([&](TfShowDataSet *show) {
    shownRows = show->findChild<QTableView *>(QStringLiteral("DBGrid1"))->model()->rowCount();
    show->accept();
  });
  review.findChild<QPushButton *>(QStringLiteral("bShowDetail"))->click();
  EXPECT_EQ(shownRows, 2) << "the sales, the active page's";
  tabs->setCurrentIndex(0);
  shownRows = -1;
  whenShown<TfShowDataSet>([&](TfShowDataSet *show) {
    shownRows = show->findChild<QTableView *>(QStringLiteral("DBGrid1"))->model()->rowCount();
    show->accept();
  });
  // The same command by its action this time, not the button, and with the first page active.
  // Together the two calls cover both ways in and the choice of dataset by page.
  review.findChild<QAction *>(QStringLiteral("aShowDetail"))->trigger();
  EXPECT_EQ(shownRows, server.cdsMain.recordCount());

  // The next download comes in the server's order, whatever order the last one was shown in.
  emit grid->horizontalHeader()->sectionClicked(column("SalePrice"));
  ASSERT_TRUE(readIn.GetDataFromServer(run));
  // The sort lives in the client's dataset, so a new download has to drop it. Otherwise the merge
  // would walk the sales in the order last clicked in the review, not the server's.
  EXPECT_TRUE(server.cdsSales.indexFieldNames().isEmpty());
  EXPECT_EQ(server.cdsSales.recordCount(), 2);
}

// The debugger: a picture by reference and number, kept in the pictures folder only when asked;
// the missing media of a listing, a letter folder's files, the records with new pictures; a
// number that is not one, and a call while not connected, are said.
TEST_F(SyncroServerReadInTest, DebuggerTriesSingleServerCalls) {
  // The fixture's AB100.jpg holds only a few marker bytes and cannot be decoded, so a real JPEG
  // takes its place here. It is read back from disk because the later comparison needs the exact
  // bytes that were saved.
  QImage green(8, 6, QImage::Format_RGB32);
  green.fill(Qt::darkGreen);
  ASSERT_TRUE(green.save(office + QStringLiteral("/pics/AB100.jpg"), "JPG"));
  QFile jpeg(office + QStringLiteral("/pics/AB100.jpg"));
  ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
  const QByteArray picture = jpeg.readAll();
  // plan.pdf is in the office alone and tour.mp4 is on both sides, so the media list, which gives
  // what the desk lacks, must show just the first.
  ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/media/AB100/plan.pdf"), "%PDF-plan"));
  ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/media/AB100/tour.mp4"), "video"));
  ASSERT_TRUE(syncWriteFile(desk + QStringLiteral("/media/AB100/tour.mp4"), "video"));
  ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/letters/contacts/welcome.rtf"), "{\\rtf1 Welcome}"));
  ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/letters/contacts/note.txt"), "Dear"));
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  TfSyncroServerReadIn screen(server, Create_dmRead());
  const auto listed = [](TfSyncroServerDebugger *d) {
    QStringList rows;
    auto *list = d->findChild<QListWidget *>(QStringLiteral("lbMediaList"));
    for (int i = 0; i < list->count(); ++i)
      rows << list->item(i)->text();
    return rows;
  };
  const auto set = [](TfSyncroServerDebugger *d, const char *name, const QString &text) {
    d->findChild<QLineEdit *>(QString::fromLatin1(name))->setText(text);
  };

  // Not connected yet: the call's failure is said, nothing else happens.
  TfSyncroServerDebugger *first = nullptr;
  whenShown<TfSyncroServerDebugger>([&](TfSyncroServerDebugger *d) {
    // The pointer is kept to compare with the second opening. The screen reuses one debugger
    // window, so what is typed or listed in it can still be there the next time it is shown.
    first = d;
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Synchro Server Debugger"));
    EXPECT_EQ(d->findChild<QLineEdit *>(QStringLiteral("lePicNum"))->text(), QStringLiteral("1"));
    EXPECT_FALSE(d->findChild<QListWidget *>(QStringLiteral("lbMediaList"))->isVisibleTo(d));
    EXPECT_FALSE(d->findChild<QPushButton *>(QStringLiteral("bGetPhoto"))->isVisibleTo(d));
    dialogs.expect("message", "Not connected to the synchronisation server").type(MsgType::Error);
    syncClick(*d, "bbGetLetters");
    EXPECT_EQ(dialogs.seen().last().text, QStringLiteral("Not connected to the synchronisation server"))
        << "the server's error as it stands";
    EXPECT_FALSE(d->findChild<QListWidget *>(QStringLiteral("lbMediaList"))->isVisibleTo(d));
    d->accept();
  });
  syncClick(screen, "bDebug");
  ASSERT_NE(first, nullptr);
  // Checks at this point that the expected error was really asked for, so that a message missing
  // here is not mistaken for a failure in the second half.
  dialogs.verify();

  syncClick(screen, "bbLogin");
  ASSERT_TRUE(server.Connected());
  // Names of temporary files already there are taken first and compared later. A plain check for
  // "none" would fail on files left by some other process.
  const QStringList tempBefore = QDir::temp().entryList({QStringLiteral("kivo-syncro-*")});
  // The callback holds most of the checks, so the flag is tested at the end; without it, a window
  // that did not open would let the test pass.
  bool ran = false;
  whenShown<TfSyncroServerDebugger>([&](TfSyncroServerDebugger *d) {
    ran = true;
    EXPECT_EQ(d, first) << "the debugger is kept for later use";
    auto *image = d->findChild<QLabel *>(QStringLiteral("imPicture"));

    set(d, "leRef", QStringLiteral("AB100"));
    set(d, "lePicNum", QStringLiteral("x"));
    dialogs.expect("message", "'x' is not a valid integer value");
    syncClick(*d, "bbGetPhoto");

    // No: shown, not kept, and no temporary file left behind.
    set(d, "lePicNum", QStringLiteral("1"));
    dialogs.expect("message", "Save into Pics1").answer(No);
    syncClick(*d, "bbGetPhoto");
    EXPECT_FALSE(image->pixmap().isNull());
    // After No the picture is on display but not in the desk's folder. The Yes branch that follows
    // starts from this state, so the file it finds can come only from its own click.
    EXPECT_FALSE(QFile::exists(desk + QStringLiteral("/pics/AB100.jpg")));
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("kivo-syncro-*")}), tempBefore);

    // Yes: the record's picture file holds the server's bytes.
    dialogs.expect("message", "Save into Pics1").answer(Yes);
    syncClick(*d, "bbGetPhoto");
    QFile kept(desk + QStringLiteral("/pics/AB100.jpg"));
    EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), picture);

    // Picture 2 of AB100 is no picture (a BMP header and nothing else).
    set(d, "lePicNum", QStringLiteral("2"));
    dialogs.expect("message", "Problem getting picture");
    syncClick(*d, "bbGetPhoto");
    // The earlier picture must be cleared when the new one cannot be decoded, or the window would
    // show picture 1 under number 2. Nothing is stored for it either.
    EXPECT_TRUE(image->pixmap().isNull());
    EXPECT_FALSE(QFile::exists(desk + QStringLiteral("/pics/Pic2/AB100.bmp")));

    syncClick(*d, "bbGetMediaList");
    EXPECT_TRUE(d->findChild<QListWidget *>(QStringLiteral("lbMediaList"))->isVisibleTo(d));
    EXPECT_EQ(listed(d), QStringList{QStringLiteral("plan.pdf")}) << "tour.mp4 is here already";

    set(d, "leSubDir", QStringLiteral("contacts"));
    set(d, "leFileSpec", QStringLiteral("*.rtf"));
    syncClick(*d, "bbGetLetters");
    // The same list box serves media, letters and photo records. Each call replaces its content,
    // so plan.pdf is gone, and the mask *.rtf keeps out note.txt.
    EXPECT_EQ(listed(d), QStringList{QStringLiteral("welcome.rtf")});

    set(d, "lePicNum", QStringLiteral("1"));
    set(d, "leNumDays", QStringLiteral("7"));
    set(d, "leReferenceFilter", QStringLiteral("AB"));
    // Asks for records whose picture 1 changed in the last 7 days and whose reference begins with
    // AB. Switching to this kind of list also brings up the button that fetches the picture of the
    // chosen row.
    syncClick(*d, "bbGetPhotosByDate");
    EXPECT_TRUE(d->findChild<QPushButton *>(QStringLiteral("bGetPhoto"))->isVisibleTo(d));
    EXPECT_EQ(listed(d), QStringList{QStringLiteral("AB100")});
    d->findChild<QListWidget *>(QStringLiteral("lbMediaList"))->item(0)->setSelected(true);
    set(d, "leRef", QString());
    // The reference field was emptied just above, so the picture that appears must come from the
    // row selected in the list.
    dialogs.expect("message", "Save into Pics1").answer(No);
    syncClick(*d, "bGetPhoto");
    EXPECT_FALSE(image->pixmap().isNull()) << "the chosen record's picture";
    d->accept();
  });
  syncClick(screen, "bDebug");
  EXPECT_TRUE(ran);
}

// Runs `work` on the office's database (the server's), then puts the desk's back.
void syncInOffice(const QString &office, const std::function<void()> &work) {
  // The desk's alias is saved before anything changes. An ASSERT inside work returns from work
  // alone, so the lines that restore the alias still run after it; an exception would skip them.
  const db::AliasConfig deskAlias = db::aliasConfig(QStringLiteral("KIVO"));
  db::closeConnections();
  db::configureAlias(QStringLiteral("KIVO"), db::AliasConfig::sqlite(office + QStringLiteral("/data/kivo.db")));
  work();
  db::closeConnections();
  db::configureAlias(QStringLiteral("KIVO"), deskAlias);
}

// The activity of the desk with this office number and code: its contact, note, listing and
// description; empty when there is none.
QStringList syncActivity(int sysNo, int code) {
  db::Table t(QStringLiteral("ACTIVITY"));
  t.open();
  // Both fields are needed, because activity codes are numbered within an office and the same code
  // can occur under another Sys_no. The empty list for a missing row cannot be confused with a
  // found row, which has four entries, "0" for unset numbers.
  if (!t.locate({QStringLiteral("Sys_no"), QStringLiteral("Code")}, {sysNo, code}))
    return {};
  return {t.field(QStringLiteral("Contact")).asString(), t.field(QStringLiteral("Note")).asString(),
          t.field(QStringLiteral("Listing")).asString(), t.field(QStringLiteral("Description")).asString().trimmed()};
}

// Activities merge by office number and code: a new one links to the local contact of its link
// code, or names the link code in brackets before its description; one read before keeps its
// local contact and note; the listing is the local one of the reference, none when the desk lacks
// it; the office's contact, listing and note numbers are never taken.
TEST_F(SyncroServerReadInTest, ActivityKeepsLocalLinksAndNamesUnknownContacts) {
  const QDate today = QDate::currentDate();
  syncInOffice(office, [&] {
    // Activity 7 belongs to contact 30, link code SOL1, which the desk does not have. It is to
    // arrive with contact 0 and "(SOL1) " before its text, with listing 1 (AB100) translated to
    // 500 and note 31 dropped.
    syncInsert(QStringLiteral("ACTIVITY"), {{"Sys_no", 4},
                                            {"Code", 7},
                                            {"Listing", 1},
                                            {"Contact", 30},
                                            {"Note", 31},
                                            {"TypeID", "N"},
                                            {"Description", "Called the solicitor"},
                                            {"Date_", today},
                                            {"ChangeDate", today}});
    // Activity 8 tests the other link: contact 20 has link code V20, which is contact 710 here, so
    // the number is translated. Its listing is AB200, which the desk lacks, so the listing becomes
    // 0.
    syncInsert(QStringLiteral("ACTIVITY"), {{"Sys_no", 4},
                                            {"Code", 8},
                                            {"Listing", 2},
                                            {"Contact", 20},
                                            {"TypeID", "P"},
                                            {"Description", "Phoned the vendor"},
                                            {"Date_", today},
                                            {"ChangeDate", today}});
    // Activity 9 is on the desk already with contact 720 and note 55. Those two stay although V20
    // could now be resolved to 710; the description and the listing are taken from the server.
    syncInsert(QStringLiteral("ACTIVITY"), {{"Sys_no", 4},
                                            {"Code", 9},
                                            {"Listing", 1},
                                            {"Contact", 20},
                                            {"Note", 9},
                                            {"TypeID", "N"},
                                            {"Description", "Second visit"},
                                            {"Date_", today},
                                            {"ChangeDate", today}});
    // Activity 10 is on the desk without a contact. It stays at 0 and gets no link code in
    // brackets, even though V20 is known here: linking is done for new activities only.
    syncInsert(QStringLiteral("ACTIVITY"), {{"Sys_no", 4},
                                            {"Code", 10},
                                            {"Contact", 20},
                                            {"TypeID", "N"},
                                            {"Description", "No contact here before"},
                                            {"Date_", today},
                                            {"ChangeDate", today}});
  });
  // The desk: the vendor V20 under its own code, and activities 9 and 10 read before (10
  // without a contact of its own).
  syncInsert(QStringLiteral("CONTACT"), {{"Code", 710}, {"Surname", "Smith"}, {"Status", "V"}, {"LinkCode", "V20"}});
  syncInsert(QStringLiteral("ACTIVITY"), {{"Sys_no", 4},
                                          {"Code", 9},
                                          {"Listing", 0},
                                          {"Contact", 720},
                                          {"Note", 55},
                                          {"Description", "First visit"},
                                          {"ChangeDate", today.addDays(-5)}});
  syncInsert(QStringLiteral("ACTIVITY"), {{"Sys_no", 4},
                                          {"Code", 10},
                                          {"Contact", 0},
                                          {"Note", 0},
                                          {"Description", "Old"},
                                          {"ChangeDate", today.addDays(-5)}});
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  run.Silent = true;
  run.GetListings = run.GetAdvertising = run.GetSales = run.GetPhotos = false;
  run.GetActivity = true;
  ASSERT_TRUE(readIn.GetDataFromServer(run)) << readIn.ErrorList().join(QLatin1Char('\n')).toStdString();
  // The activity count sits at index 5, the sixth of the steps, in the order the progress window
  // lists them: listings, adverts, sales, photos, media, activity.
  EXPECT_EQ(readIn.Counts().value(5), 4);
  ASSERT_TRUE(readIn.ReadDataIntoDatabase(run));
  EXPECT_TRUE(readIn.QuickSummary().contains(QStringLiteral("New: 2, Updated: 2")))
      << readIn.QuickSummary().join(QLatin1Char('\n')).toStdString();

  const struct {
    int code;
    QStringList row;  // contact, note, listing, description
  } cases[] = {
      {7, {"0", "0", "500", "(SOL1) Called the solicitor"}},
      {8, {"710", "0", "0", "Phoned the vendor"}},
      {9, {"720", "55", "500", "Second visit"}},
      {10, {"0", "0", "0", "No contact here before"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(syncActivity(4, c.code), c.row) << "activity " << c.code;
  EXPECT_EQ(syncRows("ACTIVITY"), 4);
}

// "Don't Update My Vendors": an existing listing of the signed-in salesperson keeps its vendor's
// details while its property is updated; another's listing, and a new one, take the server's.
TEST_F(SyncroServerReadInTest, DontUpdateMyVendorsKeepsOnlyMyOwnListingsVendor) {
  syncInOffice(office, [] {
    syncInsert(QStringLiteral("CONTACT"), {{"Code", 21}, {"Surname", "Taylor"}, {"Status", "V"}, {"LinkCode", "V21"}});
    db::Table listings(QStringLiteral("LISTINGS"));
    listings.open();
    ASSERT_TRUE(listings.locate(QStringLiteral("Ref"), QStringLiteral("AB200")));
    listings.edit();
    // The fixture's AB200 has no vendor. It is given one here, so that the case of another
    // salesperson's listing has vendor details to take over.
    listings.field(QStringLiteral("Vendor")).setAsInteger(21);
    listings.post();
  });
  // AB200 is here already, listed by someone else.
  syncInsert(QStringLiteral("PROPERTY"), {{"Code", 610}, {"St_No", "9"}, {"Street", "Old Lane"}});
  syncInsert(QStringLiteral("CONTACT"), {{"Code", 710}, {"Surname", "Brown"}, {"Status", "V"}, {"LinkCode", "V710"}});
  syncInsert(QStringLiteral("LISTINGS"),
             {{"Code", 510}, {"Ref", "AB200"}, {"Property", 610}, {"Vendor", 710}, {"ListBy", "ZZ"}});
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());

  // The ticked pass must come first: the unticked one changes Jones to Smith, after which a ticked
  // pass could not show that Jones is kept. The second pass still receives both listings, since
  // its window is 5 days and they changed 2 and 1 days ago.
  for (const bool tick : {true, false}) {
    SCOPED_TRACE(tick ? "ticked" : "not ticked");
    ScriptedDialogs dialogs;
    sync::T__dmSyncroServer server;
    TfSyncroServerReadIn screen(server, Create_dmRead());
    screen.findChild<QCheckBox *>(QStringLiteral("cbDontUpdateMyVendors"))->setChecked(tick);
    closeSummary();
    syncClick(screen, "bbTransfer");
    ASSERT_TRUE(screen.ReadInCompleted());
    EXPECT_EQ(syncCell("PROPERTY", "Code", 600, "Street").toString().trimmed(), QStringLiteral("Kauri Road"));
    EXPECT_EQ(syncCell("CONTACT", "Code", 700, "Surname").toString().trimmed(),
              tick ? QStringLiteral("Jones") : QStringLiteral("Smith"));
    EXPECT_EQ(syncCell("CONTACT", "Code", 700, "LinkCode").toString().trimmed(), QStringLiteral("V700"));
    EXPECT_EQ(syncCell("CONTACT", "Code", 700, "Note").toInt(), 42);
    // AB200 is listed by ZZ, not by the signed-in KH, so its vendor takes the server's surname in
    // both passes. Its own code 710 stays, as the listing check below confirms.
    EXPECT_EQ(syncCell("CONTACT", "Code", 710, "Surname").toString().trimmed(), QStringLiteral("Taylor"));
    EXPECT_EQ(syncCell("PROPERTY", "Code", 610, "Street").toString().trimmed(), QStringLiteral("Rata Street"));
    EXPECT_EQ(syncCell("LISTINGS", "Ref", "AB200", "Vendor").toInt(), 710);
    Free_dmRead();
  }
}

// A local sale that names no property (0, as older data has) and matches a sale of the server
// gets a property under a new code of this desk's numbering, never one under code 0.
TEST_F(SyncroServerReadInTest, SaleWithoutPropertyGetsANewPropertyCode) {
  const QDate sold = QDate::currentDate().addDays(-3);
  // Matches the office's RE66 by date and short address, so the merge takes the update path. That
  // path normally writes into the sale's existing property, and here there is none.
  syncInsert(QStringLiteral("SALES"), {{"Code", 900},
                                       {"Ref", "RE66"},
                                       {"Property", 0},
                                       {"SaleDate", sold},
                                       {"StreetShort", "Rata Street"},
                                       {"SuburbShort", "Avondale"},
                                       {"StNoShort", PadStNoShort(QStringLiteral("3A"))}});
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  run.Silent = true;
  // Listings stay out because AB200 also stands on the office's Rata Street property. Merging it
  // would add a second property with that street and upset the count at the end.
  run.GetListings = run.GetAdvertising = run.GetPhotos = false;
  ASSERT_TRUE(readIn.GetDataFromServer(run)) << readIn.ErrorList().join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(readIn.ReadDataIntoDatabase(run));
  EXPECT_TRUE(readIn.SaleMessages().contains(QStringLiteral("Updated: 3A Rata Street")))
      << readIn.SaleMessages().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(syncRows("SALES"), 2);
  EXPECT_FALSE(syncCell("PROPERTY", "Code", 0, "Code").isValid()) << "no property under code 0";
  const int property = syncCell("SALES", "Code", 900, "Property").toInt();
  // 600 is the highest property code the fixture gives the desk, so a newly issued one lies above
  // it.
  EXPECT_GT(property, 600) << "a code of this desk's numbering";
  EXPECT_EQ(syncCell("PROPERTY", "Code", property, "Street").toString().trimmed(), QStringLiteral("Rata Street"));
  EXPECT_NE(property, syncCell("SALES", "Ref", "RE55", "Property").toInt());
  db::Table properties(QStringLiteral("PROPERTY"));
  properties.open();
  int rata = 0;
  // Counts the matching properties by adding the comparison's result, 0 or 1. A second one would
  // mean that the merge had made a property and then abandoned it.
  for (properties.first(); !properties.eof(); properties.next())
    rata += properties.field(QStringLiteral("Street")).asString().trimmed() == QLatin1String("Rata Street");
  EXPECT_EQ(rata, 1) << "no property left that no sale names";
}

// Letters by type and tab, marked by whether this computer has them; "Email Templates" asks again
// with "*.txt"; Get Letter replaces the local file, and a file that cannot be written is named.
TEST_F(SyncroServerReadInTest, LettersListedByTabAndTypeAndFetched) {
  ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/letters/contacts/welcome.rtf"), "{\\rtf1 Welcome}"));
  ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/letters/contacts/fresh.rtf"), "{\\rtf1 Fresh}"));
  ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/letters/contacts/note.txt"), "Dear <Greeting>"));
  ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/letters/sales/sold.rtf"), "{\\rtf1 Sold}"));
  ASSERT_TRUE(startServer({QStringLiteral("--trace-calls")}));
  addServer(QStringLiteral("Default"), here());
  kivoIni().writeString(QStringLiteral("Setup"), QStringLiteral("WPDir"), desk + QStringLiteral("/wp/"));
  // The local folder is asked of the window's class, not spelled out, so the file that should be
  // marked "(here)" is put exactly where the window will look for it. Index 0 is the contacts tab.
  const QString local = TfSyncroServerGetLetters::LocalFolder(0);
  ASSERT_TRUE(syncWriteFile(local + QStringLiteral("/welcome.rtf"), "old"));
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  readIn.ConnectAndLogin(run);
  TfSyncroServerGetLetters letters(server);
  auto *list = letters.findChild<QListWidget *>(QStringLiteral("lbLetters"));
  const auto shown = [list] {
    QStringList rows;
    // The role after Qt::UserRole carries whether the desk has the file. Adding it to the name as
    // text lets one list comparison cover names, order and marks.
    for (int i = 0; i < list->count(); ++i)
      rows << list->item(i)->text() +
                  (list->item(i)->data(Qt::UserRole + 1).toBool() ? QStringLiteral(" (here)") : QString());
    return rows;
  };
  EXPECT_EQ(shown(), (QStringList{QStringLiteral("fresh.rtf"), QStringLiteral("welcome.rtf (here)")}));
  letters.findChild<QTabBar *>(QStringLiteral("tcLetterTypes"))->setCurrentIndex(2);
  EXPECT_EQ(shown(), QStringList{QStringLiteral("sold.rtf")});
  letters.findChild<QRadioButton *>(QStringLiteral("rbEmailTemplates"))->setChecked(true);
  // The sales folder holds only an .rtf, so asking with *.txt gives nothing. Going back to tab 0
  // must keep the e-mail choice, and the list then shows note.txt.
  EXPECT_TRUE(shown().isEmpty());
  letters.findChild<QTabBar *>(QStringLiteral("tcLetterTypes"))->setCurrentIndex(0);
  EXPECT_EQ(shown(), QStringList{QStringLiteral("note.txt")});
  EXPECT_TRUE(serverOutput().contains(QLatin1String("GetLetters(\"contacts\", \"*.txt\")")));

  letters.findChild<QRadioButton *>(QStringLiteral("rbLetters"))->setChecked(true);
  // Changing the type fills the list afresh without a selection, and the button stays off until a
  // row is chosen.
  EXPECT_FALSE(letters.findChild<QPushButton *>(QStringLiteral("bGetLetter"))->isEnabled());
  list->item(1)->setSelected(true);
  // The chosen path is the existing file holding "old", so the comparison after it shows that the
  // content was replaced and not left or appended to.
  dialogs.expect("saveFile").answer(Ok, local + QStringLiteral("/welcome.rtf"));
  EXPECT_TRUE(letters.GetLetter());
  QFile welcome(local + QStringLiteral("/welcome.rtf"));
  ASSERT_TRUE(welcome.open(QIODevice::ReadOnly));
  EXPECT_EQ(welcome.readAll(), QByteArray("{\\rtf1 Welcome}"));

  list->item(0)->setSelected(true);
  // The target folder does not exist, so the write fails although the download can succeed. The
  // message must name the letter, and GetLetter() reports false.
  dialogs.expect("saveFile").answer(Ok, desk + QStringLiteral("/no-such-folder/sub/fresh.rtf"));
  dialogs.expect("message", "fresh.rtf could not be fetched");
  EXPECT_FALSE(letters.GetLetter());
  EXPECT_TRUE(TfSyncroServerGetLetters::PlainName(QStringLiteral("a.rtf")));
  // Names come from the server and end up in a local path, so a name with a separator of either
  // kind, a control character, or just ".." is refused.
  for (const char *bad : {"../x.rtf", "/etc/passwd", "a\\b.rtf", "a\x01.rtf", ".."})
    EXPECT_FALSE(TfSyncroServerGetLetters::PlainName(QString::fromLatin1(bad))) << bad;
}

// Reports by category ("_F_" and not "_f_" for Flyers); one already here asks before it is
// replaced; a file that is no report is not installed and the one here stays.
TEST_F(SyncroServerReadInTest, ReportsByCategoryInstalledOnlyWhenTheyRead) {
  QString error;
  ASSERT_TRUE(report::saveReportDefinition(report::ReportDefinition{},
                                           office + QStringLiteral("/reports/_F_Window.qr2"), &error))
      << error.toStdString();
  // Differs from the first file in the letter case of its type mark alone. The three files listed
  // below need a file system that tells upper and lower case apart; elsewhere this save would
  // replace the first one.
  ASSERT_TRUE(report::saveReportDefinition(report::ReportDefinition{},
                                           office + QStringLiteral("/reports/_f_Window.qr2"), &error));
  ASSERT_TRUE(syncWriteFile(office + QStringLiteral("/reports/_F_Broken.qr2"), "not a report"));
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  const QString custom = kivoIni().GetCustomReportsDir();
  ASSERT_TRUE(syncWriteFile(custom + QStringLiteral("_F_Broken.qr2"), "the one here"));
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  readIn.ConnectAndLogin(run);
  TfSyncroServerGetReports reports(server);
  auto *list = reports.findChild<QListWidget *>(QStringLiteral("lbReports"));
  const auto shown = [list] {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
      rows << list->item(i)->text() +
                  (list->item(i)->data(Qt::UserRole + 1).toBool() ? QStringLiteral(" (here)") : QString());
    return rows;
  };
  EXPECT_EQ(shown().size(), 3);
  // The type choices are locked until "by type" is ticked, and until then the list shows all three
  // reports.
  EXPECT_FALSE(reports.findChild<QGroupBox *>(QStringLiteral("rgReportTypes"))->isEnabled());
  reports.findChild<QCheckBox *>(QStringLiteral("cbByType"))->setChecked(true);
  for (QRadioButton *b : reports.findChildren<QRadioButton *>())
    if (b->text() == QLatin1String("Flyers"))
      b->click();
  EXPECT_EQ(shown(), (QStringList{QStringLiteral("_F_Broken.qr2 (here)"), QStringLiteral("_F_Window.qr2")}));

  list->item(0)->setSelected(true);
  dialogs.expect("saveFile").answer(Ok, custom + QStringLiteral("_F_Broken.qr2"));
  // The questions come in the order of the steps: the file name, then the overwrite, then the
  // report that nothing was installed. Yes to overwriting gives leave to replace the file; the
  // downloaded report must still prove readable first.
  dialogs.expect("message", "Overwrite file").answer(Yes);
  dialogs.expect("message", "The report _F_Broken.qr2 was not installed");
  EXPECT_FALSE(reports.GetReport());
  QFile here(custom + QStringLiteral("_F_Broken.qr2"));
  ASSERT_TRUE(here.open(QIODevice::ReadOnly));
  EXPECT_EQ(here.readAll(), QByteArray("the one here"));

  list->item(1)->setSelected(true);
  dialogs.expect("saveFile").answer(Ok, custom + QStringLiteral("_F_Window.qr2"));
  EXPECT_TRUE(reports.GetReport());
  EXPECT_TRUE(report::loadReportDefinition(custom + QStringLiteral("_F_Window.qr2")).ok);
  // The list is marked again after a successful install, so the new report shows as present
  // without the window being reopened.
  EXPECT_EQ(shown(), (QStringList{QStringLiteral("_F_Broken.qr2 (here)"), QStringLiteral("_F_Window.qr2 (here)")}));
}

// Task templates: Cancel imports nothing; a chosen one comes with its items under its whole
// description.
TEST_F(SyncroServerReadInTest, TaskTemplatesImportedOnlyWhenChosen) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  readIn.ConnectAndLogin(run);
  const int before = syncRows("TASKTEMPLATEHEADER");

  whenShown<TfSyncroServerTaskTemplateHeader>([](TfSyncroServerTaskTemplateHeader *w) { w->reject(); });
  // A cancelled choice gives 0 and leaves the table's row count as it was. The window has no other
  // way to say that nothing was chosen.
  EXPECT_EQ(ImportSyncroTaskTemplates(server), 0);
  EXPECT_EQ(syncRows("TASKTEMPLATEHEADER"), before);

  QString counted;
  whenShown<TfSyncroServerTaskTemplateHeader>([&](TfSyncroServerTaskTemplateHeader *w) {
    w->findChild<QTableView *>(QStringLiteral("dbgTemplates"))->selectRow(0);
    // The label is read before accept(), while the window exists. It shows the chosen count over
    // the total, 1 of the one template the office has.
    counted = w->findChild<QLabel *>(QStringLiteral("lSelected"))->text();
    w->accept();
  });
  EXPECT_EQ(ImportSyncroTaskTemplates(server), 1);
  EXPECT_EQ(counted, QStringLiteral("1 / 1 selected"));
  EXPECT_EQ(syncCell("TASKTEMPLATEHEADER", "ShortCode", "NEWL", "Description").toString().trimmed(),
            QStringLiteral("New listing. Photos\\signs"));
  // Both items follow their header by its short code NEWL, although only the header was picked in
  // the list.
  EXPECT_EQ(syncRows("TASKTEMPLATEITEMS"), 2);
}

// Cancel during the sales step: listings and adverts merged, sales partly, no photos, and the
// server's LastTransfer unchanged.
TEST_F(SyncroServerReadInTest, CancelInTheSalesStepKeepsWhatWasMergedAndLastTransfer) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  const QDate before = SynchroIni().Setting(QStringLiteral("Default")).LastTransfer();
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  CancelInSales cancelInSales;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  run.Silent = true;
  ASSERT_TRUE(readIn.GetDataFromServer(run)) << readIn.ErrorList().join(QLatin1Char('\n')).toStdString();
  // The merge returns false on a cancel instead of throwing. The steps run in the order listings,
  // adverts, sales, photos, which is why the checks below expect the first two complete, the third
  // partly done and the last not begun.
  EXPECT_FALSE(readIn.ReadDataIntoDatabase(run, cancelInSales));
  EXPECT_TRUE(syncCell("LISTINGS", "Ref", "AB200", "Code").isValid());
  EXPECT_TRUE(syncCell("ADTEXT", "Heading", "Sunny villa", "Code").isValid());
  // The sink sets its flag at the report of the first finished sale, and the read-in stops before
  // the second of the two.
  EXPECT_EQ(syncRows("SALES"), 1);
  EXPECT_FALSE(QFile::exists(desk + QStringLiteral("/pics/AB100.jpg")));
  EXPECT_EQ(readIn.QuickSummary().last(), QStringLiteral("ReadIn did NOT Completed - Failed or Canceled"));
  EXPECT_EQ(SynchroIni().Setting(QStringLiteral("Default")).LastTransfer(), before);
  EXPECT_FALSE(server.Connected());
}

// Transfer Data's read-in runs under its progress window: the window, modal while the read-in
// runs, shows each step's rows as they are read in, and its Cancel (clicked here as the first sale
// is saved) stops the read-in after that sale, every record written whole and the server's
// LastTransfer left as it was.
TEST_F(SyncroServerReadInTest, ProgressWindowShowsTheReadInAndItsCancelStopsIt) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  const QDate before = SynchroIni().Setting(QStringLiteral("Default")).LastTransfer();
  const int properties = syncRows("PROPERTY");
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  T__dmRead &dm = Create_dmRead();
  TfSyncroServerReadIn screen(server, dm);
  screen.findChild<QCheckBox *>(QStringLiteral("cbPhotos"))->setChecked(false);

  // The labels as the window last showed them, read as the runner hides it.
  struct LabelsAtHide : QObject {
    QStringList labels;
    bool eventFilter(QObject *watched, QEvent *event) override {
      // The labels are copied on the Hide event because the window's final texts cannot be read
      // once the transfer has returned. Returning false lets the event go on to the window as
      // usual.
      if (event->type() == QEvent::Hide)
        for (const char *name : {"lListings", "lAdverts", "lSales", "lPhotos", "lMedia", "lActivity"})
          labels << watched->findChild<QLabel *>(QString::fromLatin1(name))->text();
      return false;
    }
  } atHide;
  bool modalWhileRunning = false;
  int salesSaved = 0;
  const db::Dataset::Event rules = dm.sales.beforePost;
  dm.sales.beforePost = [&](db::Dataset &ds) {
    // The module's own handler runs first, so the sale is prepared as in a normal run. The hook
    // adds to it and does not take its place.
    if (rules)
      rules(ds);
    if (++salesSaved != 1)
      return;
    // The window is a child of the screen and exists only while the transfer runs, so it is looked
    // up from inside the merge. At this point the first sale is about to be written, and the click
    // asks for a stop that takes effect after it.
    auto *window = screen.findChild<TfSyncroServerProgress *>();
    ASSERT_NE(window, nullptr);
    modalWhileRunning = window->isVisible() && window->windowModality() == Qt::ApplicationModal;
    window->installEventFilter(&atHide);
    window->findChild<QPushButton *>(QStringLiteral("bCancel"))->click();
  };
  closeSummary();
  syncClick(screen, "bbTransfer");
  // The hook refers to local variables of this test and the module outlives this scope, so the
  // original handler is put back as soon as the transfer returns.
  dm.sales.beforePost = rules;

  EXPECT_TRUE(modalWhileRunning);
  EXPECT_EQ(atHide.labels,
            (QStringList{QStringLiteral("Task Complete"), QStringLiteral("Task Complete"), QStringLiteral("1 of 2"),
                         QStringLiteral("0 of 0"), QStringLiteral("0 of 0"), QStringLiteral("Skipping")}));
  EXPECT_EQ(summaries, 1);
  EXPECT_TRUE(summaryText.endsWith(QLatin1String("ReadIn did NOT Completed - Failed or Canceled")))
      << summaryText.toStdString();
  EXPECT_FALSE(screen.ReadInCompleted());
  EXPECT_EQ(salesSaved, 1);

  // Read again on fresh connections: what stays is what was committed, each record whole.
  Free_dmRead();
  db::closeConnections();
  EXPECT_EQ(syncRows("SALES"), 1);
  db::Table sales(QStringLiteral("SALES"));
  sales.open();
  ASSERT_FALSE(sales.isEmpty());
  EXPECT_FALSE(syncCell("PROPERTY", "Code", sales.field(QStringLiteral("Property")).asInteger(), "Code").isNull())
      << "the sale's property is written with it";
  const int added = syncCell("LISTINGS", "Ref", "AB200", "Property").toInt();
  EXPECT_EQ(syncCell("PROPERTY", "Code", added, "Street").toString().trimmed(), QStringLiteral("Rata Street"));
  // AB100 reuses property 600, so the run adds two: one for AB200 and one for the single sale that
  // was written. A third would belong to a sale that was not saved.
  EXPECT_EQ(syncRows("PROPERTY"), properties + 2) << "the new listing's property and the sale's";
  EXPECT_TRUE(syncCell("ADTEXT", "Heading", "Sunny villa", "Code").isValid());
  EXPECT_EQ(SynchroIni().Setting(QStringLiteral("Default")).LastTransfer(), before);
  EXPECT_FALSE(server.Connected());
}

// The texts a sink was given, in order, each once.
class SyncSaidTexts : public ProgressSink {
public:
  void report(qint64, qint64, const QString &text) override { setText(text); }
  void setText(const QString &text) override {
    // Drops a text only when it equals the one just before, so a step that reports row after row
    // under the same caption gives one entry. A text that returns after another one is recorded
    // again.
    if (!text.isEmpty() && (said.isEmpty() || said.last() != text))
      said << text;
  }
  bool cancelled() const override { return false; }
  QStringList said;
};

// The download says each of its steps through the sink, as the status window shows them, and the
// contact read-in says which contact it is reading in.
TEST_F(SyncroServerReadInTest, DownloadAndContactReadInSayWhatTheyDo) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  SyncSaidTexts download;
  ASSERT_TRUE(readIn.GetDataFromServer(run, download)) << readIn.ErrorList().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(
      download.said,
      (QStringList{QStringLiteral("Connecting to Server (Default)"), QStringLiteral("Downloading Listings (Default)"),
                   QStringLiteral("Downloading Sales (Default)"), QStringLiteral("Downloading Advertising (Default)"),
                   QStringLiteral("Determining what photos you need (Default)")}));
  // The settings go in by reference and the download sets these three on them. The merge looks at
  // the same object afterwards, so it must be handed the one that the download filled.
  EXPECT_TRUE(run.ReadListingsOn && run.ReadSalesOn && run.ReadAdvertsOn) << "the download ticks what it fetched";

  SyncSaidTexts contacts;
  dialogs.expect("message", "Download Solicitors").answer(Yes);
  // Returns the number of contacts read in. The office has one solicitor, and the texts below show
  // the same figure as "1 of 1".
  EXPECT_EQ(readIn.ReadInContacts(QStringLiteral("SOL"), contacts), 1);
  EXPECT_EQ(contacts.said,
            (QStringList{QStringLiteral("Getting Solicitors"), QStringLiteral("Reading In 1 of 1 Solicitors (SOL1)")}));
}

// A run over every server is silent for itself only: a read-in after it, on this screen's engine
// or another's, still shows why it could not connect.
TEST_F(SyncroServerReadInTest, SilentRunLeavesLaterRunsAsking) {
  addServer(QStringLiteral("Default"), QStringLiteral("127.0.0.1:1"));
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  SyncReadIn all(server, Create_dmRead());
  // The silent run asks nothing: its failures come back as text, each with the server's name in
  // front. Port 1 on this machine serves as an address where no server is expected to answer.
  EXPECT_TRUE(all.TransferAllServers().startsWith(QLatin1String("Default: ")));

  // Uses the same server object and the same data module as the silent run. A silent flag left
  // behind in either of them would swallow the two messages expected next.
  SyncReadIn next(server, *dmRead());
  SyncReadInSettings run = next.LoadServerSettings(QStringLiteral("Default"));
  dialogs.expect("message", "Connection failed!");
  dialogs.expect("message");
  // With questions allowed, a failed connection is shown and then ends the run by db::Abort. It
  // has been said already, so it is not added to the error list as well.
  EXPECT_THROW(next.GetDataFromServer(run), db::Abort);
  EXPECT_TRUE(next.ErrorList().isEmpty()) << next.ErrorList().join(QLatin1Char('\n')).toStdString();
}

// A listing that cannot be saved writes nothing of itself (no listing, property or vendor), and
// the listing merged before it stays, committed, though the two were merged together.
TEST_F(SyncroServerReadInTest, FailedListingWritesNothingAndKeepsTheOnesBefore) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  const int properties = syncRows("PROPERTY"), contacts = syncRows("CONTACT");
  ScriptedDialogs dialogs;
  {
    sync::T__dmSyncroServer server;
    T__dmRead &dm = Create_dmRead();
    const db::Dataset::Event rules = dm.Listings.beforePost;
    // The earlier handler is captured by value: this block ends before Free_dmRead() frees the
    // module, and a reference to the local would dangle in the meantime.
    dm.Listings.beforePost = [rules](db::Dataset &ds) {
      if (rules)
        rules(ds);
      // Fails at the moment the listing itself is posted. Whatever was written for its property
      // earlier in the same record must then be undone, which the counts at the end check.
      if (ds.field(QStringLiteral("Ref")).asString().trimmed() == QLatin1String("AB200"))
        throw db::DbError(db::DbErrorKind::General, QStringLiteral("The disk is full"), QStringLiteral("LISTINGS"));
    };
    SyncReadIn readIn(server, dm);
    SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
    run.Silent = true;
    run.GetAdvertising = run.GetSales = run.GetPhotos = false;
    ASSERT_TRUE(readIn.GetDataFromServer(run)) << readIn.ErrorList().join(QLatin1Char('\n')).toStdString();
    EXPECT_THROW(readIn.ReadDataIntoDatabase(run), std::exception);
    EXPECT_EQ(readIn.QuickSummary().last(), QStringLiteral("ReadIn did NOT Completed - Failed or Canceled"));
    // AB100 comes first and counts as updated. AB200 failed, so it is not counted as new, and the
    // summary is complete up to the failure although the call threw.
    EXPECT_TRUE(readIn.QuickSummary().contains(QStringLiteral("New: 0, Updated: 1")))
        << readIn.QuickSummary().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(dm.EditCalcFieldsHeld()) << "the failed merge gives back its hold";
  }
  // What stays is what was committed: read again on fresh connections.
  Free_dmRead();
  db::closeConnections();
  EXPECT_EQ(syncCell("PROPERTY", "Code", 600, "Street").toString(), QStringLiteral("Kauri Road"));
  EXPECT_EQ(syncCell("LISTINGS", "Ref", "AB100", "Property").toInt(), 600);
  EXPECT_FALSE(syncCell("LISTINGS", "Ref", "AB200", "Code").isValid());
  // The count is the same as before the run, so no property for AB200 was left behind. The street
  // checked above shows that the update of property 600 survived.
  EXPECT_EQ(syncRows("PROPERTY"), properties);
  EXPECT_EQ(syncRows("CONTACT"), contacts);
}

// Listings of the office added to the fixture's (property 11, changed today), for runs that need
// more of them; the desk's connection is put back after.
void syncAddOfficeListings(const QString &office, const QList<QPair<int, QString>> &codesAndRefs) {
  const db::AliasConfig deskAlias = db::aliasConfig(QStringLiteral("KIVO"));
  db::closeConnections();
  db::configureAlias(QStringLiteral("KIVO"), db::AliasConfig::sqlite(office + QStringLiteral("/data/kivo.db")));
  // These rows share property 11, so they differ only in code and reference. They must be added
  // before startServer(), in a test that starts the server afterwards.
  for (const auto &listing : codesAndRefs)
    syncInsert(QStringLiteral("LISTINGS"), {{"Code", listing.first},
                                            {"Ref", listing.second},
                                            {"Property", 11},
                                            {"Category", "RES"},
                                            {"ChangeDate", QDate::currentDate()}});
  db::closeConnections();
  db::configureAlias(QStringLiteral("KIVO"), deskAlias);
}

int syncListingsWithRef(const QString &ref) {
  db::Table t(QStringLiteral("LISTINGS"));
  t.open();
  int n = 0;
  // Walks the whole table, since a lookup would stop at the first match and could not show a
  // reference that is there twice.
  for (t.first(); !t.eof(); t.next())
    n += t.field(QStringLiteral("Ref")).asString().trimmed() == ref ? 1 : 0;
  return n;
}

// Runs the listings step alone, reporting to `progress`; the summary's listing line.
QString syncReadListingsOnly(const QString &serverName, ProgressSink &progress = NullProgress::instance()) {
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(serverName);
  run.Silent = true;
  run.GetAdvertising = run.GetSales = run.GetPhotos = false;
  // A failure comes back as text with its reasons, so a test comparing this result with "New: 2,
  // Updated: 2" prints the cause when it does not match.
  if (!readIn.GetDataFromServer(run) || !readIn.ReadDataIntoDatabase(run, progress))
    return QStringLiteral("failed: ") + readIn.ErrorList().join(QLatin1Char('\n'));
  const int at = readIn.QuickSummary().indexOf(QStringLiteral("Listings"));
  // The counts stand two lines below the "Listings" heading in the summary. A missing heading
  // gives an empty string, and value() also gives one if the summary ends too soon.
  return at < 0 ? QString() : readIn.QuickSummary().value(at + 2);
}

// A reference the run itself added is found by a later row of the same run (the office has it
// twice): the row updates the listing just added instead of adding it again.
TEST_F(SyncroServerReadInTest, ListingAddedEarlierInTheRunIsUpdatedByALaterRow) {
  syncAddOfficeListings(office, {{7, QStringLiteral("EF500")}, {8, QStringLiteral("EF500")}});
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  // Four rows come in: AB100 is updated, AB200 added, the first EF500 added, and the second EF500
  // updates the listing just made. Without the later lookup the result would be 3 new and 1
  // updated.
  EXPECT_EQ(syncReadListingsOnly(QStringLiteral("Default")).toStdString(), "New: 2, Updated: 2");
  EXPECT_EQ(syncListingsWithRef(QStringLiteral("EF500")), 1);
  EXPECT_EQ(syncListingsWithRef(QStringLiteral("AB200")), 1);
}

// After the merge the read-in module's records show their calculated fields as a screen would:
// worked out for the record posted last, and again at each field of a later edit.
TEST_F(SyncroServerReadInTest, MergeLeavesTheModulesCalculatedFieldsWorkedOut) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  EXPECT_EQ(syncReadListingsOnly(QStringLiteral("Default")).toStdString(), "New: 1, Updated: 1");
  T__dmRead &dm = Create_dmRead();
  // During a merge the module holds back the working out of calculated fields. The hold must be
  // given back at the end, or the fields would stay stale in every later edit through this module.
  EXPECT_FALSE(dm.EditCalcFieldsHeld());
  ASSERT_FALSE(dm.Prop.isEmpty());
  const QString address = dm.Prop.field(QStringLiteral("Address")).asString();
  EXPECT_FALSE(address.isEmpty());
  ASSERT_TRUE(dm.Prop.edit());
  // Writes the suburb back unchanged, which still sets off the calculation. The address must come
  // out the same, which shows that the value left by the merge was the worked-out one.
  dm.Prop.field(QStringLiteral("Suburb")).setAsString(dm.Prop.field(QStringLiteral("Suburb")).asString());
  EXPECT_EQ(dm.Prop.field(QStringLiteral("Address")).asString(), address);
  dm.Prop.field(QStringLiteral("St_No")).setAsString(QStringLiteral("99"));
  EXPECT_NE(dm.Prop.field(QStringLiteral("Address")).asString(), address) << "worked out at each field";
  dm.Listings.cancel();
}

// Another workstation changes the desk's listings while the read-in runs, between two of its
// groups of rows (`change`, once, after the first row).
class SyncChangesListingsBetweenGroups : public ProgressSink {
public:
  explicit SyncChangesListingsBetweenGroups(std::function<void()> change) : m_change(std::move(change)) {}
  void setText(const QString &) override {}
  bool cancelled() const override { return false; }
  // A report of a row done is a step of the read-in.
  void report(qint64 done, qint64, const QString &) override {
    // Reports before the first finished row are passed over without counting. The counter then
    // lets the change through at the first finished row and not again, so the other workstation
    // acts once in a run.
    if (done < 1 || ++m_steps != 1)
      return;
    m_change();
    // The open group is then older than a group may be: it commits after the next row, and the
    // row after that starts a new one.
    QThread::msleep(db::TransactionGroup::DefaultMilliseconds + 20);
  }

private:
  std::function<void()> m_change;
  // Counts the reports of finished rows, not the rows themselves.
  int m_steps = 0;
};

// A listing added there: the server's row of that reference, in a later group, updates it rather
// than adding another.
TEST_F(SyncroServerReadInTest, ListingAnotherDeskAddedBetweenGroupsIsUpdatedNotAddedAgain) {
  syncAddOfficeListings(office, {{7, QStringLiteral("AB300")}, {8, QStringLiteral("AB400")}});
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  SyncChangesListingsBetweenGroups view([] {
    // AB400 appears on the desk after the run has begun, so a list of references taken at the
    // start would not have it. The later row must find listing 900 by looking again.
    syncInsert(QStringLiteral("LISTINGS"),
               {{"Code", 900}, {"Ref", "AB400"}, {"Property", 600}, {"Vendor", 700}, {"Category", "RES"}});
  });
  // The four rows are AB100 and AB400 updated, AB200 and AB300 added. If the change went unseen,
  // the result would be 3 new and 1 updated.
  EXPECT_EQ(syncReadListingsOnly(QStringLiteral("Default"), view).toStdString(), "New: 2, Updated: 2");
  EXPECT_EQ(syncListingsWithRef(QStringLiteral("AB400")), 1);
  EXPECT_EQ(syncCell("LISTINGS", "Ref", "AB400", "Code").toInt(), 900);
  EXPECT_EQ(syncListingsWithRef(QStringLiteral("AB300")), 1);
}

// A listing of the desk given there the reference of a later row: that row updates it rather than
// adding a second listing of the reference.
TEST_F(SyncroServerReadInTest, ListingAnotherDeskRenamedBetweenGroupsIsUpdatedNotAddedAgain) {
  syncAddOfficeListings(office, {{7, QStringLiteral("AB300")}, {8, QStringLiteral("AB400")}});
  // Starts under a reference that the office does not have, so the run begins with no local match
  // for AB400.
  syncInsert(QStringLiteral("LISTINGS"),
             {{"Code", 900}, {"Ref", "ZZ900"}, {"Property", 600}, {"Vendor", 700}, {"Category", "RES"}});
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  ScriptedDialogs dialogs;
  SyncChangesListingsBetweenGroups view([] {
    // The rename is done by SQL and not through a dataset, so no handler or cached row of this
    // program hears of it, as with a change from another machine. Code 900 stays, and the test
    // later finds AB400 under it.
    QSqlQuery q(db::connection(QStringLiteral("KIVO")));
    ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE listings SET ref = ? WHERE code = ?")));
    q.addBindValue(QStringLiteral("AB400"));
    q.addBindValue(900);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  });
  EXPECT_EQ(syncReadListingsOnly(QStringLiteral("Default"), view).toStdString(), "New: 2, Updated: 2");
  EXPECT_EQ(syncListingsWithRef(QStringLiteral("AB400")), 1);
  EXPECT_EQ(syncCell("LISTINGS", "Ref", "AB400", "Code").toInt(), 900);
}

// "Auto Transfer" stamps the office's last transfer as today whatever SYSTEM held when the
// program last read it: here another workstation or a tool set the date back between two runs.
class SyncroServerStampTest : public SyncroServerReadInTest, public testing::WithParamInterface<ChangedElsewhere> {};

TEST_P(SyncroServerStampTest, AnAutoTransferStampsTodayOverAChangeMadeElsewhere) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  Create_dmKivoGlobal();  // as at the program's start
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  TfSyncroServerReadIn screen(server, Create_dmRead());
  // Opens SYSTEM anew at each call, so it reads the stored row and not the copy that the program
  // holds in memory.
  const auto lastTransfer = [] { return syncCell("SYSTEM", "Sys_No", 1, "LastTransfer").toDate(); };
  // The first run leaves today's date both in the table and in what the program remembers. The
  // second run is the real test: a program that compared with its memory would think there was
  // nothing to write.
  ASSERT_EQ(screen.TransferAllServers(), QString());
  ASSERT_EQ(lastTransfer(), QDate::currentDate());
  configureSecondWorkstation(QStringLiteral("KIVO_WS2"));
  ASSERT_NO_FATAL_FAILURE(setOnlyRowElsewhere(GetParam(), QStringLiteral("KIVO_WS2"), "SYSTEM", "LastTransfer",
                                              QDate::currentDate().addDays(-30)));
  // Makes sure that the date really was set back. If the change had failed, the row would still
  // say today and the rest would pass for the wrong reason.
  ASSERT_EQ(lastTransfer(), QDate::currentDate().addDays(-30));

  EXPECT_EQ(screen.TransferAllServers(), QString());
  EXPECT_EQ(lastTransfer(), QDate::currentDate());
  // The signed-in user's copy in memory must agree with the table after the run.
  EXPECT_EQ(UserPermission()->LastTransfer.date(), QDate::currentDate());
}

INSTANTIATE_TEST_SUITE_P(Sync, SyncroServerStampTest,
                         testing::Values(ChangedElsewhere::OnAnotherWorkstation, ChangedElsewhere::ByATool),
                         [](const testing::TestParamInfo<ChangedElsewhere> &param) {
                           // The names become part of the test's name, so the output says which of
                           // the two kinds of change failed, not just an index.
                           return std::string(changedElsewhereName(param.param));
                         });

// The run over all servers: a server that cannot be reached and a read-in that fails are both in
// its text by name, the others go on; LastTransfer moves only for the complete run. "Synchro At"
// runs the same.
TEST_F(SyncroServerReadInTest, TransferAllServersNamesEveryFailure) {
  // The switch makes the server leave the field Ref out of its rows. Connecting and logging in
  // still work and the failure comes later, a different kind from that of "Broken", where no
  // server answers.
  ASSERT_TRUE(startServer({QStringLiteral("--drop-field"), QStringLiteral("Ref")}));
  addServer(QStringLiteral("Broken"), QStringLiteral("127.0.0.1:1"));
  addServer(QStringLiteral("Default"), here());
  const QDate before = SynchroIni().Setting(QStringLiteral("Default")).LastTransfer();
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  TfSyncroServerReadIn screen(server, Create_dmRead());
  QString failures = screen.TransferAllServers();
  EXPECT_EQ(failures.count(QLatin1String("Broken: ")), 1) << failures.toStdString();
  EXPECT_TRUE(failures.contains(QLatin1String("Default: "))) << failures.toStdString();
  // The run for Default got as far as the server but did not complete, so its date stays and the
  // next run asks for the same period again.
  EXPECT_EQ(SynchroIni().Setting(QStringLiteral("Default")).LastTransfer(), before);

  stopServer();
  ASSERT_TRUE(startServer());
  // A new process listens on a new port, so the stored address has to be refreshed. "Broken" is
  // left as it is and goes on failing.
  TSynchroINISetting(QStringLiteral("Default")).SetHost(here());
  failures = screen.TransferAllServers();
  EXPECT_TRUE(failures.startsWith(QLatin1String("Broken: "))) << failures.toStdString();
  // Failures are separated by line breaks, so no break means one failure. The Default failure of
  // the first run must not be carried into this list.
  EXPECT_EQ(failures.count(QLatin1Char('\n')), 0) << "the list starts empty with each run: " << failures.toStdString();
  EXPECT_TRUE(syncCell("LISTINGS", "Ref", "AB200", "Code").isValid());
  EXPECT_EQ(SynchroIni().Setting(QStringLiteral("Default")).LastTransfer(), QDate::currentDate());
  EXPECT_EQ(summaries, 0) << "no summary in a run without questions";

  // An optional separates "the window did not open" from a run whose history text is empty, which
  // would mean that no problem was found.
  std::optional<QString> history;
  whenShown<TfSynchroAt>([&](TfSynchroAt *at) {
    at->RunEvent();
    history = at->findChild<QTreeWidget *>(QStringLiteral("lvHistory"))->topLevelItem(0)->text(3);
    // Closing that window asks for confirmation, so the answer is scripted before close(). The
    // click that opened it returns only after this.
    dialogs.expect("message", "This will stop events from happening").answer(Ok);
    at->close();
  });
  syncClick(screen, "bbSynchroAt");
  ASSERT_TRUE(history.has_value());
  EXPECT_TRUE(history->startsWith(QLatin1String("Broken: "))) << history->toStdString();
}

// The address: a host, a colon and a port with blanks around them; a port that is no number
// fails with the conversion's message before anything is sent.
TEST_F(SyncroServerReadInTest, AddressTakesAPortAfterAColon) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  run.Silent = true;
  // Blanks stand before the host, on both sides of the colon and after the port. A successful
  // login shows that both parts are trimmed before use.
  run.Address = QStringLiteral(" 127.0.0.1 : %1 ").arg(port);
  readIn.ConnectAndLogin(run);
  EXPECT_TRUE(server.Connected());
  readIn.Logout();
  run.Address = QStringLiteral("127.0.0.1:x");
  // Written as try and catch because the message is checked as well as the type. The ADD_FAILURE
  // covers the case in which nothing is thrown, and the last check confirms that no connection was
  // left open.
  try {
    readIn.ConnectAndLogin(run);
    ADD_FAILURE() << "a port that is no number connected";
  } catch (const sync::SyncError &e) {
    EXPECT_TRUE(e.message().contains(QLatin1String("'x' is not a valid integer value"))) << e.message().toStdString();
  }
  EXPECT_FALSE(server.Connected());
}

// Add Server chooses the new server; Delete Server loads the one chosen after it.
TEST_F(SyncroServerReadInTest, AddAndDeleteServerShowTheServerChosen) {
  addServer(QStringLiteral("Default"), QStringLiteral("office.example:2000"));
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  TfSyncroServerReadIn screen(server, Create_dmRead());
  auto *list = screen.findChild<QComboBox *>(QStringLiteral("cbServerList"));
  dialogs.expect("input", "Enter a Name for this Server").answer(Ok, QStringLiteral("Branch"));
  dialogs.expect("message", "Branch Created");
  syncClick(screen, "bbAddServer");
  EXPECT_EQ(list->currentText(), QStringLiteral("Branch"));
  // The new server becomes the current one at once, and its address field holds a prompt in place
  // of a host.
  EXPECT_EQ(syncEdit(screen, "eAddress"), QStringLiteral("Enter the Server Address Here"));
  dialogs.expect("message", "Delete Branch").answer(Yes);
  syncClick(screen, "bbDeleteServer");
  EXPECT_EQ(list->currentText(), QStringLiteral("Default"));
  // Checks the loaded address as well as the name in the list. A screen that moved the choice but
  // kept the deleted server's values would write them into the wrong section at the next save.
  EXPECT_EQ(syncEdit(screen, "eAddress"), QStringLiteral("office.example:2000"));
  EXPECT_FALSE(SynchroIni().sectionExists(QStringLiteral("Branch")));
}

// A login to a server that is not there: the connection advice, then why, each as it stands, with
// the kind of failure behind the box's details; nothing is connected.
TEST_F(SyncroServerReadInTest, LoginToAServerNotThereSaysTheAdviceThenWhy) {
  addServer(QStringLiteral("Default"), QStringLiteral("127.0.0.1:1"));
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  TfSyncroServerReadIn screen(server, Create_dmRead());
  const QString advice = QStringLiteral(
      "Connection failed!\nMake sure that you are able to connect to the server (are you plugged into the network / "
      "connected to the internet and that the Host name is correct");
  dialogs.expect("message", advice).type(MsgType::Error);
  dialogs.expect("message", "Cannot connect to the server 127.0.0.1:1: ").type(MsgType::Error);
  syncClick(screen, "bbLogin");
  EXPECT_FALSE(server.Connected());
  ASSERT_EQ(dialogs.seen().size(), 2);
  // The expectation above only has to match a part of the text, so the complete text is compared
  // here. The second message is compared by its beginning, as the reason after the colon comes
  // from the system.
  EXPECT_EQ(dialogs.seen().at(0).text, advice);
  EXPECT_TRUE(dialogs.seen().at(1).text.startsWith(QLatin1String("Cannot connect to the server 127.0.0.1:1: ")))
      << dialogs.seen().at(1).text.toStdString();
  EXPECT_EQ(dialogs.seen().at(1).fields.value(QStringLiteral("detail")).toString(),
            QStringLiteral("Synchronisation server: Connection"));
}

// With the settings, the read-in choices and the advanced buttons all shown, every control lies on
// a 1,280 x 800 screen, its title bar and a panel allowed for.
TEST_F(SyncroServerReadInTest, EverythingShownFitsA1280By800Screen) {
  addServer(QStringLiteral("Default"), QStringLiteral("office.example"));
  sync::T__dmSyncroServer server;
  TfSyncroServerReadIn screen(server, Create_dmRead());
  syncClick(screen, "bbShowSettings");
  syncClick(screen, "bbAdvanced");
  // This group is shown directly, without logging in, since only its size matters here. The
  // settings and the advanced buttons are opened by their own buttons.
  screen.findChild<QWidget *>(QStringLiteral("gbReadIn"))->show();
  screen.show();
  QCoreApplication::processEvents();  // the layout takes in what was shown
  screen.layout()->activate();
  EXPECT_TRUE(screen.findChild<QWidget *>(QStringLiteral("gbSettings"))->isVisible());
  EXPECT_TRUE(screen.findChild<QWidget *>(QStringLiteral("pAdvanced"))->isVisible());
  // Takes the larger of the two hints in each direction, so the check covers both the smallest
  // size the window allows and the size it would like.
  const QSize needed = screen.minimumSizeHint().expandedTo(screen.sizeHint());
  // Measured in lines of the program's font, as platforms draw it at different sizes: a desktop of
  // 800 pixels leaves about 740 below its panel and the title bar, 43 lines of the 17-pixel line
  // of a 10-point font.
  const int line = QFontMetrics(screen.font()).height();
  EXPECT_LE(needed.height(), 43 * line) << needed.width() << " x " << needed.height() << ", lines of " << line;
  EXPECT_LE(needed.width(), 1280) << needed.width() << " x " << needed.height();
}

// The entry point opens the screen modally over the read-in module it makes, and frees both.
TEST_F(SyncroServerReadInTest, ShowSyncroServerReadInOpensTheScreen) {
  addServer(QStringLiteral("Default"), QStringLiteral("office.example"));
  ScriptedDialogs dialogs;
  bool wasModal = false;
  QString caption;
  whenShown<TfSyncroServerReadIn>([&](TfSyncroServerReadIn *screen) {
    wasModal = screen->isModal();
    caption = screen->windowTitle();
    screen->reject();
  });
  // The result says whether anything was read in, and a rejected screen gives false. The last
  // check needs the call to have returned, because the module is alive as long as the screen is
  // open.
  EXPECT_FALSE(ShowSyncroServerReadIn()) << "nothing was read in";
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(caption, QStringLiteral("Transfer Data from Synchro Server"));
  EXPECT_EQ(dmRead(), nullptr);
}

// The CATEGORY rows of the desk as "Short=Description", in code order, with their codes.
QStringList syncCategories(QList<int> *codes = nullptr) {
  db::Table t(QStringLiteral("CODEDATA"));
  t.setFilter(QStringLiteral("TypeID = 'CATEGORY'"));
  t.setFiltered(true);
  t.open();
  QStringList rows;
  for (t.first(); !t.eof(); t.next()) {
    // The rows are sorted as text after the loop, while the codes keep the table's order. The two
    // lists therefore cannot be paired by index; the caller uses the codes as a set.
    rows << t.field(QStringLiteral("Short")).asString().trimmed() + QLatin1Char('=') +
                t.field(QStringLiteral("Description")).asString().trimmed();
    if (codes)
      *codes << t.field(QStringLiteral("Code")).asInteger();
  }
  rows.sort();
  return rows;
}

int syncLargestCode() {
  db::Table t(QStringLiteral("CODEDATA"));
  t.open();
  int largest = 0;
  for (t.first(); !t.eof(); t.next())
    largest = qMax(largest, t.field(QStringLiteral("Code")).asInteger());
  return largest;
}

// A pick list: No changes nothing; Yes replaces it with the server's rows under fresh codes; a
// failure part-way keeps the old list whole.
TEST_F(SyncroServerReadInTest, CodeListIsReplacedWholeOrNotAtAll) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  {
    // Through the list's own numbering, as the code-list editor adds a row.
    db::Table &codes = CodeFunc().CodeData();
    codes.open();
    ASSERT_TRUE(codes.append());
    codes.field(QStringLiteral("TypeID")).setAsString(QStringLiteral("CATEGORY"));
    codes.field(QStringLiteral("Short")).setAsString(QStringLiteral("OLD"));
    codes.field(QStringLiteral("Description")).setAsString(QStringLiteral("Old kind"));
    ASSERT_TRUE(codes.post());
  }
  const QStringList before = syncCategories();
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  SyncReadIn readIn(server, Create_dmRead());
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  readIn.ConnectAndLogin(run);

  dialogs.expect("message", "Delete current Listing Categories and Load Listing Categories from SynchroServer")
      .answer(No);
  // The closing message appears after No as well, so it is expected here too; the return value is
  // what says that nothing was replaced.
  dialogs.expect("message", "Complete");
  EXPECT_FALSE(readIn.ReplaceCodeList(QStringLiteral("CATEGORY"), QStringLiteral("Listing Categories")));
  EXPECT_EQ(syncCategories(), before);

  // A failure at the second row: nothing of the new list, all of the old.
  db::Table &codes = CodeFunc().CodeData();
  const db::Dataset::Event numbering = codes.beforePost;
  int posts = 0;
  // The office has two categories, so throwing at the second post leaves the first one written and
  // the old rows already deleted. That is the moment when a replacement without a transaction
  // would lose data. Other posts pass on to the list's own numbering.
  codes.beforePost = [&](db::Dataset &ds) {
    if (++posts == 2)
      throw db::DbError(db::DbErrorKind::General, QStringLiteral("disk full"));
    numbering(ds);
  };
  dialogs.expect("message", "Delete current Listing Categories").answer(Yes);
  EXPECT_THROW(readIn.ReplaceCodeList(QStringLiteral("CATEGORY"), QStringLiteral("Listing Categories")), db::DbError);
  // Put back before the successful run, which needs the numbering to give its rows fresh codes.
  // The hook also refers to the local counter.
  codes.beforePost = numbering;
  EXPECT_EQ(syncCategories(), before);

  // Taken before the replacement. Reading it afterwards would include the new rows themselves, and
  // the comparison at the end could not hold.
  const int largest = syncLargestCode();
  dialogs.expect("message", "Delete current Listing Categories").answer(Yes);
  dialogs.expect("message", "Complete");
  EXPECT_TRUE(readIn.ReplaceCodeList(QStringLiteral("CATEGORY"), QStringLiteral("Listing Categories")));
  QList<int> fresh;
  EXPECT_EQ(syncCategories(&fresh), (QStringList{QStringLiteral("LIF=Lifestyle"), QStringLiteral("RES=Residential")}));
  for (int code : fresh)
    EXPECT_GT(code, largest) << "codes of other lists never collide with the new ones";
}

// Solicitors and salespeople merge by link code: a local one keeps its code and note, the office
// and the signed-in salesperson are never overwritten, photos come as picture 1 when asked.
TEST_F(SyncroServerReadInTest, ContactsMergeByLinkCodeKeepingLocalCodes) {
  ASSERT_TRUE(startServer());
  addServer(QStringLiteral("Default"), here());
  syncInsert(QStringLiteral("CONTACT"),
             {{"Code", 800}, {"Surname", "Old Law"}, {"Status", "SOL"}, {"LinkCode", "SOL1"}, {"Note", 5}});
  syncInsert(QStringLiteral("CONTACT"), {{"Code", 801}, {"Surname", "Me"}, {"Status", "SP"}, {"LinkCode", "KH"}});
  syncInsert(QStringLiteral("CONTACT"),
             {{"Code", 802}, {"Surname", "Our Office"}, {"Status", "SP"}, {"LinkCode", "O"}});
  ScriptedDialogs dialogs;
  sync::T__dmSyncroServer server;
  T__dmRead &dm = Create_dmRead();
  // The read-in has to look past the module's contact filter to find existing link codes. The
  // state is noted here so that the last check can tell whether it was put back.
  const bool filtered = dm.Contact.filtered();
  SyncReadIn readIn(server, dm);
  SyncReadInSettings run = readIn.LoadServerSettings(QStringLiteral("Default"));
  readIn.ConnectAndLogin(run);

  dialogs.expect("message", "Download Solicitors\nLocal Solicitors will be Overwritten").answer(Yes);
  EXPECT_EQ(readIn.ReadInContacts(QStringLiteral("SOL")), 1);
  EXPECT_EQ(syncCell("CONTACT", "LinkCode", "SOL1", "Code").toInt(), 800);
  EXPECT_EQ(syncCell("CONTACT", "LinkCode", "SOL1", "Surname").toString().trimmed(), QStringLiteral("Law & Co"));
  EXPECT_EQ(syncCell("CONTACT", "LinkCode", "SOL1", "Note").toInt(), 5);

  dialogs.expect("message", "Download SalesPeople").answer(No);
  // A refused question gives -1, which a caller can tell from a run that read in no contacts.
  EXPECT_EQ(readIn.ReadInContacts(QStringLiteral("SP")), -1);
  EXPECT_FALSE(syncCell("CONTACT", "LinkCode", "JB", "Code").isValid());

  dialogs.expect("message", "Download SalesPeople").answer(Yes);
  dialogs.expect("message", "Download Photos (this may take awhile)").answer(Yes);
  // The office sends O, KH and JB. The first two match contacts that must not be overwritten, so
  // only JB counts. The checks of "Me" and "Our Office" show that they were left as they were, not
  // updated without being counted.
  EXPECT_EQ(readIn.ReadInContacts(QStringLiteral("SP")), 1);
  EXPECT_EQ(syncCell("CONTACT", "LinkCode", "KH", "Surname").toString().trimmed(), QStringLiteral("Me"));
  EXPECT_EQ(syncCell("CONTACT", "LinkCode", "O", "Surname").toString().trimmed(), QStringLiteral("Our Office"));
  EXPECT_EQ(syncCell("CONTACT", "LinkCode", "JB", "Surname").toString().trimmed(), QStringLiteral("Bloggs"));
  // 42 is JB's code in the office. The contact is new here, so it takes a number from the desk's
  // own sequence.
  EXPECT_NE(syncCell("CONTACT", "LinkCode", "JB", "Code").toInt(), 42);
  EXPECT_TRUE(QFile::exists(desk + QStringLiteral("/pics/JB.jpg")));
  EXPECT_EQ(dm.Contact.filtered(), filtered) << "the contact filter is back";
}

}  // namespace
}  // namespace kivo::test
