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
  // The text and the gauge reach the screen together, in one paint: the gauge would otherwise paint
  // itself at once on a new value, and every paint of a shown window waits for the display to take
  // it (the start shows a dozen steps).
  ui->lInfo->setText(text);
  ui->Gauge1->setUpdatesEnabled(false);
  ui->Gauge1->setValue(percent);
  ui->Gauge1->setUpdatesEnabled(true);
  repaint(QRegion(ui->lInfo->geometry()) + ui->Gauge1->geometry());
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
