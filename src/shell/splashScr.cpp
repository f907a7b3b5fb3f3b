// The start-up splash window.
#include "shell/splashScr.h"

#include "ui_splashScr.h"

#include <QApplication>
#include <QScreen>

namespace kivo {

TSplashScreen::TSplashScreen(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), ui(new Ui::TSplashScreen) {
  ui->setupUi(this);
  setAttribute(Qt::WA_StyledBackground);
  setFixedSize(479, 251);
}

TSplashScreen::~TSplashScreen() = default;

void TSplashScreen::ShowProgress(const QString &text, int percent) {
  ui->lInfo->setText(text);
  ui->Gauge1->setValue(percent);
  ui->lInfo->repaint();
  ui->Gauge1->repaint();
  QApplication::processEvents();
}

QString TSplashScreen::InfoText() const { return ui->lInfo->text(); }

int TSplashScreen::Percent() const { return ui->Gauge1->value(); }

void TSplashScreen::showEvent(QShowEvent *event) {
  if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  QWidget::showEvent(event);
}

}  // namespace kivo

#include "moc_splashScr.cpp"
