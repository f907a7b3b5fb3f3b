// Records committed in short groups, each record in a savepoint of its group.
#include "db/TransactionGroup.h"

#include "db/Transaction.h"

namespace kivo::db {

TransactionGroup::TransactionGroup(QString alias, int rows, qint64 milliseconds)
    : m_alias(std::move(alias)), m_rows(qMax(1, rows)), m_milliseconds(milliseconds) {}

TransactionGroup::~TransactionGroup() { commitQuietly(); }

bool TransactionGroup::begin() {
  if (m_tx)
    return false;
  // SQLite: the write lock is taken as the group opens, so that two writers never both hold a
  // read lock and wait on each other to write.
  m_tx = std::make_unique<Transaction>(m_alias, Transaction::Mode::Immediate);
  m_records = 0;
  m_clock.start();
  return true;
}

void TransactionGroup::recordDone() {
  if (recordCounted())
    commit();
}

bool TransactionGroup::recordCounted() {
  return m_tx && (++m_records >= m_rows || m_clock.elapsed() >= m_milliseconds);
}

void TransactionGroup::commit() {
  if (!m_tx)
    return;
  // Taken out first: a commit that fails rolls the group back as the guard ends.
  const std::unique_ptr<Transaction> tx = std::move(m_tx);
  m_records = 0;
  tx->commit();
}

bool TransactionGroup::commitQuietly() noexcept {
  try {
    commit();
    return true;
  } catch (...) {
    // Rolled back whole; the caller's own failure is what it reports.
    return false;
  }
}

}  // namespace kivo::db
