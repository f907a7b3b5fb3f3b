// "Brackley Transfer" by its widgets: the captions of either archive, the old-transfer question,
// and the one question before listings head office stopped sending are deleted.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"

#include "exchange/BrackleyXfer.h"
#include "transfer/ParadoxWriter.h"
#include "transfer/ReadinDS.h"
#include "transfer/TransferArchive.h"

#include "common/BlankTables.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/MemDataset.h"
#include "db/Table.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// Runs the transfer form against archives built on the spot, one kind holding a Paradox table of
// listings and the other a CSV of sales. The listings tests seed LISTINGS and BrackleyExtra, pack
// an archive with a chosen creation time, script the answers and trigger the form's Begin action,
// which has finished its run when trigger() returns. They then look at the tables, the log and
// whether Begin is enabled again. The fixed clock of 15 March 2024 is shared by all tests, and the
// ages of archives and rows are counted from it.
class BrackleyXferTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshDataTables();
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = QStringLiteral("KH");
    db::Table sys(QStringLiteral("SYSTEM"));
    sys.open();
    sys.first();
    // The fresh tables may or may not bring a SYSTEM row, so the first one is edited if present
    // and one is added otherwise.
    if (sys.eof())
      ASSERT_TRUE(sys.append());
    else
      ASSERT_TRUE(sys.edit());
    // Two agent codes in one field, separated by a semicolon. A listing with ListBy CD thus
    // belongs to this office, while one with XY does not.
    sys.field("Sper").setAsString(QStringLiteral("AB;CD"));
    sys.field("SperName").setAsString(QStringLiteral("Jo Agent"));
    ASSERT_TRUE(sys.post());
    ASSERT_TRUE(work.isValid());
  }
  void TearDown() override {
    Free_dmRead();
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
  }
  // The map's keys are field names. A failed ASSERT returns from this helper only, so the calling
  // test carries on without the row.
  static void addRow(const QString &table, const QVariantMap &values) {
    db::Table t(table);
    t.open();
    ASSERT_TRUE(t.append());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      t.field(it.key()).setValue(it.value());
    ASSERT_TRUE(t.post());
  }
  static bool hasListing(const QString &ref) {
    db::Table t(QStringLiteral("LISTINGS"));
    t.open();
    return t.locate(QStringLiteral("Ref"), ref);
  }
  // "BrackleyTransfer.zip" holding FORSALE with one listing, made at `made`.
  QString listingsArchive(const QDateTime &made) {
    db::MemDataset rows;
    for (const char *name : {"Ref_No", "Agent", "Status", "Address", "Street"})
      rows.addField(QString::fromLatin1(name), db::FieldType::Alpha, 40);
    rows.open();
    // EXPECT is used in this function because ASSERT needs a void return type.
    EXPECT_TRUE(rows.append());
    rows.field("Ref_No").setAsString(QStringLiteral("BX1"));
    rows.field("Status").setAsString(QStringLiteral("Current"));
    rows.field("Address").setAsString(QStringLiteral("7 Matai"));
    rows.field("Street").setAsString(QStringLiteral("Matai"));
    EXPECT_TRUE(rows.post());
    const QString table = QDir(work.path()).filePath(QStringLiteral("forsale.db"));
    QString error;
    EXPECT_TRUE(WriteParadoxTable(table, rows, error)) << error.toStdString();
    QFile f(table);
    // Changing the file time needs an open file, and ReadWrite keeps the table's contents where
    // WriteOnly alone would truncate them.
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    // The table's modification time is how the creation date gets into the archive; the form later
    // takes the transfer's age and the stored LastTransfer from it.
    EXPECT_TRUE(f.setFileTime(made, QFileDevice::FileModificationTime));
    f.close();
    const QString zip = QDir(work.path()).filePath(QStringLiteral("BrackleyTransfer.zip"));
    EXPECT_TRUE(PackTransferArchive(zip, {table}, error)) << error.toStdString();
    return zip;
  }

  TempSettings settings;
  QTemporaryDir work;
};

