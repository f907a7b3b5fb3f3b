// The countdown between merged e-mails.
#include "documents/DelayFor.h"

#include "ui_DelayFor.h"

#include <QPushButton>
#include <QTimer>

namespace kivo {

TfDelay::TfDelay(int seconds, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfDelay>()), m_tenths(seconds * 10) {
  ui->setupUi(this);
  // Counting whole tenths keeps the shown value exact however many ticks pass.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TfDelay::Tick);
  connect(ui->bbGoNow, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->bbAbort, &QPushButton::clicked, this, &QDialog::reject);
  showRemaining();
}

TfDelay::~TfDelay() = default;

// The count is lowered before the test, so 0.0 is shown for one tick and the dialog accepts on the
// next: 5 seconds start at 50 and end on the 51st tick.
void TfDelay::Tick() {
  --m_tenths;
  if (m_tenths < 0) {
    Timer1->stop();
    accept();
    return;
  }
  showRemaining();
}

void TfDelay::showRemaining() { ui->lTimeRemaining->setText(QString::number(qMax(m_tenths, 0) / 10.0, 'f', 1)); }

bool ShowDelay(int seconds) {
  TfDelay delay(seconds);
  // The constructor leaves the timer stopped; it is started here, and its ticks arrive once exec
  // runs the event loop.
  delay.Timer1->start();
  return delay.exec() == QDialog::Accepted;
}

}  // namespace kivo

#include "moc_DelayFor.cpp"
