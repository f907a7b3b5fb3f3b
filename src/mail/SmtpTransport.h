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

// How long a new account waits: to connect, for each reply of the conversation, and for the reply
// to the end of a message, which RFC 5321 puts at ten minutes (the server may still be checking
// what it took). The program keeps these; a test may shorten them.
struct SmtpWaits {
  int ConnectSeconds = 30;
  int ReplySeconds = 60;
  int DataEndSeconds = 600;
};
SmtpWaits &DefaultSmtpWaits();

struct SmtpAccount {
  QString Server;  // "host" or "host:port"; port 25 (465 with TLS) when not given
  QString User;
  QString Password;  // authentication only when not empty
  SmtpSecurity Security = SmtpSecurity::StartTls;
  QString CAFile;  // an office's own authority, beside the system's
  int ConnectTimeoutSeconds = DefaultSmtpWaits().ConnectSeconds;
  int ReplyTimeoutSeconds = DefaultSmtpWaits().ReplySeconds;  // also a stalled upload of the message
  int DataEndTimeoutSeconds = DefaultSmtpWaits().DataEndSeconds;
  int LowSpeedSeconds = DefaultSmtpWaits().ReplySeconds;  // below one byte a second this long ends the transfer
};

// What an unknown outcome says (SmtpResult::Unknown's Error holds it).
inline constexpr char kOutcomeUnknown[] = "whether it was delivered is not known";
QString OutcomeUnknownText(const QString &server, bool aborted, int waitedSeconds);

// The account of a record (host, user, password) with [Email] Security and CAFile of "kivo.ini".
SmtpAccount AccountFromSettings(const QString &server, const QString &user, const QString &password);

struct SmtpResult {
  // Unknown: the message went to the server, whose answer never came (timed out, cut or aborted
  // after the end of the message): it may have been delivered.
  enum Kind { Sent, RecipientRefused, SenderRefused, Aborted, Failed, Unknown };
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
