// A scoped transaction on one alias: commit() to keep the work, otherwise it is rolled back
// when the guard leaves its scope (an exception included).
//
//   { Transaction tx("KIVO"); t.append(); ...; t.post(); tx.commit(); }
//
// Guards nest: an inner guard is a savepoint inside the outer transaction, so an inner
// rollback undoes only the inner work. Change announcements are held until the outermost
// commit and dropped on rollback.
#pragma once

#include <QString>

namespace kivo::db {

class Transaction {
public:
  enum class Mode {
    Deferred,   // locks taken as statements need them
    Immediate,  // SQLite: take the write lock at once (BEGIN IMMEDIATE); same as Deferred elsewhere
  };
  explicit Transaction(const QString &alias = QStringLiteral("KIVO"), Mode mode = Mode::Deferred);
  ~Transaction();
  Transaction(const Transaction &) = delete;
  Transaction &operator=(const Transaction &) = delete;

  void commit();
  void rollback();
  bool isOpen() const { return m_open; }
  bool isNested() const { return m_level > 1; }

private:
  QString m_alias;
  int m_level = 0;
  bool m_open = false;
};

}  // namespace kivo::db
