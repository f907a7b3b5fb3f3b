// The grid of a lookup dialog: a read-only view over a dataset, a double click answering OK.
#pragma once

#include "db/Dataset.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QDialog;
class QTableView;

namespace kivo {

class DataSource;
class DatasetModel;

class LookupGrid : public QObject {
  Q_OBJECT
public:
  // Binds `view` (owned by `dialog`) to `dataset`, showing `fields` under `titles` (the field
  // names when empty). A double click on a row moves there and accepts the dialog.
  LookupGrid(QDialog *dialog, QTableView *view, db::Dataset *dataset, const QStringList &fields,
             const QStringList &titles = {});
  ~LookupGrid() override;

  DatasetModel *model() const { return model_; }
  // Called with the field name of a column whose title was clicked.
  std::function<void(const QString &field)> titleClicked;

private:
  QPointer<QTableView> view_;
  DataSource *source_ = nullptr;
  DatasetModel *model_ = nullptr;
  bool columnsChosen_ = false;
};

}  // namespace kivo
