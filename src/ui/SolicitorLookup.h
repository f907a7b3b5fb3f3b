// "Solicitor Lookup": picks a solicitor, answering the LinkCode.
#pragma once

#include "db/Query.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfSolicitorLookup;
}

namespace kivo {

class LookupGrid;

// The solicitors (contacts of status "SOL") in memory, ordered by Surname at first. The order
// combo and a click on a column title choose the ordering field (the title click empties the
// search); typing moves to the first row whose ordering field starts with the text.
class TfSolicitorLookup : public QDialog {
  Q_OBJECT
public:
  explicit TfSolicitorLookup(QWidget *parent = nullptr);
  ~TfSolicitorLookup() override;

  db::Query *List() const { return list_.get(); }
  void PrepareList();  // opens the list when closed; DbError when it cannot be read
  void Rebuild();
  void SetOrderField(const QString &field);
  const QString &OrderField() const { return orderField_; }
  QString CurrentLinkCode() const;

private:
  void search();

  std::unique_ptr<Ui::TfSolicitorLookup> ui;
  std::unique_ptr<db::Query> list_;
  LookupGrid *grid_ = nullptr;
  QString orderField_ = QStringLiteral("Surname");
};

extern QPointer<TfSolicitorLookup> fSolicitorLookup;

// The chosen solicitor's LinkCode on OK, else empty. The picker is kept.
QString ShowSolicitorLookup();

}  // namespace kivo
