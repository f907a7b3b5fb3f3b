// KivoUtil's full run ("/ri" in the window) on a data folder made as a user's and then damaged on
// disk in the ways a failing disk or a careless copy does: what the verify finds, the rows of the
// table before and after, what the run says, its exit code and whether the file stays marked
// damaged (so that Kivo writes nothing to it).
#include "kivoutil/UtilityTasks.h"
#include "kivoutil/VDUtilities.h"

#include "ScriptedDialogs.h"
#include "TempSettings.h"
#include "TestDatabase.h"
#include "TestEnv.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Schema.h"
#include "db/Sql.h"
#include "db/Transaction.h"

#include <QFile>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <iostream>

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::kivoutil;

namespace {

QString kivoFile() { return db::aliasConfig(QStringLiteral("KIVO")).sqliteFile; }

QSqlDatabase kivoDb() { return db::connection(QStringLiteral("KIVO")); }

// The leaf pages of a table or index, in page order.
QList<int> pagesOf(const QString &object) {
  QSqlQuery q = db::sql::run(
      kivoDb(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno"),
      {object});
  QList<int> out;
  while (q.next())
    out << q.value(0).toInt();
  return out;
}

int pageSize() { return db::sql::scalar(kivoDb(), QStringLiteral("PRAGMA page_size")).toInt(); }

// Overwrites whole pages of the closed file.
void overwritePages(const QList<int> &pages, int size, char with = '\x5a') {
  QFile f(kivoFile());
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  for (int p : pages) {
    ASSERT_TRUE(f.seek(qint64(p - 1) * size));
    f.write(QByteArray(size, with));
  }
}

// An index page with no entries: the index of the table then lists none of its rows.
void emptyIndexRoot(int page, int size) {
  QByteArray bytes(size, '\0');
  bytes[0] = '\x0a';  // a leaf page of an index
  bytes[5] = char((size >> 8) & 0xff);
  bytes[6] = char(size & 0xff);
  QFile f(kivoFile());
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.seek(qint64(page - 1) * size));
  f.write(bytes);
}

enum class Damage {
  DataPages,
  DataPagesKept,
  IndexPages,
  Truncated,
  IndexEmptied,
  OverlongText,
  TableDropped,
  IndexPagesAndText
};

struct DamageCase {
  Damage damage;
  const char *name;
  const char *table;        // the table the damage is in
  const char *verifyFinds;  // a part of what verify logs for it ("" when there is nothing to verify)
  const char *runSays;      // a part of the log
  int exitCode;             // of the run
  bool markedAfter;         // the file still marked damaged afterwards
  enum Rows { All, Fewer, None, Unread } rowsAfter;  // the table's rows afterwards, against before
};

void PrintTo(const DamageCase &c, std::ostream *os) { *os << c.name; }

class DamagedDataRunTest : public ::testing::TestWithParam<DamageCase> {
protected:
  void SetUp() override {
    if (test::engine() != test::Engine::SQLite)
      GTEST_SKIP() << "pages of a file are SQLite's; the PostgreSQL counterparts are in the table repair tests";
    test::freshDataTables();
    // An office's contacts and activities, over enough pages that damage hits some and not others.
    db::Transaction tx;
    for (int i = 1; i <= 3000; ++i)
      db::sql::run(kivoDb(), QStringLiteral("INSERT INTO contact (code, surname, street, email) VALUES (?, ?, ?, ?)"),
                   {i, QStringLiteral("Surname%1").arg(i, 5, 10, QLatin1Char('0')),
                    QStringLiteral("%1 Long Street Name").arg(i), QStringLiteral("person%1@example.co.nz").arg(i)});
    for (int i = 1; i <= 600; ++i)
      db::sql::run(kivoDb(),
                   QStringLiteral("INSERT INTO activity (code, contact, typeid, description) VALUES (?, ?, 'N', ?)"),
                   {i, i, QStringLiteral("Phoned about the listing %1").arg(i)});
    tx.commit();
  }

