// "Select Date": a month calendar that answers a date as text ("5/3/2007"), for the to-do list's
// "A Date" tab and the Contact Database's last-contact date.
//
//   QString when = PopupDateWith(edit->text());   // the text unchanged when cancelled
//
// The form lives for the run and opens on the date it last showed. Today comes from the rules'
// clock (the permission object's), so tests can fix it.
#pragma once

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

namespace Ui {
class TSelDate;
}

namespace kivo {

// Day, "/", month, "/", year without leading zeros ("5/3/2007"); empty for no date.
QString SelDateText(const QDate &date);
// The text as a date: the short date format or "d/m/yyyy" (one-digit day and month); an
// invalid date when it reads as neither.
QDate ReadSelDate(const QString &text, const QDate &today);
// "January" ... "December"; empty outside 1 to 12.
QString EnglishMonthName(int month);

class TSelDate : public QDialog {
  Q_OBJECT
public:
  explicit TSelDate(QWidget *parent = nullptr);
  ~TSelDate() override;

  QDate date() const;
  void setDate(const QDate &date);
  // Month and year steps keep the day where the new month has it, else its last day
  // (29/02/2008 a year on is 28/02/2009).
  void StepMonths(int months);
  void StepYears(int years);

  // Shows the calendar modally: the chosen date as text on OK, empty on Cancel.
  QString popupDate();
  // The calendar on the text's date (today when the text is not empty but no date), then
  // popupDate; the text unchanged when cancelled.
  QString PopupDateWith(const QString &text);

private:
  void showHeading();

  std::unique_ptr<Ui::TSelDate> ui;
};

extern QPointer<TSelDate> SelDate;

// The kept form's PopupDateWith and popupDate.
QString PopupDateWith(const QString &text);
QString popupDate();

}  // namespace kivo
