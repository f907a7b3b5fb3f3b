// "Change Status": the status a listing is to change to, chosen from the LSTAT code list.
#pragma once

#include "data/core/DataSource.h"
#include "db/Query.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfSelectListingStatus;
}

namespace kivo {

class DatasetModel;

class TfSelectListingStatus : public QDialog {
  Q_OBJECT
public:
  explicit TfSelectListingStatus(QWidget *parent = nullptr);
  ~TfSelectListingStatus() override;

  // Opens the statuses on their first row; DbError when they cannot be read.
  void openStatuses();
  // The Short of the highlighted row; empty when there is none.
  QString highlighted();
  void closeStatuses() { m_query.close(); }

private:
  std::unique_ptr<Ui::TfSelectListingStatus> ui;
  db::Query m_query;
  DataSource m_source;
  DatasetModel *m_model = nullptr;
};

// Shows the chooser (made for this call and freed after it). On OK `status` is the Short of the
// highlighted status; otherwise it stays empty, and the caller does nothing.
void ShowSelectListingStatus(QString &status);

}  // namespace kivo
