// Passwords typed at a terminal.
#include "common/TerminalPassword.h"

#include "common/LoginSecrets.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace kivo {

bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }

QString ReadTerminalPassword(const char *prompt) {
  const bool tty = StdinIsTerminal();
  termios saved{};
  if (tty) {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    tcgetattr(STDIN_FILENO, &saved);
    // Only the echo is switched off on a copy; `saved` stays as read, so the terminal can be put
    // back exactly.
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  // Trimming also drops the CR of a piped CR LF line. At end of input the result is empty, which
  // RunHashPassword refuses.
  return QString::fromStdString(line).trimmed();
}

int RunHashPassword(const std::function<QString(const char *prompt)> &readLine, bool confirm, QTextStream &out,
                    QTextStream &err) {
  const QString word = readLine("Password: ");
  if (word.isEmpty()) {
    err << "No password was typed; nothing to hash.\n";
    err.flush();
    return 1;
  }
  // Without `confirm` the second read never happens. The comparison minds case, so "Abc" and "abc"
  // are refused here although both would be hashed as "abc".
  if (confirm && readLine("Again: ") != word) {
    err << "The two passwords differ; nothing was hashed.\n";
    err.flush();
    return 1;
  }
  try {
    out << HashPassword(word.toLower()) << '\n';
    out.flush();
  } catch (const std::exception &e) {
    err << e.what() << '\n';
    err.flush();
    return 1;
  }
  return 0;
}

}  // namespace kivo
