// Sending an e-mail record or a ready message by SMTP through the "Email Sender" window: the
// connection question, blank and empty lists, splitting large blind-copy lists into groups,
// dropping addresses the server refuses, and the error list at the end. The window is whatever
// SetSenderWindowFactory installed (the documents' form); without one a headless log is used.
// The SMTP conversation of a send is a job (mail::SendBatch: no window, no question in it) that
// the window runs off its thread (SenderWindow::RunSend); questions come before it, the error list
// after it.
#pragma once

#include "common/EmailMetaData.h"
#include "common/Progress.h"
#include "mail/MimeMessage.h"
#include "mail/SmtpTransport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace kivo {

class SenderWindow;

// What a send under way has for its window: log lines and the gauge, left by the sending thread
// and handed over by the window's thread.
class SendFeed {
public:
  void Log(const QString &line);
  void GaugeVisible(bool visible);
  void GaugeMax(qint64 bytes);
  void GaugePosition(qint64 bytes);
  // Hands `window` what came since the last hand-over (the window's thread only).
  void HandTo(SenderWindow &window);

private:
  std::mutex m_mutex;
  QStringList m_lines;
  int m_visible = -1;  // -1: each of these unchanged since the last hand-over
  qint64 m_max = -1;
  qint64 m_position = -1;
};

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

  // The window's "Abort" calls this: the connection is dropped, the send under way fails and no
  // further message of the batch goes.
  void RequestAbort() {
    if (m_running)
      m_running->cancel();
    if (m_abort)
      m_abort();
  }
  void SetAbortHandler(std::function<void()> handler) { m_abort = std::move(handler); }

  // Runs `work` (a send's SMTP conversation, which touches no window) on another thread and
  // returns when it has ended, `feed` handed to this window on the way and once more at the end;
  // what `work` throws is thrown here. This one waits on the caller's thread, handing the feed over
  // every few hundredths of a second without handling the thread's events; a form overrides it to
  // run the work through the job runner, so every window paints and its Abort cancels `work`.
  virtual void RunSend(SendFeed &feed, const std::function<void(ProgressSink &)> &work);

private:
  std::function<void()> m_abort;
  ProgressState *m_running = nullptr;  // the default RunSend's, while it runs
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
// One message to its envelope over the transport's connection (opened when needed), run by the
// window's RunSend; the window gets the log and the gauge.
SmtpResult SendThroughWindow(SmtpTransport &smtp, SenderWindow &window, MimeMessage &message);

// What a batch did.
struct BatchResult {
  int sent = 0;            // messages the server took
  int total = 0;           // messages the batch was to send
  QStringList refusals;    // the server's refusals of listed addresses, each dropped and sent again
  QStringList removed;     // the addresses those refusals took off the lists
  SmtpResult failure;      // Sent unless the batch stopped on an error
  bool cancelled = false;  // stopped by its progress's cancel before a message
  bool ok() const { return !cancelled && failure.ok(); }
};

// Sends `message` to its To, Cc and Bcc lists: at once when `groupSize` is 0 (a refusal then ends
// it), else the blind copies in groups of `groupSize`, each with every To and Cc recipient, a
// refused address dropped from the lists and its group sent again. Reports the messages sent of
// the groups' count and stops before the next message once `progress` is cancelled. The log and
// gauge go to `feed`; the message's lists are left as its last group had them. Shows nothing.
BatchResult SendBatch(SmtpTransport &smtp, MimeMessage &message, int groupSize, SendFeed &feed, ProgressSink &progress);
// The failure of a batch as the user reads it: the server's or the cancel's text, and how many of
// the batch's messages had gone when it stopped more than one was to go.
QString BatchFailureText(const BatchResult &result);

}  // namespace mail
}  // namespace kivo