TEST_F(BrackleyXferTest, ListingsArchiveCaptionsAndTheOneQuestionBeforeDeleting) {
  // Must stay the same day as the clock in SetUp.
  const QDate today(2024, 3, 15);
  addRow(QStringLiteral("LISTINGS"), {{"Code", 501}, {"Ref", "OWN1"}, {"ListBy", "CD"}});
  addRow(QStringLiteral("LISTINGS"), {{"Code", 502}, {"Ref", "GONE1"}, {"ListBy", "XY"}});
  // Both listings were last sent on 13 February, 31 days back, and neither is in the archive. They
  // differ only in ListBy, so that alone decides which one is offered for deletion.
  for (const char *ref : {"OWN1", "GONE1"})
    addRow(QStringLiteral("BrackleyExtra"),
           {{"Ref", QString::fromLatin1(ref)}, {"Comment", "New"}, {"LastTransfer", today.addDays(-31).startOfDay()}});
  // Two days old, which is inside the 7-day limit, so the question about an old transfer does not
  // come up here.
  const QString zip = listingsArchive(QDateTime(today.addDays(-2), QTime(8, 0)));

  TfBrackleyTransfer form(zip);
  form.SetInteractive(false);
  EXPECT_TRUE(form.ListingsMode());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Brackley Transfer - For an Agent"));
  // The form is never shown in this test, so isVisible() would be false for every box; isVisibleTo
  // tells whether the box would appear with the form.
  EXPECT_TRUE(form.findChild<QCheckBox *>(QStringLiteral("cbDontOverwriteMyListings"))->isVisibleTo(&form));
  EXPECT_FALSE(form.findChild<QCheckBox *>(QStringLiteral("cbDontUpdateListings"))->isVisibleTo(&form));
  EXPECT_TRUE(form.findChild<QCheckBox *>(QStringLiteral("cbDontOverwriteAdverts"))->isChecked());

  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QRegularExpression(QStringLiteral("GONE1")))
        .type(MsgType::Confirmation)
        .answer(No);
    form.aBegin()->trigger();
    dialogs.verify();
  }
  EXPECT_TRUE(hasListing(QStringLiteral("BX1")));
  EXPECT_TRUE(hasListing(QStringLiteral("GONE1"))) << "No deletes nothing";
  EXPECT_FALSE(form.aBegin()->isEnabled()) << "a completed run leaves Begin disabled";

  // A new form is needed because triggering a disabled action does nothing, and the completed run
  // has left Begin disabled.
  TfBrackleyTransfer again(zip);
  again.SetInteractive(false);
  {
    ScriptedDialogs dialogs;
    dialogs
        .expect(QStringLiteral("message"),
                QRegularExpression(QStringLiteral("^Head office has not sent these 1 listings")))
        .type(MsgType::Confirmation)
        .answer(Yes);
    again.aBegin()->trigger();
    dialogs.verify();
  }
  EXPECT_FALSE(hasListing(QStringLiteral("GONE1")));
  EXPECT_TRUE(hasListing(QStringLiteral("OWN1"))) << "the agent's own listing stays";
  db::Table sys(QStringLiteral("SYSTEM"));
  sys.open();
  // 13 March, from the archive, and not the clock's 15 March on which the run took place.
  EXPECT_EQ(sys.field("LastTransfer").asDate(), today.addDays(-2)) << "the day head office made it";
}

