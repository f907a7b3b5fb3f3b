// Lookup grids over datasets.
#include "ui/LookupGrid.h"

#include "data/core/DataSource.h"
#include "ui/DatasetModel.h"

#include <QDialog>
#include <QHeaderView>
#include <QTableView>

namespace kivo {

// Shows a dataset read-only in a dialog's table view, through a data source and a model that this
// object owns. The columns are set once, when the dataset is first seen open. A double click
// answers the dialog, while a title click is only passed on to titleClicked. The dataset belongs
// to the caller.
LookupGrid::LookupGrid(QDialog *dialog, QTableView *view, db::Dataset *dataset, const QStringList &fields,
                       const QStringList &titles)
    : QObject(dialog), view_(view) {
  source_ = new DataSource(dataset, this);
  source_->setAutoEdit(false);
  model_ = new DatasetModel(source_, this);
  model_->setReadOnly(true);
  // A query knows its columns only once open: the columns are chosen when it first is.
  auto choose = [this, fields, titles] {
    if (!columnsChosen_ && source_->isActive()) {
      columnsChosen_ = true;
      model_->setColumns(fields, titles);
    }
  };
  connect(source_, &DataSource::stateChanged, this, choose);
  connect(source_, &DataSource::dataSetChanged, this, choose);
  // A dataset that is already open will not announce its opening, so the columns are tried for at
  // once.
  choose();
  new GridLink(view, model_);
  view->horizontalHeader()->setSectionsClickable(true);
  view->verticalHeader()->hide();
  connect(view, &QTableView::doubleClicked, dialog, [this, dialog](const QModelIndex &index) {
    // The dialog is accepted only if the move succeeded, so OK does not answer with another row.
    if (index.isValid() && model_->moveToRow(index.row()))
      dialog->accept();
  });
  connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (titleClicked)
      titleClicked(model_->fieldOfColumn(column));
  });
}

LookupGrid::~LookupGrid() = default;

}  // namespace kivo

#include "moc_LookupGrid.cpp"
