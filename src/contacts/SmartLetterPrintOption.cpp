// One smart letter's print choice.
#include "contacts/SmartLetterPrintOption.h"

#include "ui_SmartLetterPrintOption.h"

#include "ui/UsefulUi.h"

#include <QPushButton>

namespace kivo {

// Asks what to do with one letter and returns the answer as a number. Each button stores its own
// answer in m_answer and closes the dialog, and Execute returns that field and ignores the dialog
// result.
QPointer<TfSmartLetterPrintOption> fSmartLetterPrintOption;

TfSmartLetterPrintOption::TfSmartLetterPrintOption(QWidget *parent)
    : QDialog(parent), ui(new Ui::TfSmartLetterPrintOption) {
  ui->setupUi(this);
  const std::pair<QPushButton *, int> buttons[] = {{ui->bPrint, slpPrint},
                                                   {ui->bPreview, slpPreview},
                                                   {ui->bPrintAll, slpPrintAll},
                                                   {ui->bSkip, slpSkip},
                                                   {ui->bSkipAll, slpSkipAll}};
  for (const auto &[button, answer] : buttons) {
    // The answer is copied into the handler because the buttons array is gone once the constructor
    // ends.
    connect(button, &QPushButton::clicked, this, [this, a = answer] {
      m_answer = a;
      accept();
    });
  }
}

TfSmartLetterPrintOption::~TfSmartLetterPrintOption() = default;

int TfSmartLetterPrintOption::Execute(const QString &fileName) {
  ui->lHeading->setText(fileName);
  // Reset on each run, as the form is kept; closing with Esc then answers slpClosed and not the
  // previous letter's choice.
  m_answer = slpClosed;
  exec();
  return m_answer;
}

int ShowSmartLetterPrintOption(const QString &fileName) {
  return CheckAndCreateForm(fSmartLetterPrintOption)->Execute(fileName);
}

}  // namespace kivo

#include "moc_SmartLetterPrintOption.cpp"
