// "Email Sender": the log, the progress in bytes and "Abort" of a mail being sent by SMTP. The
// mail sender (mail/MailSending.h) drives it; install() makes it the sender's window.
#pragma once

#include "mail/MailSending.h"

#include <QDialog>
#include <QList>

#include <memory>

class QAbstractButton;

namespace Ui {
class TfEmailSender;
}

namespace kivo {

class TfEmailSender : public QDialog, public SenderWindow {
  Q_OBJECT
public:
  explicit TfEmailSender(QWidget *parent = nullptr);
  ~TfEmailSender() override;

  void Open() override;
  void AddLog(const QString &line) override;
  void SetGaugeVisible(bool visible) override;
  void SetGaugeMax(qint64 bytes) override;
  void SetGaugePosition(qint64 bytes) override;
  void Close() override;
  void ShowErrors(const QString &text) override;
  // Through the job runner: this window stays as it is, live, its Abort and close box cancelling.
  void RunSend(SendFeed &feed, const std::function<void(ProgressSink &)> &work) override;

  QString LogText() const;

private:
  std::unique_ptr<Ui::TfEmailSender> ui;
  qint64 m_max = 0;
};

// A send's SMTP work run by the job runner on a worker thread while `live` (when shown: left as it
// is) keeps painting and taking input: `feed` handed to `target` as it comes and at the end,
// the `cancel` buttons and the window's close box cancelling the work's progress.
void runSendWithLive(SendFeed &feed, SenderWindow &target, QWidget *live, const QList<QAbstractButton *> &cancel,
                     const std::function<void(ProgressSink &)> &work);

// Makes "Email Sender" the window of every send; the documents' install() calls this.
void registerEmailSenderForm();

}  // namespace kivo
