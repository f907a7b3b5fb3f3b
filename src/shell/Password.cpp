// "Password Dialog".
#include "shell/Password.h"

#include "ui_Password.h"

#include <QGuiApplication>
#include <QScreen>

namespace kivo {

TPasswordDlg::TPasswordDlg(QWidget *parent) : QDialog(parent), ui(new Ui::TPasswordDlg) { ui->setupUi(this); }

// Defined here because unique_ptr can delete Ui::TPasswordDlg only where ui_Password.h has made
// the type complete; the header merely declares it.
TPasswordDlg::~TPasswordDlg() = default;

QLineEdit *TPasswordDlg::PasswordEdit() const { return ui->Password; }

// The base class runs first, since QDialog may place the window itself; the move afterwards then
// decides the position.
void TPasswordDlg::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  ui->Password->setFocus();
}

}  // namespace kivo

#include "moc_Password.cpp"
