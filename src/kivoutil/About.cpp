// The about box: the zip library and where it comes from.
#include "kivoutil/About.h"

#include "ui_About.h"

#include <QDesktopServices>
#include <QUrl>

namespace kivo::kivoutil {

// Runs the about box modally from the stack and turns the address labels into links that open
// through the desktop's default handler.
void ShowAbout(QWidget *parent) {
  QDialog dialog(parent);
  Ui::TfAbout ui;
  ui.setupUi(&dialog);
  for (QLabel *link : {ui.lbZipUrl, ui.lbInfoZipUrl}) {
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    link->setCursor(Qt::PointingHandCursor);
    QObject::connect(link, &QLabel::linkActivated, link,
                     [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });
    // The label's plain text serves as both target and caption, so it is read before the markup
    // replaces it.
    link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(link->text()));
  }
  QObject::connect(ui.bbClose, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.exec();
}

}  // namespace kivo::kivoutil
