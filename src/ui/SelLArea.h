// "Select Land area, Floor area and Production": the three ranges of the selection screens.
//
// The form opens with its own last values, not the caller's ranges: it is one form for every
// caller, so what was typed for one screen shows in the next.
#pragma once

#include "data/listings/AreaRanges.h"
#include "ui/KivostdForm.h"

#include <QPointer>

#include <memory>

namespace Ui {
class TSelLandArea;
}

namespace kivo {

class TSelLandArea : public TStdForm {
  Q_OBJECT
public:
  explicit TSelLandArea(QWidget *parent = nullptr);
  ~TSelLandArea() override;

  // The boxes as they stand.
  AreaRangesInput boxes() const;
  // The ranges of the last OK (valid after an accepted exec).
  const AreaRanges &ranges() const { return m_ranges; }

  // OK: every box is checked first; a box without a whole number is named and the form stays
  // open with no range worked out.
  void accept() override;

private:
  void allClear();

  std::unique_ptr<Ui::TSelLandArea> ui;
  AreaRanges m_ranges;
};

// The form, made on first use and kept.
extern QPointer<TSelLandArea> SelLandArea;

// Shows the form; on OK the three ranges are set from its boxes and the answer is true. Closing
// it any other way changes no range.
bool ShowSelectLandArea(TNumRange &landArea, TNumRange &floorArea, TNumRange &production);

}  // namespace kivo
