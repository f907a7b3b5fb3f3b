// SQL queries as datasets: named parameters always bound, live detail parameters, and an
// optional table through which a one-table result can be edited.
//
//   Query q("KIVO");
//   q.setSql("SELECT * FROM contact WHERE status = :status ORDER BY surname");
//   q.setParam("status", "SP");
//   q.open();                              // rows held in memory; use a Table to walk big tables
//   q.setParamSource(&listings);           // :vendor follows listings' field Vendor
//   q.setUpdateTable("CONTACT");           // edits post through the hidden row id (select it: *)
//   int n = Query::execSql("KIVO", "UPDATE listings SET status = :s WHERE code = :c",
//                          {{"s", "S"}, {"c", 12}});
//
// Column types come from the update table's description when it names the column, else from
// declareField(), else from what the engine reports. The hidden columns kivo_rowid and
// kivo_rowver are never fields.
#pragma once

#include "db/MemDataset.h"
#include "db/RowWriter.h"

#include <QHash>
#include <QVariantMap>

class QSqlRecord;

#include <memory>
#include <optional>

namespace kivo::db {

class Query : public MemDataset {
  Q_OBJECT
public:
  explicit Query(const QString &alias = QStringLiteral("KIVO"), QObject *parent = nullptr);
  ~Query() override;

  void setDatabaseName(const QString &alias);
  const QString &databaseName() const { return m_alias; }
  // Closes the query; parameter names are read from the text (":name", outside quotes).
  void setSql(const QString &sql);
  const QString &sql() const { return m_sql; }
  QStringList paramNames() const { return m_paramNames; }
  // DbError NotFound for a name the text does not have.
  void setParam(const QString &name, const QVariant &value);
  QVariant param(const QString &name) const;
  // Parameters named like fields of `source` take their values from its current record and the
  // query runs again whenever that record changes; nullptr ends it.
  void setParamSource(Dataset *source);
  // Before open: the type of a result column (dates held as text by SQLite, for instance).
  void declareField(const QString &name, FieldType type, int size = 0);
  // A described table whose rows this query returns; makes the result editable.
  void setUpdateTable(const QString &table);
  bool isEditable() const { return m_updateDef.has_value(); }
  bool canModify() const override { return isEditable(); }

  // Opens holding the first `rows` rows of the result and the number of rows, so a grid can show
  // its first page before the rest is read. The rest is read when something needs it (a move past
  // the rows held, a search, an order, a filter, a write) and also when control returns to the
  // event loop, whichever comes first; with RestRead::WhenNeeded a result held whole (below) waits
  // for what needs it. Applies to opens with no filter, range, link or order set; 0 (the default)
  // reads the whole result at open.
  // On SQLite the statement stays open until the rest is read, holding its read snapshot: while it
  // does, WAL checkpoints cannot pass it and a write through this connection after another
  // connection's fails as locked, so there the rest is always read at idle. A result of at most
  // `readOnTo` rows is read whole at
  // open (a sorted or filtered result has cost the engine its whole evaluation by its first row,
  // which counting would pay again); a longer one is counted by a second statement, which reads
  // no column and sorts nothing.
  // On PostgreSQL the client library receives the whole result in one exchange and holds it as
  // text, apart from the connection (other statements may run meanwhile); its rows are made into
  // the dataset's rows as they are needed, and the count is the result's own.
  // RestRead::FirstRowsApart asks only for the first `rows` (the text limited; `readOnTo` does not
  // apply), counts the result with a second statement and waits as WhenNeeded does on both
  // engines (on SQLite the limited statement is ended, so it holds no read snapshot); the rest is
  // the text read again when needed, going on after the last row held (found again by its columns
  // should other writes have moved it). For a text whose order an index holds, so the engine reads
  // the first rows down it and stops, and whose order is total (the row id last), so both reads
  // list rows that tie alike.
  static constexpr int kReadOnToCount = 500;
  enum class RestRead { AtIdle, WhenNeeded, FirstRowsApart };
  void setFirstWindow(int rows, int readOnTo = kReadOnToCount, RestRead rest = RestRead::AtIdle) {
    m_firstWindow = qMax(0, rows);
    m_readOnTo = qMax(m_firstWindow, readOnTo);
    m_restRead = rest;
  }
  int firstWindow() const { return m_firstWindow; }
  // True while rows of the result are still to be read.
  bool hasPendingRows() const { return m_pending != nullptr; }

