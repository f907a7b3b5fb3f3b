// "Save File Type".
#include "listings/IManSave.h"

#include "ui_IManSave.h"

#include "ui/UsefulUi.h"

namespace kivo {

// Asks for the file type in a small modal dialog and hands the answer back as a Choice, which the
// caller tests for Cancelled first.
QPointer<TIManSave> IManSave;

TIManSave::TIManSave(QWidget *parent) : QDialog(parent), ui(new Ui::TIManSave) {
  ui->setupUi(this);
  RGFileType = ui->RGFileType;
  rbJpeg = ui->rbJpeg;
  rbBmp = ui->rbBmp;
  connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TIManSave::~TIManSave() = default;

TIManSave::Choice TIManSave::Execute() {
  if (exec() != QDialog::Accepted)
    return Cancelled;
  // Jpeg is the answer whenever the bitmap button is not checked.
  return rbBmp->isChecked() ? Bitmap : Jpeg;
}

TIManSave::Choice ShowIManSave() { return CheckAndCreateForm(IManSave)->Execute(); }

}  // namespace kivo

#include "moc_IManSave.cpp"
