// The column editor form.
#include "ui/MaintainGridColumns.h"

#include "common/Dialogs.h"
#include "ui/GridColumns.h"
#include "ui/MaintDBGrid.h"
#include "ui/UsefulUi.h"

#include "ui_MaintainGridColumns.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QScreen>

namespace kivo {

// Lets the user rebuild a grid's columns in a modal dialog. Execute copies the grid into a tree
// and a field list, and only OK copies the tree back, so work in the dialog stays in the tree
// nodes until then. Drags end in TColumnTree::dropFrom, which reorders nodes or adds a field as a
// column. Width and title typed in the boxes reach the selected node only through Apply.
QPointer<TfMaintainGridColumns> fMaintainGridColumns;

TColumnTree::TColumnTree(QWidget *parent) : QTreeWidget(parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // The drop handler moves the node itself; a move action would make the view remove the
  // dragged row a second time once the drag ends.
  setDefaultDropAction(Qt::CopyAction);
  setRootIsDecorated(false);
}

bool TColumnTree::acceptsDrag(const QObject *source, const QPoint &pos) const {
  // The source is null when the drag comes from another application.
  if (!source || (source != this && source != m_fieldList))
    return false;
  // Empty space below the nodes is a valid target. A node that has a parent is not, which keeps
  // the tree flat.
  const QTreeWidgetItem *under = itemAt(pos);
  return !(under && under->parent());
}

bool TColumnTree::dropFrom(const QObject *source, const QPoint &pos) {
  if (!acceptsDrag(source, pos))
    return false;
  QTreeWidgetItem *under = itemAt(pos);
  if (source == this) {
    // The node dragged within the tree is taken to be the current one.
    QTreeWidgetItem *moving = currentItem();
    if (!moving || moving == under)
      return false;
    // Taken out before the target's index is read, because the removal shifts the nodes after it.
    // With A, B, C and A dropped on C, C is then at 1 and the result is B, A, C.
    takeTopLevelItem(indexOfTopLevelItem(moving));
    const int at = under ? indexOfTopLevelItem(under) : topLevelItemCount();
    insertTopLevelItem(at, moving);
    setCurrentItem(moving);
    return true;
  }
  // The widget given to setFieldList has to be a QListWidget, since its selection is read here.
  const QString field = GetListBoxSelected(qobject_cast<const QListWidget *>(m_fieldList.data()));
  if (field.isEmpty())
    return false;
  QTreeWidgetItem *node = newColumnNode(field, TColData{100, field});
  insertTopLevelItem(under ? indexOfTopLevelItem(under) : topLevelItemCount(), node);
  setCurrentItem(node);
  return true;
}

void TColumnTree::dragEnterEvent(QDragEnterEvent *event) {
  if (acceptsDrag(event->source(), event->position().toPoint())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TColumnTree::dragMoveEvent(QDragMoveEvent *event) {
  // Asked again on each move, since the node under the pointer changes along the way.
  if (acceptsDrag(event->source(), event->position().toPoint())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

// The base class handler is not called, so Qt's own item drop does not add a second copy of the
// node.
void TColumnTree::dropEvent(QDropEvent *event) {
  if (dropFrom(event->source(), event->position().toPoint())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

TfMaintainGridColumns::TfMaintainGridColumns(QWidget *parent) : QDialog(parent), ui(new Ui::TfMaintainGridColumns) {
  ui->setupUi(this);
  ui->tv1->setFieldList(ui->lb1);
  ui->lb1->setDragEnabled(true);
  ui->lb1->setDragDropMode(QAbstractItemView::DragOnly);
  connect(ui->tv1, &QTreeWidget::currentItemChanged, this, [this] { showSelected(); });
  // textEdited fires for the user's typing but not for setText, so showing another node in the
  // boxes does not enable Apply.
  connect(ui->Edit1, &QLineEdit::textEdited, this, [this] { ui->bbApply->setEnabled(true); });
  connect(ui->Edit2, &QLineEdit::textEdited, this, [this] { ui->bbApply->setEnabled(true); });
  connect(ui->bbApply, &QPushButton::clicked, this, [this] { apply(); });
  connect(ui->bbDeleteNode, &QPushButton::clicked, this, [this] { deleteNode(); });
  connect(ui->bbAddBlankCol, &QPushButton::clicked, this, [this] { addBlankColumn(); });
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui class to delete it.
TfMaintainGridColumns::~TfMaintainGridColumns() = default;

bool TfMaintainGridColumns::Execute(DBGridColumns &grid) {
  FillTreeViewFromDBGrid(ui->tv1, grid);
  FillListBoxFromDBGrid(ui->lb1, grid);
  // The form is kept between uses, so the boxes could still hold text from an earlier run.
  ui->Edit1->clear();
  ui->Edit2->clear();
  ui->bbApply->setEnabled(false);
  // Cancel leaves before the grid is written; the next Execute refills the tree and so drops the
  // abandoned edits.
  if (exec() != QDialog::Accepted)
    return false;
  SetDBGridColumnsFromTreeView(ui->tv1, grid);
  return true;
}

void TfMaintainGridColumns::showSelected() {
  const std::optional<TColData> shown = colData(ui->tv1->currentItem());
  if (!shown)
    return;
  ui->Edit1->setText(QString::number(shown->Width));
  ui->Edit2->setText(shown->DisplayName);
}

void TfMaintainGridColumns::apply() {
  ui->bbApply->setEnabled(false);
  QTreeWidgetItem *node = ui->tv1->currentItem();
  std::optional<TColData> column = colData(node);
  if (!column)
    return;
  bool ok = false;
  const int width = ui->Edit1->text().trimmed().toInt(&ok);
  // Width 0 is accepted; "-5", "abc" and an empty box are refused.
  if (!ok || width < 0) {
    showMessage(QStringLiteral("Width must be a number"));
    // The box still holds what was typed: Apply stays at hand for the corrected width.
    ui->bbApply->setEnabled(true);
    return;
  }
  column->Width = width;
  column->DisplayName = ui->Edit2->text();
  // colData returned a copy, so the node changes only when it is written back here.
  setColData(node, *column);
}

void TfMaintainGridColumns::deleteNode() {
  QTreeWidgetItem *node = ui->tv1->currentItem();
  if (!node)
    return;
  // Deleting a QTreeWidgetItem also takes it out of its tree.
  if (messageDlg(QStringLiteral("Delete node"), MsgType::Confirmation, YesNo) == Yes)
    delete node;
}

void TfMaintainGridColumns::addBlankColumn() {
  // The new column goes to the end, 100 wide and untitled, and can be dragged into place.
  ui->tv1->addTopLevelItem(newColumnNode(QString(), TColData{100, QString()}));
}

bool ShowModifyDBGridColumns(DBGridColumns &grid) {
  TfMaintainGridColumns *form = CheckAndCreateForm(fMaintainGridColumns);
  // Centre minus half the form gives the top left corner: with the screen centre at (960, 520) and
  // a form of 400 by 300, whose own centre is (199, 149), the form moves to (761, 371).
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    form->move(screen->availableGeometry().center() - form->rect().center());
  return form->Execute(grid);
}

}  // namespace kivo

#include "moc_MaintainGridColumns.cpp"
