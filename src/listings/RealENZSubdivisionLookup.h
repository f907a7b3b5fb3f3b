// "Real-ENZ Subdivision Lookup": the portal's districts and subdivisions; typing finds the first
// row whose ordering column starts with the text (any case), a column title orders by it.
#pragma once

#include "db/Query.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfRealENZSubdivisionLookup;
}

namespace kivo {

class DataSource;
class DatasetModel;

class TfRealENZSubdivisionLookup : public QDialog {
  Q_OBJECT
public:
  explicit TfRealENZSubdivisionLookup(QWidget *parent = nullptr);
  ~TfRealENZSubdivisionLookup() override;

  // Shows the lookup modally; the current row's SubdivisionNumber on OK, -1 otherwise.
  int Lookup();
  // Orders the rows by one of the grid's fields.
  void OrderBy(const QString &field);
  const QString &OrderField() const { return m_order; }

private:
  void find(const QString &text);
  std::unique_ptr<Ui::TfRealENZSubdivisionLookup> ui;
  db::Query m_rows;
  DataSource *m_source = nullptr;
  DatasetModel *m_model = nullptr;
  QString m_order = QStringLiteral("Subdivision");
};

}  // namespace kivo
