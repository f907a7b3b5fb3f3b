// The "Email Sender" window.
#include "documents/EmailSender.h"

#include "ui_EmailSender.h"

#include "ui/JobRunner.h"
#include "ui/ViewText.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

namespace kivo {

namespace {
// The gauge counts in KiB above this, so a large message fits its int range.
constexpr qint64 kGaugeLimit = 1 << 30;
int gaugeUnits(qint64 bytes, qint64 max) { return int(max > kGaugeLimit ? bytes / 1024 : bytes); }
}  // namespace

void runSendWithLive(SendFeed &feed, SenderWindow &target, QWidget *live, const QList<QAbstractButton *> &cancel,
                     const std::function<void(ProgressSink &)> &work) {
  JobView view;
  // Only a window already on screen: the runner would show a hidden one, and hide it after.
  view.window = live && live->isVisible() ? live : nullptr;
  view.cancelButtons = cancel;
  // The conversation's lines come as they are spoken, not with the job's reports.
  QTimer handOver;
  handOver.setInterval(40);
  QObject::connect(&handOver, &QTimer::timeout, [&feed, &target] { feed.HandTo(target); });
  handOver.start();
  const auto last = qScopeGuard([&] {
    handOver.stop();
    feed.HandTo(target);
  });
  runJob(view, work);
}

TfEmailSender::TfEmailSender(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfEmailSender>()) {
  ui->setupUi(this);
  setModal(false);
  connect(ui->BitBtn1, &QPushButton::clicked, this, [this] {
    AddLog(QStringLiteral("Abort requested"));
    RequestAbort();
  });
}

TfEmailSender::~TfEmailSender() = default;

void TfEmailSender::Open() {
  ui->Memo1->clear();
  show();
  raise();
  activateWindow();
}

void TfEmailSender::AddLog(const QString &line) {
  ui->Memo1->appendPlainText(line);
  ui->Memo1->verticalScrollBar()->setValue(ui->Memo1->verticalScrollBar()->maximum());
}

void TfEmailSender::SetGaugeVisible(bool visible) { ui->Gauge1->setVisible(visible); }

void TfEmailSender::SetGaugeMax(qint64 bytes) {
  m_max = bytes;
  ui->Gauge1->setRange(0, qMax(1, gaugeUnits(bytes, bytes)));
}

void TfEmailSender::SetGaugePosition(qint64 bytes) {
  ui->Gauge1->setValue(qMin(ui->Gauge1->maximum(), gaugeUnits(bytes, m_max)));
  ui->Gauge1->repaint();
}

void TfEmailSender::Close() { hide(); }

void TfEmailSender::RunSend(SendFeed &feed, const std::function<void(ProgressSink &)> &work) {
  runSendWithLive(feed, *this, this, {ui->BitBtn1}, work);
}

// Left open beside the window that sent (this one closes at the end of the send).
void TfEmailSender::ShowErrors(const QString &text) { ViewTextString(text, false, parentWidget()); }

QString TfEmailSender::LogText() const { return ui->Memo1->toPlainText(); }

void registerEmailSenderForm() {
  SetSenderWindowFactory([]() -> std::unique_ptr<SenderWindow> {
    // The window lives for one send and belongs to the window that started it (a modal compose
    // window or letter writer, or the active one): in front of it and not blocked by it, so its
    // Abort reaches the send.
    QWidget *starter = QApplication::activeModalWidget();
    if (!starter)
      starter = QApplication::activeWindow();
    return std::make_unique<TfEmailSender>(starter);
  });
}

}  // namespace kivo

#include "moc_EmailSender.cpp"