  qint64 rows(const QString &table) {
    QSqlQuery q(kivoDb());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)) || !q.next())
      return -1;
    return q.value(0).toLongLong();
  }

  void damage(Damage d) {
    const int size = pageSize();
    const QList<int> contactLeaves = pagesOf(QStringLiteral("contact"));
    const QList<int> surnameLeaves = pagesOf(QStringLiteral("contact__lowersurname_order"));
    const int indexRoot = db::sql::scalar(kivoDb(), QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"),
                                          {QStringLiteral("contact__lowersurname_order")})
                              .toInt();
    ASSERT_GT(indexRoot, 1);
    ASSERT_GT(contactLeaves.size(), 20);
    ASSERT_GT(surnameLeaves.size(), 4);
    const QString longSurname(70, QLatin1Char('S'));
    switch (d) {
    case Damage::OverlongText:
    case Damage::IndexPagesAndText:
      db::sql::run(kivoDb(), QStringLiteral("UPDATE contact SET surname = ? WHERE code IN (10, 20)"), {longSurname});
      db::sql::run(kivoDb(), QStringLiteral("UPDATE activity SET description = ? WHERE code = 5"),
                   {QString(130, QLatin1Char('d'))});
      break;
    case Damage::TableDropped: db::sql::run(kivoDb(), QStringLiteral("DROP TABLE activity")); break;
    default: break;
    }
    db::closeConnections(QStringLiteral("KIVO"));
    ASSERT_FALSE(QFile::exists(kivoFile() + QStringLiteral("-wal")));
    switch (d) {
    case Damage::DataPages:
    case Damage::DataPagesKept:
      overwritePages({contactLeaves[contactLeaves.size() / 3], contactLeaves[contactLeaves.size() / 3 + 1],
                      contactLeaves[contactLeaves.size() / 2]},
                     size);
      break;
    case Damage::IndexPages:
    case Damage::IndexPagesAndText: overwritePages({surnameLeaves[surnameLeaves.size() / 2]}, size); break;
    case Damage::Truncated: {
      QFile f(kivoFile());
      ASSERT_TRUE(f.resize(f.size() * 6 / 10));
      break;
    }
    case Damage::IndexEmptied: emptyIndexRoot(indexRoot, size); break;
    default: break;
    }
  }

  test::TempSettings settings;
};

