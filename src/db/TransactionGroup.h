// Commits a run of records in groups instead of one by one. Each record still writes inside a
// transaction of its own, which the open group makes a savepoint: a record that fails rolls back
// alone and writes nothing, the records before it stay in the group. The group is committed when
// it holds `rows` records or has been open `milliseconds`, when the caller asks (before a question
// to the user, at the end of the run) and when the guard leaves its scope.
//
//   db::TransactionGroup group("KIVO");
//   for (...) {
//     group.begin();
//     { db::Transaction tx("KIVO"); ...; tx.commit(); }
//     group.recordDone();
//   }
//   group.commit();
//
// While a group is open it holds what a transaction holds: on SQLite the database's write lock
// (other workstations' writes wait for the group's commit; readers see the rows before it), on
// PostgreSQL the locks of the rows written (others see the group's rows once it commits). A group
// is kept short so nobody waits long.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>

namespace kivo::db {

class Transaction;

class TransactionGroup {
public:
  static constexpr int DefaultRows = 250;
  static constexpr qint64 DefaultMilliseconds = 500;

  explicit TransactionGroup(QString alias, int rows = DefaultRows, qint64 milliseconds = DefaultMilliseconds);
  ~TransactionGroup();
  TransactionGroup(const TransactionGroup &) = delete;
  TransactionGroup &operator=(const TransactionGroup &) = delete;

  // Opens a group before a record's own transaction, unless one is open; true when one began.
  bool begin();
  // After a record's own transaction ended: commits a full or old group.
  void recordDone();
  // Counts a record as recordDone() does, without committing: true when the group is now full or
  // old and should be committed (for a caller that handles a failed commit itself).
  bool recordCounted();
  // Commits what the group holds (nothing when none is open). Should the commit fail, the group
  // is rolled back whole and the error passed on.
  void commit();
  // As a run leaves on an exception: the records before it are kept when the commit can be made;
  // otherwise the group is rolled back whole. Gives false when it was rolled back.
  bool commitQuietly() noexcept;
  bool isOpen() const { return m_tx != nullptr; }
  // The records the open group holds.
  int records() const { return m_records; }

private:
  QString m_alias;
  int m_rows;
  qint64 m_milliseconds;
  std::unique_ptr<Transaction> m_tx;
  int m_records = 0;
  QElapsedTimer m_clock;
};

}  // namespace kivo::db
