// Merged letters by e-mail.
#include "documents/MergedLetterEmail.h"

#include "common/Dialogs.h"
#include "common/EmailMetaData.h"
#include "common/INISettingsEmail.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"
#include "db/DbError.h"
#include "documents/DelayFor.h"
#include "documents/EmailSubjectDelay.h"
#include "documents/VendaraWordProcessor.h"
#include "documents/WordPr.h"
#include "mail/HtmlEmail.h"
#include "mail/MailSending.h"
#include "mail/MimeMessage.h"

#include <QFileInfo>

namespace kivo {

namespace MergedLetterEmail_ {

// A selection row as it was when its letter went: found again by its place, never by a code
// (vendor letters carry no contact code).
struct SentLetter {
  // Kept for the list shown after the run.
  QString Address;
  db::Bookmark Row;
};

bool hasField(db::Dataset &ds, const char *name) { return ds.hasField(QString::fromLatin1(name)); }

}  // namespace MergedLetterEmail_

using namespace MergedLetterEmail_;

// Only the last extension goes: "Thank You.txt" gives "Email: thank you", and "Offer.v2.txt" gives
// "Email: offer.v2". logLetter relies on the text starting with the six characters "Email:".
QString EmailedLetterDescription(const QString &letterFile) {
  QString text = (QStringLiteral("Email: ") + QFileInfo(letterFile).completeBaseName()).toLower();
  if (text.size() > 1)
    text[0] = text[0].toUpper();
  return text;
}

// The report is held by reference and must outlive the mailer.
TMergedLetterMailer::TMergedLetterMailer(const QString &letterFile, TReportDS &report)
    : m_letterFile(letterFile), m_report(report) {
  ReadSender();
  const TIniSettingsEmail &email = kivoIni().Email();
  SmtpHost = email.SmtpServer_Handled();
  SmtpUser = email.UserID_Handled();
  SmtpPassword = email.Password_Handled();
  Countdown = ShowDelay;
  AskSubjectDelay = ShowEmailSubjectDelay;
  // The account is read from the members at each send, so changes made after construction count.
  // The function is tied to this object through its pointer: a copy of the mailer would still send
  // with the original's account.
  Send = [this](MimeMessage &message, QString &error) {
    return SendEmail_2(message, SmtpHost, SmtpUser, SmtpPassword, error);
  };
}

void TMergedLetterMailer::ReadSender() {
  FromAddress.clear();
  db::Dataset &sper = m_report.Follow(m_report.SperCurr);
  // The bare EMail field is tested although FullEmail is used, so a salesperson with no mailbox
  // falls through to the settings' address.
  if (sper.isActive() && !sper.isEmpty() && sper.hasField(QStringLiteral("FullEmail")) &&
      !sper.field(QStringLiteral("EMail")).asString().trimmed().isEmpty())
    FromAddress = sper.field(QStringLiteral("FullEmail")).asString();
  if (FromAddress.isEmpty())
    FromAddress = kivoIni().Email().GetAddress();
}

db::Dataset &TMergedLetterMailer::RecipientDataset() {
  db::Dataset &tmp = m_report.Tmp;
  const bool listingRow = tmp.isActive() && !tmp.isEmpty() && tmp.field(QStringLiteral("TypeID")).asString() == u"L";
  // The casts give both branches of the conditional the same type.
  return m_report.Follow(listingRow ? static_cast<db::Dataset &>(m_report.Vendor)
                                    : static_cast<db::Dataset &>(m_report.Contact));
}

// Empty when the addressee's table is closed or has no row.
QString TMergedLetterMailer::RecipientAddress() {
  db::Dataset &ds = RecipientDataset();
  if (!ds.isActive() || ds.isEmpty())
    return {};
  if (hasField(ds, "FullEmail"))
    return ds.field(QStringLiteral("FullEmail")).asString();
  return hasField(ds, "Email") ? ds.field(QStringLiteral("Email")).asString() : QString();
}

bool TMergedLetterMailer::AddressPasses(const QString &text, bool noBlanks) {
  // A full address holds the name, which may itself hold a comma ("Smith, John"): the check is on
  // the mailbox inside it.
  const QString address = mail::AddressOf(text);
  // When no mailbox is found inside the text, the trimmed text itself is checked.
  return CheckEmailFormCorrect(address.isEmpty() ? text.trimmed() : address, noBlanks);
}

// The file is read once per mailer, and each row merges into a fresh copy because ReplaceFields
// changes the text it is given. The flag is set only after the read, so a read that throws is
// tried again next time.
QString TMergedLetterMailer::MergedText() {
  TWordPr &letters = WordPr() ? *WordPr() : CreateWordPr();
  if (!m_templateRead) {
    letters.OpenAsText(m_letterFile, m_template);
    m_templateRead = true;
  }
  QString text = m_template;
  letters.ReplaceFields(text, &m_report);
  return text;
}

// Builds, sends, then logs, in that order. Errors while building or sending come back as text in
// `error`. The logging of a sent letter stands outside the try, so an error there reaches the
// caller as an exception and is not taken for a failed send.
bool TMergedLetterMailer::SendMergedLetter(const QString &subject, QString &error) {
  try {
    TEmailMetaData record;
    record.FromAddress = FromAddress;
    record.Subject = subject;
    // Declared outside the branch because the record points at it until BuildMessage has run.
    MimeMessage letter;
    if (RichLetter) {
      const QTextDocument *document = RichLetter();
      if (!document)
        throw MailError(QStringLiteral("There is no letter to send"));
      ConvertWPTools2Email(*document, letter);
      record.ReadyMessage = &letter;
    } else {
      QString text = MergedText();
      // NUL characters are dropped and CR LF becomes LF, so that "A\r\nB" splits into "A" and "B"
      // with no CR left on the first line.
      text.remove(QChar(0));
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      record.Body = text.split(u'\n');
    }
    record.Attachments = Attachments;
    // One addressee per message, so recipients do not see each other's addresses.
    record.ToList << RecipientAddress();
    MimeMessage message = mail::BuildMessage(record);
    if (!Send(message, error)) {
      // It may have gone: the history says so (the letter stays to be printed or checked).
      if (mail::IsOutcomeUnknown(error))
        logLetter(true);
      return false;
    }
  } catch (const MailError &e) {
    error = e.Text();
    return false;
  } catch (const db::DbError &e) {
    error = e.message();
    return false;
  } catch (const std::exception &e) {
    error = QString::fromStdString(e.what());
    return false;
  }
  // Only a letter the server took is logged: a failed one stays to be printed.
  logLetter();
  m_done = true;
  return true;
}

// Uses the LogLetter hook alone when it is set; otherwise adds the activity itself.
void TMergedLetterMailer::logLetter(bool outcomeUnknown) {
  QString description = EmailedLetterDescription(m_letterFile);
  // Replaces just the leading "Email:", so "Email: thank you" becomes "Email (outcome unknown):
  // thank you".
  if (outcomeUnknown)
    description.replace(0, 6, QStringLiteral("Email (outcome unknown):"));
  if (LogLetter) {
    LogLetter(description);
    return;
  }
  db::Dataset &recipient = RecipientDataset();
  // 0 stands for no addressee row.
  const int contact =
      recipient.isActive() && !recipient.isEmpty() ? recipient.field(QStringLiteral("Code")).asInteger() : 0;
  const int listing = m_report.Tmp.field(QStringLiteral("Listing")).asInteger();
  AddActivityNow(contact, listing, QStringLiteral("L"), false, true, description);
}

// The address is checked before anything is asked, and a refusal at either question ends it with
// nothing sent.
void TMergedLetterMailer::EmailCurrent() {
  const QString address = RecipientAddress();
  if (!AddressPasses(address, true))
    return;
  if (messageDlg(QStringLiteral("Send this letter to\n") + address, MsgType::Confirmation, YesNo) != Yes)
    return;
  QString subject;
  if (!inputQuery(QStringLiteral("Email Subject"),
                  QStringLiteral("What do you want to use as a subject for this email"), subject))
    return;
  QString error;
  if (SendMergedLetter(subject, error))
    showMessage(QStringLiteral("Email Sent"));
  else
    messageDlg(error, MsgType::Error, Ok);
}

// Walks the selection from the top, one message per row that has a usable address. An aborted
// countdown or a failed send stops the walk, but the closing question still follows, so the rows
// already sent can be taken out. Rows are deleted only after the walk, which keeps its position
// undisturbed.
void TMergedLetterMailer::EmailAll() {
  if (messageDlg(QStringLiteral("Email to all that have an Email Address?"), MsgType::Confirmation, YesNo) != Yes)
    return;
  if (!AskSubjectDelay(Subject, DelaySeconds))
    return;
  db::Dataset &rows = m_report.Tmp;
  // A selection that is already open is used as it stands.
  if (!rows.isActive())
    rows.open();
  QList<SentLetter> sent;
  for (rows.first(); !rows.eof(); rows.next()) {
    // Must come before the sending: the letter writer merges its document for the new row here,
    // and RichLetter hands out that document.
    if (RowChanged)
      RowChanged();
    const QString address = RecipientAddress();
    if (!AddressPasses(address, false))
      continue;
    // The wait comes before each message, the first included; a delay of 0 skips it.
    if (DelaySeconds != 0 && !Countdown(DelaySeconds))
      break;
    QString error;
    if (!SendMergedLetter(Subject, error)) {
      messageDlg(QStringLiteral("An Exception has occured\n") + error, MsgType::Error, Ok);
      break;
    }
    // Added only after a successful send, while the row is still the current one.
    sent.append({address, rows.bookmark()});
  }

  QStringList addresses;
  for (const SentLetter &s : sent)
    addresses << s.Address;
  // Up to six addresses are listed; seven give "To many to list (7)".
  const QString list =
      sent.size() <= 6 ? addresses.join(QStringLiteral(", ")) : QStringLiteral("To many to list (%1)").arg(sent.size());
  if (messageDlg(QStringLiteral("Emails have been sent to the following people:\n") + list +
                     QStringLiteral("\nDelete these letters (so that you can print those that remain)"),
                 MsgType::Confirmation, YesNo) != Yes)
    return;
  // Exactly the rows sent go; a row that cannot be found again is left alone.
  for (const SentLetter &s : sent)
    if (rows.gotoBookmark(s.Row))
      rows.deleteRecord();
  // The deletions moved the current row, so go back to the top and let the writer merge what is
  // there now.
  rows.first();
  if (RowChanged)
    RowChanged();
}

// The extension alone decides the route, in either case: "Offer.TXT" is merged as plain text.
// `report` is not used for a rich-text letter.
void EmailMergedLetters(const QString &letterFile, TReportDS *report) {
  if (QFileInfo(letterFile).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) != 0) {
    // A rich-text letter is merged by the letter writer (over the start-up's report module, as
    // for printing), which sends it as it would print it.
    TfVendaraWordProcessor writer;
    // A letter that does not load sends nothing.
    if (writer.Load(letterFile, true))
      writer.EmailAll();
    return;
  }
  // Without a report from the caller the shared module is used, and created if it does not exist
  // yet.
  if (!report) {
    if (!ReportDS())
      Create_ReportDS();
    report = ReportDS();
  }
  TMergedLetterMailer mailer(letterFile, *report);
  mailer.EmailAll();
}

}  // namespace kivo
