// "Select Field": picks one of the distinct values of a field of a table.
#pragma once

#include "db/Query.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfDistinctField;
}

namespace kivo {

class LookupGrid;

// Typing moves to the first value that starts with the text, without regard to case.
class TfDistinctField : public QDialog {
  Q_OBJECT
public:
  // DbError NotFound when the table or field is not described, or when the list cannot be read.
  TfDistinctField(const QString &table, const QString &field, QWidget *parent = nullptr);
  ~TfDistinctField() override;

  db::Query *List() const { return list_.get(); }
  QString CurrentValue() const;

private:
  std::unique_ptr<Ui::TfDistinctField> ui;
  std::unique_ptr<db::Query> list_;
  LookupGrid *grid_ = nullptr;
};

// The chosen value on OK, else empty. Table and field names reach the database only as the
// table descriptions spell them.
QString ShowSelectDistinceField(const QString &table, const QString &field);

}  // namespace kivo
