// How many statements the layer has run and prepared on this process's connections, whatever
// the engine: what a screen costs in round trips to the database, for tests and benchmarks.
//
//   const db::StatementCount before = db::statementCount();
//   ...open the screen...
//   const qint64 ran = db::statementCount().run - before.run;
//
// Two relaxed atomic counters, bumped where the layer hands a statement to the engine (a read, a
// write, a transaction's BEGIN or COMMIT, the schema's statements); nothing else is kept.
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace kivo::db {

struct StatementCount {
  qint64 run = 0;       // statements executed (a statement run again counts again)
  qint64 prepared = 0;  // statements prepared by the engine (a kept statement run again is not)
};

StatementCount statementCount();

namespace detail {
void noteStatementRun(const QString &statement);
}  // namespace detail

// The texts of the statements this thread hands to the engine while the log lives (what a start
// or a screen asks, for tests); an inner log hides the statements from the outer one. A statement
// run again is written again.
//
//   db::StatementLog log;
//   ...open the screen...
//   EXPECT_EQ(log.matching(QStringLiteral("FROM \"system\"")), 1);
class StatementLog {
public:
  StatementLog();
  ~StatementLog();
  StatementLog(const StatementLog &) = delete;
  StatementLog &operator=(const StatementLog &) = delete;
  const QStringList &statements() const { return m_statements; }
  // How many of them hold `text`, without regard to case.
  int matching(const QString &text) const;

private:
  friend void detail::noteStatementRun(const QString &statement);
  QStringList m_statements;
  StatementLog *m_outer = nullptr;
};

namespace detail {
void noteStatementPrepared();
}  // namespace detail

}  // namespace kivo::db
