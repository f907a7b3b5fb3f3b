// "Show DataSet" and "Show Data": grids that show the rows of an in-memory dataset.
#pragma once

#include "db/MemDataset.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfDataSetShow;
class TfShowDataSet;
}  // namespace Ui

namespace kivo {

class DataSource;
class DatasetModel;

// A viewer on a dataset that frees itself when closed, and closes itself if the dataset goes first.
class TfDataSetShow : public QDialog {
  Q_OBJECT
public:
  explicit TfDataSetShow(db::MemDataset *dataset);
  ~TfDataSetShow() override;

  // A new viewer owned by the application, shown modally (returns null once it has closed) or
  // not (returns the open window).
  static TfDataSetShow *Create(db::MemDataset *dataset, bool modal);

private:
  std::unique_ptr<Ui::TfDataSetShow> ui;
  DatasetModel *model_ = nullptr;
};

class TfShowDataSet : public QDialog {
  Q_OBJECT
public:
  explicit TfShowDataSet(db::MemDataset *dataset, QWidget *parent = nullptr);
  ~TfShowDataSet() override;

private:
  std::unique_ptr<Ui::TfShowDataSet> ui;
  DatasetModel *model_ = nullptr;
};

// A new "Show Data" window on `dataset`, shown modally and freed afterwards.
void ShowThisDataSet(db::MemDataset *dataset);

}  // namespace kivo
