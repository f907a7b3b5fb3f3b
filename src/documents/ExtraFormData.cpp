/*
 * Lets the user edit a block of options text in a modal dialog reached through the dialogs
 * service. ShowExtraFromData sends the text out as a prompt field, and the handler registered here
 * passes it through the form and back as an answer.
 */
#include "documents/ExtraFormData.h"

#include "ui_ExtraFormData.h"

#include "common/Dialogs.h"
#include "ui/WidgetDialogs.h"

namespace kivo {

namespace ExtraFormData_ {

// Ties the prompt to its handler, so both must use this same value.
const QString kKind = QStringLiteral("TfExtraFormData");

}  // namespace ExtraFormData_

TfExtraFormData::TfExtraFormData(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfExtraFormData>()) {
  ui->setupUi(this);
}

TfExtraFormData::~TfExtraFormData() = default;

void TfExtraFormData::SetOptions(const QString &options) {
  QString text = options;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  ui->mOptions->setPlainText(text);
}

// The lines end CR LF, as the form's options always have.
QString TfExtraFormData::Options() const {
  QString text = ui->mOptions->toPlainText();
  // The editor gives bare LF line ends, so no CR is doubled: "a=1\nb=2" becomes "a=1\r\nb=2".
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return text;
}

bool ShowExtraFromData(QString &options) {
  Prompt p;
  p.kind = ExtraFormData_::kKind;
  p.caption = QCoreApplication::translate("TfExtraFormData", "Extra Form Data");
  p.buttons = OkCancel;
  p.fields = {{QStringLiteral("Options"), options}};
  const Answer a = dialogs().ask(p);
  if (a.button != Ok)
    return false;
  // An answer without the field leaves the text as it was.
  options = a.fields.value(QStringLiteral("Options"), options).toString();
  return true;
}

void registerExtraFormDataForm() {
  registerPromptForm(ExtraFormData_::kKind, [](const Prompt &p, QWidget *parent) {
    TfExtraFormData form(parent);
    form.SetOptions(p.fields.value(QStringLiteral("Options")).toString());
    Answer a;
    a.button = form.exec() == QDialog::Accepted ? Ok : Cancel;
    a.fields = {{QStringLiteral("Options"), form.Options()}};
    return a;
  });
}

}  // namespace kivo

#include "moc_ExtraFormData.cpp"
