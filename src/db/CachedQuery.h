// An editable query whose edits wait in a change log until they are applied: the old client
// datasets' cached updates, for screens that let the user change many rows and then save or
// discard them all.
//
//   CachedQuery q("KIVO");
//   q.setSql("SELECT * FROM invoicecontact WHERE amountpaid IS NULL");
//   q.setUpdateTable("InvoiceContact");
//   q.open();
//   q.edit(); ...; q.post();          // the row changes here only; changeCount() is 1
//   ApplyResult r = q.applyUpdates(reconciler);
//
// Only edits of rows read are cached: append, insert and delete are refused (DbError State), so
// a row never exists here that the database lacks. Each changed row keeps the row version it was
// read with. applyUpdates writes every change in one transaction; the first write that fails (a
// row another workstation changed or deleted meanwhile, a value the engine refuses) rolls all of
// it back, so nothing is written, and the reconciler is asked about that row with its three
// versions (as read, as edited, as stored now). Its answer decides the row's fate and the apply is
// tried again without, or with the corrected, row; Abort ends it with the log as it was.
#pragma once

#include "db/Query.h"

#include <QHash>
#include <QVector>

#include <functional>
#include <optional>

namespace kivo::db {

// What to do with a row whose write failed.
enum class ReconcileAction {
  Skip,     // leave the change in the log, unwritten; apply the others
  Merge,    // the stored row with the fields this user changed put on it
  Correct,  // the values the answer carries (a whole row, by field position)
  Cancel,   // drop the change: the row shows what is stored now
  Abort,    // stop: nothing written, the log as it was
};

// One row whose write failed, with what the user needs to decide.
struct ReconcileConflict {
  QString table;
  QString message;             // the engine's or the layer's reason
  QList<FieldDef> fields;      // the query's stored fields, in order
  QVector<QVariant> original;  // as read
  QVector<QVariant> edited;    // as this user left it
  QVector<QVariant> stored;    // as stored now; empty when the row no longer exists
  bool storedExists = false;
  QList<int> changedFields;  // positions where edited differs from original
};

struct ReconcileAnswer {
  ReconcileAction action = ReconcileAction::Abort;
  QVector<QVariant> corrected;  // for Correct: every field's value, by position
};

using Reconciler = std::function<ReconcileAnswer(const ReconcileConflict &)>;

struct ApplyResult {
  bool completed = false;  // false after Abort
  int written = 0;         // changes written by the final transaction
  int skipped = 0;         // changes left in the log
  int cancelled = 0;       // changes dropped by Cancel
};

class CachedQuery : public Query {
  Q_OBJECT
public:
  explicit CachedQuery(const QString &alias = QStringLiteral("KIVO"), QObject *parent = nullptr);
  ~CachedQuery() override;

  // The described table the rows are written to (hides Query's, which this one calls).
  void setUpdateTable(const QString &table);

  // Rows whose edits are not applied yet.
  int changeCount() const { return int(m_changes.size()); }
  bool hasChanges() const { return !m_changes.isEmpty(); }
  // The log's changes to the current row only, when it has any.
  bool currentRowChanged() const;

  // Writes the log (see above). Without a reconciler a failing row aborts. DbError State while
  // a record is being edited.
  ApplyResult applyUpdates(const Reconciler &reconciler = {});
  // Drops every change: the rows show what they were read with again.
  void cancelUpdates();

  // The edits post to memory only, so they need no transaction.
  QString transactionAlias() const override { return QString(); }

protected:
  void doOpen() override;
  void doInsert(Row &row) override;
  void doUpdate(Row &row) override;
  bool doDelete(const Row &row, Row &next) override;

private:
  struct Change {
    qint64 id = -1;
    qint64 dbVersion = 0;        // the version stored when the row was read (or last applied)
    QVector<QVariant> original;  // values as read
    QVector<QVariant> edited;    // values now
  };
  QVector<QVariant> valuesOf(const Row &row) const;
  // Puts values and a database version into the row held in memory (the current record follows).
  void replaceHeldRow(qint64 id, const QVector<QVariant> &values);
  const RowWriter &writer();

  QString m_table;
  QList<Change> m_changes;             // in the order rows were first changed
  QHash<qint64, qint64> m_dbVersions;  // database versions after an apply, by row id
  std::optional<RowWriter> m_writer;
};

}  // namespace kivo::db
