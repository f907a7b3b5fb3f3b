// The text viewer and its entry function.
#include "ui/ViewText.h"

#include "ui_ViewText.h"

namespace kivo {

TfVewTextFile::TfVewTextFile(QWidget *parent) : QDialog(parent), ui(new Ui::TfVewTextFile) { ui->setupUi(this); }

TfVewTextFile::~TfVewTextFile() = default;

// Plain text: a log line that looks like markup must show as written.
void TfVewTextFile::SetText(const QString &text) { ui->reText->setPlainText(text); }

QString TfVewTextFile::Text() const { return ui->reText->toPlainText(); }

TfVewTextFile *ViewTextString(const QString &text, bool modal, QWidget *parent) {
  auto *form = new TfVewTextFile(parent);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->SetText(text);
  if (modal) {
    form->exec();
    return nullptr;
  }
  form->show();
  return form;
}

}  // namespace kivo

#include "moc_ViewText.cpp"
