/*
 * Lets the user set a From and To date by hand, by month, by year or as the last financial year.
 * The free functions work out ranges from dates alone; the dialog feeds them its current range and
 * puts the result back through one lambda. Changes run both ways: a choice in a list moves the
 * dates, and a changed date moves the lists. A syncing flag keeps the lists from being worked out
 * while only one of the two dates has been set.
 */
#include "documents/DateRangeSelect.h"

#include "ui_DateRangeSelect.h"

#include "common/Dialogs.h"
#include "ui/WidgetDialogs.h"

#include <QLocale>

#include <algorithm>

namespace kivo {

namespace DateRangeSelect_ {

// Of valid dates only 29 February can be missing from another year: 29 Feb 2024 moved to 2023
// gives 28 Feb 2023.
QDate sameDayIn(const QDate &date, int year) {
  const QDate moved(year, date.month(), date.day());
  return moved.isValid() ? moved : QDate(year, date.month(), 28);
}

}  // namespace DateRangeSelect_

DateRange DateRangeForMonth(const DateRange &range, int month) {
  const QDate from(range.first.year(), month, 1);
  const QDate firstOfTo(range.second.year(), month, 1);
  return {from, QDate(firstOfTo.year(), month, firstOfTo.daysInMonth())};
}

DateRange DateRangeForYear(const DateRange &range, int year, bool monthListShown) {
  if (!monthListShown) {
    return {QDate(year, 1, 1), QDate(year, 12, 31)};
  }
  return {DateRangeSelect_::sameDayIn(range.first, year), DateRangeSelect_::sameDayIn(range.second, year)};
}

// 31 March still counts as inside the running year: on 31 March 2024 the result is 1 April 2022 to
// 31 March 2023, and a day later it is 1 April 2023 to 31 March 2024.
DateRange LastFinancialYear(const QDate &today) {
  // The year ends on 31 March: before April the one that ended is a year further back.
  const int endYear = today.month() <= 3 ? today.year() - 1 : today.year();
  return {QDate(endYear - 1, 4, 1), QDate(endYear, 3, 31)};
}

QStringList DateRangeYears(const QDate &today) {
  QStringList years;
  for (int year = today.year() - 10; year <= today.year() + 1; ++year) {
    years << QString::number(year);
  }
  return years;
}

TfDateRangeSelector::TfDateRangeSelector(const QDate &today, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfDateRangeSelector>()), m_today(today) {
  ui->setupUi(this);
  // The blank first item makes a list index equal its month number and gives the list something to
  // show when the range does not lie in one month.
  ui->cbMonth->addItem(QString());
  for (int month = 1; month <= 12; ++month) {
    ui->cbMonth->addItem(QLocale::c().monthName(month, QLocale::LongFormat));
  }
  ui->cbYear->addItem(QString());
  ui->cbYear->addItems(DateRangeYears(today));
  ui->lHeading->hide();
  // The flag mutes dateChanged for both setDate calls, so the lists are synced once from the
  // finished pair and not from a new From with an old To.
  auto apply = [this](const DateRange &range) {
    m_syncing = true;
    ui->dtFrom->setDate(range.first);
    ui->dtTo->setDate(range.second);
    m_syncing = false;
    syncLists();
  };
  // activated fires for a user's choice and not for setCurrentIndex, so syncLists can set the
  // lists without starting another change.
  connect(ui->cbMonth, &QComboBox::activated, this, [this, apply](int index) {
    if (index > 0) {
      apply(DateRangeForMonth({From(), To()}, index));
    }
  });
  connect(ui->cbYear, &QComboBox::activated, this, [this, apply](int index) {
    if (index > 0) {
      apply(DateRangeForYear({From(), To()}, ui->cbYear->itemText(index).toInt(), m_monthShown));
    }
  });
  connect(ui->bbLastFinancialYear, &QPushButton::clicked, this, [this, apply] { apply(LastFinancialYear(m_today)); });
  connect(ui->dtFrom, &QDateEdit::dateChanged, this, [this] { syncLists(); });
  connect(ui->dtTo, &QDateEdit::dateChanged, this, [this] { syncLists(); });
}

TfDateRangeSelector::~TfDateRangeSelector() = default;

void TfDateRangeSelector::Setup(const QDate &from, const QDate &to, const QString &options, const QString &heading) {
  m_monthShown = options.contains(QLatin1Char('M'));
  ui->gbFrom->setVisible(options.contains(QLatin1Char('F')));
  ui->gbTo->setVisible(options.contains(QLatin1Char('T')));
  ui->gbMonth->setVisible(m_monthShown);
  ui->gbYear->setVisible(m_monthShown || options.contains(QLatin1Char('Y')));
  ui->lHeading->setText(heading);
  m_syncing = true;
  ui->dtFrom->setDate(from);
  ui->dtTo->setDate(to);
  m_syncing = false;
  syncLists();
}

QDate TfDateRangeSelector::From() const { return ui->dtFrom->date(); }
QDate TfDateRangeSelector::To() const { return ui->dtTo->date(); }

void TfDateRangeSelector::syncLists() {
  if (m_syncing) {
    return;
  }
  const QDate from = From();
  const QDate to = To();
  const bool sameYear = from.year() == to.year();
  ui->cbMonth->setCurrentIndex(sameYear && from.month() == to.month() ? from.month() : 0);
  // Setup runs before the dialog is on screen, when isVisible would still be false; isVisibleTo
  // asks whether the group would show along with the dialog.
  if (ui->gbYear->isVisibleTo(this)) {
    // A year outside the list is not found, and -1 then becomes the blank item.
    const int item = sameYear ? ui->cbYear->findText(QString::number(from.year())) : -1;
    ui->cbYear->setCurrentIndex(std::max(0, item));
  }
}

void registerDateRangeSelectorForm() {
  registerPromptForm(QStringLiteral("TfDateRangeSelector"), [](const Prompt &p, QWidget *parent) {
    TfDateRangeSelector form(QDate::currentDate(), parent);
    form.Setup(p.fields.value(QStringLiteral("From")).toDate(), p.fields.value(QStringLiteral("To")).toDate(),
               p.fields.value(QStringLiteral("Options")).toString(),
               p.fields.value(QStringLiteral("Heading")).toString());
    Answer a;
    a.button = form.exec() == QDialog::Accepted ? Ok : Cancel;
    a.fields = {{QStringLiteral("From"), form.From()}, {QStringLiteral("To"), form.To()}};
    return a;
  });
}

}  // namespace kivo

#include "moc_DateRangeSelect.cpp"
