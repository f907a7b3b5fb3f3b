// "Audit Transfer" by its widgets: a file read after the question, the counts and the log shown;
// a file of another kind refused before any change.
#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "WhenShown.h"

#include "exchange/AuditTransfer.h"
#include "transfer/ReadinDS.h"

#include "common/BlankTables.h"
#include "common/Permissions.h"
#include "data/core/KivoGlobalData.h"
#include "data/core/SCodeF.h"
#include "db/Table.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace kivo::test {
namespace {

// Runs the read-in of a listing status file through its window, against a table holding one
// listing, AB1234 with status A. Each test writes a small text file, queues the message boxes it
// expects with their answers, and then calls ShowAuditTransfer, which returns only once the window
// is done. Whatever must happen while the window is up, such as a click on OK or Cancel, is
// therefore scheduled before that call. The label texts caught on the way and the status read back
// from LISTINGS are compared afterwards.
class AuditTransferTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshDataTables();
    TPermission &p = CreateUserPermission([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    p.SperCode = QStringLiteral("KH");
    db::Table l(QStringLiteral("LISTINGS"));
    l.open();
    l.append();
    l.field("Code").setAsInteger(1);
    l.field("Ref").setAsString(QStringLiteral("AB1234"));
    l.field("Status").setAsString(QStringLiteral("A"));
    l.post();
  }
  void TearDown() override {
    // The window goes first, while the data modules and permissions still exist. Deleting a null
    // pointer does nothing, so a test that left no window passes here too.
    delete fAuditTransfer;
    Free_dmRead();
    Free_dmKivoGlobal();
    FreeCodeFunc();
    FreeUserPermission();
  }
  // Each call overwrites the same file, so a path from an earlier call then leads to the new
  // bytes. The QFile closes on return, which flushes the bytes before the reader opens the path.
  QString file(const QByteArray &bytes) {
    const QString path = settings.path() + QStringLiteral("/restatch.txt");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // Reads whichever record the table opens on, which is enough only while SetUp adds a single
  // listing.
  static QString status() {
    db::Table l(QStringLiteral("LISTINGS"));
    l.open();
    return l.field("Status").asString();
  }
  TempSettings settings;
};

TEST_F(AuditTransferTest, ReadsTheFileAfterAskingAndWaitsForOK) {
  const QString path = file(
      "Kivora Listing Status Audit File\r\nCreated 01/03/2024 09:00:00\r\nAB1234   S 03/03/2007\r\nZZ1      W "
      "01/01/2007\r\n");
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Read In Audit File\nCreated 01/03/2024 09:00:00"))
      .answer(Yes);
  QString log, state, count;
  // Armed before the blocking call below. The isModal condition holds the callback back until the
  // window waits for OK, so the labels are read in their final state.
  whenShown<TfAuditTransfer>(
      [&](TfAuditTransfer *f) {
        log = f->findChild<QPlainTextEdit *>(QStringLiteral("mLog"))->toPlainText();
        state = f->findChild<QLabel *>(QStringLiteral("lStatus"))->text();
        count = f->findChild<QLabel *>(QStringLiteral("lCount"))->text();
        f->findChild<QPushButton *>(QStringLiteral("bOK"))->click();
      },
      5000, [](TfAuditTransfer *f) { return f->isModal(); });
  EXPECT_FALSE(ShowAuditTransfer(path)) << "not cancelled";
  dialogs.verify();
  EXPECT_EQ(state, QStringLiteral("Operation Complete!"));
  // ZZ1 has no row in LISTINGS and still counts: the figure is of lines read, not of listings
  // changed.
  EXPECT_EQ(count, QStringLiteral("2"));
  EXPECT_TRUE(log.contains(QStringLiteral("AB1234 changed from A to S"))) << log.toStdString();
  EXPECT_EQ(status(), QStringLiteral("S"));
}

TEST_F(AuditTransferTest, AnotherFileIsRefusedAndDecliningChangesNothing) {
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Invalid Audit File, aborting"));
    // The second line is a well-formed status line for AB1234, so only the wrong title line can be
    // the cause of the refusal.
    EXPECT_FALSE(ShowAuditTransfer(file("Some other file\r\nAB1234   S 03/03/2007\r\n")));
    dialogs.verify();
  }
  {
    ScriptedDialogs dialogs;
    dialogs.expect(QStringLiteral("message"), QStringLiteral("Read In Audit File")).answer(No);
    EXPECT_FALSE(ShowAuditTransfer(file("Kivora Listing Status Audit File\r\nCreated\r\nAB1234   S 03/03/2007\r\n")));
    dialogs.verify();
  }
  EXPECT_EQ(status(), QStringLiteral("A"));
}

// The statuses are written as a job whose window answers: a Cancel as it first paints stops the
// run before its first line, and the window says so.
TEST_F(AuditTransferTest, CancelledAsItStartsChangesNothingAndSaysSo) {
  const QString path = file(
      "Kivora Listing Status Audit File\r\nCreated 01/03/2024 09:00:00\r\nAB1234   S 03/03/2007\r\nZZ1      W "
      "01/01/2007\r\n");
  ScriptedDialogs dialogs;
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Read In Audit File")).answer(Yes);
  bool offered = false;
  QTimer cancel;
  cancel.setSingleShot(true);
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    // A failed ASSERT leaves only this lambda, not the test, but it does prevent the null
    // dereference below.
    ASSERT_TRUE(fAuditTransfer);
    auto *button = fAuditTransfer->findChild<QPushButton *>(QStringLiteral("bCancel"));
    offered = button->isEnabled();
    button->click();
  });
  // A zero timer fires only when events are processed, which first happens inside
  // ShowAuditTransfer. Starting it here puts the click into the running job.
  cancel.start(0);
  QString state, count;
  whenShown<TfAuditTransfer>(
      [&](TfAuditTransfer *f) {
        state = f->findChild<QLabel *>(QStringLiteral("lStatus"))->text();
        count = f->findChild<QLabel *>(QStringLiteral("lCount"))->text();
        f->findChild<QPushButton *>(QStringLiteral("bOK"))->click();
      },
      5000, [](TfAuditTransfer *f) { return f->isModal(); });
  EXPECT_TRUE(ShowAuditTransfer(path)) << "cancelled";
  dialogs.verify();
  EXPECT_TRUE(offered) << "Cancel is offered while the run goes on";
  EXPECT_EQ(state, QStringLiteral("Operation Canceled!"));
  // With two lines in the file, 0 shows that the stop came before the first one rather than
  // between them.
  EXPECT_EQ(count, QStringLiteral("0"));
  EXPECT_EQ(status(), QStringLiteral("A"));
}

}  // namespace
}  // namespace kivo::test
