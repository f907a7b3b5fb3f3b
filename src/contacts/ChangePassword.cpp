// The password dialog of salesperson maintenance.
#include "contacts/ChangePassword.h"

#include "ui_ChangePassword.h"

#include "common/Dialogs.h"
#include "ui/UsefulUi.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace kivo {

// Takes a new password typed twice and gives it to the caller only when both texts match. Execute
// empties everything and runs the dialog; done compares the edits on the way out, keeps the text
// in m_accepted and clears the edits. Execute then copies m_accepted to the caller and clears it.
QPointer<TfChangePassword> fChangePassword;

TfChangePassword::TfChangePassword(QWidget *parent) : QDialog(parent), ui(new Ui::TfChangePassword) {
  ui->setupUi(this);
  ui->edPassword->installEventFilter(this);
  connect(ui->bbOK, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(ui->bbCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

TfChangePassword::~TfChangePassword() = default;

bool TfChangePassword::Execute(QString &password) {
  ui->edPassword->clear();
  ui->edVerify->clear();
  m_accepted.clear();
  ui->edPassword->setFocus();
  if (exec() != QDialog::Accepted)
    return false;
  password = m_accepted;
  m_accepted.clear();
  return true;
}

void TfChangePassword::done(int result) {
  if (result == QDialog::Accepted) {
    if (ui->edPassword->text() != ui->edVerify->text()) {
      showMessage(QStringLiteral("Passwords not identical!"));
      // Returning without QDialog::done keeps the dialog open with both texts in place.
      return;
    }
    m_accepted = ui->edPassword->text();
  }
  ui->edPassword->clear();
  ui->edVerify->clear();
  QDialog::done(result);
}

bool TfChangePassword::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ui->edPassword && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ui->edVerify->setFocus();
      // The key is consumed here. Otherwise it would go on to the dialog, where Qt lets Enter
      // press the default button before the password was typed again.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool ShowChangePassword(QString &password) { return CheckAndCreateForm(fChangePassword)->Execute(password); }

}  // namespace kivo

#include "moc_ChangePassword.cpp"
