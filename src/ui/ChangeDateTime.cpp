// The date-and-time dialog and its entry function.
#include "ui/ChangeDateTime.h"

#include "ui/UsefulUi.h"

#include "ui_ChangeDateTime.h"

namespace kivo {

// Edits a date and time in one modal dialog. ChangeDateAndTime loads the caller's value into the
// form held here, and writes the pickers' values back only on OK. Accepting without an edit still
// drops the seconds.
QPointer<TfChangeDateAndTime> fChangeDateAndTime;

TfChangeDateAndTime::TfChangeDateAndTime(QWidget *parent) : QDialog(parent), ui(new Ui::TfChangeDateAndTime) {
  ui->setupUi(this);
  adjustSize();
}

TfChangeDateAndTime::~TfChangeDateAndTime() = default;

void TfChangeDateAndTime::SetValue(const QDateTime &value) {
  // An invalid value would give the pickers no usable date or time, so they start at the present
  // moment.
  const QDateTime v = value.isValid() ? value : QDateTime::currentDateTime();
  ui->dtpDate->setDate(v.date());
  ui->dtpTime->setTime(v.time());
}

QDateTime TfChangeDateAndTime::Value() const {
  // Seconds are not shown, so none are kept: 10:30:45 edited to 14:15 is 14:15:00.
  const QTime t = ui->dtpTime->time();
  return QDateTime(ui->dtpDate->date(), QTime(t.hour(), t.minute()));
}

bool ChangeDateAndTime(QDateTime &value) {
  TfChangeDateAndTime *form = CheckAndCreateForm(fChangeDateAndTime);
  form->SetValue(value);
  if (form->exec() != QDialog::Accepted)
    return false;
  value = form->Value();
  return true;
}

}  // namespace kivo

#include "moc_ChangeDateTime.cpp"
