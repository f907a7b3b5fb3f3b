// The desktop mail program: compose command lines and the unsent-message file.
#include "mail/DesktopMail.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/PrivateFolder.h"
#include "mail/MimeMessage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace kivo {

namespace {

const QString kEmail = QStringLiteral("Email");

// Trimming makes a setting of blanks count as empty, which selects the xdg tools further down.
QString mailProgram() { return kivoIni().readString(kEmail, QStringLiteral("MailProgram")).trimmed(); }

// Only the file name is tested: "/usr/bin/Thunderbird" matches, "/opt/thunderbird/run.sh" does
// not.
bool isThunderbird(const QString &program) {
  return QFileInfo(program).fileName().contains(QStringLiteral("thunderbird"), Qt::CaseInsensitive);
}

// The addresses of a list, each checked as one mailbox; blank entries are skipped.
QStringList addressesOf(const QStringList &texts) {
  QStringList out;
  for (const QString &t : texts)
    if (!t.trimmed().isEmpty())
      out << mail::RequireMailbox(t).Address;
  return out;
}

// A value inside Thunderbird's quoted -compose fields: its quote and separators cannot end it.
QString tbQuoted(QString value) {
  // A straight apostrophe would close the quoted field early, so it becomes the typographic one:
  // it's is passed on as 'it’s'.
  value.replace(u'\'', QChar(0x2019));
  return u'\'' + value + u'\'';
}

void writePrivateFile(const QString &path, const QByteArray &bytes) {
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed or short
  // write leaves an earlier file as it was. The order of the tests matters: commit() runs only
  // after every byte was accepted.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw MailError(QStringLiteral("The file \"%1\" could not be written: %2").arg(path, file.errorString()));
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void start(const mail::Command &command) {
  // Looking the program up first gives a missing one the same readable error as a failed start.
  // The process is detached, so success means it was launched, not that a message was composed.
  const QString found = QStandardPaths::findExecutable(command.Program);
  if (found.isEmpty() || !QProcess::startDetached(found, command.Arguments))
    throw MailError(QStringLiteral("The desktop mail program \"%1\" could not be started. Install a mail program "
                                   "(xdg-utils and, for example, Thunderbird) or name it in Email Options.")
                        .arg(command.Program));
}

QString programBaseName() {
  const QString path = QCoreApplication::applicationFilePath();
  const QString base = path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
  return base.isEmpty() ? QStringLiteral("kivo") : base;
}

}  // namespace

namespace mail {

// The name is the same each time, so a new unsent message replaces the one before.
QString UnsentMessageFile() { return PrivateWorkFolder(QStringLiteral("Email")) + programBaseName() + u".eml"; }

Command ComposeCommand(const TEmailMetaData &record, const QString &program, const QString &bodyFile) {
  // The lists are checked before the program is looked at, so a bad address throws whichever
  // command would be built.
  const QStringList to = addressesOf(record.ToList);
  const QStringList cc = addressesOf(record.CcList);
  const QStringList bcc = addressesOf(record.BccList);
  const QString subject = CleanHeaderValue(record.Subject);
  Command c;
  if (!program.isEmpty() && isThunderbird(program)) {
    c.Program = program;
    QStringList fields;
    if (!to.isEmpty())
      fields << u"to=" + tbQuoted(to.join(u','));
    if (!cc.isEmpty())
      fields << u"cc=" + tbQuoted(cc.join(u','));
    if (!bcc.isEmpty())
      fields << u"bcc=" + tbQuoted(bcc.join(u','));
    fields << u"subject=" + tbQuoted(subject);
    fields << u"message=" + tbQuoted(bodyFile);
    if (!record.Attachments.isEmpty()) {
      QStringList urls;
      // Attachments go as percent-encoded file URLs, so a space in a path becomes %20.
      for (const QString &a : record.Attachments)
        urls << QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded);
      fields << u"attachment=" + tbQuoted(urls.join(u','));
    }
    c.Arguments = {QStringLiteral("-compose"), fields.join(u',')};
    return c;
  }
  // Any other configured program is given xdg-email's options too.
  c.Program = program.isEmpty() ? QStringLiteral("xdg-email") : program;
  c.Arguments << QStringLiteral("--utf8");
  for (const QString &a : cc)
    c.Arguments << QStringLiteral("--cc") << a;
  for (const QString &a : bcc)
    c.Arguments << QStringLiteral("--bcc") << a;
  c.Arguments << QStringLiteral("--subject") << subject;
  // The body travels on the command line here, and bodyFile is not used.
  c.Arguments << QStringLiteral("--body") << record.Body.join(u'\n');
  for (const QString &a : record.Attachments)
    c.Arguments << QStringLiteral("--attach") << a;
  c.Arguments << to;
  return c;
}

}  // namespace mail

void OpenInOutLook(const TEmailMetaData &record) {
  const QString program = mailProgram();
  QString bodyFile;
  // This is the test ComposeCommand makes, so the body file exists whenever the command refers to
  // it.
  if (isThunderbird(program)) {
    bodyFile = PrivateWorkFolder(QStringLiteral("Email")) + QStringLiteral("body.txt");
    writePrivateFile(bodyFile, record.Body.join(u'\n').toUtf8());
  }
  start(mail::ComposeCommand(record, program, bodyFile));
}

void SendEmailEmailClient(const TEmailMetaData &record) {
  MimeMessage message = mail::BuildMessage(record);
  // The header marks the file as a draft for mail programs that know it. Bcc is kept in the bytes
  // because the file is all the mail program gets to learn the recipients from.
  message.SetHeader(QStringLiteral("X-Unsent"), QStringLiteral("1"));
  const QString file = mail::UnsentMessageFile();
  writePrivateFile(file, message.ToBytes(BccHeader::Kept));
  const QString program = mailProgram();
  start({program.isEmpty() ? QStringLiteral("xdg-open") : program, {file}});
}

}  // namespace kivo
