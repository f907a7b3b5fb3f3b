// Sending a message to an SMTP server through libcurl, one blocking call per message on whatever
// thread calls it (the mail sender runs it off the GUI thread). Each command is paired with its
// reply, so a refusal names the exact recipient; AUTH lines never reach the log.
//
//   SmtpTransport smtp(account);
//   smtp.SetLog([](const QString &line) { ... });          // called on the sending thread
//   const SmtpResult r = smtp.Send(envelope, wireBytes);   // Abort() from any thread ends it
#pragma once

#include "mail/MimeMessage.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace kivo::mail {

// [Email] Security: how the connection is protected.
enum class SmtpSecurity { StartTls, Tls, None };
// "STARTTLS" (also for an empty or unknown value), "TLS" or "None", without regard to case.
SmtpSecurity SecurityFromText(const QString &text);
QString SecurityText(SmtpSecurity security);

struct SmtpAccount {
  QString Server;  // "host" or "host:port"; port 25 (465 with TLS) when not given
  QString User;
  QString Password;  // authentication only when not empty
  SmtpSecurity Security = SmtpSecurity::StartTls;
  QString CAFile;  // an office's own authority, beside the system's
  int ConnectTimeoutSeconds = 30;
  int ReplyTimeoutSeconds = 60;
  int LowSpeedSeconds = 60;  // below one byte a second this long ends the transfer
};

// The account of a record (host, user, password) with [Email] Security and CAFile of "kivo.ini".
SmtpAccount AccountFromSettings(const QString &server, const QString &user, const QString &password);

struct SmtpResult {
  enum Kind { Sent, RecipientRefused, SenderRefused, Aborted, Failed };
  Kind Outcome = Failed;
  QString Error;    // what is shown; for a refused recipient "Invalid recipient <address>: " + reply
  QString Address;  // the refused recipient
  bool ok() const { return Outcome == Sent; }
};

class SmtpTransport {
public:
  explicit SmtpTransport(const SmtpAccount &account);
  ~SmtpTransport();  // closes the connection
  SmtpTransport(const SmtpTransport &) = delete;
  SmtpTransport &operator=(const SmtpTransport &) = delete;

  // Called on the sending thread with each line of the conversation (AUTH masked) and each of
  // libcurl's notes.
  void SetLog(std::function<void(const QString &)> log);
  // Bytes of the message sent so far, and the whole.
  void SetProgress(std::function<void(qint64, qint64)> progress);

  // Sends one message to the envelope's recipients over the open connection (opened when needed).
  // Every recipient is offered one at a time; the first refusal ends the attempt before DATA.
  SmtpResult Send(const Envelope &envelope, const QByteArray &message);
  // Closes the connection; a Send under way ends as Aborted. Safe from any thread.
  void Abort();
  // Closes the connection (QUIT).
  void Disconnect();

private:
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace kivo::mail
