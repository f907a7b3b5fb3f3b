// The Gallery's days-back dialog.
#include "listings/StatusSoldWithdrawn.h"

#include "ui_StatusSoldWithdrawn.h"

namespace kivo {

TfSoldWithdrawnDaysBack::TfSoldWithdrawnDaysBack(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfSoldWithdrawnDaysBack) {
  ui->setupUi(this);
  connect(ui->cbSold, &QCheckBox::toggled, this, &TfSoldWithdrawnDaysBack::updateOk);
  connect(ui->cbWithdrawn, &QCheckBox::toggled, this, &TfSoldWithdrawnDaysBack::updateOk);
  // Accepting makes Execute store the cleared ticks: Sold and Withdrawn become false while Active
  // becomes true. The disabled OK button does not matter, as accept() is called directly.
  connect(ui->btnClear, &QPushButton::clicked, this, [this] {
    ui->cbSold->setChecked(false);
    ui->cbWithdrawn->setChecked(false);
    accept();
  });
}

TfSoldWithdrawnDaysBack::~TfSoldWithdrawnDaysBack() = default;

void TfSoldWithdrawnDaysBack::updateOk() {
  ui->OKBtn->setEnabled(ui->cbSold->isChecked() || ui->cbWithdrawn->isChecked());
}

bool TfSoldWithdrawnDaysBack::Execute(TRecentSoldWithdrawn &recent) {
  // Earlier choices are loaded only when they are active; otherwise the form keeps its designed
  // defaults.
  if (recent.Active) {
    ui->cbSold->setChecked(recent.Sold);
    ui->cbWithdrawn->setChecked(recent.Withdrawn);
    ui->seDaysBack->setValue(recent.DaysBack);
  }
  // Called directly because toggled is not emitted when a box already has the value being set.
  updateOk();
  if (exec() != QDialog::Accepted)
    return false;
  // Reached only on acceptance, so a cancelled dialog leaves the caller's record untouched.
  recent.Sold = ui->cbSold->isChecked();
  recent.Withdrawn = ui->cbWithdrawn->isChecked();
  recent.DaysBack = ui->seDaysBack->value();
  recent.Active = true;
  return true;
}

bool ShowSoldWithdrawnDaysBack(TRecentSoldWithdrawn &recent) {
  TfSoldWithdrawnDaysBack form;
  return form.Execute(recent);
}

}  // namespace kivo

#include "moc_StatusSoldWithdrawn.cpp"
