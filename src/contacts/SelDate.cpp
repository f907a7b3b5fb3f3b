// The month calendar answering a date as text.
#include "contacts/SelDate.h"

#include "ui_SelDate.h"

#include "common/Global.h"
#include "data/core/StdCalcFields.h"
#include "ui/UsefulUi.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

namespace kivo {

// Shows a month calendar and hands the chosen day back as day/month/year text. The calendar's
// selected date is the only stored state: the step buttons go through setDate, and the heading and
// the answer are both read from date(). PopupDateWith reads the caller's text first, then runs
// popupDate, whose empty answer means that the dialog was cancelled. The free functions do the
// same on one kept form.
QPointer<TSelDate> SelDate;

QString SelDateText(const QDate &date) {
  if (!date.isValid())
    return QString();
  return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

// The short date format is tried first and the fixed day/month/year pattern second. A text such as
// 31/2/2007 fits the pattern but still gives an invalid QDate, so callers must test isValid.
QDate ReadSelDate(const QString &text, const QDate &today) {
  const QDate date = StrToDate(text.trimmed(), today);
  if (date.isValid())
    return date;
  // The calendar's own answer reads back whatever the short date format is.
  static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
  const auto m = dmy.match(text.trimmed());
  if (!m.hasMatch())
    return QDate();
  return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QString EnglishMonthName(int month) {
  // The names are spelled out here so that the heading stays English under any system locale.
  static const char *const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
  return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

TSelDate::TSelDate(QWidget *parent) : QDialog(parent), ui(new Ui::TSelDate) {
  ui->setupUi(this);
  ui->Calendar->setFirstDayOfWeek(Qt::Sunday);
  ui->Calendar->setSelectedDate(RuleNow().date());
  connect(ui->Calendar, &QCalendarWidget::selectionChanged, this, [this] { showHeading(); });
  connect(ui->Calendar, &QCalendarWidget::currentPageChanged, this, [this] { showHeading(); });
  connect(ui->sbPrevMonth, &QAbstractButton::clicked, this, [this] { StepMonths(-1); });
  connect(ui->sbNextMonth, &QAbstractButton::clicked, this, [this] { StepMonths(1); });
  connect(ui->sbPrevYear, &QAbstractButton::clicked, this, [this] { StepYears(-1); });
  connect(ui->sbNextYear, &QAbstractButton::clicked, this, [this] { StepYears(1); });
  connect(ui->bbOK, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QAbstractButton::clicked, this, &QDialog::reject);
  showHeading();
}

TSelDate::~TSelDate() = default;

QDate TSelDate::date() const { return ui->Calendar->selectedDate(); }

// An invalid date is ignored and the calendar keeps its selection.
void TSelDate::setDate(const QDate &date) {
  if (!date.isValid())
    return;
  ui->Calendar->setSelectedDate(date);
  ui->Calendar->setCurrentPage(date.year(), date.month());
  showHeading();
}

// QDate shortens the day where needed: 31/1/2007 one month on is 28/2/2007, and a step back from
// there gives 28/1/2007, not the 31st.
void TSelDate::StepMonths(int months) { setDate(date().addMonths(months)); }

void TSelDate::StepYears(int years) { setDate(date().addYears(years)); }

void TSelDate::showHeading() {
  const QDate d = date();
  ui->lMonth->setText(EnglishMonthName(d.month()));
  ui->lYear->setText(QString::number(d.year()));
}

QString TSelDate::popupDate() {
  showHeading();
  return exec() == QDialog::Accepted ? SelDateText(date()) : QString();
}

// Blank text skips setDate, so the calendar opens on the date it last held. On Cancel the caller
// gets its own text back exactly as given, blanks included.
QString TSelDate::PopupDateWith(const QString &text) {
  if (!text.trimmed().isEmpty()) {
    const QDate today = RuleNow().date();
    const QDate given = ReadSelDate(text, today);
    setDate(given.isValid() ? given : today);
  }
  const QString answer = popupDate();
  return answer.isEmpty() ? text : answer;
}

QString PopupDateWith(const QString &text) { return CheckAndCreateForm(SelDate)->PopupDateWith(text); }

QString popupDate() { return CheckAndCreateForm(SelDate)->popupDate(); }

}  // namespace kivo

#include "moc_SelDate.cpp"
