// A table of the schema registry opened as a dataset, read in windows in index order.
//
//   Table t("LISTINGS");                 // name in any case; DbError when not described
//   t.setIndexName("Ref_Order");         // a named index of the description; "" = primary key
//   t.open();
//   t.findNearest({"A001"});             // keyset seek on the leading index fields
//   t.setRange({"A"}, {"A\uffff"});      // bounds on the leading index fields
//   t.setFilter("Status = 'L' and ListBy <> ''"); t.setFiltered(true);
//   Table prop("PROPERTY"); prop.setMasterLink(&t, {"Code"}, {"Property"}); prop.open();
//
// The table is never loaded whole: rows come in windows fetched by keyset ("after the last key
// seen, in index order, limit n") forward and backward, so only one window is held at a time. A
// window starts small and doubles while a walk keeps crossing its end, up to windowSize() rows.
// "After" is the whole index key plus the hidden row id, read as a short list of index seeks (see
// keysetParts), so a window costs the same wherever it starts, also inside a long run of equal
// keys: a walk costs the same per row at any size and key distribution.
// Values are read as the engine returns them and converted only when a field is read.
//
// recordCount() is a counted query, cached until this program changes the table (any dataset,
// through the change announcements), refresh() or a reopen. A change made by another
// workstation is not announced here: until then the count (and recNo()) can be stale.
// Writes go by hidden row id; a post of a row another user changed since it was read is refused
// with DbError Conflict and the edit stays in the buffer. Deleting a row already gone is fine.
#pragma once

#include "db/Dataset.h"
#include "db/RowWriter.h"
#include "db/Sql.h"

#include <QHash>
#include <QSqlQuery>

#include <functional>
#include <optional>

namespace kivo::db {

class Table : public Dataset {
  Q_OBJECT
public:
  explicit Table(const QString &tableName = QString(), QObject *parent = nullptr);
  ~Table() override;

  // Before open. DbError NotFound when the registry has no such table.
  void setTableName(const QString &name);
  const QString &tableName() const { return m_tableName; }
  // Another alias than the description's (for instance a second connection to the same data).
  void setDatabaseName(const QString &alias);
  QString databaseName() const;
  // The index order; may change while open (the current record is kept).
  void setIndexName(const QString &name);
  const QString &indexName() const { return m_indexName; }
  QStringList indexFieldNames() const;
  // The most rows one window holds (default 1000).
  void setWindowSize(int rows) { m_windowSize = qMax(2, rows); }
  int windowSize() const { return m_windowSize; }
  // Rows held in memory now (at most windowSize()).
  int bufferedRowCount() const { return int(m_window.size()); }
  const TableDef &tableDef() const { return m_def; }
  // The stored fields a walk reads (names in any case; calculated ones are ignored). Empty, the
  // default: every column. Otherwise windows read only these, those named by
  // setCalculationReads, the index's and the link's fields; any other field of a row is read
  // with the whole row by its id when first asked for, and an edit or delete starts from the
  // whole row, so what is read, edited and posted is the same as without it. A window read
  // while an in-memory filter applies reads every column. DbError NotFound for an unknown name.
  // Takes effect from the next window read.
  void setReadFields(const QStringList &fields);
  // The stored fields OnCalcFields (and onFetchWindow) read, named once by the table's owner:
  // added to a walk's read fields, unused while setReadFields is empty.
  void setCalculationReads(const QStringList &fields);
  // How many rows were read whole to fill in fields a window was read without.
  int wholeRowReads() const { return m_wholeRowReads; }
  // A detail read ahead for a run over many master rows: the rows of every value in
  // `masterValues` are read at once (a few hundred values a statement), and while they are held
  // the master moving to one of those values shows its rows from memory, without a statement.
  // Only for an open detail linked by one field, with no range, filter or read fields in force
  // (nothing is held otherwise); forgotten on any change to the table (through any dataset), on
  // close, and by forgetHeldDetailRows(). Returns how many values are held.
  int holdDetailRows(const QVariantList &masterValues);
  void forgetHeldDetailRows() { m_held.reset(); }

