// "Select Date Range" for reports that need one: From and To pickers, month and year lists and
// "Last Financial Year", shown as the report's date options ask ("F", "T", "Y", "M").
#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>

#include <memory>
#include <utility>

namespace Ui {
class TfDateRangeSelector;
}

namespace kivo {

using DateRange = std::pair<QDate, QDate>;

// Month `month` from day 1 in From's year to its last day in To's year.
DateRange DateRangeForMonth(const DateRange &range, int month);
// The same days in `year`; without the month list the whole calendar year. A day the year lacks
// (29 February) becomes the 28th, so both ends always move together.
DateRange DateRangeForYear(const DateRange &range, int year, bool monthListShown);
// The last financial year that has ended by `today` (1 April to 31 March).
DateRange LastFinancialYear(const QDate &today);
// The year list: ten years back to next year.
QStringList DateRangeYears(const QDate &today);

class TfDateRangeSelector : public QDialog {
  Q_OBJECT
public:
  explicit TfDateRangeSelector(const QDate &today, QWidget *parent = nullptr);
  ~TfDateRangeSelector() override;

  void Setup(const QDate &from, const QDate &to, const QString &options, const QString &heading);
  QDate From() const;
  QDate To() const;

private:
  void syncLists();

  std::unique_ptr<Ui::TfDateRangeSelector> ui;
  QDate m_today;
  bool m_monthShown = false;
  bool m_syncing = false;
};

void registerDateRangeSelectorForm();

}  // namespace kivo
