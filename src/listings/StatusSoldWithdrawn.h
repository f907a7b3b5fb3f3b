// "Include  Sold / Withdrawn (Date Limited) Listings": the days-back dialog behind the Gallery's
// quick status button.
//
//   if (ShowSoldWithdrawnDaysBack(page.RecentSoldWithdrawn))
//     refresh();      // Active, with Sold, Withdrawn and DaysBack as chosen
//
// OK is enabled only while "Sold" or "Withdrawn" is ticked. "Clear Contraints" unticks both and
// closes with OK. The form is made for each use.
#pragma once

#include "data/listings/GallerySelections.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfSoldWithdrawnDaysBack;
}

namespace kivo {

class TfSoldWithdrawnDaysBack : public QDialog {
  Q_OBJECT
public:
  explicit TfSoldWithdrawnDaysBack(QWidget *parent = nullptr);
  ~TfSoldWithdrawnDaysBack() override;

  bool Execute(TRecentSoldWithdrawn &recent);

private:
  void updateOk();

  std::unique_ptr<Ui::TfSoldWithdrawnDaysBack> ui;
};

bool ShowSoldWithdrawnDaysBack(TRecentSoldWithdrawn &recent);

}  // namespace kivo