  QString displayName() const override;
  QString transactionAlias() const override { return databaseName(); }

protected:
  KIVO_DATASET_BACKEND
  void doInsertRows(QList<Row> &rows) override;
  void doReposition(const Row &row) override;
  bool doRereadRow(qint64 id, Row &row) override;
  bool doReadWhole(qint64 id, Row &row) override;
  QVariant storedToValue(int field, const QVariant &value) const override;
  // A search reads rows beside the window and moves it only to the row it finds, so one that
  // finds nothing leaves the cursor as it was: nothing is read again to put it back.
  bool failedSearchMovesCursor() const override { return false; }

private:
  static constexpr int kFirstWindow = 32;
  struct KeyCol {
    int field = -1;  // -1: the hidden row id
    QString expr;    // column expression
    QString bind;    // placeholder expression ("?" or "lower(?)")
    bool descending = false;
  };
  void buildKeys();
  QString selectList() const;
  // The columns of a window read with setReadFields: nullptr when every column is read.
  struct PartialColumns {
    QVector<bool> wanted;  // by field position
    QList<int> columns;
    QVector<bool> missing;
    QString selectList;
  };
  const PartialColumns *partialColumns() const;
  QList<int> resolveFields(const QStringList &fields) const;
  Row readRow(const QSqlQuery &q) const;
  Row readRow(const QSqlQuery &q, const PartialColumns &partial) const;
  QVariantList keyValues(const Row &row) const;
  QString where(QVariantList &binds) const;
  // A link on a blank value of the leading key column (the usual detail index) matches NULL and
  // the empty text; `col IS NULL OR col = ''` seeks no index in order on either engine, so a
  // window reads it as two seeks, one per form, in the order the index holds them.
  enum class BlankProbe { Both, Null, Empty };
  QString where(QVariantList &binds, BlankProbe probe) const;
  bool blankLeadLink() const;
  // One conjunction of a keyset: conditions joined by AND, their values in order, and how many
  // leading key columns it fixes by equality.
  struct KeyPart {
    QStringList conds;
    QVariantList binds;
    int equalColumns = 0;
  };
  // The rows after (or at, when inclusive) the first `count` values of a key tuple in the walk's
  // order, as disjoint conjunctions listed in that order; each is equalities on leading key
  // columns and one bound on the next, so each is one index seek on either engine.
  QList<KeyPart> keysetParts(const QVariantList &values, int count, bool forward, bool inclusive) const;
  // The same rows as one condition (an OR of the parts), for counting and filtering.
  QString keysetPredicate(const QVariantList &values, int count, bool forward, bool inclusive,
                          QVariantList &binds) const;
  // The range as conditions the index can seek on: equalities where both bounds agree, a
  // between on the first column where they differ, the exact tuple bounds past it.
  QStringList rangeConditions(QVariantList &binds) const;
  // How many leading key columns the range fixes (both bounds agree on them).
  int rangeEqualColumns() const;
  // Rows after/before `from` (inclusive when asked) in index order, at most `limit`, in index
  // order whatever the direction; from the start/end when `from` is null.
  QList<Row> fetch(const Row *from, bool forward, bool inclusive, int limit, const QString &extra = QString(),
                   const QVariantList &extraBinds = {}) const;
  // The same from the first `count` values of a key tuple.
  QList<Row> fetchFromKey(const QVariantList &key, int count, bool forward, bool inclusive, int limit,
                          const QString &extra, const QVariantList &extraBinds) const;
  // One statement of a fetch: the rows matching `part` appended to `rows` in the walk's order.
  void fetchPart(const KeyPart &part, bool forward, int limit, const QString &extra, const QVariantList &extraBinds,
                 QList<Row> &rows) const;
  void fetchProbe(const KeyPart &part, BlankProbe probe, bool forward, int limit, const QString &extra,
                  const QVariantList &extraBinds, QList<Row> &rows) const;
  bool step(bool forward, Row &row);
  int nextFetchSize(bool forward);
  void resetFetchSize();
  // Calls `visit` on the rows matching `extra` in index order (from the key tuple `start` on,
  // inclusive, when given), in windows growing from `firstWindow` rows, until it returns false
  // (then false).
  bool forEachRow(const QString &extra, const QVariantList &extraBinds, int firstWindow,
                  const std::function<bool(const Row &)> &visit, const QVariantList *start = nullptr) const;
  // Moves to the first row matching `extra` (from `start` on) that passes the in-memory filter.
  bool seekFirstAccepted(const QString &extra, const QVariantList &extraBinds, Row &row,
                         const QVariantList *start = nullptr);
  // Makes the row current as a window of its own.
  void placeAlone(const Row &row);
  bool expressionInMemory() const;
  bool needsRowFilter() const { return expressionInMemory() || callbackFilterActive(); }
  int countWhere(const QString &extra, const QVariantList &extraBinds) const;
  int countAcceptedBefore(const Row *until);
  // Rows of the table changed: the count and what the window knows of its ends are stale.
  void invalidateCount() {
    m_count.reset();
    m_windowHasFirst = m_windowHasLast = false;
  }
  // The window replaced by `rows`, and whether it is known to hold the first and the last row.
  void setWindow(QList<Row> rows, bool hasFirst, bool hasLast);
  // The rows held for the master's current value, when holdDetailRows holds them.
  const QList<Row> *heldDetailRows() const;
  bool canHoldDetailRows() const;
  static QString heldKey(const QVariant &value) { return value.toString(); }
  // Runs a statement through a prepared query kept for the table's lifetime (the keyset texts
  // repeat while walking); the query is finished after reading so no read snapshot stays open.
  QSqlQuery &execCached(const QString &statement, const QVariantList &binds) const;

