// "Select Dates": the Gallery's listed, expiry and sale date ranges.
//
//   TGalleryDates dates = sel.SelectionDates;
//   if (ShowSelectDateRanges(dates, 0))
//     sel.SelectionDates = dates;
//
// The form lives for the run. Each opening loads the choices that give the dates it is handed
// (a listed-from 30 days back reopens as "Listed in the last 30 Days"); OK writes all six texts.
// "Today" comes from the form's clock, the system date unless one is given.
#pragma once

#include "data/listings/GallerySelections.h"
#include "ui/KivostdForm.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class TSelectDateRanges;
}

class QButtonGroup;

namespace kivo {

class TSelectDateRanges : public TStdForm {
  Q_OBJECT
public:
  using Clock = std::function<QDate()>;
  explicit TSelectDateRanges(Clock today = {}, QWidget *parent = nullptr);
  ~TSelectDateRanges() override;

  void setClock(Clock today) { m_today = std::move(today); }
  // Loads the dates, shows the form modally, and on OK writes them and answers true.
  bool Execute(TGalleryDates &dates);
  // What the form shows now.
  TDateRangesView view() const;

private:
  QDate today() const;
  void show(const TDateRangesView &view);
  void salesChosen(int entry);
  void okClicked();
  void clearClicked();

  std::unique_ptr<Ui::TSelectDateRanges> ui;
  QButtonGroup *m_listed;
  QButtonGroup *m_expiry;
  QButtonGroup *m_sales;
  Clock m_today;
};

extern QPointer<TSelectDateRanges> SelectDateRanges;

// `ignored` is kept for the callers' sake.
bool ShowSelectDateRanges(TGalleryDates &dates, int ignored);

}  // namespace kivo
