// "Lookup By Phone": finds contacts by a fragment of any of their phone numbers.
#pragma once

#include "db/Query.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

namespace Ui {
class TfLookupByPhone;
}

namespace kivo {

class LookupGrid;

// The edit takes digits only; every change reads the contacts whose phone search text holds them.
class TfLookupByPhone : public QDialog {
  Q_OBJECT
public:
  explicit TfLookupByPhone(QWidget *parent = nullptr);
  ~TfLookupByPhone() override;

  db::Query *List() const { return list_.get(); }
  void Search();  // DbError when the list cannot be read
  int CurrentCode() const;

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::unique_ptr<Ui::TfLookupByPhone> ui;
  std::unique_ptr<db::Query> list_;
  LookupGrid *grid_ = nullptr;
  std::optional<bool> fullTextIndex_;  // whether the phone search's full-text table serves (SQLite)
};

extern QPointer<TfLookupByPhone> fLookupByPhone;

// The chosen contact's Code on OK, else 0. The dialog is kept.
int ShowLookupByPhone();

}  // namespace kivo
