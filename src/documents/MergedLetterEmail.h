// Merged letters by e-mail: each selection row's letter sent to its addressee as its own message
// and logged as a letter activity, with an optional countdown between messages, and afterwards
// the rows e-mailed taken out of the selection so that the rest can be printed.
//
//   TMergedLetterMailer mailer(letterFile, *ReportDS());
//   mailer.EmailAll();                       // asks, sends, asks whether to drop the rows sent
//
// Plain-text templates (".txt") are merged here; a rich-text letter is the letter writer's document,
// merged by the writer for each row and sent as HTML with its pictures inline.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTextDocument;

namespace kivo {

class MimeMessage;
class TReportDS;
namespace db {
class Dataset;
}

class TMergedLetterMailer {
public:
  // The sender is the current salesperson's full address, else the settings' address; the
  // account is the settings' one.
  TMergedLetterMailer(const QString &letterFile, TReportDS &report);

  QString FromAddress;
  QString SmtpHost;
  QString SmtpUser;
  QString SmtpPassword;
  // Remembered between "Email All" runs of this mailer.
  QString Subject;
  int DelaySeconds = 0;
  QStringList Attachments;

  // What the screens do; tests put their own in.
  std::function<bool(int seconds)> Countdown;                           // false: abort
  std::function<bool(QString &subject, int &seconds)> AskSubjectDelay;  // false: cancelled
  std::function<bool(MimeMessage &message, QString &error)> Send;       // false with the error
  // The letter writer's hooks. RichLetter: the letter merged for the current row, sent as HTML
  // (unset: the plain-text template merged here). RowChanged: the current row changed (the writer
  // merges it and shows its place). LogLetter: logs one sent letter (unset: a letter activity of
  // the addressee and the row).
  std::function<const QTextDocument *()> RichLetter;
  std::function<void()> RowChanged;
  std::function<void(const QString &description)> LogLetter;

  // The sender as on creation: the current salesperson's full address, else the settings' one.
  void ReadSender();

  // The addressee's table for the current selection row: the listing's vendor for listing rows,
  // else the contact.
  db::Dataset &RecipientDataset();
  // Its full address (name and address) when it has one, else its bare e-mail address.
  QString RecipientAddress();
  // Whether the address holds one usable mailbox (the check is on the address inside a full one).
  static bool AddressPasses(const QString &text, bool noBlanks);
  // The template merged for the current selection row. EInOutError, db::DbError pass on.
  QString MergedText();

  // Sends the current row's letter with the subject; logs it when sent. False with the error.
  bool SendMergedLetter(const QString &subject, QString &error);
  // "Email": the current row's letter after asking.
  void EmailCurrent();
  // "Email All": every row with an address, then the question about the rows sent.
  void EmailAll();
  // Whether any letter was sent.
  bool Done() const { return m_done; }

private:
  // The letter's activity; for a letter whose outcome is not known, saying so.
  void logLetter(bool outcomeUnknown = false);

  QString m_letterFile;
  TReportDS &m_report;
  QString m_template;
  bool m_templateRead = false;
  bool m_done = false;
};

// The description an e-mailed letter is logged with: "Email: " and the file's name without folder
// and extension, lower case with its first character upper case.
QString EmailedLetterDescription(const QString &letterFile);

// E-mails the letters of the selection rows the caller prepared: a plain-text template merged
// over `report` (or the start-up's report module); a rich-text one merged by the letter writer,
// unshown, over the start-up's report module (where the writer finds its data, as for printing).
void EmailMergedLetters(const QString &letterFile, TReportDS *report);

}  // namespace kivo
