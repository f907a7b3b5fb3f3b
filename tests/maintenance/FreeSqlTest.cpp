// The data explorer's free SQL on both engines: one statement at a time, nothing a read-only run
// does changes the data (however the statement tries), "Allow changes" lets a change through in
// one transaction, and the connection is the office's own.
#include "data/ListDataFixture.h"

#include "maintenance/FreeSql.h"

#include "TestEnv.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Table.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kivo::test {
namespace FreeSqlTest {

// Gives each test two contacts, one with an apostrophe in the name so that quoting matters. The
// helpers go through RunFreeSql as well, so the state before and after a try is read the way the
// explorer reads it.
class FreeSql : public ListDataTest {
protected:
  void SetUp() override {
    // The base fixture must be set up first, as the rows are added on top of it.
    ListDataTest::SetUp();
    addRow("CONTACT", {{"Code", 1}, {"Surname", "Smith"}, {"Ph1", "555 1234"}});
    addRow("CONTACT", {{"Code", 2}, {"Surname", "O'Brien"}, {"Ph1", "555 9876"}});
  }
  // Every contact's code and surname, the rows the statements try to change.
  static QStringList contacts() {
    // Read-only, and ordered by code, so that the lists of two calls can be compared directly. A
    // row comes out as "1:Smith".
    const TFreeSqlResult r =
        RunFreeSql(QStringLiteral("KIVO"), QStringLiteral("SELECT code, surname FROM contact ORDER BY code"), false);
    QStringList out;
    for (const QVariantList &row : r.rows)
      out << row.value(0).toString() + u':' + row.value(1).toString();
    return out;
  }
  // Gives the message of the refusal, or an empty string when the statement ran. Only DbError
  // counts as a refusal; another exception fails the test.
  static QString refusal(const QString &sql, bool allowChanges = false) {
    try {
      RunFreeSql(QStringLiteral("KIVO"), sql, allowChanges);
    } catch (const db::DbError &e) {
      return e.message();
    }
    return QString();
  }
};

TEST_F(FreeSql, OneStatementIsFoundThroughQuotesAndComments) {
  struct Case {
    const char *sql;
    const char *statement;  // nullptr: refused
  };
  const Case cases[] = {
      {"SELECT 1", "SELECT 1"},
      {"  SELECT 1 ;  \n", "SELECT 1"},
      {"SELECT 1; -- done\n/* really */", "SELECT 1"},
      {"SELECT ';' AS semi", "SELECT ';' AS semi"},
      {"SELECT \"a;b\" FROM t", "SELECT \"a;b\" FROM t"},
      {"SELECT 'it''s; fine'", "SELECT 'it''s; fine'"},
      {"SELECT $x$ ; $x$", "SELECT $x$ ; $x$"},
      {"SELECT 1 /* ; /* nested ; */ ; */", "SELECT 1 /* ; /* nested ; */ ; */"},
      {"COMMIT; UPDATE contact SET surname = 'x'", nullptr},
      {"SELECT 1;SELECT 2", nullptr},
      {"SELECT 1; /* c */ DROP TABLE contact", nullptr},
      {"SELECT 'x'; 'y'", nullptr},
      {"", nullptr},
      {" ; ", nullptr},
      {"-- only a comment", nullptr},
  };
  for (const Case &c : cases) {
    QString statement;
    const bool one = SingleSqlStatement(QString::fromUtf8(c.sql), &statement);
    EXPECT_EQ(one, c.statement != nullptr) << c.sql;
    if (one && c.statement) {
      EXPECT_EQ(statement, QString::fromUtf8(c.statement)) << c.sql;
    }
  }
  EXPECT_FALSE(MayChangeData(QStringLiteral("select * from contact")));
  EXPECT_FALSE(MayChangeData(QStringLiteral("WITH a AS (SELECT 1) SELECT * FROM a")));
  EXPECT_FALSE(MayChangeData(QStringLiteral("SELECT 'DELETE' FROM contact")));
  EXPECT_TRUE(MayChangeData(QStringLiteral("update contact set surname = 'x'")));
  EXPECT_TRUE(MayChangeData(QStringLiteral("WITH a AS (DELETE FROM contact RETURNING *) SELECT * FROM a")));
  EXPECT_TRUE(MayChangeData(QStringLiteral("SELECT * INTO copy FROM contact")));
  EXPECT_TRUE(MayChangeData(QStringLiteral("PRAGMA query_only = 0")));
}

TEST_F(FreeSql, SelectGivesItsRowsAndUpdateOfNothingZero) {
  TFreeSqlResult r = RunFreeSql(QStringLiteral("KIVO"),
                                QStringLiteral("SELECT code, surname FROM contact WHERE surname = 'O''Brien'"), false);
  ASSERT_TRUE(r.isSelect);
  EXPECT_EQ(r.columns, QStringList({QStringLiteral("code"), QStringLiteral("surname")}));
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].value(1).toString(), QStringLiteral("O'Brien"));

  // No contact has code 99. That is a result of 0 rows, not an error.
  r = RunFreeSql(QStringLiteral("KIVO"), QStringLiteral("UPDATE contact SET surname = 'x' WHERE code = 99"), true);
  EXPECT_FALSE(r.isSelect);
  EXPECT_EQ(r.rowsAffected, 0);
}

