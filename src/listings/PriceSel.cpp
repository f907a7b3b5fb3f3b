// The Gallery's price dialog.
#include "listings/PriceSel.h"

#include "ui_PriceSel.h"

#include "data/contacts/SelectionRules.h"
#include "data/listings/GallerySelections.h"
#include "ui/PriceBoxes.h"
#include "ui/UsefulUi.h"

namespace kivo {

// Becomes null by itself when the form is deleted, so ShowPriceSelect never holds on to a dead
// form.
QPointer<TPriceSelect> PriceSelect;

TPriceSelect::TPriceSelect(QWidget *parent) : QDialog(parent), ui(new Ui::TPriceSelect) {
  ui->setupUi(this);
  // The boxes report to this dialog's eventFilter, which tidies a price when the user leaves the
  // box.
  for (QLineEdit *box : {ui->LPriceFrom, ui->LPriceTo, ui->SPriceFrom, ui->SPriceTo})
    box->installEventFilter(this);
  const std::pair<QPushButton *, int> listed[] = {{ui->btnL15, 15}, {ui->btnL20, 20}, {ui->btnL25, 25}};
  // p = p gives each lambda its own copy of the percentage, independent of the loop variable.
  for (const auto &[button, p] : listed)
    connect(button, &QPushButton::clicked, this, [this, p = p] { percent(ui->LPriceFrom, ui->LPriceTo, p); });
  const std::pair<QPushButton *, int> sold[] = {{ui->btnS15, 15}, {ui->btnS20, 20}, {ui->btnS25, 25}};
  for (const auto &[button, p] : sold)
    connect(button, &QPushButton::clicked, this, [this, p = p] { percent(ui->SPriceFrom, ui->SPriceTo, p); });
  connect(ui->btnClear, &QPushButton::clicked, this, [this] {
    for (QLineEdit *from : {ui->LPriceFrom, ui->SPriceFrom})
      from->setText(QStringLiteral("0"));
    for (QLineEdit *to : {ui->LPriceTo, ui->SPriceTo})
      to->setText(QString::number(kHighestPrice));
    // Clearing also closes the dialog as accepted: the widest ranges, 0 to kHighestPrice, are read
    // back the same way as typed ones.
    okClicked();
  });
  connect(ui->OKBtn, &QPushButton::clicked, this, &TPriceSelect::okClicked);
}

TPriceSelect::~TPriceSelect() = default;

bool TPriceSelect::eventFilter(QObject *watched, QEvent *event) {
  if (auto *box = qobject_cast<QLineEdit *>(watched); box && leavesForAnotherControl(event))
    priceBoxLeft(box, ui->cbAddThousands->isChecked());
  // The event is always passed on, so the box still handles leaving in the normal way.
  return QDialog::eventFilter(watched, event);
}

void TPriceSelect::percent(QLineEdit *from, QLineEdit *to, int p) {
  // Without a readable "from" price the "to" box keeps its text.
  if (const std::optional<qint64> f = priceBoxNumber(from))
    to->setText(QString::number(priceToByPercent(*f, p)));
}

void TPriceSelect::okClicked() {
  // All four boxes are read into a local array first. If one gives no value, the dialog stays open
  // and m_boxes keeps its earlier prices, never a mix of old and new.
  std::int32_t read[4];
  QLineEdit *const boxes[] = {ui->LPriceFrom, ui->LPriceTo, ui->SPriceFrom, ui->SPriceTo};
  for (int i = 0; i < 4; ++i) {
    const std::optional<std::int32_t> n = priceBoxRangeValue(boxes[i]);
    if (!n)
      return;
    read[i] = *n;
  }
  std::copy(std::begin(read), std::end(read), std::begin(m_boxes));
  accept();
}

bool TPriceSelect::Execute(TNumRange &listRange, TNumRange &saleRange) {
  if (exec() != QDialog::Accepted)
    return false;
  // m_boxes follows the order set in okClicked: 0 and 1 are the listed from and to, 2 and 3 the
  // sold ones. A cancelled dialog leaves both ranges untouched.
  applyGalleryPrices(listRange, m_boxes[0], m_boxes[1], ui->cbBelow100->isChecked(), saleRange, m_boxes[2], m_boxes[3]);
  return true;
}

bool ShowPriceSelect(TNumRange &listRange, int /*ignored*/, TNumRange &saleRange, int /*ignoredToo*/) {
  return CheckAndCreateForm(PriceSelect)->Execute(listRange, saleRange);
}

}  // namespace kivo

#include "moc_PriceSel.cpp"
