/*
 * Asks which of three contract pages to print: the prompt goes to the dialogs service, and the
 * form registered here answers it with its checked radio button, 0 standing for none.
 */
#include "documents/PrintPage.h"

#include "ui_PrintPage.h"

#include "common/Dialogs.h"
#include "ui/WidgetDialogs.h"

namespace kivo {

namespace PrintPage_ {

const QString kKind = QStringLiteral("TfPrintPage");

}  // namespace PrintPage_

TfPrintPage::TfPrintPage(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfPrintPage>()) {
  ui->setupUi(this);
}

// Defined here because deleting the form's Ui object needs its full type, which the header only
// forward-declares.
TfPrintPage::~TfPrintPage() = default;

int TfPrintPage::ChosenPage() const {
  if (ui->rbPage1->isChecked())
    return 1;
  if (ui->rbPage2->isChecked())
    return 2;
  if (ui->rbPage3->isChecked())
    return 3;
  return 0;
}

int ShowContractPrintPage() {
  Prompt p;
  p.kind = PrintPage_::kKind;
  p.caption = QCoreApplication::translate("TfPrintPage", "Print Page");
  p.buttons = OkCancel;
  const Answer a = dialogs().ask(p);
  if (a.button != Ok)
    return 0;
  const int page = a.fields.value(QStringLiteral("Page"), 0).toInt();
  // A missing field or a number outside 1 to 3 becomes 0, so callers have one value that means
  // print nothing.
  return page >= 1 && page <= 3 ? page : 0;
}

void registerPrintPageForm() {
  registerPromptForm(PrintPage_::kKind, [](const Prompt &, QWidget *parent) {
    TfPrintPage form(parent);
    Answer a;
    a.button = form.exec() == QDialog::Accepted ? Ok : Cancel;
    a.fields = {{QStringLiteral("Page"), a.button == Ok ? form.ChosenPage() : 0}};
    return a;
  });
}

}  // namespace kivo

#include "moc_PrintPage.cpp"
