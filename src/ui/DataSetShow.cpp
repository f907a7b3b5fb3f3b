// The two dataset viewers.
#include "ui/DataSetShow.h"

#include "data/core/DataSource.h"
#include "ui/DatasetModel.h"
#include "ui/UsefulUi.h"

#include "ui_DataSetShow.h"
#include "ui_ShowDataSet.h"

#include <QTableView>

namespace kivo {

namespace {

// Shows an in-memory dataset in a grid the user cannot edit. Both forms build the same chain
// through showIn, from dataset to source to model to view, and their destructors delete the model
// first, while the grid still exists.
DatasetModel *showIn(QTableView *view, db::MemDataset *dataset, QObject *owner) {
  auto *source = new DataSource(dataset, owner);
  source->setAutoEdit(false);
  auto *model = new DatasetModel(source, owner);
  model->setReadOnly(true);
  new GridLink(view, model);
  return model;
}

}  // namespace

TfDataSetShow::TfDataSetShow(db::MemDataset *dataset) : QDialog(nullptr), ui(new Ui::TfDataSetShow) {
  ui->setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose);
  detail::adoptByApplication(this);
  model_ = showIn(ui->DBGrid1, dataset, this);
  // The dataset may go before the form: the model is dropped before closing, and the null keeps
  // the destructor from deleting it twice.
  connect(dataset, &QObject::destroyed, this, [this] {
    delete model_;
    model_ = nullptr;
    close();
  });
}

TfDataSetShow *TfDataSetShow::Create(db::MemDataset *dataset, bool modal) {
  auto *form = new TfDataSetShow(dataset);
  if (modal) {
    form->exec();  // frees the form as it returns
    // The form is already freed, so no pointer to it may leave.
    return nullptr;
  }
  form->show();
  return form;
}

TfDataSetShow::~TfDataSetShow() { delete model_; }

TfShowDataSet::TfShowDataSet(db::MemDataset *dataset, QWidget *parent) : QDialog(parent), ui(new Ui::TfShowDataSet) {
  ui->setupUi(this);
  model_ = showIn(ui->DBGrid1, dataset, this);
}

TfShowDataSet::~TfShowDataSet() { delete model_; }

void ShowThisDataSet(db::MemDataset *dataset) {
  // Lives on the stack, so it must not delete itself on close.
  TfShowDataSet form(dataset);
  form.exec();
}

}  // namespace kivo

#include "moc_DataSetShow.cpp"
