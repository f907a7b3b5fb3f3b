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
// The table is never loaded whole: rows come in windows of windowSize() records, fetched by
// keyset ("after the last key seen, in index order, limit n") forward and backward, so only one
// window is held at a time. recordCount() is a counted query, cached until the data changes.
// Writes go by hidden row id; a post of a row another user changed since it was read is refused
// with DbError Conflict and the edit stays in the buffer. Deleting a row already gone is fine.
#pragma once

#include "db/Dataset.h"
#include "db/RowWriter.h"

#include <QHash>
#include <QSqlQuery>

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
  void setWindowSize(int rows) { m_windowSize = qMax(2, rows); }
  int windowSize() const { return m_windowSize; }
  // Rows held in memory now (at most windowSize()).
  int bufferedRowCount() const { return int(m_window.size()); }
  const TableDef &tableDef() const { return m_def; }

  QString displayName() const override;

protected:
  void doOpen() override;
  void doClose() override;
  bool doFirst(Row &row) override;
  bool doLast(Row &row) override;
  bool doNext(Row &row) override;
  bool doPrior(Row &row) override;
  bool doGoto(qint64 id, Row &row) override;
  int doRecordCount() override;
  int doRecNo() override;
  bool doLocate(const QList<int> &fields, const QVariantList &values, LocateOptions options, Row &row) override;
  bool doFindKey(const QVariantList &values, bool nearest, Row &row) override;
  void doSetRange(const QVariantList &start, const QVariantList &end) override;
  void doCancelRange() override;
  void doInsert(Row &row) override;
  void doUpdate(Row &row) override;
  bool doDelete(const Row &row, Row &next) override;
  void doRestart() override;
  void doReposition(const Row &row) override;

private:
  struct KeyCol {
    int field = -1;  // -1: the hidden row id
    QString expr;    // column expression
    QString bind;    // placeholder expression ("?" or "lower(?)")
    bool descending = false;
  };
  void buildKeys();
  QString selectList() const;
  Row readRow(const QSqlQuery &q) const;
  QVariantList keyValues(const Row &row) const;
  QString where(QVariantList &binds) const;
  // Rows after/before `from` (inclusive when asked) in index order, at most `limit`, in index
  // order whatever the direction; from the start/end when `from` is null.
  QList<Row> fetch(const Row *from, bool forward, bool inclusive, int limit, const QString &extra = QString(),
                   const QVariantList &extraBinds = {}) const;
  QString keysetPredicate(const QVariantList &values, int count, bool forward, bool inclusive,
                          QVariantList &binds) const;
  bool step(bool forward, Row &row);
  bool seekTo(const Row &row, Row &out);
  bool expressionInMemory() const;
  bool needsRowFilter() const { return expressionInMemory() || callbackFilterActive(); }
  int countWhere(const QString &extra, const QVariantList &extraBinds) const;
  int countAcceptedBefore(const Row *until);
  void invalidateCount() { m_count.reset(); }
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

  QList<Row> m_window;
  int m_pos = -1;
  int m_windowSize = 100;
  qint64 m_recNo = 0;  // 0: unknown
  std::optional<int> m_count;
  QMetaObject::Connection m_notifyConnection;
  const Dialect *m_dialect = nullptr;
  mutable QHash<QString, QSqlQuery> m_statements;
  mutable QString m_statementConnection;
  QVariantList m_rangeLo, m_rangeHi;
  bool m_range = false;
};

}  // namespace kivo::db
