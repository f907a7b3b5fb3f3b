// Scoped transactions with savepoints for nesting, the datasets' writes kept for a rollback,
// and row locks for check-then-delete.
#include "db/Transaction.h"

#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DbError.h"
#include "db/Field.h"
#include "db/MemDataset.h"
#include "db/Schema.h"
#include "db/Sql.h"

#include <QHash>
#include <QList>
#include <QPointer>

namespace kivo::db {

namespace {

// One dataset's writes at one transaction level: the first (what it read before) and the last
// (what it posted last); every write for a backend that holds rows itself, to put them back.
struct JournalEntry {
  QPointer<Dataset> dataset;
  int level = 0;
  DatasetWrite first, last;
  QList<DatasetWrite> writes;
};

// Per alias (upper case) and thread, like the transaction depth. A Table needs no list of its
// writes (it re-reads from the database), so a long run of posts keeps one entry per dataset.
thread_local QHash<QString, QList<JournalEntry>> t_journal;

QString journalKey(const QString &alias) { return alias.trimmed().toUpper(); }

bool keepsRows(const Dataset *dataset) { return qobject_cast<const MemDataset *>(dataset) != nullptr; }

// Runs a transaction control statement (BEGIN, COMMIT, a savepoint's). On SQLite each is prepared
// once per alias and thread and run again from then on: a read-in posts several records a second,
// each in a transaction with a savepoint for every dataset it posts. PostgreSQL's driver cannot
// prepare these (PREPARE takes no transaction control), so they run directly there.
void runControl(const QString &alias, const QSqlDatabase &db, const QString &statement) {
  if (engineOf(alias) != Engine::SQLite) {
    sql::run(db, statement);
    return;
  }
  thread_local QHash<QString, sql::StatementCache> statements;
  statements[journalKey(alias)].write(alias, statement, {});
}

}  // namespace

void detail::noteDatasetWrite(const QString &alias, Dataset *dataset, DatasetWrite write) {
  const int level = transactionDepth(alias);
  QList<JournalEntry> &journal = t_journal[journalKey(alias)];
  for (qsizetype i = journal.size() - 1; i >= 0; --i) {
    JournalEntry &e = journal[i];
    if (e.dataset == dataset && e.level == level) {
      if (keepsRows(dataset))
        e.writes << write;
      e.last = std::move(write);
      return;
    }
  }
  JournalEntry e{dataset, level, write, write, {}};
  if (keepsRows(dataset))
    e.writes << std::move(write);
  journal << std::move(e);
}

Transaction::Transaction(const QString &alias, Mode mode) : m_alias(alias) {
  QSqlDatabase db = connection(alias);
  int &depth = detail::transactionDepth(alias);
  if (depth == 0) {
    const bool immediate = mode == Mode::Immediate && engineOf(alias) == Engine::SQLite;
    runControl(alias, db, immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    detail::noteOuterTransactionBegun(alias);
    detail::forgetHeldCodes(alias);
    detail::pendingAnnouncements(alias).clear();
    t_journal.remove(journalKey(alias));
  } else {
    runControl(alias, db, QStringLiteral("SAVEPOINT kivo_sp%1").arg(depth + 1));
  }
  m_level = ++depth;
  m_open = true;
}

Transaction::~Transaction() {
  if (!m_open)
    return;
  try {
    rollback();
  } catch (const DbError &e) {
    qWarning("Rollback failed on %s: %s", qPrintable(m_alias), e.what());
  }
}

void Transaction::commit() {
  if (!m_open)
    throw DbError(DbErrorKind::State, QStringLiteral("The transaction is no longer open"));
  int &depth = detail::transactionDepth(m_alias);
  if (depth != m_level)
    throw DbError(DbErrorKind::State, QStringLiteral("An inner transaction is still open"));
  QSqlDatabase db = connection(m_alias);
  if (m_level == 1) {
    detail::writeHeldCodes(m_alias);
    runControl(m_alias, db, QStringLiteral("COMMIT"));
  } else {
    runControl(m_alias, db, QStringLiteral("RELEASE SAVEPOINT kivo_sp%1").arg(m_level));
    detail::heldCodesReleased(m_alias, m_level);
  }
  m_open = false;
  --depth;
  if (depth == 0) {
    detail::forgetHeldCodes(m_alias);
    t_journal.remove(journalKey(m_alias));
    const QStringList tables = detail::pendingAnnouncements(m_alias);
    detail::pendingAnnouncements(m_alias).clear();
    for (const QString &t : tables)
      ChangeNotifier::instance().announce(m_alias, t);
    return;
  }
  // The savepoint's writes now belong to the enclosing level: its rollback undoes them too.
  QList<JournalEntry> &journal = t_journal[journalKey(m_alias)];
  for (qsizetype i = 0; i < journal.size();) {
    JournalEntry &e = journal[i];
    if (e.level != m_level) {
      ++i;
      continue;
    }
    auto outer = std::find_if(journal.begin(), journal.end(),
                              [&](const JournalEntry &o) { return o.level == depth && o.dataset == e.dataset; });
    if (outer == journal.end()) {
      e.level = depth;
      ++i;
      continue;
    }
    outer->last = e.last;
    outer->writes << e.writes;
    journal.removeAt(i);
  }
}

void Transaction::rollback(Rollback how) {
  if (!m_open)
    return;
  m_open = false;
  int &depth = detail::transactionDepth(m_alias);
  depth = m_level - 1;
  // The writes of the levels rolled back, taken out before the engine is asked, so that a failed
  // rollback leaves no stale entries behind.
  QList<JournalEntry> undone;
  QList<JournalEntry> &journal = t_journal[journalKey(m_alias)];
  for (qsizetype i = 0; i < journal.size();) {
    if (journal[i].level < m_level) {
      ++i;
      continue;
    }
    JournalEntry e = journal.takeAt(i);
    auto same =
        std::find_if(undone.begin(), undone.end(), [&](const JournalEntry &o) { return o.dataset == e.dataset; });
    if (same == undone.end()) {
      undone << std::move(e);
    } else {
      same->last = e.last;
      same->writes << e.writes;
    }
  }
  QSqlDatabase db = connection(m_alias);
  if (m_level == 1) {
    detail::pendingAnnouncements(m_alias).clear();
    detail::forgetHeldCodes(m_alias);
    sql::run(db, QStringLiteral("ROLLBACK"));
  } else {
    try {
      sql::run(db, QStringLiteral("ROLLBACK TO SAVEPOINT kivo_sp%1").arg(m_level));
    } catch (...) {
      // Whatever the savepoint wrote may stand: its codes stay taken.
      detail::heldCodesReleased(m_alias, m_level);
      throw;
    }
    // The codes taken in the savepoint are free again, as its counter updates are undone.
    detail::heldCodesRolledBack(m_alias, m_level);
    sql::run(db, QStringLiteral("RELEASE SAVEPOINT kivo_sp%1").arg(m_level));
  }
  for (qsizetype i = undone.size() - 1; i >= 0; --i) {
    const JournalEntry &e = undone[i];
    if (!e.dataset)
      continue;
    try {
      for (qsizetype w = e.writes.size() - 1; w >= 0; --w)
        e.dataset->doUndoWrite(e.writes[w]);
      e.dataset->restoreAfterRollback(e.first, e.last, how == Rollback::KeepEdits);
    } catch (const DbError &error) {
      // The rollback itself stands; a dataset that cannot re-read says so and shows what it had.
      qWarning("%s could not re-read its record after a rollback: %s", qPrintable(e.dataset->displayName()),
               error.what());
    }
  }
}

bool lockRow(const QString &alias, const QString &table, const QString &keyField, const QVariant &key) {
  if (detail::transactionDepth(alias) == 0)
    throw DbError(DbErrorKind::State, QStringLiteral("A row of %1 can only be locked inside a transaction").arg(table),
                  table);
  const TableDef &def = registry().get(table);
  const FieldDef *f = def.findField(keyField);
  if (!f)
    throw DbError(DbErrorKind::NotFound, QStringLiteral("Field '%1' not found in %2").arg(keyField, table), table,
                  keyField);
  FieldDef wide = *f;
  wide.size = 0;  // a key value is not cut to the width: a longer one must not match
  // An update that changes nothing: it takes the row's write lock (PostgreSQL) or the database's
  // (SQLite) like any write, and reports whether the row is there, in one portable statement,
  // prepared once per alias (a post locks its parents every time).
  thread_local QHash<QString, sql::StatementCache> statements;
  return statements[alias.trimmed().toUpper()]
             .write(alias,
                    QStringLiteral("UPDATE %1 SET kivo_rowver = kivo_rowver WHERE %2 = ?")
                        .arg(Dialect::quote(def.sqlName()), Dialect::quote(f->sqlName())),
                    {dialectOf(alias).toStorage(f->type, normalizeValue(wide, key))}, def.name())
             .changed > 0;
}

void lockOfficeWide(const QString &alias, const QString &name) {
  if (detail::transactionDepth(alias) == 0)
    throw DbError(DbErrorKind::State,
                  QStringLiteral("The work \"%1\" can only be locked inside a transaction").arg(name));
  if (engineOf(alias) != Engine::PostgreSQL)
    return;
  // Re-entrant in one session, so a nested step takes it again at no cost; released by the
  // outermost commit or rollback.
  thread_local QHash<QString, sql::StatementCache> statements;
  QSqlQuery &q = statements[journalKey(alias)].exec(
      alias, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(?), hashtext(current_schema()))"),
      {QVariant(QString(QStringLiteral("kivo:") + name))});
  q.finish();
}

}  // namespace kivo::db
