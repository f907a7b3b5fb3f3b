// Sending an e-mail record or a ready message by SMTP through the "Email Sender" window: the
// connection question, blank and empty lists, splitting large blind-copy lists into groups,
// dropping addresses the server refuses, and the error list at the end. The window is whatever
// SetSenderWindowFactory installed (the documents' form); without one a headless log is used.
// SMTP runs on a worker thread while the caller's thread keeps handling events, so the log, the
// gauge and Abort stay live.
#pragma once

#include "common/EmailMetaData.h"
#include "mail/MimeMessage.h"
#include "mail/SmtpTransport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kivo {

// What the mail sender shows while it works ("Email Sender"). Called on the GUI thread only.
class SenderWindow {
public:
  virtual ~SenderWindow() = default;
  // Shown, not modal, with an empty log and the gauge hidden.
  virtual void Open() = 0;
  virtual void AddLog(const QString &line) = 0;
  virtual void SetGaugeVisible(bool visible) = 0;
  virtual void SetGaugeMax(qint64 bytes) = 0;
  virtual void SetGaugePosition(qint64 bytes) = 0;
  virtual void Close() = 0;
  // The error list of a finished send, shown to the user.
  virtual void ShowErrors(const QString &text) = 0;

  // The window's "Abort" calls this: the connection is dropped and the send under way fails.
  void RequestAbort() {
    if (m_abort)
      m_abort();
  }
  void SetAbortHandler(std::function<void()> handler) { m_abort = std::move(handler); }

private:
  std::function<void()> m_abort;
};

// A send whose message went to the server without its answer: whether it was delivered is not
// known, so it is neither to be reported as failed nor sent again unasked.
class MailOutcomeUnknown : public MailError {
public:
  using MailError::MailError;
};

using SenderWindowFactory = std::function<std::unique_ptr<SenderWindow>()>;
// Installs the window the senders use (an empty factory restores the headless log).
void SetSenderWindowFactory(SenderWindowFactory factory);

// Sends the record by SMTP (host, user and password from the record; security and authority from
// the settings). True when the sending finished, even with refused addresses dropped on the way;
// false when the user declined or there were no recipients. Throws MailError for a bad address,
// an unreadable attachment, or a failure of the server or connection (after closing the window).
bool SendEmail(TEmailMetaData &record);

// Sends a ready message to its From, To, Cc and Bcc mailboxes; on any failure gives back the
// error's text and returns false.
bool SendEmail_2(MimeMessage &message, const QString &host, const QString &user, const QString &password,
                 QString &error);

namespace mail {

// The blind-copy group size for a server: 45 for the host of [Email] SmallGroupsHost, else 95.
int GroupSize(const QString &smtpHost);
// An error that the sender treats as a refused recipient (text rule kept for servers' wordings).
bool IsRecipientRejection(const QString &errorText);
// An error text of a send whose message went without the server's answer (SendEmail_2's).
bool IsOutcomeUnknown(const QString &errorText);
// The address in an error text: after its first "<" up to the next ">"; empty when none.
QString AddressInError(const QString &errorText);
// Deletes the first mailbox whose address equals `address` (without regard to case); true when
// one went.
bool RemoveAddress(QList<Mailbox> &list, const QString &address);
// The text shown for the errors met while sending: the two heading lines, then the errors.
QString ErrorListText(const QStringList &errors);
// One message to its envelope over the transport's connection (opened when needed): SMTP runs on
// a worker thread while this thread handles events; the window gets the log and the gauge.
SmtpResult SendThroughWindow(SmtpTransport &smtp, SenderWindow &window, MimeMessage &message);

}  // namespace mail
}  // namespace kivo
