// "Price Search for Buyer": the price range of a selection, with percentage and step buttons.
//
//   TNumRange price = state.PriceRange;
//   if (ShowBuyerPrice(price, 0))
//     state.PriceRange = price;        // inactive when it is the whole 0 to 999999999
//
// With "Add ,000 to entered Ranges" ticked, a number below 10000 left in a box is taken in
// thousands (450 becomes 450000). The form lives for the run. Box arithmetic is done in 64 bits
// and the To box never goes above 999999999.
#pragma once

#include "data/core/StdDB.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

namespace Ui {
class TSelectBuyerPrice;
}

class QLineEdit;

namespace kivo {

class TSelectBuyerPrice : public QDialog {
  Q_OBJECT
public:
  explicit TSelectBuyerPrice(QWidget *parent = nullptr);
  ~TSelectBuyerPrice() override;

  // Shows the range modally; on OK writes the boxes into it and answers true.
  bool Execute(TNumRange &range);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void percent(int p);
  void step(qint64 s);
  void okClicked();

  std::unique_ptr<Ui::TSelectBuyerPrice> ui;
  std::int32_t m_from = 0;
  std::int32_t m_to = 0;
};

extern QPointer<TSelectBuyerPrice> SelectBuyerPrice;

// `ignored` is kept for the callers' sake.
bool ShowBuyerPrice(TNumRange &range, int ignored);

}  // namespace kivo
