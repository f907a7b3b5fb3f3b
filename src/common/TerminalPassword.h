// Passwords typed at a terminal, for the programs' console switches.
//
//   QString word = kivo::ReadTerminalPassword("Password: ");   // not echoed
//   return kivo::RunHashPassword(kivo::ReadTerminalPassword, out, err);   // kivo --hash-password
#pragma once

#include <QString>
#include <QTextStream>

#include <functional>

namespace kivo {

// A line from the terminal without echo (the prompt on standard error); from standard input as it
// stands, without a prompt, when that is no terminal. Trimmed.
QString ReadTerminalPassword(const char *prompt);
// True when standard input is a terminal.
bool StdinIsTerminal();

// `kivo --hash-password`: reads a word through `readLine` (twice when `confirm`, which must
// match), and writes to `out` the hash of the word in lower case, the form [Security]
// ProtectedMaintPassword, ReportEditPassword and AlterationsPassword hold. An empty word or two
// that differ write the reason to `err` and give 1; else 0.
int RunHashPassword(const std::function<QString(const char *prompt)> &readLine, bool confirm, QTextStream &out,
                    QTextStream &err);

}  // namespace kivo
