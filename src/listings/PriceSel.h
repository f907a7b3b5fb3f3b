// "Price Search": the Gallery's listing and sale price ranges.
//
//   TNumRange listed, sold;
//   if (ShowPriceSelect(listed, 0, sold, 0))
//     use(listed, sold);     // each inactive when it is the whole 0 to 999999999
//
// The form lives for the run and shows what was last entered (the ranges given are not loaded).
// With "Add ,000 to entered Ranges" ticked a number below 10000 left in a box is taken in
// thousands (350 becomes 350000); the percentage buttons set a group's To from its From.
#pragma once

#include "data/core/StdDB.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TPriceSelect;
}

class QLineEdit;

namespace kivo {

class TPriceSelect : public QDialog {
  Q_OBJECT
public:
  explicit TPriceSelect(QWidget *parent = nullptr);
  ~TPriceSelect() override;

  // Shows the dialog modally; on OK writes both ranges and answers true.
  bool Execute(TNumRange &listRange, TNumRange &saleRange);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void percent(QLineEdit *from, QLineEdit *to, int p);
  void okClicked();

  std::unique_ptr<Ui::TPriceSelect> ui;
  std::int32_t m_boxes[4] = {0, 0, 0, 0};
};

extern QPointer<TPriceSelect> PriceSelect;

// The two numbers are kept for the callers' sake.
bool ShowPriceSelect(TNumRange &listRange, int ignored, TNumRange &saleRange, int ignoredToo);

}  // namespace kivo
