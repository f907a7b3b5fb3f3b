// What the mass mailer needs without a window: personalising a message with a person's greeting
// (typed text, or a saved MIME message where only the text parts change), the lines of an import
// file, and the window's settings file "Massmail.txt".
#pragma once

#include "mail/MimeMessage.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kivo::mail {

// The code every message carries for the person's greeting.
inline constexpr QStringView kGreetingCode = u"<GREETING>";

// Every "<GREETING>" of the text (in any letter case when asked) replaced by the greeting.
QString ReplaceGreeting(const QString &text, const QString &greeting, Qt::CaseSensitivity cs);

// A saved message read from its file; MailError when it cannot be read or holds no message.
MimeMessage LoadSavedMessage(const QString &path);
// The message's subject, decoded.
QString SubjectOf(const MimeMessage &message);
// In each text part of the message that is not an attachment, every "&lt;GREETING&gt;" and then
// every "<GREETING>" (exact case) replaced by the greeting, HTML-escaped in HTML parts. Other parts
// (pictures, attachments) stay byte for byte.
void PersonaliseSavedMessage(MimeMessage &message, const QString &greeting);

// One line of an import file: the name and the address as comma text (blanks outside double
// quotes separate fields too). The greeting is the name up to its first blank, the address text
// "name" <address>. Nothing for a line without two fields.
struct MassMailRow {
  QString Greeting;
  QString EmailAddress;
};
std::optional<MassMailRow> MassMailImportLine(const QString &line);

// "Massmail.txt": from address, subject, from name, then the body's lines; Windows-1252.
struct MassMailSettings {
  QString From;
  QString Subject;
  QString Name;
  QString Body;
};
// The settings file's path in the user's settings folder.
QString MassMailSettingsFile();
// False when the file does not exist or cannot be read.
bool ReadMassMailSettings(const QString &path, MassMailSettings &settings);
// Written whole or not at all; false with the reason when it could not be.
bool WriteMassMailSettings(const QString &path, const MassMailSettings &settings, QString *error = nullptr);

}  // namespace kivo::mail
