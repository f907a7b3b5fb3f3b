// The offsite backup's password dialog.
#include "kivoutil/BackupPassword.h"

#include "ui_BackupPassword.h"

namespace kivo::kivoutil {

// Asks for a password in a modal dialog: Ask fills the field with the caller's text, runs the
// dialog and copies the field back on OK.
TfBackupPassword::TfBackupPassword(QWidget *parent) : QDialog(parent), ui(new Ui::TfBackupPassword) {
  ui->setupUi(this);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TfBackupPassword::~TfBackupPassword() { delete ui; }

bool TfBackupPassword::Ask(QWidget *parent, QString &password) {
  TfBackupPassword dialog(parent);
  dialog.ui->ePassword->setText(password);
  // Any other way of closing leaves the caller's password as it was.
  if (dialog.exec() != QDialog::Accepted)
    return false;
  password = dialog.ui->ePassword->text();
  return true;
}

}  // namespace kivo::kivoutil

#include "moc_BackupPassword.cpp"
