// The price range chooser.
#include "contacts/SelBuyPrice.h"

#include "ui_SelBuyPrice.h"

#include "common/Dialogs.h"
#include "data/SelectionRules.h"
#include "ui/UsefulUi.h"

#include <QFocusEvent>

#include <limits>

namespace kivo {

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
  // Leaving a box for another control of the form; the window losing the focus leaves nothing.
  if (event->type() == QEvent::FocusOut && (watched == ui->edFrom || watched == ui->edTo)) {
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
      boxLeft(static_cast<QLineEdit *>(watched));
  }
  return QDialog::eventFilter(watched, event);
}

std::optional<qint64> TSelectBuyerPrice::number(QLineEdit *box) const {
  const std::optional<qint64> n = wholeNumber(box->text());
  if (!n)
    messageDlg(notAWholeNumberMessage(box->text()), MsgType::Error, Ok);
  return n;
}

void TSelectBuyerPrice::boxLeft(QLineEdit *box) {
  const std::optional<qint64> n = number(box);
  if (n && ui->cbAddThousands->isChecked())
    if (const qint64 price = priceInThousands(*n, true); price != *n)
      box->setText(QString::number(price));
}

void TSelectBuyerPrice::percent(int p) {
  if (const std::optional<qint64> from = number(ui->edFrom))
    ui->edTo->setText(QString::number(priceToByPercent(*from, p)));
}

void TSelectBuyerPrice::step(qint64 s) {
  std::optional<qint64> from = number(ui->edFrom);
  if (!from)
    return;
  std::optional<qint64> to = number(ui->edTo);
  if (!to)
    return;
  widenPriceRange(*from, *to, s);
  ui->edFrom->setText(QString::number(*from));
  ui->edTo->setText(QString::number(*to));
}

void TSelectBuyerPrice::okClicked() {
  // The range holds 32-bit numbers: anything beyond is refused like any other bad number.
  const auto fits = [](QLineEdit *box) -> std::optional<std::int32_t> {
    const std::optional<qint64> n = wholeNumber(box->text());
    if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max()) {
      messageDlg(notAWholeNumberMessage(box->text()), MsgType::Error, Ok);
      return std::nullopt;
    }
    return static_cast<std::int32_t>(*n);
  };
  const std::optional<std::int32_t> from = fits(ui->edFrom);
  if (!from)
    return;
  const std::optional<std::int32_t> to = fits(ui->edTo);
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
