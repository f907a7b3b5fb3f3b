// "Bedrooms ": the bedroom range of a selection, as fixed choices or a custom From / To.
//
//   TNumRange beds = state.BedroomRange;
//   if (ShowBedroomsSel(beds, 0, "C"))     // "C" contacts, "L" listings
//     state.BedroomRange = beds;
//
// The form lives for the run and keeps its last choices; a range that is none of the fixed
// choices opens as "Custom" with its own numbers in the boxes.
#pragma once

#include "data/core/StdDB.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TBedroomsSel;
}

namespace kivo {

class TBedroomsSel : public QDialog {
  Q_OBJECT
public:
  explicit TBedroomsSel(QWidget *parent = nullptr);
  ~TBedroomsSel() override;

  // Shows the range modally; on OK writes the choice into it and answers true.
  bool Execute(TNumRange &range, const QString &kind);

private:
  int entry() const;
  void setEntry(int index);

  std::unique_ptr<Ui::TBedroomsSel> ui;
};

extern QPointer<TBedroomsSel> BedroomsSel;

// `ignored` is kept for the callers' sake; `kind` "C" for contacts, "L" for listings.
bool ShowBedroomsSel(TNumRange &range, int ignored, const QString &kind);

}  // namespace kivo