// The read runs as a job whose window answers: "Cancel Transfer" as it first paints stops it before
// its first row, so nothing is read, nothing removed, no transfer date kept, and Begin is offered
// again; the next run reads the listing.
TEST_F(BrackleyXferTest, CancelledAsItStartsReadsAndRemovesNothing) {
  const QDate today(2024, 3, 15);
  addRow(QStringLiteral("LISTINGS"), {{"Code", 502}, {"Ref", "GONE1"}, {"ListBy", "XY"}});
  // An overdue listing of another agent, so a run that got to its end would ask about it. That
  // makes the absence of a question below meaningful.
  addRow(QStringLiteral("BrackleyExtra"),
         {{"Ref", "GONE1"}, {"Comment", "New"}, {"LastTransfer", today.addDays(-31).startOfDay()}});
  const QString zip = listingsArchive(QDateTime(today.addDays(-2), QTime(8, 0)));
  TfBrackleyTransfer form(zip);
  form.SetInteractive(false);
  form.show();
  bool offered = false;
  QTimer cancel;
  cancel.setSingleShot(true);
  QObject::connect(&cancel, &QTimer::timeout, &form, [&] {
    auto *button = form.findChild<QPushButton *>(QStringLiteral("bbCancel"));
    offered = button->isEnabled();
    button->click();
  });
  // Nothing processes events between here and trigger(), so the click lands inside the run.
  cancel.start(0);
  {
    ScriptedDialogs dialogs;  // no question: nothing is offered for removal
    form.aBegin()->trigger();
    dialogs.verify();
  }
  EXPECT_TRUE(offered) << "Cancel Transfer is offered while the run goes on";
  EXPECT_TRUE(form.Cancelled());
  EXPECT_FALSE(hasListing(QStringLiteral("BX1")));
  EXPECT_TRUE(hasListing(QStringLiteral("GONE1")));
  EXPECT_TRUE(form.LogText().contains(QStringLiteral("the transfer was cancelled"))) << form.LogText().toStdString();
  db::Table sys(QStringLiteral("SYSTEM"));
  sys.open();
  EXPECT_TRUE(sys.field("LastTransfer").isNull());
  ASSERT_TRUE(form.aBegin()->isEnabled()) << "a cancelled run may be begun again";

  // The same form and archive again. The timer was single-shot, so nothing interrupts this run,
  // and the question held back before is now asked.
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QRegularExpression(QStringLiteral("GONE1"))).answer(No);
  form.aBegin()->trigger();
  dialogs.verify();
  EXPECT_FALSE(form.Cancelled());
  EXPECT_TRUE(hasListing(QStringLiteral("BX1")));
  EXPECT_EQ(form.Count(), 1);
}

TEST_F(BrackleyXferTest, AnOldTransferAsksFirstAndNoReadsNothing) {
  // 1 March is 14 days before the fixed clock, past the limit of 7.
  const QString zip = listingsArchive(QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
  TfBrackleyTransfer form(zip);
  form.SetInteractive(false);
  ScriptedDialogs dialogs;
  dialogs
      .expect(QStringLiteral("message"),
              QRegularExpression(QStringLiteral("^This transfer is older than 7 days, it was generated .*\\nAre "
                                                "you sure you want to proceed with the transfer\\?$")))
      .answer(No);
  form.aBegin()->trigger();
  dialogs.verify();
  EXPECT_FALSE(hasListing(QStringLiteral("BX1")));
  // Declining is not a completed run, so Begin stays available.
  EXPECT_TRUE(form.aBegin()->isEnabled());
}

TEST_F(BrackleyXferTest, SalesArchiveReadsSalesOnce) {
  addRow(QStringLiteral("LISTINGS"), {{"Code", 503}, {"Ref", "SL1"}, {"ListBy", "XY"}, {"Status", "A"}});
  const QString csv = QDir(work.path()).filePath(QStringLiteral("brackleysales.csv"));
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // SL1 matches the listing added above and SL9 matches none; one sale is expected from the two
  // lines.
  f.write("SL1,510000,01/03/2024\r\nSL9,1,01/03/2024\r\n");
  f.close();
  const QString zip = QDir(work.path()).filePath(QStringLiteral("brackleysales.zip"));
  QString error;
  ASSERT_TRUE(PackTransferArchive(zip, {csv}, error)) << error.toStdString();
  // The second pass reads the same archive with a new form. The sale is already stored, so the
  // report is empty and the table still holds one row.
  for (int run = 0; run < 2; ++run) {
    TfBrackleyTransfer form(zip);
    form.SetInteractive(false);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Sales History Transfer"));
    EXPECT_FALSE(form.findChild<QCheckBox *>(QStringLiteral("cbDontOverwriteAdverts"))->isVisibleTo(&form));
    form.aBegin()->trigger();
    EXPECT_EQ(form.SalesReport().size(), run == 0 ? 1 : 0) << form.LogText().toStdString();
  }
  db::Table sales(QStringLiteral("sales"));
  sales.open();
  EXPECT_EQ(sales.recordCount(), 1);
  // Kept with the read-in logs in the workstation's settings folder, never the home's data.
  QFile report(kivoIni().GetUserSettingsDir() + QStringLiteral("SalesTransfer.txt"));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  // Exactly this text, with nothing from the first run, shows that each run replaces the report
  // instead of adding to it.
  EXPECT_EQ(report.readAll(), QByteArray("No New Sales Created"));
}

}  // namespace
}  // namespace kivo::test
