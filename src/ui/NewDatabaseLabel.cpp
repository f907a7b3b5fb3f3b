// The new contact label dialog.
#include "ui/NewDatabaseLabel.h"

#include "ui_NewDatabaseLabel.h"

#include "ui/UsefulUi.h"

#include <QPushButton>

namespace kivo {

// Asks for the name and short code of a new contact label. Changes in either box lead to updateOk,
// which enables OK by the rule in Acceptable; ShowNewDataBaseLabel applies the same rule again
// before it hands the values out. The dialog is kept between uses, so showEvent empties the boxes.
QPointer<TfNewDatabaseLabel> fNewDatabaseLabel;

TfNewDatabaseLabel::TfNewDatabaseLabel(QWidget *parent) : QDialog(parent), ui(new Ui::TfNewDatabaseLabel) {
  ui->setupUi(this);
  connect(ui->eLabel, &QLineEdit::textChanged, this, &TfNewDatabaseLabel::updateOk);
  connect(ui->eShort, &QLineEdit::textChanged, this, [this](const QString &text) {
    // Short codes are typed in upper case.
    if (text != text.toUpper()) {
      const int at = ui->eShort->cursorPosition();
      // setText fires textChanged again; that nested call finds upper case and goes straight to
      // updateOk. It also moves the cursor to the end, so the position is saved before and put
      // back after.
      ui->eShort->setText(text.toUpper());
      ui->eShort->setCursorPosition(at);
    }
    updateOk();
  });
  updateOk();
}

TfNewDatabaseLabel::~TfNewDatabaseLabel() = default;

bool TfNewDatabaseLabel::Acceptable(const QString &labelName, const QString &shortCode) {
  // A name of blanks alone would become a label without a description.
  if (labelName.trimmed().isEmpty())
    return false;
  const QString code = shortCode.trimmed();
  // "ABC", "ABCD" and "A*" pass, as does "*" alone; "AB" and "ABCDE" do not. Blanks at the ends
  // are not counted.
  return code.size() == 3 || code.size() == 4 || (!code.isEmpty() && code.endsWith(QLatin1Char('*')));
}

QString TfNewDatabaseLabel::labelName() const { return ui->eLabel->text().trimmed(); }

QString TfNewDatabaseLabel::shortCode() const { return ui->eShort->text().trimmed(); }

void TfNewDatabaseLabel::updateOk() { ui->bbOK->setEnabled(Acceptable(ui->eLabel->text(), ui->eShort->text())); }

void TfNewDatabaseLabel::showEvent(QShowEvent *event) {
  ui->eLabel->clear();
  ui->eShort->clear();
  QDialog::showEvent(event);
  ui->eLabel->setFocus();
}

bool ShowNewDataBaseLabel(QString &labelName, QString &shortCode) {
  TfNewDatabaseLabel *form = CheckAndCreateForm(fNewDatabaseLabel);
  // On Cancel or unacceptable input the caller's strings stay as they were.
  if (form->exec() != QDialog::Accepted || !TfNewDatabaseLabel::Acceptable(form->labelName(), form->shortCode()))
    return false;
  labelName = form->labelName();
  shortCode = form->shortCode();
  return true;
}

}  // namespace kivo

#include "moc_NewDatabaseLabel.cpp"
