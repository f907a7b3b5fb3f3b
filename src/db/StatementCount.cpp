// The layer's statement counters.
#include "db/StatementCount.h"

#include <atomic>

namespace kivo::db {

namespace {
std::atomic<qint64> g_statementsRun{0};
std::atomic<qint64> g_statementsPrepared{0};
}  // namespace

StatementCount statementCount() {
  return {g_statementsRun.load(std::memory_order_relaxed), g_statementsPrepared.load(std::memory_order_relaxed)};
}

void detail::noteStatementRun() { g_statementsRun.fetch_add(1, std::memory_order_relaxed); }
void detail::noteStatementPrepared() { g_statementsPrepared.fetch_add(1, std::memory_order_relaxed); }

}  // namespace kivo::db
