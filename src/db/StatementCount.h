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

#include <QtGlobal>

namespace kivo::db {

struct StatementCount {
  qint64 run = 0;       // statements executed (a statement run again counts again)
  qint64 prepared = 0;  // statements prepared by the engine (a kept statement run again is not)
};

StatementCount statementCount();

namespace detail {
void noteStatementRun();
void noteStatementPrepared();
}  // namespace detail

}  // namespace kivo::db
