// The "Email Sender" window.
#include "documents/EmailSender.h"

#include "ui_EmailSender.h"

#include "ui/ViewText.h"

#include <QScrollBar>

namespace kivo {

namespace {
// The gauge counts in KiB above this, so a large message fits its int range.
constexpr qint64 kGaugeLimit = 1 << 30;
int gaugeUnits(qint64 bytes, qint64 max) { return int(max > kGaugeLimit ? bytes / 1024 : bytes); }
}  // namespace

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

void TfEmailSender::ShowErrors(const QString &text) { ViewTextString(text, false); }

QString TfEmailSender::LogText() const { return ui->Memo1->toPlainText(); }

void registerEmailSenderForm() {
  SetSenderWindowFactory([]() -> std::unique_ptr<SenderWindow> {
    // No parent: the window lives for one send, whichever window started it.
    return std::make_unique<TfEmailSender>();
  });
}

}  // namespace kivo

#include "moc_EmailSender.cpp"
