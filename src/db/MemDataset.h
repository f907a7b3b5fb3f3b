// An in-memory dataset with its own field definitions: the old client datasets.
//
//   MemDataset m;
//   m.addField("Code", FieldType::Long).addField("Description", FieldType::Alpha, 10);
//   m.open();                       // empty, ready for append()
//   m.setIndexFieldNames("Code");   // sorted; "A;B" for several fields; descending optional
//   m.setFilter("Code > 200"); m.setFiltered(true);
//
// Same field API, states, events, locate, findKey/findNearest/setRange (on the sort fields),
// bookmarks and master links as a Table; rows live only in this object.
#pragma once

#include "db/Dataset.h"

#include <vector>

namespace kivo::db {

class MemDataset : public Dataset {
  Q_OBJECT
public:
  explicit MemDataset(QObject *parent = nullptr);
  ~MemDataset() override;

  // Field definitions, before open.
  MemDataset &addField(const QString &name, FieldType type, int size = 0, bool required = false);
  void setFields(const QList<FieldDef> &fields);
  // The sort order: field names joined by ';'. Empty: the order rows were added in. A list that
  // reads its rows in order from the engine orders there instead.
  virtual void setIndexFieldNames(const QString &fields, bool descending = false, bool caseInsensitive = false);
  const QStringList &indexFieldNames() const { return m_sortNames; }
  // Removes every row (the dataset stays open).
  void emptyDataSet();
  // All rows held, whatever filter or range.
  int storedRowCount() const { return int(m_rows.size()); }

protected:
  KIVO_DATASET_BACKEND
  bool doRereadRow(qint64 id, Row &row) override;
  void doUndoWrite(const DatasetWrite &write) override;

  // For subclasses that load rows (Query): replaces all rows and rebuilds the view.
  void setRows(std::vector<Row> rows);
  // For subclasses that hold only the first rows of their result (Query's first window): reads
  // the rest in. Every operation that needs rows beyond those held calls it first; the default
  // holds every row already.
  virtual void fetchRemainingRows() {}
  // Adds rows after those held, keeping the current record; the view is rebuilt.
  void appendRows(std::vector<Row> rows);
  const std::vector<Row> &heldRows() const { return m_rows; }
  // For subclasses that read their rows from the database already in order, a window at a time:
  // takes the sort order (names as given, in any case) instead of the held rows being sorted,
  // and answers true; the view then keeps the held rows' order. The default sorts in memory.
  virtual bool takeOrder(const QStringList &names, bool descending, bool caseInsensitive) {
    Q_UNUSED(names);
    Q_UNUSED(descending);
    Q_UNUSED(caseInsensitive);
    return false;
  }
  // For subclasses whose held rows may lack fields (Query's narrow read): called before held
  // rows' values of `fields` (every field when `every`: a filter reads what it likes) are
  // compared in memory by an order, range, link, filter, locate or key search, so that they can
  // be read in first. The default holds whole rows.
  virtual void readHeldFields(const QList<int> &fields, bool every) {
    Q_UNUSED(fields);
    Q_UNUSED(every);
  }
  // Held rows to fill in place (fields read in later); a subclass changes no value the view
  // orders, filters or links on.
  std::vector<Row> &heldRowsToFill() { return m_rows; }
  // Positions in the held rows of the row of that id (first; none when no row has it) and of up
  // to `count` - 1 more rows lacking fields (Row::isPartial) that the view shows near it: within
  // `count` rows after it, then within `count` rows before it, nearest first.
  QList<int> heldPartialRowsNear(qint64 id, int count) const;
  // True when nothing restricts or reorders the rows: held rows are the view's rows in order.
  bool plainView() const {
    return m_sortFields.isEmpty() && !m_range &&
           !(filtered() && (filterExpressionActive() || callbackFilterActive())) && linkConditions().isEmpty() &&
           !linkBlocked();
  }
  qint64 nextId() { return ++m_lastId; }
  // For subclasses whose rows come sorted: the names indexFieldNames() reports, sorting nothing.
  void setIndexNamesOnly(const QStringList &names) { m_sortNames = names; }

private:
  int compareKeys(const Row &a, const Row &b) const;
  int compareKeyPrefix(const Row &row, const QVariantList &values) const;
  void rebuildView();
  void sortView();
  int viewIndexOf(qint64 id) const;
  QVariantList normalizeKeys(const QVariantList &values) const;

  std::vector<Row> m_rows;
  QList<int> m_view;  // positions in m_rows passing filter, range and link, in sort order
  int m_pos = -1;
  qint64 m_lastId = 0;
  QStringList m_sortNames;
  QList<int> m_sortFields;
  bool m_descending = false;
  bool m_caseInsensitive = false;
  QVariantList m_lo, m_hi;
  bool m_range = false;
};

}  // namespace kivo::db
