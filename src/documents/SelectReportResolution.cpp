/*
 * Asks for a width and a height through the dialogs service and, separately, supplies the Qt form
 * that can answer on screen. ShowSelectReportResolution packs both numbers into a prompt; the
 * handler registered under the same kind copies them into the form, runs it and returns the edited
 * fields. The kind string and field names must match on both sides, and registration has to come
 * before this form can be used.
 */
#include "documents/SelectReportResolution.h"

#include "ui_SelectReportResolution.h"

#include "common/Dialogs.h"
#include "ui/WidgetDialogs.h"

namespace kivo {

namespace SelectReportResolution_ {

const QString kKind = QStringLiteral("TfSelectReportResolution");

}  // namespace SelectReportResolution_

TfSelectReportResolution::TfSelectReportResolution(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfSelectReportResolution>()) {
  ui->setupUi(this);
}

TfSelectReportResolution::~TfSelectReportResolution() = default;

void TfSelectReportResolution::SetResolution(int width, int height) {
  ui->seWidth->setValue(width);
  ui->seHeight->setValue(height);
}

int TfSelectReportResolution::ResolutionWidth() const { return ui->seWidth->value(); }
int TfSelectReportResolution::ResolutionHeight() const { return ui->seHeight->value(); }

bool ShowSelectReportResolution(int &width, int &height) {
  Prompt p;
  p.kind = SelectReportResolution_::kKind;
  p.caption = QCoreApplication::translate("TfSelectReportResolution", "Select Resolution");
  p.buttons = OkCancel;
  p.fields = {{QStringLiteral("Width"), width}, {QStringLiteral("Height"), height}};
  const Answer a = dialogs().ask(p);
  if (a.button != Ok) {
    return false;
  }
  // A field absent from the answer keeps the caller's number: starting from 800, an answer without
  // Width leaves width at 800. On Cancel neither reference is touched.
  width = a.fields.value(QStringLiteral("Width"), width).toInt();
  height = a.fields.value(QStringLiteral("Height"), height).toInt();
  return true;
}

void registerSelectReportResolutionForm() {
  registerPromptForm(SelectReportResolution_::kKind, [](const Prompt &p, QWidget *parent) {
    TfSelectReportResolution form(parent);
    form.SetResolution(p.fields.value(QStringLiteral("Width")).toInt(),
                       p.fields.value(QStringLiteral("Height")).toInt());
    Answer a;
    a.button = form.exec() == QDialog::Accepted ? Ok : Cancel;
    a.fields = {{QStringLiteral("Width"), form.ResolutionWidth()}, {QStringLiteral("Height"), form.ResolutionHeight()}};
    return a;
  });
}

}  // namespace kivo

#include "moc_SelectReportResolution.cpp"
