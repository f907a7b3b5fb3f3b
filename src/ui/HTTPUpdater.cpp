// The self-update's download window.
#include "ui/HTTPUpdater.h"

#include "ui_HTTPUpdater.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>

namespace kivo {

// Runs one HTTP request at a time behind a modal progress window. The public calls each wrap a
// fetch in during(), which resets the window, shows it, waits for the request and hides it again.
// Meanwhile the fetcher's signals drive the bar and the status text, and m_busy makes closing the
// window mean cancelling. The outcome comes back as a bool with its reason in m_error, which the
// callers turn into an exception or an empty result.
TfHTTPUpdater::TfHTTPUpdater(QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TfHTTPUpdater>()), m_fetch(new THttpFetch(this)) {
  m_ui->setupUi(this);
  setObjectName(QStringLiteral("fHTTPUpdater"));
  // The other windows stay disabled while a request runs: nothing else may start meanwhile.
  setWindowModality(Qt::ApplicationModal);
  connect(m_ui->bCancel, &QPushButton::clicked, this, &TfHTTPUpdater::CancelClick);
  // An unknown size gives a maximum of 0, and with the minimum also 0 Qt draws a moving busy bar
  // instead of a percentage.
  connect(m_fetch, &THttpFetch::started, this,
          [this](qint64 total) { m_ui->ProgressBar1->setMaximum(total > 0 ? int(qMin<qint64>(total, INT_MAX)) : 0); });
  connect(m_fetch, &THttpFetch::progress, this, [this](qint64 received, qint64 total) {
    if (total > 0) {
      m_ui->ProgressBar1->setMaximum(int(qMin<qint64>(total, INT_MAX)));
      m_ui->ProgressBar1->setValue(int(qMin(received, total)));
    }
    m_ui->lStatus->setText(ProgressText(received, total));
  });
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// full type to delete it.
TfHTTPUpdater::~TfHTTPUpdater() = default;

QString TfHTTPUpdater::ProgressText(qint64 received, qint64 total) {
  // A negative total means the size is unknown and is shown as 0: 512 and -1 give "512 of 0
  // downloaded".
  return QStringLiteral("%1 of %2 downloaded").arg(received).arg(total < 0 ? 0 : total);
}

bool TfHTTPUpdater::during(const std::function<bool()> &request) {
  m_error.clear();
  m_busy = true;
  m_ui->lStatus->setText(QStringLiteral("Connecting..."));
  m_ui->ProgressBar1->setRange(0, 100);
  m_ui->ProgressBar1->setValue(0);
  show();
  raise();
  const bool ok = request();
  // Cleared before hiding, so a later close or Escape takes the normal dialog path.
  m_busy = false;
  hide();
  return ok;
}

QByteArray TfHTTPUpdater::GetText(const QString &url) {
  QByteArray body;
  if (!during([&] { return m_fetch->GetText(url, body, m_error); }))
    throw THTTPError(m_error.toStdString());
  return body;
}

QString TfHTTPUpdater::Download(const QString &url, const QString &file) {
  if (!during([&] { return m_fetch->Download(url, file, m_error); }))
    return QString();
  return file;
}

QDateTime TfHTTPUpdater::LastModified(const QString &url) {
  QDateTime modified;
  if (!during([&] { return m_fetch->LastModified(url, modified, m_error); }))
    throw THTTPError(m_error.toStdString());
  return modified;
}

// Escape and the window's close box cancel the transfer; the window closes when it ends.
void TfHTTPUpdater::reject() {
  if (m_busy)
    CancelClick();
  else
    QDialog::reject();
}

void TfHTTPUpdater::closeEvent(QCloseEvent *event) {
  if (m_busy) {
    CancelClick();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace kivo

#include "moc_HTTPUpdater.cpp"
