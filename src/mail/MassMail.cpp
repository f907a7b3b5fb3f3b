// The mass mailer's messages, import lines and settings file.
#include "mail/MassMail.h"

#include "common/CommaText.h"
#include "common/KivoINIFile.h"
#include "common/Windows1252.h"
#include "mail/MimeApi.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace kivo::mail {

namespace {

// What PersonaliseSavedMessage hands to its callback through GMime's untyped data pointer: the
// greeting as typed for plain text, and the same greeting already escaped for HTML parts.
struct MassMailPersonalising {
  QString greeting;
  QString escapedGreeting;
};

void personaliseMassMailPart(GMimeObject *, GMimeObject *part, gpointer data) {
  if (!gmime::is_text_part(part) || gmime::part_is_attachment(GMIME_PART(part)))
    return;
  // The pointer must be the MassMailPersonalising that PersonaliseSavedMessage keeps on its stack
  // while message_foreach runs; GMime passes it through unchecked.
  const auto *p = static_cast<const MassMailPersonalising *>(data);
  GMimeContentType *type = gmime::object_get_content_type(part);
  const bool html = type && gmime::content_type_is_type(type, "text", "html");
  // With the greeting "Tom & Ann" an HTML part gets "Tom &amp;amp; Ann" in its source and a plain
  // part "Tom & Ann".
  const QString greeting = html ? p->escapedGreeting : p->greeting;
  char *raw = gmime::text_part_get_text(GMIME_TEXT_PART(part));
  if (!raw)
    return;
  // GMime returns a newly allocated UTF-8 string, so it is copied into a QString and released with
  // g_free.
  QString text = QString::fromUtf8(raw);
  g_free(raw);
  const QString before = text;
  text.replace(QStringLiteral("&lt;GREETING&gt;"), greeting, Qt::CaseSensitive);
  text.replace(kGreetingCode.toString(), greeting, Qt::CaseSensitive);
  // Setting the text encodes the part's content anew, so a part without the code is left alone and
  // keeps its original bytes.
  if (text != before)
    gmime::text_part_set_text(GMIME_TEXT_PART(part), text.toUtf8().constData());
}

}  // namespace

QString ReplaceGreeting(const QString &text, const QString &greeting, Qt::CaseSensitivity cs) {
  return QString(text).replace(kGreetingCode.toString(), greeting, cs);
}

MimeMessage LoadSavedMessage(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw MailError(QStringLiteral("The saved email %1 cannot be read: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
  MimeMessage message = MimeMessage::Parse(file.readAll());
  // Parse reports unreadable text as a null message instead of throwing; a message with headers
  // but no content is refused here too.
  if (message.IsNull() || !gmime::message_get_mime_part(message.gmime()))
    throw MailError(QStringLiteral("%1 does not hold a saved email").arg(QDir::toNativeSeparators(path)));
  return message;
}

QString SubjectOf(const MimeMessage &message) {
  const char *subject = message.IsNull() ? nullptr : gmime::message_get_subject(message.gmime());
  return subject ? QString::fromUtf8(subject) : QString();
}

void PersonaliseSavedMessage(MimeMessage &message, const QString &greeting) {
  if (message.IsNull())
    return;
  MassMailPersonalising p{greeting, greeting.toHtmlEscaped()};
  gmime::message_foreach(message.gmime(), personaliseMassMailPart, &p);
}

std::optional<MassMailRow> MassMailImportLine(const QString &line) {
  CommaTextRules rules;
  // With this rule the line "Anna Smith" in double quotes, a blank, then an address gives two
  // fields, without any comma.
  rules.blanksSeparate = true;
  const QStringList fields = SplitCommaText(line, rules);
  if (fields.size() < 2 || fields[1].trimmed().isEmpty())
    return std::nullopt;
  const QString name = fields[0];
  MassMailRow row;
  const qsizetype blank = name.indexOf(u' ');
  // "Anna Smith" is greeted as "Anna"; a name without a blank is used whole.
  row.Greeting = blank < 0 ? name : name.left(blank);
  // Both values go in by one arg call, so a "%2" inside the name is not taken for a placeholder.
  // The address is not checked here.
  row.EmailAddress = QStringLiteral("\"%1\" <%2>").arg(name, fields[1]);
  return row;
}

QString MassMailSettingsFile() { return kivoIni().GetUserSettingsDir() + QStringLiteral("Massmail.txt"); }

bool ReadMassMailSettings(const QString &path, MassMailSettings &settings) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  QString text = decode8BitText(file.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(u'\n');
  // The writer ends the file with a line break, which split turns into one extra empty entry. Just
  // that one goes, so blank lines at the end of the body survive.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();  // the last line's end
  // A file with too few lines yields empty strings. The calls below must keep the order in which
  // WriteMassMailSettings puts the lines.
  auto take = [&lines]() { return lines.isEmpty() ? QString() : lines.takeFirst(); };
  settings.From = take();
  settings.Subject = take();
  settings.Name = take();
  settings.Body = lines.join(u'\n');
  return true;
}

bool WriteMassMailSettings(const QString &path, const MassMailSettings &settings, QString *error) {
  QStringList lines{settings.From, settings.Subject, settings.Name};
  lines << QString(settings.Body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
  QSaveFile out(path);
  // QSaveFile writes to a temporary file and replaces the target at commit; a failure before that
  // leaves the old settings file as it was.
  if (!out.open(QIODevice::WriteOnly) ||
      out.write(encodeWindows1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) < 0 || !out.commit()) {
    if (error)
      *error = out.errorString();
    return false;
  }
  return true;
}

}  // namespace kivo::mail
