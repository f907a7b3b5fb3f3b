// The search-as-you-type base of pickers over in-memory lists.
#pragma once

#include "db/MemDataset.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfLookupBaseClass;
}

namespace kivo {

class LookupGrid;

// A descendant fills an in-memory dataset, hands it to SetList with the fields to show and the
// field to order and search by. Typing in "Search For" keeps the rows whose ordering field starts
// with the text (without regard to case); an empty text shows every row. A click on a column
// title makes that column the ordering field. A text or column the list cannot use leaves the
// list as it was. "&Prior" and "&Next" move through the rows.
class TfLookupBaseClass : public QDialog {
  Q_OBJECT
public:
  explicit TfLookupBaseClass(QWidget *parent = nullptr);
  ~TfLookupBaseClass() override;

  void SetList(db::MemDataset *list, const QStringList &fields, const QString &orderField);
  db::MemDataset *List() const { return list_; }
  const QString &OrderField() const { return orderField_; }
  void SetOrderField(const QString &field);
  QString SearchText() const;

protected:
  void showEvent(QShowEvent *event) override;
  void applySearch();

  std::unique_ptr<Ui::TfLookupBaseClass> ui;

private:
  QPointer<db::MemDataset> list_;
  LookupGrid *grid_ = nullptr;
  QString orderField_;
};

}  // namespace kivo
