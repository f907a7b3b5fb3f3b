// The whole-number boxes of the price dialogs (buyers' and the Gallery's): reading a box, the
// thousands rule when a box is left, and the 32-bit check before a range takes a box.
//
//   if (event->type() == QEvent::FocusOut && leavesForAnotherControl(event))
//     priceBoxLeft(box, addThousands->isChecked());     // 350 becomes 350000
//   std::optional<std::int32_t> from = priceBoxRangeValue(edFrom);   // none: told, focus there
//
// The arithmetic itself is the selection rules' (data/SelectionRules.h).
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <optional>

class QEvent;
class QLineEdit;

namespace kivo {

// True for a focus-out event that leaves for another control of the form; the window losing the
// focus, or a pop-up opening, leaves nothing.
bool leavesForAnotherControl(const QEvent *event);
// The box's whole number; none (after the conversion message) when it holds something else.
std::optional<qint64> priceBoxNumber(const QLineEdit *box);
// Leaving a box: with `addThousands` a number below 10000 is taken in thousands.
void priceBoxLeft(QLineEdit *box, bool addThousands);
// The box's number as a range holds it (32 bits); none, after the conversion message and with
// the focus on the box, for anything else.
std::optional<std::int32_t> priceBoxRangeValue(QLineEdit *box);

}  // namespace kivo