TEST_P(DamagedDataRunTest, FullRunSaysWhatItFoundAndNeverLeavesADamagedFileUnmarked) {
  const DamageCase c = GetParam();
  const QString table = QString::fromLatin1(c.table);
  const qint64 before = rows(table);
  damage(c.damage);
  if (HasFatalFailure())
    return;

  test::ScriptedDialogs dialogs;
  // The rows that can still be read are recovered when the user agrees; long text is kept whole.
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Recover every row that can still be read"))
      .answer(c.damage == Damage::DataPagesKept ? No : Yes)
      .anyNumberOfTimes();
  dialogs.expect(QStringLiteral("message"), QStringLiteral("Cut these values")).answer(No).anyNumberOfTimes();
  dialogs.expect(QStringLiteral("message")).anyNumberOfTimes();
  TfVendaraUtilities window({QStringLiteral("kivoutil"), QStringLiteral("/RI")});
  QTemporaryDir program;
  window.findChild<QLineEdit *>(QStringLiteral("SPartDir"))->setText(program.path());
  const int code = window.RunSwitchJobs();
  QFile logFile(window.ProgramFolder() + QStringLiteral("indexlog.txt"));
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly)) << "no log was written";
  const QString log = QString::fromUtf8(logFile.readAll());

  EXPECT_EQ(code, c.exitCode) << log.toStdString();
  EXPECT_TRUE(log.contains(QString::fromLatin1(c.verifyFinds))) << log.toStdString();
  EXPECT_TRUE(log.contains(QString::fromLatin1(c.runSays))) << log.toStdString();
  EXPECT_FALSE(log.trimmed().isEmpty());
  // What the user is shown at the end agrees with the exit code.
  const QString shown = dialogs.seen().isEmpty() ? QString() : dialogs.seen().constLast().text;
  EXPECT_EQ(shown.startsWith(QStringLiteral("ReIndex Done")) && code == 0, code == 0) << shown.toStdString();
  if (code != 0) {
    EXPECT_TRUE(shown.contains(window.ProgramFolder() + QStringLiteral("indexlog.txt")) ||
                shown.contains(kCannotCheckAdvice))
        << shown.toStdString();
  }
  EXPECT_EQ(QFile::exists(kivoFile() + QStringLiteral("-damaged")), c.markedAfter);
  if (c.damage != Damage::Truncated) {
    EXPECT_EQ(db::isDamaged(QStringLiteral("KIVO")), c.markedAfter);
  }
  const qint64 after = c.rowsAfter == DamageCase::Unread ? -1 : rows(table);
  switch (c.rowsAfter) {
  case DamageCase::All: EXPECT_EQ(after, before); break;
  case DamageCase::Fewer:
    EXPECT_GT(after, before * 9 / 10);
    EXPECT_LT(after, before);
    break;
  case DamageCase::None: EXPECT_EQ(after, 0); break;
  case DamageCase::Unread: break;
  }
  std::cout << "[ DAMAGE   ] " << c.name << ": rows before " << before << ", after " << after << ", exit " << code
            << ", marker " << (QFile::exists(kivoFile() + QStringLiteral("-damaged")) ? "present" : "gone")
            << ", shown: " << shown.toStdString() << "\n";
  if (code == 0) {
    EXPECT_TRUE(db::wholeFileProblems(QStringLiteral("KIVO")).isEmpty());
  }
}

// The CONTACT table holds 3,000 rows and ACTIVITY 600.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedDataRunTest,
    ::testing::Values(
        DamageCase{Damage::DataPages, "DataPagesOverwritten", "contact", "Rows cannot be read",
                   "rows recovered into the rebuilt table", 1, false, DamageCase::Fewer},
        // Declined, the table stays unreadable: the file stays marked although other tables rebuilt.
        DamageCase{Damage::DataPagesKept, "DataPagesOverwrittenNotSalvaged", "contact", "Rows cannot be read",
                   "CONTACT Left as it is: restore it from a backup", 1, true, DamageCase::Unread},
        DamageCase{Damage::IndexPages, "IndexPagesOverwritten", "contact",
                   "Verification Successful. Verification completed.", "CONTACT Rebuild was successful.", 0, false,
                   DamageCase::All},
        DamageCase{Damage::Truncated, "FileTruncated", "contact", "The data cannot be opened for a check",
                   "Restore the data from a backup", 1, false, DamageCase::Unread},
        DamageCase{Damage::IndexEmptied, "IndexEmptied", "contact", "Verification Successful. Verification completed.",
                   "CONTACT Rebuild was successful.", 0, false, DamageCase::All},
        DamageCase{Damage::OverlongText, "OverlongText", "contact",
                   "2 rows of CONTACT hold a Surname longer than its "
                   "width of 50",
                   "Surname longer than its width of 50 characters: kept whole", 0, false, DamageCase::All},
        DamageCase{Damage::TableDropped, "TableDropped", "activity",
                   "ACTIVITY Verification Successful. Verification completed.", "ACTIVITY Rebuild was successful.", 0,
                   false, DamageCase::None},
        DamageCase{Damage::IndexPagesAndText, "IndexPagesAndOverlongText", "contact",
                   "2 rows of CONTACT hold a Surname longer than its width of 50", "CONTACT Rebuild was successful.", 0,
                   false, DamageCase::All}),
    [](const ::testing::TestParamInfo<DamageCase> &param) { return std::string(param.param.name); });

}  // namespace
