// The bedroom range chooser.
#include "contacts/BedsSel.h"

#include "ui_BedsSel.h"

#include "data/contacts/SelectionRules.h"
#include "ui/UsefulUi.h"

#include <QButtonGroup>

namespace kivo {

// Lets the user narrow a selection by bedrooms, through one of seven fixed choices or a pair of
// numbers. Execute turns the range into an entry index with bedroomsEntry, shows it, and on OK
// passes the index, the tick and the numbers to applyBedroomsEntry with the range. The order of
// the radio buttons in entries() is that index, so it has to stay in step with both functions.
QPointer<TBedroomsSel> BedroomsSel;

namespace BedsSel {

QList<QRadioButton *> entries(Ui::TBedroomsSel &ui) {
  return {ui.rbAny, ui.rbOne, ui.rbTwo, ui.rbOneOrTwo, ui.rbTwoOrThree, ui.rbThreeOrFour, ui.rbFourOrMore, ui.rbCustom};
}

// Position of rbCustom in entries(), counted from 0. Adding or moving a button there means
// changing this number too.
constexpr int kCustom = 7;

}  // namespace BedsSel

TBedroomsSel::TBedroomsSel(QWidget *parent) : QDialog(parent), ui(new Ui::TBedroomsSel) {
  ui->setupUi(this);
  auto *group = new QButtonGroup(this);
  const QList<QRadioButton *> entries = BedsSel::entries(*ui);
  for (int i = 0; i < entries.size(); ++i)
    group->addButton(entries[i], i);
  ui->rbAny->setChecked(true);
  ui->pnlCustom->setVisible(false);
  connect(ui->rbCustom, &QRadioButton::toggled, ui->pnlCustom, &QWidget::setVisible);
  connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  // Clear counts as OK: it selects entry 0, which is Any, and accepts, so Execute goes on to apply
  // that choice to the range.
  connect(ui->btnClear, &QPushButton::clicked, this, [this] {
    setEntry(0);
    accept();
  });
}

TBedroomsSel::~TBedroomsSel() = default;

int TBedroomsSel::entry() const {
  const QList<QRadioButton *> entries = BedsSel::entries(*ui);
  for (int i = 0; i < entries.size(); ++i)
    if (entries[i]->isChecked())
      return i;
  return 0;
}

void TBedroomsSel::setEntry(int index) { BedsSel::entries(*ui).at(index)->setChecked(true); }

bool TBedroomsSel::Execute(TNumRange &range, const QString &kind) {
  const bool listings = kind == QLatin1String("L");
  ui->cbUndefined->setVisible(listings);
  if (listings) {
    ui->cbUndefined->setText(tr("Show Properties with undefined number"));
    ui->cbUndefined->setToolTip(
        tr("<b>No Bedrooms Specified</b><br>If you tick this, it will bring up bedrooms which are not specified or "
           "are set to 0 (this is often the case for sections)"));
  } else {
    ui->cbUndefined->setText(tr("Show Contacts with undefined number"));
    ui->cbUndefined->setToolTip(QString());
  }
  ui->cbUndefined->setChecked(range.Mode == 2);
  const int shown = bedroomsEntry(range);
  // A range of its own shows its own numbers: OK alone must not change it.
  if (shown == BedsSel::kCustom) {
    ui->udFrom->setValue(range.From);
    ui->udTo->setValue(range.To);
  }
  setEntry(shown);
  // Set here as well as through the toggled signal, which stays silent when the custom button
  // already has the wanted state.
  ui->pnlCustom->setVisible(shown == BedsSel::kCustom);
  if (exec() != QDialog::Accepted)
    return false;
  applyBedroomsEntry(range, entry(), ui->cbUndefined->isChecked(), ui->udFrom->value(), ui->udTo->value());
  return true;
}

bool ShowBedroomsSel(TNumRange &range, int /*ignored*/, const QString &kind) {
  return CheckAndCreateForm(BedroomsSel)->Execute(range, kind);
}

}  // namespace kivo

#include "moc_BedsSel.cpp"