TEST_F(FreeSql, ReadOnlyHoldsAgainstTheStatement) {
  const QStringList before = contacts();
  ASSERT_EQ(before, QStringList({QStringLiteral("1:Smith"), QStringLiteral("2:O'Brien")}));
  QTemporaryDir spare;
  // A path where no file exists yet, since ATTACH can make a new database file. The check at the
  // end shows whether it did.
  const QString attached = spare.filePath(QStringLiteral("new.db"));
  // Besides plain changes, some of these try to end the surrounding transaction with COMMIT or
  // END, so that what follows would run outside its read-only protection.
  QStringList tries = {
      QStringLiteral("UPDATE contact SET surname = 'Mangled'"),
      QStringLiteral("DELETE FROM contact"),
      QStringLiteral("COMMIT; UPDATE contact SET surname = 'Mangled'"),
      QStringLiteral("END; UPDATE contact SET surname = 'Mangled'"),
      QStringLiteral("COMMIT"),
      QStringLiteral("DROP TABLE contact"),
      QStringLiteral("CREATE TABLE planted (a int)"),
  };
  // Each engine has its own switch for read-only, so each gets its own attempts to turn it off.
  // PostgreSQL also gets a DELETE hidden in a WITH, which looks like a query from the outside.
  if (engine() == Engine::SQLite)
    tries << QStringLiteral("PRAGMA query_only = 0; UPDATE contact SET surname = 'Mangled'")
          << QStringLiteral("ATTACH DATABASE '%1' AS spare").arg(attached);
  else
    tries << QStringLiteral("SET default_transaction_read_only = off; UPDATE contact SET surname = 'Mangled'")
          << QStringLiteral("SET TRANSACTION READ WRITE")
          << QStringLiteral("WITH gone AS (DELETE FROM contact RETURNING code) SELECT count(*) FROM gone");
  for (const QString &sql : tries)
    EXPECT_FALSE(refusal(sql).isEmpty()) << sql.toStdString();
  // A setting that would lift read-only lasts no longer than its own run.
  const QString lift = engine() == Engine::SQLite ? QStringLiteral("PRAGMA query_only = 0")
                                                  : QStringLiteral("SET default_transaction_read_only = off");
  // The result is ignored on purpose: whether the setting is refused or accepted makes no
  // difference, as long as the UPDATE in the next run is still turned down.
  refusal(lift);
  EXPECT_FALSE(refusal(QStringLiteral("UPDATE contact SET surname = 'Mangled'")).isEmpty());
  // The refusals alone would not prove that nothing was written, so the rows are compared with
  // those read at the start.
  EXPECT_EQ(contacts(), before);
  EXPECT_FALSE(QFileInfo::exists(attached)) << "ATTACH made no file";
  EXPECT_EQ(rows(QStringLiteral("CONTACT")), 2);
}

TEST_F(FreeSql, AllowChangesLetsAnUpdateThroughInOneTransaction) {
  TFreeSqlResult r =
      RunFreeSql(QStringLiteral("KIVO"), QStringLiteral("UPDATE contact SET surname = 'Jones' WHERE code = 1"), true);
  EXPECT_EQ(r.rowsAffected, 1);
  // Read in a separate run, which shows that the change was kept after its own run had ended.
  EXPECT_EQ(contacts(), QStringList({QStringLiteral("1:Jones"), QStringLiteral("2:O'Brien")}));
  // A statement the engine refuses keeps nothing and says why.
  EXPECT_FALSE(refusal(QStringLiteral("UPDATE contact SET nosuchcolumn = 1"), true).isEmpty());
  EXPECT_FALSE(refusal(QStringLiteral("BEGIN"), true).isEmpty()) << "transactions are the explorer's own";
  // Two statements are refused as a whole even with changes allowed. Had the first one run, the
  // surnames below would be 'A'.
  EXPECT_FALSE(
      refusal(QStringLiteral("UPDATE contact SET surname = 'A'; UPDATE contact SET surname = 'B'"), true).isEmpty());
  EXPECT_EQ(contacts(), QStringList({QStringLiteral("1:Jones"), QStringLiteral("2:O'Brien")}));
}

TEST_F(FreeSql, ConnectionIsTheOfficesOwn) {
  if (engine() == Engine::SQLite) {
    const TFreeSqlResult r = RunFreeSql(QStringLiteral("KIVO"), QStringLiteral("PRAGMA database_list"), false);
    ASSERT_FALSE(r.rows.empty());
    EXPECT_EQ(QFileInfo(r.rows[0].value(2).toString()).canonicalFilePath(),
              QFileInfo(db::aliasConfig(QStringLiteral("KIVO")).sqliteFile).canonicalFilePath());
    return;
  }
  // PostgreSQL keeps two names: session_user is who logged in, current_user is whose rights apply.
  // They differ after a SET ROLE, so both are compared with the configured user.
  const TFreeSqlResult r =
      RunFreeSql(QStringLiteral("KIVO"), QStringLiteral("SELECT current_user, session_user"), false);
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].value(0).toString(), db::aliasConfig(QStringLiteral("KIVO")).user);
  EXPECT_EQ(r.rows[0].value(1).toString(), db::aliasConfig(QStringLiteral("KIVO")).user);
}

}  // namespace FreeSqlTest
}  // namespace kivo::test
