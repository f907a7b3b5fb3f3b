// "Select": a list of strings from which the user picks one or several.
#pragma once

#include "common/Useful.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace Ui {
class TfSelectStrings;
}

namespace kivo {

class TfSelectStrings : public QDialog {
  Q_OBJECT
public:
  explicit TfSelectStrings(QWidget *parent = nullptr);
  ~TfSelectStrings() override;

  // Shows `strings` in lbSelect in `columns` columns, one or several selectable, modally. A double
  // click counts as OK. On OK `chosen` is the selected items in list order as comma text and the
  // result true; otherwise `chosen` is unchanged and the result false.
  bool SelectStrings(const QStringList &strings, QString &chosen, int columns, bool multiSelect);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void layoutColumns();

  std::unique_ptr<Ui::TfSelectStrings> ui;
  int columns_ = 1;
};

extern QPointer<TfSelectStrings> fSelectStrings;

}  // namespace kivo
