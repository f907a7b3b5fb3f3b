// A scoped transaction on one alias: commit() to keep the work, otherwise it is rolled back
// when the guard leaves its scope (an exception included).
//
//   { Transaction tx("KIVO"); t.append(); ...; t.post(); tx.commit(); }
//
// Guards nest: an inner guard is a savepoint inside the outer transaction, so an inner
// rollback undoes only the inner work. Change announcements are held until the outermost
// commit and dropped on rollback.
//
// A rollback also puts back what the datasets believe: every dataset that wrote through the
// layer inside the rolled-back part (a Table, an editable Query) re-reads its current record, so
// it shows the stored values again and its next post checks against the row version that is
// stored, not the one of a write that no longer exists; rows a Query holds are put back. A failed
// post rolls back with Rollback::KeepEdits instead (see Dataset::post()).
//
// Check-then-delete across workstations: a row deleted because no other row names it must not
// gain a reference between the check and the delete. Both sides lock the parent row first with
// lockRow(), inside their transaction: the deleter before it counts the references, a writer
// before it writes a row naming the parent. Whichever comes second waits for the first to end;
// then the deleter counts the new reference and keeps the parent, or the writer finds the parent
// gone and refuses.
#pragma once

#include <QString>
#include <QVariant>

namespace kivo::db {

class Dataset;
struct DatasetWrite;

class Transaction {
public:
  enum class Mode {
    Deferred,   // locks taken as statements need them
    Immediate,  // SQLite: take the write lock at once (BEGIN IMMEDIATE); same as Deferred elsewhere
  };
  enum class Rollback {
    Revert,     // the datasets show the stored rows again
    KeepEdits,  // a dataset still on a record it posted goes back to editing it, values kept
  };
  explicit Transaction(const QString &alias = QStringLiteral("KIVO"), Mode mode = Mode::Deferred);
  ~Transaction();
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;

  void commit();
  void rollback(Rollback how = Rollback::Revert);
  bool isOpen() const { return m_open; }
  bool isNested() const { return m_level > 1; }

private:
  QString m_alias;
  int m_level = 0;
  bool m_open = false;
};

// Locks the row of `table` whose `keyField` equals `key` until the transaction open on `alias`
// ends, and tells whether it exists. Another transaction locking or writing the same row waits
// for this one (PostgreSQL: a row lock; SQLite: the database's write lock, which this takes).
// The row's version is left as it is, so nobody's edit of it is refused because of the lock.
// DbError State when no transaction is open on the alias (the lock would end at once).
bool lockRow(const QString &alias, const QString &table, const QString &keyField, const QVariant &key);

// Serialises one kind of work (`name`: "read-in", "listing reference") across workstations until
// the transaction open on `alias` ends: a second workstation doing the same waits here until the
// first commits or rolls back, then sees what it wrote. For work that checks and then writes
// (does the row exist? no: insert it), so that two workstations never both see "no" and both
// insert. PostgreSQL: a transaction-level advisory lock keyed by the name and the schema.
// SQLite: the database's write lock, which a transaction begun Mode::Immediate holds from its
// start (the caller begins its outermost transaction so); nothing more is taken here.
// DbError State when no transaction is open on the alias (the lock would end at once).
void lockOfficeWide(const QString &alias, const QString &name);

namespace detail {
// Keeps a dataset write made inside a transaction until the transaction ends (see Dataset).
void noteDatasetWrite(const QString &alias, Dataset *dataset, DatasetWrite write);
}  // namespace detail

}  // namespace kivo::db
