// The report e-mail format dialog.
#include "documents/SelectReportEmailFormat.h"

#include "ui_SelectReportEmailFormat.h"

#include "ui/WidgetDialogs.h"

namespace kivo {

namespace {

// Returns a reference to the pointer itself, so callers can create, delete and reset the one kept
// dialog through it.
TfSelectReportEmailFormat *&keptFormat() {
  static TfSelectReportEmailFormat *form = nullptr;
  return form;
}

}  // namespace

TfSelectReportEmailFormat::TfSelectReportEmailFormat(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfSelectReportEmailFormat>()) {
  ui->setupUi(this);
}

TfSelectReportEmailFormat::~TfSelectReportEmailFormat() = default;

int TfSelectReportEmailFormat::Format() const {
  if (ui->rbHTML->isChecked())
    return 1;
  if (ui->rbJPG->isChecked())
    return 2;
  if (ui->rbWPDF->isChecked())
    return 3;
  return 0;
}

int ShowSelectEmailFormat() {
  // Created without a parent, so it lives until FreeSelectEmailFormat deletes it; the format last
  // checked stays checked for the next call.
  if (!keptFormat())
    keptFormat() = new TfSelectReportEmailFormat;
  TfSelectReportEmailFormat &form = *keptFormat();
  return form.exec() == QDialog::Accepted ? form.Format() : -1;
}

void FreeSelectEmailFormat() {
  delete keptFormat();
  // Without this reset the next ShowSelectEmailFormat would use the deleted dialog.
  keptFormat() = nullptr;
}

void registerSelectEmailFormatForm() {
  registerPromptForm(QStringLiteral("TfSelectEmailFormat"), [](const Prompt &, QWidget *) {
    const int format = ShowSelectEmailFormat();
    Answer a;
    // Format 0 is a valid choice, so only the -1 of a dialog that was not accepted becomes Cancel.
    a.button = format < 0 ? Cancel : Ok;
    a.fields = {{QStringLiteral("format"), format}};
    return a;
  });
}

}  // namespace kivo

#include "moc_SelectReportEmailFormat.cpp"
