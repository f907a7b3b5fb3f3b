// "Email Sender": the log, the progress in bytes and "Abort" of a mail being sent by SMTP. The
// mail sender (mail/MailSending.h) drives it; install() makes it the sender's window.
#pragma once

#include "mail/MailSending.h"

#include <QDialog>

#include <memory>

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

  QString LogText() const;

private:
  std::unique_ptr<Ui::TfEmailSender> ui;
  qint64 m_max = 0;
};

// Makes "Email Sender" the window of every send; the documents' install() calls this.
void registerEmailSenderForm();

}  // namespace kivo