  // Narrow reading, for a big result of which a pass over every row needs a few columns and a
  // grid shows a few rows whole. The open reads only `keyField` and `lightFields` of each row
  // (every field still declared, the others missing: Row::missing), and a row's other fields are
  // read by its key from `wholeSql` when first asked for, together with the rows after it in the
  // current order that are still narrow (a grid's block, one statement). `wholeSql` has the
  // same select list as the text, takes no parameters and returns at least every row the text
  // does (the text without its where clause, usually); `keyField` is unique among its rows.
  // peekRows with a field list reads light fields without reading rows whole; an order, range,
  // link, filter, locate or key search on another field reads every row whole first (a few
  // statements), and an edit or delete starts from the whole row. A row no longer in `wholeSql`
  // reads its other fields as blanks. Takes effect at the next open; a text with an order of
  // its own is read whole. Names in any case; DbError NotFound at open for one the result lacks.
  void setNarrowRead(const QString &keyField, const QStringList &lightFields, const QString &wholeSql);
  void clearNarrowRead();
  bool hasNarrowRead() const { return m_narrow != nullptr; }
  // True while some held rows lack fields.
  bool hasNarrowRows() const;
  // Statements run to read narrow rows whole since the query was made.
  int wholeRowReads() const { return m_wholeRowReads; }

  // Runs a statement that returns no rows; the number of rows affected.
  static int execSql(const QString &alias, const QString &sql, const QVariantMap &params = {});

  QString displayName() const override;
  QString transactionAlias() const override { return isEditable() ? m_alias : QString(); }

protected:
  void checkCanModify() const override;
  void doOpen() override;
  void doClose() override;
  int doRecordCount() override;
  void fetchRemainingRows() override;
  void doInsert(Row &row) override;
  void doUpdate(Row &row) override;
  bool doDelete(const Row &row, Row &next) override;
  bool doReadWhole(qint64 id, Row &row) override;
  void readHeldFields(const QList<int> &fields, bool every) override;

private:
  void requery();
  FieldDef fieldFor(const QSqlRecord &record, int column) const;
  // The narrow read's open; false when the text is read whole instead.
  bool openNarrow();
  // Reads the held rows at those positions whole (those still narrow), `chunk` keys a statement.
  void readWhole(const QList<int> &positions, int chunk);
  void checkEditable(bool needsRowId) const;

  QString m_alias;
  QString m_sql;
  QStringList m_paramNames;
  QHash<QString, QVariant> m_params;  // by lower-case name
  QPointer<Dataset> m_paramSource;
  QMetaObject::Connection m_sourceConnection;
  QHash<QString, FieldDef> m_declared;  // by lower-case name
  std::optional<TableDef> m_updateDef;
  std::optional<RowWriter> m_writer;
  bool m_hasRowId = false;
  int m_firstWindow = 0;
  int m_readOnTo = 0;
  RestRead m_restRead = RestRead::AtIdle;
  struct Pending;
  std::unique_ptr<Pending> m_pending;  // the open statement of a first-window open
  int m_pendingCount = 0;              // its row count
  quint64 m_opens = 0;                 // opens so far: an idle read is for the open that asked it
  struct Narrow;
  std::unique_ptr<Narrow> m_narrow;
  int m_wholeRowReads = 0;
};

// Parameter names of an SQL text in order of first use (":name" outside quotes, not "::").
QStringList sqlParamNames(const QString &sql);

}  // namespace kivo::db
