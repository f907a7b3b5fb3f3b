// The price dialogs' boxes.
#include "ui/PriceBoxes.h"

#include "common/Dialogs.h"
#include "data/contacts/SelectionRules.h"

#include <QFocusEvent>
#include <QLineEdit>

#include <limits>

namespace kivo {

// Helpers for whole-number line edits: one filters focus events, the others convert the text and
// show the same message when it fails. priceBoxLeft builds on priceBoxNumber, while
// priceBoxRangeValue converts for itself because it adds a 32-bit limit.
bool leavesForAnotherControl(const QEvent *event) {
  if (event->type() != QEvent::FocusOut)
    return false;
  const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

std::optional<qint64> priceBoxNumber(const QLineEdit *box) {
  const std::optional<qint64> n = wholeNumber(box->text());
  if (!n)
    messageDlg(notAWholeNumberMessage(box->text()), MsgType::Error, Ok);
  return n;
}

void priceBoxLeft(QLineEdit *box, bool addThousands) {
  const std::optional<qint64> n = priceBoxNumber(box);
  // Text is rewritten only when the rule changes the number: 25000 stays exactly as typed.
  if (n && addThousands)
    if (const qint64 price = priceInThousands(*n, true); price != *n)
      box->setText(QString::number(price));
}

std::optional<std::int32_t> priceBoxRangeValue(QLineEdit *box) {
  const std::optional<qint64> n = wholeNumber(box->text());
  // Must precede the narrowing cast: 3000000000 fits qint64 but exceeds 2147483647.
  if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max()) {
    messageDlg(notAWholeNumberMessage(box->text()), MsgType::Error, Ok);
    box->setFocus();
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*n);
}

}  // namespace kivo
