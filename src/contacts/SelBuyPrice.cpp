// The price range chooser.
#include "contacts/SelBuyPrice.h"

#include "ui_SelBuyPrice.h"

#include "common/Dialogs.h"
#include "data/contacts/SelectionRules.h"
#include "ui/PriceBoxes.h"
#include "ui/UsefulUi.h"

namespace kivo {

// A modal dialog for editing a price range held in two text boxes. Execute fills the boxes from
// the caller's range, the buttons rewrite the box text, and okClicked turns that text into m_from
// and m_to before accepting. Execute copies those two numbers into the caller's range only after
// an accepted run. ShowBuyerPrice runs it all on one kept form, so each call loads the boxes
// afresh.
QPointer<TSelectBuyerPrice> SelectBuyerPrice;

TSelectBuyerPrice::TSelectBuyerPrice(QWidget *parent) : QDialog(parent), ui(new Ui::TSelectBuyerPrice) {
  ui->setupUi(this);
  ui->edFrom->installEventFilter(this);
  ui->edTo->installEventFilter(this);
  connect(ui->btn15, &QPushButton::clicked, this, [this] { percent(15); });
  connect(ui->btn20, &QPushButton::clicked, this, [this] { percent(20); });
  connect(ui->btn25, &QPushButton::clicked, this, [this] { percent(25); });
  connect(ui->btnIncrease, &QPushButton::clicked, this, [this] { step(2000); });
  connect(ui->btnDecrease, &QPushButton::clicked, this, [this] { step(-2000); });
  connect(ui->btnClear, &QPushButton::clicked, this, [this] {
    ui->edFrom->setText(QStringLiteral("0"));
    ui->edTo->setText(QString::number(kHighestPrice));
    okClicked();
  });
  connect(ui->OKBtn, &QPushButton::clicked, this, &TSelectBuyerPrice::okClicked);
}

TSelectBuyerPrice::~TSelectBuyerPrice() = default;

bool TSelectBuyerPrice::eventFilter(QObject *watched, QEvent *event) {
  // Acts only when the focus goes to another control. The event is still passed on, so the box
  // does its own focus handling.
  if ((watched == ui->edFrom || watched == ui->edTo) && leavesForAnotherControl(event))
    priceBoxLeft(static_cast<QLineEdit *>(watched), ui->cbAddThousands->isChecked());
  return QDialog::eventFilter(watched, event);
}

// The upper price comes from the lower one alone, and whatever the To box held is overwritten.
void TSelectBuyerPrice::percent(int p) {
  if (const std::optional<qint64> from = priceBoxNumber(ui->edFrom))
    ui->edTo->setText(QString::number(priceToByPercent(*from, p)));
}

// Both boxes are read before either is written, so one unreadable box leaves both as they were.
void TSelectBuyerPrice::step(qint64 s) {
  std::optional<qint64> from = priceBoxNumber(ui->edFrom);
  if (!from)
    return;
  std::optional<qint64> to = priceBoxNumber(ui->edTo);
  if (!to)
    return;
  widenPriceRange(*from, *to, s);
  ui->edFrom->setText(QString::number(*from));
  ui->edTo->setText(QString::number(*to));
}

// The dialog stays open until both boxes convert, so m_from and m_to are set as a pair.
void TSelectBuyerPrice::okClicked() {
  const std::optional<std::int32_t> from = priceBoxRangeValue(ui->edFrom);
  if (!from)
    return;
  const std::optional<std::int32_t> to = priceBoxRangeValue(ui->edTo);
  if (!to)
    return;
  m_from = *from;
  m_to = *to;
  accept();
}

bool TSelectBuyerPrice::Execute(TNumRange &range) {
  ui->edFrom->setText(QString::number(range.From));
  ui->edTo->setText(QString::number(range.To));
  ui->cbBelow100->setChecked(range.Mode == 3);
  if (exec() != QDialog::Accepted)
    return false;
  applyPriceBoxes(range, m_from, m_to, ui->cbBelow100->isChecked());
  return true;
}

bool ShowBuyerPrice(TNumRange &range, int /*ignored*/) { return CheckAndCreateForm(SelectBuyerPrice)->Execute(range); }

}  // namespace kivo

#include "moc_SelBuyPrice.cpp"
