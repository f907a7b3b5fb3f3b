// The subject and delay dialog of merged e-mails.
#include "documents/EmailSubjectDelay.h"

#include "ui_EmailSubjectDelay.h"

namespace kivo {

// Asks for a subject and a delay in seconds in a dialog that lives for one call.
// ShowEmailSubjectDelay puts the caller's values into the edits, runs the dialog and reads them
// back.
TfEmailSubjectDelay::TfEmailSubjectDelay(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfEmailSubjectDelay>()) {
  ui->setupUi(this);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TfEmailSubjectDelay::~TfEmailSubjectDelay() = default;

void TfEmailSubjectDelay::SetValues(const QString &subject, int seconds) {
  ui->eSubject->setText(subject);
  ui->seDelay->setValue(seconds);
}

QString TfEmailSubjectDelay::Subject() const { return ui->eSubject->text(); }
int TfEmailSubjectDelay::Seconds() const { return ui->seDelay->value(); }

bool ShowEmailSubjectDelay(QString &subject, int &seconds) {
  TfEmailSubjectDelay dialog;
  dialog.SetValues(subject, seconds);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  // Reached only after OK, so a cancelled dialog leaves both of the caller's variables as they
  // were.
  subject = dialog.Subject();
  seconds = dialog.Seconds();
  return true;
}

}  // namespace kivo

#include "moc_EmailSubjectDelay.cpp"
