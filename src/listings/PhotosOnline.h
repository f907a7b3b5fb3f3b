// "Photos Online": which photos of a listing each publishing profile has sent; deleting a row
// makes the next run send that photo again.
#pragma once

#include "db/Query.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfPhotosOnline;
}

namespace kivo {

class DataSource;
class DatasetModel;

class TfPhotosOnline : public QDialog {
  Q_OBJECT
public:
  explicit TfPhotosOnline(QWidget *parent = nullptr);
  ~TfPhotosOnline() override;

  // Shows the rows of every profile for that listing, modally; the query is closed afterwards.
  void ShowForListing(const QString &ref);
  db::Query &Photos() { return m_photos; }

private:
  std::unique_ptr<Ui::TfPhotosOnline> ui;
  db::Query m_photos;
  DataSource *m_source = nullptr;
  DatasetModel *m_model = nullptr;
};

}  // namespace kivo
