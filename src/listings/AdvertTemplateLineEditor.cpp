// The template line editor.
#include "listings/AdvertTemplateLineEditor.h"

#include "ui_AdvertTemplateLineEditor.h"

namespace kivo {

TfAdvertTemplateLineEditor::TfAdvertTemplateLineEditor(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfAdvertTemplateLineEditor) {
  ui->setupUi(this);
  connect(ui->bbOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfAdvertTemplateLineEditor::~TfAdvertTemplateLineEditor() = default;

// Runs on each showing, so the user can type at once without clicking into the line.
void TfAdvertTemplateLineEditor::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  ui->dbeBodyText->setFocus();
}

// The caller's string is written only on OK and keeps its old value on Cancel. An emptied line is
// accepted like any other, so callers must expect an empty text together with true.
bool TfAdvertTemplateLineEditor::Edit(QString &text) {
  ui->dbeBodyText->setText(text);
  if (exec() != QDialog::Accepted)
    return false;
  text = ui->dbeBodyText->text();
  return true;
}

bool ShowEditAdvertTemplateLine(QString &text) {
  TfAdvertTemplateLineEditor form;
  return form.Edit(text);
}

}  // namespace kivo

#include "moc_AdvertTemplateLineEditor.cpp"
