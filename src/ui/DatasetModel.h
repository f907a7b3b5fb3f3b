// A table model over any dataset for grids, read in windows, following the dataset both ways.
//
//   DataSource src(&contacts);
//   auto *model = new DatasetModel(&src, grid);
//   model->setColumns({"Surname", "Phone"}, {"Name", "Phone"});   // else every field
//   new GridLink(grid, model);          // grid row <-> current record, both ways
//
// Why windows over a counted query rather than fetchMore(): a view asks for rows anywhere (the
// user drags the scroll bar to the end; the dataset's Last or Locate lands on record 15,000)
// and the grid must show that row at once without reading everything above it. So rowCount()
// is the dataset's RecordCount (a counted query for tables, cached until the data changes), and
// rows come in blocks of blockSize() read through Dataset::peekRows, which reads without moving
// the current record or firing events. A block is found from the nearest place already known
// (the start, the end, or the first or last row of a block read before), so a jump reads only
// what lies between; at most maxCachedBlocks() blocks are held, the least recently used go.
//
// The row of the current record always shows the dataset's own buffer, so an edit in progress
// shows as it is typed; a record being inserted appears as an extra row at the place of the
// record that was current. Any change of the dataset's rows (post, delete, filter, range, link,
// refresh) drops the blocks and re-reads the count, keeping the view's scroll position; so does
// a write to a table's rows by any other dataset (the layer's change notification).
// Editing a cell moves to its record, starts an edit (AutoEdit) and sets the field; leaving the
// row posts it, as moving the dataset does. Errors go to the user through the dialogs service.
#pragma once

#include "data/core/DataSource.h"
#include "db/Dataset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QTimer>

class QAbstractItemView;

namespace kivo {

class DatasetModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit DatasetModel(DataSource *source, QObject *parent = nullptr);
  ~DatasetModel() override;

  DataSource *dataSource() const { return m_source; }
  db::Dataset *dataSet() const { return m_source ? m_source->dataSet() : nullptr; }

  // The fields shown, in order, with their column titles (the field names when not given).
  // Without it, every field of the dataset (calculated ones included). DbError for an unknown
  // field name. An empty field name is a blank column: no title of its own, no values, never edited.
  void setColumns(const QStringList &fields, const QStringList &titles = {});
  int columnOfField(const QString &field) const;  // -1 when not shown
  QString fieldOfColumn(int column) const;
  // A read-only grid never edits, whatever the dataset allows.
  void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
  bool isReadOnly() const { return m_readOnly; }

  // Reading in blocks.
  void setBlockSize(int rows);
  int blockSize() const { return m_blockSize; }
  void setMaxCachedBlocks(int blocks);
  int maxCachedBlocks() const { return m_maxBlocks; }
  int cachedRowCount() const;                     // rows held now
  qint64 rowsRead() const { return m_rowsRead; }  // rows read from the dataset so far, passed over included

  // A stored field's value (by position) on a view row as the grid reads it, its block read when
  // not held; invalid for the row being inserted or a row the dataset does not have.
  QVariant rowFieldValue(int row, int field) const;

  // The view row of the dataset's current record; -1 when there is none.
  int currentRow() const { return m_currentRow; }
  // Moves the dataset to the record shown in `row` (an edit in progress is posted, as any move
  // does). False when it could not; the reason has been shown and currentRowChanged() names the
  // row that is current after all.
  bool moveToRow(int row);
  // True while the model is following a change of the dataset; views ignore their own current
  // index moving then (rows coming and going move it).
  bool isFollowing() const { return m_following > 0; }

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
  // Looks only at the rows held (the current record's and the blocks read for the view), as
  // QAbstractItemModel::match compares them, and never reads: a view's type-ahead (a key typed in
  // a grid, a space among them) answers at once however many rows there are, and a text no held
  // row starts with leaves the current row alone. Finding a record anywhere is the dataset's
  // Locate, which the screens' own search boxes use.
  QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits = 1,
                        Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

Q_SIGNALS:
  // The current record is now in `row` (-1: none).
  void currentRowChanged(int row);

private:
  struct Block {
    QList<db::Row> rows;
    quint64 used = 0;
  };
  void rebuild();      // new dataset, columns, open or close: a full reset
  void refreshRows();  // the rows changed: blocks dropped, count re-read
  void onStateChanged(db::DatasetState state);
  void onRecordChanged();
  void onFieldChanged(int index);
  void updateCurrent(bool repaint);
  void removeInsertRow();
  void dropBlocks();
  int datasetCount() const;
  // The dataset position shown in a view row; -1 for the row being inserted.
  int positionOfRow(int row) const;
  const db::Row *rowAt(int position) const;
  void loadBlock(int block) const;
  void emitRowChanged(int row);
  QVariant fieldData(int field, const QVariant &value, int role) const;

  QPointer<DataSource> m_source;
  QList<int> m_fields;  // field positions shown
  QStringList m_titles;
  QStringList m_chosen;  // the fields asked for by setColumns; empty: all
  QStringList m_chosenTitles;
  bool m_readOnly = false;
  int m_rowCount = 0;    // rows of the dataset (the row being inserted not counted)
  int m_insertRow = -1;  // view row of the record being inserted
  int m_currentRow = -1;
  bool m_active = false;  // whether the dataset was open at the last reset
  int m_following = 0;
  qint64 m_expectId = -1;  // a move asked by the view: the record and row it lands on
  int m_expectRow = -1;

  int m_blockSize = 100;
  int m_maxBlocks = 10;
  mutable QHash<int, Block> m_blocks;
  mutable QMap<int, qint64> m_anchors;  // known positions: the row id there
  mutable quint64 m_clock = 0;
  mutable qint64 m_rowsRead = 0;
  mutable bool m_stalePending = false;
  QTimer m_changedElsewhere;  // another dataset wrote the table: re-read once things settle
  QMetaObject::Connection m_notifyConnection;
};

// A grid whose highlight the user builds a row at a time (MultiSelection: a click or the space bar
// toggles a row) and that edits nothing by typing takes no type-ahead: Qt's search toggles the
// highlight of every row it lands on, so letters typed would add contacts to, or take them from,
// the rows a bulk operation works on. Letters typed there do nothing; the space bar still toggles
// and the screen's own find command moves to a name. The filter is owned by the view.
void refuseTypeAhead(QAbstractItemView *view);

// Keeps a view's current row and the dataset's current record together: clicking or keying to a
// row moves the dataset (posting an edit, as moving does), and the dataset moving (code, another
// widget, Locate) moves the view. Sets the model on the view; owned by the view.
class GridLink : public QObject {
  Q_OBJECT
public:
  GridLink(QAbstractItemView *view, DatasetModel *model);

private:
  void viewRowChanged(int row);
  void modelRowChanged(int row);

  QPointer<QAbstractItemView> m_view;
  QPointer<DatasetModel> m_model;
  bool m_syncing = false;
};

}  // namespace kivo
