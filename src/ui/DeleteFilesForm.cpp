// The "Delete Files" form and its place in the dialogs service.
#include "ui/DeleteFilesForm.h"

#include "common/Dialogs.h"
#include "ui/WidgetDialogs.h"

#include "ui_DeleteFilesForm.h"

#include <QPushButton>

namespace kivo {

// Lists the files found in a folder and reports which of four buttons was pressed. Every button
// ends in accept(), so the dialog's own result cannot tell them apart and m_answer carries the
// choice to the registered prompt handler.
TfDeleteFiles::TfDeleteFiles(QWidget *parent) : QDialog(parent), ui(new Ui::TfDeleteFiles) {
  ui->setupUi(this);
  m_answer = Cancel;
  const auto answer = [this](QPushButton *button, DlgButton result) {
    connect(button, &QPushButton::clicked, this, [this, result] {
      m_answer = result;
      accept();
    });
  };
  answer(ui->bYes, Yes);
  answer(ui->bNo, No);
  answer(ui->bRetry, Retry);
  answer(ui->bAbort, Abort);
}

TfDeleteFiles::~TfDeleteFiles() = default;

void TfDeleteFiles::SetFiles(const QString &folder, const QStringList &files) {
  ui->lFolder->setText(folder);
  ui->lbFiles->clear();
  ui->lbFiles->addItems(files);
  // Closing the form without a button leaves this value, so a reused form cannot repeat its
  // previous answer.
  m_answer = Cancel;
}

void registerDeleteFilesForm() {
  // The kind is the one maintenance/DeleteFiles.h asks by.
  registerPromptForm(QStringLiteral("TfDeleteFiles"), [](const Prompt &p, QWidget *parent) {
    TfDeleteFiles form(parent);
    form.SetFiles(p.text, p.fields.value(QStringLiteral("files")).toStringList());
    form.exec();
    Answer a;
    a.button = DlgButton(form.Answer());
    return a;
  });
}

}  // namespace kivo

#include "moc_DeleteFilesForm.cpp"
