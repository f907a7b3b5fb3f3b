// "Maintain Grid Columns": the editor in which the user rebuilds a grid's columns.
//
//   if (ShowModifyDBGridColumns(layout)) ...   // the grid shows the new columns
//
// The columns are edited as a tree (one node per column, dragged into order; a field dragged from
// the list adds a column); OK rebuilds the grid's columns from the tree, Cancel leaves the grid
// untouched. Nothing is written here: the screen writes its layout file when it goes.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTreeWidget>

#include <memory>

namespace Ui {
class TfMaintainGridColumns;
}

namespace kivo {

class DBGridColumns;

// The editor's column tree: takes drags from itself and from one field list, nothing else.
class TColumnTree : public QTreeWidget {
  Q_OBJECT
public:
  explicit TColumnTree(QWidget *parent = nullptr);

  void setFieldList(QWidget *list) { m_fieldList = list; }
  // Whether a drag from `source` may land on the point (viewport coordinates).
  bool acceptsDrag(const QObject *source, const QPoint &pos) const;
  // A drop from `source` at the point: the selected node moves before the node there (to the end
  // when there is none), or the field list's selected field comes in there as a new column.
  // False when nothing changed.
  bool dropFrom(const QObject *source, const QPoint &pos);

protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  QPointer<QWidget> m_fieldList;
};

class TfMaintainGridColumns : public QDialog {
  Q_OBJECT
public:
  explicit TfMaintainGridColumns(QWidget *parent = nullptr);
  ~TfMaintainGridColumns() override;

  // Fills the tree and the field list from the grid, shows the editor modally and, on OK,
  // rebuilds the grid's columns from the tree. True on OK.
  bool Execute(DBGridColumns &grid);

private:
  void showSelected();
  void apply();
  void deleteNode();
  void addBlankColumn();

  std::unique_ptr<Ui::TfMaintainGridColumns> ui;
};

// The editor, created on first use and kept for later uses.
extern QPointer<TfMaintainGridColumns> fMaintainGridColumns;

// Runs the editor on a grid, centred on the screen. True when the grid got the edited columns.
bool ShowModifyDBGridColumns(DBGridColumns &grid);

}  // namespace kivo
