// The layer's statement counters.
#include "db/StatementCount.h"

#include <algorithm>
#include <atomic>

namespace kivo::db {

namespace {
// Adds each statement to process-wide totals shared by all threads, and its text to the calling
// thread's innermost log, if one is alive.
std::atomic<qint64> g_statementsRun{0};
std::atomic<qint64> g_statementsPrepared{0};
thread_local StatementLog *t_log = nullptr;
}  // namespace

// Two separate loads: while other threads run statements, the pair may not match one instant.
StatementCount statementCount() {
  return {g_statementsRun.load(std::memory_order_relaxed), g_statementsPrepared.load(std::memory_order_relaxed)};
}

// Logs nest through m_outer, so they must be destroyed innermost first, on the thread that made
// them.
StatementLog::StatementLog() : m_outer(t_log) { t_log = this; }

StatementLog::~StatementLog() { t_log = m_outer; }

// A statement holding the text twice still counts once.
int StatementLog::matching(const QString &text) const {
  return int(std::count_if(m_statements.cbegin(), m_statements.cend(),
                           [&](const QString &s) { return s.contains(text, Qt::CaseInsensitive); }));
}

void detail::noteStatementRun(const QString &statement) {
  g_statementsRun.fetch_add(1, std::memory_order_relaxed);
  if (t_log)
    t_log->m_statements << statement;
}
void detail::noteStatementPrepared() { g_statementsPrepared.fetch_add(1, std::memory_order_relaxed); }

}  // namespace kivo::db
