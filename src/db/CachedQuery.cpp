// Cached edits of a query's rows, applied in one transaction with a per-row reconciliation.
#include "db/CachedQuery.h"

#include "db/DbError.h"
#include "db/Transaction.h"

#include <algorithm>

namespace kivo::db {

namespace CachedQueryDetail {

// Null and invalid count as the same value, so null against null is equal while null against 0 is
// a difference.
bool sameValue(const QVariant &a, const QVariant &b) {
  const bool aNull = a.isNull() || !a.isValid();
  const bool bNull = b.isNull() || !b.isValid();
  if (aNull || bNull)
    return aNull == bNull;
  return a == b;
}

// Positions past the end of either list read as invalid and so compare as null. Calculated fields
// are passed over because they are not stored.
QList<int> differing(const QList<FieldDef> &fields, const QVector<QVariant> &a, const QVector<QVariant> &b) {
  QList<int> out;
  for (int i = 0; i < fields.size(); ++i)
    if (!fields[i].calculated && !sameValue(a.value(i), b.value(i)))
      out << i;
  return out;
}

}  // namespace CachedQueryDetail

using namespace CachedQueryDetail;

CachedQuery::CachedQuery(const QString &alias, QObject *parent) : Query(alias, parent) {}

CachedQuery::~CachedQuery() = default;

// The name is kept here as well because writer() and the conflicts handed to the reconciler need
// it.
void CachedQuery::setUpdateTable(const QString &table) {
  Query::setUpdateTable(table);
  m_table = table;
}

bool CachedQuery::currentRowChanged() const {
  if (!isActive() || isEmpty())
    return false;
  const qint64 id = bookmark().id;
  return std::any_of(m_changes.cbegin(), m_changes.cend(), [&](const Change &c) { return c.id == id; });
}

// The log and the versions are keyed by the ids of the rows held until now, so both go before new
// rows are read; edits not yet applied are lost. The writer is built again on next use, from the
// new field list.
void CachedQuery::doOpen() {
  m_changes.clear();
  m_dbVersions.clear();
  m_writer.reset();
  Query::doOpen();
}

void CachedQuery::doInsert(Row &) {
  throw DbError(DbErrorKind::State, QStringLiteral("Rows cannot be added here; only the rows listed can be changed"),
                displayName());
}

bool CachedQuery::doDelete(const Row &, Row &) {
  throw DbError(DbErrorKind::State, QStringLiteral("Rows cannot be deleted here; only the rows listed can be changed"),
                displayName());
}

// The result has one entry per field, so positions match fieldDefs(); calculated fields and those
// the row is too short for stay invalid.
QVector<QVariant> CachedQuery::valuesOf(const Row &row) const {
  QVector<QVariant> values(fieldCount());
  for (int i = 0; i < fieldCount(); ++i)
    if (!fieldDefs()[i].calculated && i < row.values.size())
      values[i] = rowValue(row, i);
  return values;
}

void CachedQuery::doUpdate(Row &row) {
  if (!isEditable())
    throw DbError(DbErrorKind::State, QStringLiteral("This query cannot be changed"), displayName());
  auto it = std::find_if(m_changes.begin(), m_changes.end(), [&](const Change &c) { return c.id == row.id; });
  if (it == m_changes.end()) {
    // The held row must be read before MemDataset::doUpdate overwrites it: this is the only chance
    // to keep the values as read. Later edits of the same row find their entry and leave the
    // original alone.
    Row held;
    if (!MemDataset::doRereadRow(row.id, held))
      throw DbError(DbErrorKind::NotFound, QStringLiteral("The row is no longer held"), displayName());
    Change c;
    c.id = row.id;
    // The held version is the database's until the row is first changed here; after an apply
    // the memory's count runs on its own, so the database's is kept aside.
    c.dbVersion = m_dbVersions.value(row.id, held.version);
    c.original = valuesOf(held);
    m_changes.append(c);
    it = std::prev(m_changes.end());
  }
  MemDataset::doUpdate(row);
  it->edited = valuesOf(row);
  if (differing(fieldDefs(), it->original, it->edited).isEmpty())
    m_changes.erase(it);  // put back as it was read: nothing to write
}

const RowWriter &CachedQuery::writer() {
  if (!m_writer)
    m_writer.emplace(databaseName(), registry().get(m_table), fieldDefs());
  return *m_writer;
}

// Calls MemDataset's doUpdate by name, going round this class's own, so that putting values back
// is not logged as another edit.
void CachedQuery::replaceHeldRow(qint64 id, const QVector<QVariant> &values) {
  Row r;
  r.id = id;
  r.values = values;
  MemDataset::doUpdate(r);
}

ApplyResult CachedQuery::applyUpdates(const Reconciler &reconciler) {
  if (state() == DatasetState::Edit || state() == DatasetState::Insert)
    throw DbError(DbErrorKind::State, QStringLiteral("Post or cancel the edit before saving the changes"),
                  displayName());
  ApplyResult result;
  if (m_changes.isEmpty()) {
    result.completed = true;
    return result;
  }
  const RowWriter &w = writer();
  QList<qint64> skipped;
  bool heldChanged = false;
  // Each round tries the whole log again except the skipped rows. It ends with a commit or an
  // Abort; a row answered with Merge or Correct can fail again and is then asked about again.
  for (;;) {
    int failing = -1;
    QString reason;
    // Starts empty each round, since a rollback undoes the rows written before the failing one.
    QHash<qint64, qint64> written;  // row id -> new database version
    {
      // The inner block ends the transaction before the reconciler is called, so none stays open
      // while the user decides.
      Transaction tx(databaseName());
      try {
        for (int i = 0; i < m_changes.size(); ++i) {
          const Change &c = m_changes[i];
          if (skipped.contains(c.id))
            continue;
          // Set before the write so that the handler knows the row. It is cleared only after the
          // commit, so a failing commit is put down to the last row tried.
          failing = i;
          Row r;
          r.id = c.id;
          r.version = c.dbVersion;
          r.values = c.edited;
          w.update(r);
          written.insert(c.id, r.version);
        }
        tx.commit();
        failing = -1;
      } catch (const DbError &e) {
        reason = e.message();
        tx.rollback();
      }
    }
    if (failing < 0) {
      // Written: the log keeps only the skipped rows; each written row's version is the stored one.
      QList<Change> kept;
      for (const Change &c : std::as_const(m_changes))
        if (written.contains(c.id))
          m_dbVersions.insert(c.id, written.value(c.id));
        else
          kept.append(c);
      result.written = int(written.size());
      result.skipped = int(kept.size());
      m_changes = kept;
      result.completed = true;
      break;
    }

    Change &c = m_changes[failing];
    ReconcileConflict conflict;
    conflict.table = m_table;
    conflict.message = reason;
    conflict.fields = fieldDefs();
    conflict.original = c.original;
    conflict.edited = c.edited;
    conflict.changedFields = differing(fieldDefs(), c.original, c.edited);
    Row stored;
    conflict.storedExists = w.read(c.id, stored);
    if (conflict.storedExists)
      conflict.stored = stored.values;
    // Without a reconciler the default answer applies, which is Abort.
    const ReconcileAnswer answer = reconciler ? reconciler(conflict) : ReconcileAnswer{};
    switch (answer.action) {
    case ReconcileAction::Abort:
      result.completed = false;
      // Earlier answers in this call may already have changed rows in memory, though nothing was
      // written.
      if (heldChanged)
        refresh();
      return result;
    case ReconcileAction::Skip: skipped << c.id; break;
    case ReconcileAction::Cancel:
      if (conflict.storedExists) {
        // A later edit of this row takes its database version from here, not from the held row.
        m_dbVersions.insert(c.id, stored.version);
        replaceHeldRow(c.id, stored.values);
        heldChanged = true;
      } else {
        // Gone from the database: nothing of it can be written; it shows what it was read with.
        m_dbVersions.insert(c.id, c.dbVersion);
        replaceHeldRow(c.id, c.original);
        heldChanged = true;
      }
      // Comes last because c refers to the entry being removed.
      m_changes.removeAt(failing);
      ++result.cancelled;
      break;
    case ReconcileAction::Merge:
    case ReconcileAction::Correct: {
      if (!conflict.storedExists) {
        skipped << c.id;  // nothing left to merge into or correct
        break;
      }
      // Starting from the stored row keeps the other workstation's changes. Read as (1, 2), edited
      // to (5, 2) and stored as (1, 9), a Merge changes only position 0 and gives (5, 9).
      QVector<QVariant> values = stored.values;
      if (answer.action == ReconcileAction::Merge) {
        for (int f : std::as_const(conflict.changedFields))
          values[f] = c.edited[f];
      } else {
        // Fields missing from a short answer keep their stored values.
        for (int f = 0; f < values.size() && f < answer.corrected.size(); ++f)
          if (!fieldDefs()[f].calculated)
            values[f] = answer.corrected[f];
      }
      // The stored row becomes the new starting point: the next try carries its version, and
      // cancelUpdates would go back to these values.
      c.original = stored.values;
      c.dbVersion = stored.version;
      c.edited = values;
      replaceHeldRow(c.id, values);
      heldChanged = true;
      break;
    }
    }
  }
  if (heldChanged || result.written > 0)
    refresh();
  return result;
}

void CachedQuery::cancelUpdates() {
  if (state() == DatasetState::Edit || state() == DatasetState::Insert)
    cancel();
  const QList<Change> changes = m_changes;
  // The log is emptied first and the rows are restored from the copy. Each database version is
  // kept aside so that a later edit still starts from it.
  m_changes.clear();
  for (const Change &c : changes) {
    m_dbVersions.insert(c.id, c.dbVersion);
    replaceHeldRow(c.id, c.original);
  }
  if (!changes.isEmpty())
    refresh();
}

}  // namespace kivo::db

#include "moc_CachedQuery.cpp"