  QString m_tableName;
  QString m_alias;
  QString m_indexName;
  TableDef m_def;
  IndexDef m_index;
  QList<KeyCol> m_keys;
  std::optional<RowWriter> m_writer;
  QList<int> m_columns;  // field positions read from the table
  QString m_selectList;  // their column list, built once per open (every window fetch names it)
  QList<int> m_readFields, m_calculationReads;
  mutable PartialColumns m_partial;
  mutable int m_wholeRowReads = 0;

  QList<Row> m_window;
  // The window is known to hold the dataset's first (last) row, so a move past that end needs no
  // statement: a first (last) window that came back with fewer rows than asked for holds every
  // row (a small range, a detail's few rows, a code list), and a move that found nothing past
  // the window showed it. A window read on from another is not taken as the end when it comes
  // back short: the statements past it still run (on a damaged SQLite file they are what meets
  // the damage a short read passed over). Forgotten on any write to the table.
  bool m_windowHasFirst = false, m_windowHasLast = false;
  int m_pos = -1;
  int m_windowSize = 1000;
  int m_fetchSize = 0;  // rows asked for by the last window fetch; 0 after a jump
  bool m_fetchForward = true;
  qint64 m_recNo = 0;  // 0: unknown
  std::optional<int> m_count;
  QMetaObject::Connection m_notifyConnection;
  const Dialect *m_dialect = nullptr;
  mutable sql::StatementCache m_statements{64, true};  // a walk's keyset parts, both ways, and counts
  QVariantList m_rangeLo, m_rangeHi;
  bool m_range = false;
  struct HeldDetailRows {
    int field = -1;                   // the detail's link field
    QString index;                    // the order they were read in
    QHash<QString, QList<Row>> rows;  // by the link value as stored
  };
  std::optional<HeldDetailRows> m_held;
};

}  // namespace kivo::db
