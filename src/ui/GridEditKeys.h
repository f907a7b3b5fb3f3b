// The keys of an editable data grid: Insert adds a record, Down on the last row appends one,
// Ctrl+Delete deletes the current record after "Delete record?", Esc cancels the edit.
//
//   auto *model = new DatasetModel(&src, grid);
//   new GridLink(grid, model);
//   new GridEditKeys(grid, model);     // owned by the grid
//
// Errors (a before-post rule refusing, another user's lock) are shown, never thrown.
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemView;

namespace kivo {

class DatasetModel;

class GridEditKeys : public QObject {
  Q_OBJECT
public:
  GridEditKeys(QAbstractItemView *view, DatasetModel *model);

  // What the keys do, for menus and buttons as well.
  void insertRecord();
  void appendRecord();
  void deleteRecord();  // asks first
  void cancelEdit();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QPointer<QAbstractItemView> m_view;
  QPointer<DatasetModel> m_model;
};

}  // namespace kivo
