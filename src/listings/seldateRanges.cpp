// The Gallery's date dialog.
#include "listings/seldateRanges.h"

#include "ui_seldateRanges.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "ui/UsefulUi.h"

#include <QButtonGroup>

namespace kivo {

// Runs a dialog of three radio groups and six date boxes, whose whole state travels as one
// TDateRangesView. Execute turns the caller's dates into a view and show puts it into the widgets;
// after acceptance view() reads them back and writeDateRanges makes the new dates. OK first checks
// the boxes, while Clear loads the cleared values and accepts at once. Date calculations take the
// current day from today(), so a given clock governs them all.
QPointer<TSelectDateRanges> SelectDateRanges;

TSelectDateRanges::TSelectDateRanges(Clock today, QWidget *parent)
    : TStdForm(parent),
      ui(new Ui::TSelectDateRanges),
      m_listed(new QButtonGroup(this)),
      m_expiry(new QButtonGroup(this)),
      m_sales(new QButtonGroup(this)),
      m_today(std::move(today)) {
  ui->setupUi(this);
  // The ids are the enum values, so view() and show() convert with a plain cast; a new choice
  // needs its button added here.
  m_listed->addButton(ui->rbListedAll, int(ListedChoice::All));
  m_listed->addButton(ui->rbListed7, int(ListedChoice::Last7Days));
  m_listed->addButton(ui->rbListed30, int(ListedChoice::Last30Days));
  m_listed->addButton(ui->rbListedYear, int(ListedChoice::LastYear));
  m_listed->addButton(ui->rbListedBetween, int(ListedChoice::Between));
  m_expiry->addButton(ui->rbExpiryAll, int(ExpiryChoice::All));
  m_expiry->addButton(ui->rbExpiryNext14, int(ExpiryChoice::Next14Days));
  m_expiry->addButton(ui->rbExpiryLast14, int(ExpiryChoice::Last14Days));
  m_expiry->addButton(ui->rbExpiryBetween, int(ExpiryChoice::Between));
  m_sales->addButton(ui->rbSales6, int(SalesChoice::Months6));
  m_sales->addButton(ui->rbSales12, int(SalesChoice::Months12));
  m_sales->addButton(ui->rbSales18, int(SalesChoice::Months18));
  m_sales->addButton(ui->rbSales24, int(SalesChoice::Years2));
  m_sales->addButton(ui->rbSales36, int(SalesChoice::Years3));
  m_sales->addButton(ui->rbSalesAll, int(SalesChoice::AllSales));
  // idClicked comes from a user's click, not from setChecked(), so show() can restore a sales
  // choice without salesChosen overwriting the date boxes.
  connect(m_sales, &QButtonGroup::idClicked, this, &TSelectDateRanges::salesChosen);
  // textEdited likewise fires for typing but not for setText(): a typed date selects "between",
  // while dates loaded by show() leave the choice alone.
  for (QLineEdit *box : {ui->LDateFrom, ui->LDateTo})
    connect(box, &QLineEdit::textEdited, this, [this] { ui->rbListedBetween->setChecked(true); });
  for (QLineEdit *box : {ui->EDateFrom, ui->EDateTo})
    connect(box, &QLineEdit::textEdited, this, [this] { ui->rbExpiryBetween->setChecked(true); });
  connect(ui->OKBtn, &QPushButton::clicked, this, &TSelectDateRanges::okClicked);
  connect(ui->btnClear, &QPushButton::clicked, this, &TSelectDateRanges::clearClicked);
  FormCreate();
}

TSelectDateRanges::~TSelectDateRanges() = default;

// An empty function tests false, which selects the system date.
QDate TSelectDateRanges::today() const { return m_today ? m_today() : QDate::currentDate(); }

TDateRangesView TSelectDateRanges::view() const {
  TDateRangesView v;
  v.listed = static_cast<ListedChoice>(m_listed->checkedId());
  v.lDateFrom = ui->LDateFrom->text();
  v.lDateTo = ui->LDateTo->text();
  v.expiry = static_cast<ExpiryChoice>(m_expiry->checkedId());
  v.eDateFrom = ui->EDateFrom->text();
  v.eDateTo = ui->EDateTo->text();
  // checkedId() is -1 when no sales choice is checked, and that is reported as None.
  v.sales = m_sales->checkedId() < 0 ? SalesChoice::None : static_cast<SalesChoice>(m_sales->checkedId());
  v.toEndOfLastMonth = ui->cbEndOfLastMonth->isChecked();
  v.sDateFrom = ui->SDateFrom->text();
  v.sDateTo = ui->SDateTo->text();
  return v;
}

void TSelectDateRanges::show(const TDateRangesView &v) {
  m_listed->button(int(v.listed))->setChecked(true);
  ui->LDateFrom->setText(v.lDateFrom);
  ui->LDateTo->setText(v.lDateTo);
  m_expiry->button(int(v.expiry))->setChecked(true);
  ui->EDateFrom->setText(v.eDateFrom);
  ui->EDateTo->setText(v.eDateTo);
  // An exclusive group cannot show "no entry" while one is checked.
  m_sales->setExclusive(false);
  // A value without a button of its own, such as None, unchecks them all.
  for (QAbstractButton *b : m_sales->buttons())
    b->setChecked(m_sales->id(b) == int(v.sales));
  // Exclusive again before the user can click, so that choosing one entry releases the other.
  m_sales->setExclusive(true);
  ui->cbEndOfLastMonth->setChecked(v.toEndOfLastMonth);
  ui->SDateFrom->setText(v.sDateFrom);
  ui->SDateTo->setText(v.sDateTo);
}

void TSelectDateRanges::salesChosen(int entry) {
  // The end-of-month tick is read at the moment of the click and shapes both dates.
  const auto [from, to] = salesBoxesFor(static_cast<SalesChoice>(entry), ui->cbEndOfLastMonth->isChecked(), today());
  ui->SDateFrom->setText(from);
  ui->SDateTo->setText(to);
}

void TSelectDateRanges::okClicked() {
  const QString bad = firstBadDateBox(view());
  if (!bad.isEmpty()) {
    showMessage(QString::fromLatin1(kBadDateMessage));
    // The check answers with a box's object name, so those names must match the form's. If none
    // matches, the message still shows and the dialog stays open.
    if (auto *box = findChild<QLineEdit *>(bad)) {
      box->setFocus();
      box->selectAll();
    }
    return;
  }
  accept();
}

void TSelectDateRanges::clearClicked() {
  // Without an entry in the INI file, the sales range goes back 12 months.
  const int back = kivoIni().readInteger(QStringLiteral("Gallery"), QStringLiteral("SalesGoBackMonths"), 12);
  show(clearedDateRanges(view(), today(), back));
  // Accepts directly, past the check in okClicked; Execute then writes the cleared view just as
  // after OK.
  accept();
}

bool TSelectDateRanges::Execute(TGalleryDates &dates) {
  // The view passed in is read before show() changes the widgets, so it holds what the form kept
  // from its last use.
  show(loadDateRanges(dates, today(), view()));
  if (exec() != QDialog::Accepted)
    return false;
  // The clock is read again after the dialog closes, so the dates are written for the day of the
  // OK, not that of the opening.
  dates = writeDateRanges(view(), today());
  return true;
}

bool ShowSelectDateRanges(TGalleryDates &dates, int /*ignored*/) {
  return CheckAndCreateForm(SelectDateRanges)->Execute(dates);
}

}  // namespace kivo

#include "moc_seldateRanges.cpp"
