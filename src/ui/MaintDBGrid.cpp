// Grid columns to the column editor's tree and back.
#include "ui/MaintDBGrid.h"

#include "ui/GridColumns.h"

#include <QListWidget>
#include <QTreeWidget>

namespace kivo {

namespace MaintDBGridRoles {
// A node's TColData lives in its item data: present exactly when HasData is set.
constexpr int HasData = Qt::UserRole + 1;
constexpr int Width = Qt::UserRole + 2;
constexpr int DisplayName = Qt::UserRole + 3;
constexpr int Design = Qt::UserRole + 4;
}  // namespace MaintDBGridRoles

// A null node gives nullopt too, so callers can pass currentItem() without checking it first.
std::optional<TColData> colData(const QTreeWidgetItem *node) {
  if (!node || !node->data(0, MaintDBGridRoles::HasData).toBool())
    return std::nullopt;
  return TColData{node->data(0, MaintDBGridRoles::Width).toInt(),
                  node->data(0, MaintDBGridRoles::DisplayName).toString()};
}

// The marker is what tells a column of width 0 and no title from a node without data. Design is
// left alone, so editing a column keeps its other settings.
void setColData(QTreeWidgetItem *node, const TColData &data) {
  node->setData(0, MaintDBGridRoles::HasData, true);
  node->setData(0, MaintDBGridRoles::Width, data.Width);
  node->setData(0, MaintDBGridRoles::DisplayName, data.DisplayName);
}

QTreeWidgetItem *newColumnNode(const QString &field, const TColData &data, const QJsonObject &design) {
  auto *node = new QTreeWidgetItem(QStringList{field.isEmpty() ? QString::fromLatin1(blankColumnText) : field});
  // Dropped on, never into: the tree stays flat.
  node->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
  setColData(node, data);
  // A node without this role reads back as an empty map, which gives the same empty design object.
  if (!design.isEmpty())
    node->setData(0, MaintDBGridRoles::Design, design.toVariantMap());
  return node;
}

void FillTreeViewFromDBGrid(QTreeWidget *tree, const DBGridColumns &grid) {
  tree->clear();
  for (const GridColumn &c : grid.columns().columns())
    tree->addTopLevelItem(newColumnNode(c.FieldName, TColData{c.Width, c.Title}, c.Design));
}

void FillListBoxFromDBGrid(QListWidget *list, const DBGridColumns &grid) {
  list->clear();
  list->addItems(grid.datasetFields());
}

void SetDBGridColumnsFromTreeView(const QTreeWidget *tree, DBGridColumns &grid) {
  GridColumns columns;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *node = tree->topLevelItem(i);
    GridColumn c;
    // Reverses newColumnNode: an empty field name became "@BLANK" in the tree and becomes empty
    // again here.
    c.FieldName = node->text(0) == QLatin1String(blankColumnText) ? QString() : node->text(0);
    // A node without column data keeps the default width and title of GridColumn.
    if (const std::optional<TColData> data = colData(node)) {
      c.Width = data->Width;
      c.Title = data->DisplayName;
    }
    c.Design = QJsonObject::fromVariantMap(node->data(0, MaintDBGridRoles::Design).toMap());
    columns.columns().append(c);
  }
  // The grid is touched once, after the whole set has been built from the tree.
  grid.setColumns(columns);
}

QString GetListBoxSelected(const QListWidget *list) {
  QString text;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected())
      text = list->item(i)->text();
  return text;
}

}  // namespace kivo
