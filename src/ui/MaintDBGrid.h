// The conversions between a grid's columns and the column editor's tree and field list.
//
// The editor's tree is flat: one top-level node per column, top to bottom in display order. A
// node's text is the column's field name, or "@BLANK" for a column without a field; its TColData
// (kept in the node, gone with it) holds the width and the title. A node made from a column of
// the grid also carries that column's other design settings, so rebuilding the grid from the tree
// keeps them.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kivo {

class DBGridColumns;

// The node text of a column without a field.
inline constexpr const char *blankColumnText = "@BLANK";

// What the editor keeps for one column.
struct TColData {
  int Width = 0;
  QString DisplayName;
};

std::optional<TColData> colData(const QTreeWidgetItem *node);
void setColData(QTreeWidgetItem *node, const TColData &data);
// A new top-level node for a column (field empty: blank), not yet in a tree.
QTreeWidgetItem *newColumnNode(const QString &field, const TColData &data, const QJsonObject &design = {});

// The tree emptied, then one node per column of the grid, in order.
void FillTreeViewFromDBGrid(QTreeWidget *tree, const DBGridColumns &grid);
// The list becomes the name of every field of the grid's dataset, in field order.
void FillListBoxFromDBGrid(QListWidget *list, const DBGridColumns &grid);
// The grid's columns rebuilt from the nodes, top to bottom.
void SetDBGridColumnsFromTreeView(const QTreeWidget *tree, DBGridColumns &grid);
// The text of the last selected line; empty when none is selected.
QString GetListBoxSelected(const QListWidget *list);

}  // namespace kivo
