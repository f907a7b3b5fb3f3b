// The table lookup base: "Search On", "Order By" and "Find" above a grid.
#pragma once

#include "db/Dataset.h"
#include "ui/KivostdForm.h"

#include <QPointer>

#include <memory>

namespace Ui {
class TRLookUp;
}

namespace kivo {

class LookupGrid;

// Typing in "Find" runs FindMatch and keeps the focus in the edit; Up and Down move the grid's
// row. A descendant supplies the list (SetList) and its own FindMatch. A standard form: its size
// and place are kept in "Screen.ini" under the descendant's caption.
class TRLookUp : public TStdForm {
  Q_OBJECT
public:
  explicit TRLookUp(QWidget *parent = nullptr);
  ~TRLookUp() override;

  // Shows the form modally; on OK positions `dataset` (when given and open) on the chosen row's
  // value of `keyField` and returns that value as an integer; 0 on Cancel or an empty list.
  virtual int Lookup(db::Dataset *dataset, const QString &keyField);
  // Moves to the first row whose search field starts with the typed text, without regard to case.
  virtual void FindMatch();

  db::Dataset *List() const { return list_; }

protected:
  void SetList(db::Dataset *list, const QStringList &fields, const QStringList &titles = {});
  // Descendants owning their list call this in their destructor, before the list goes.
  void ReleaseGrid();
  // The list's field that Find searches.
  virtual QString SearchField() const = 0;
  // Opens or re-reads the list before showing; DbError when it cannot be read.
  virtual void PrepareList() = 0;
  bool eventFilter(QObject *watched, QEvent *event) override;

  std::unique_ptr<Ui::TRLookUp> ui;

private:
  QPointer<db::Dataset> list_;
  LookupGrid *grid_ = nullptr;
};

}  // namespace kivo
