/*
 * Dresses up the form's heading labels and icon as the dialog is built, then runs it from the
 * stack, so it is gone once closed.
 */
#include "exchange/AboutBox.h"

#include "ui_AboutBox.h"

#include <QApplication>
#include <QStyle>

namespace kivo::phototransfer {

TfAbout::TfAbout(QWidget *parent) : QDialog(parent), ui(new Ui::TfAbout) {
  ui->setupUi(this);
  QFont big = ui->lPhoto->font();
  big.setPointSize(big.pointSize() * 2);
  big.setBold(true);
  for (QLabel *l : {ui->lPhoto, ui->lTransfer, ui->lUtility})
    l->setFont(big);
  // Without a window icon the style's floppy disk picture stands in.
  const QIcon icon =
      QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_DriveFDIcon) : QApplication::windowIcon();
  ui->ProgramIcon->setPixmap(icon.pixmap(48, 48));
  connect(ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TfAbout::~TfAbout() = default;

void ShowAbout(QWidget *parent) {
  TfAbout box(parent);
  box.exec();
}

}  // namespace kivo::phototransfer

#include "moc_AboutBox.cpp"
