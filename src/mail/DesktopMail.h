// Handing an e-mail record to the desktop mail program: as a new message to compose (xdg-email,
// or Thunderbird's -compose when [Email] MailProgram names it), or as an unsent ".eml" file that
// the desktop's handler for such files opens.
#pragma once

#include "common/EmailMetaData.h"

#include <QString>
#include <QStringList>

namespace kivo {

// Opens the record as a new message in the desktop mail program; the user sends it from there.
// Throws MailError naming a bad address, or when no mail program can be started.
void OpenInOutLook(const TEmailMetaData &record);

// Writes the record as an unsent message (the program's name with ".eml", "X-Unsent: 1", Bcc
// kept) in a private folder and opens it with the desktop's handler, or with [Email] MailProgram
// when set. Throws MailError for a bad address or attachment, or when nothing can open it.
void SendEmailEmailClient(const TEmailMetaData &record);

namespace mail {

// The file SendEmailEmailClient writes.
QString UnsentMessageFile();

// The program and arguments that compose the record in the mail program `program` (xdg-email
// when empty); `bodyFile` is where a program that takes its body as a file finds it.
struct Command {
  QString Program;
  QStringList Arguments;
};
Command ComposeCommand(const TEmailMetaData &record, const QString &program, const QString &bodyFile);

}  // namespace mail
}  // namespace kivo
