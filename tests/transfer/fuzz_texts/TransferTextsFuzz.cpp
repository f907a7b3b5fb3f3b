// libFuzzer target: the listing status audit file and the mail-to lists on arbitrary bytes, under
// AddressSanitizer and UBSan. Besides memory and undefined-behaviour faults it aborts when an
// answer breaks what the readers promise: an audit line keeps its place and a status, and a line
// written from what was read reads back the same; a mail-to list names no blank address and
// reads back the same once saved.
#include "transfer/AuditFile.h"
#include "transfer/MailToList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void brokenText(const char *reader, const char *what, const QString &detail = QString()) {
  std::fprintf(stderr, "The %s broke a promise: %s\n%s\n", reader, what, qPrintable(detail));
  std::abort();
}

void checkAudit(const QByteArray &bytes) {
  kivo::AuditFile file;
  if (!kivo::ParseAuditFile(bytes, file)) {
    if (file.error.isEmpty() || !file.lines.isEmpty())
      brokenText("audit reader", "a refusal without its reason, or with lines kept");
    return;
  }
  const auto blank = [](const QString &word) {
    for (QChar c : word)
      if (c.isSpace())
        return true;
    return false;
  };
  int previous = 2;
  for (const kivo::AuditLine &l : file.lines) {
    if (l.line <= previous)
      brokenText("audit reader", "a line out of its place", l.text);
    previous = l.line;
    if (l.status.isEmpty())
      brokenText("audit reader", "a line without a status", l.text);
    // What the writer makes of a line read comes back the same: words without blanks, as written,
    // and a status that is a code (a word with "/" beside a reference reads as the date).
    if (l.ref.isEmpty() || blank(l.ref) || blank(l.status) || l.status.contains(QLatin1Char('/')))
      continue;
    const QString written = kivo::AuditLineText(l.ref, l.status, l.date);
    const kivo::AuditLine back = kivo::ParseAuditLine(written, l.line);
    if (back.ref != l.ref || back.status != l.status || back.date != l.date)
      brokenText("audit writer", "a line written does not read back", l.text + QStringLiteral(" -> ") + written);
  }
}

void checkMailTo(const QByteArray &bytes) {
  const QStringList to = kivo::ParseMailToList(bytes);
  for (const QString &a : to)
    if (a.trimmed().isEmpty() || a != a.trimmed() || a.contains(QLatin1Char('\n')))
      brokenText("mail-to reader", "a blank or untrimmed address", a);
  const QStringList back = kivo::ParseMailToList(kivo::MailToListBytes(to));
  if (back != to)
    brokenText("mail-to list", "a list saved does not read back", to.join(QLatin1Char('|')));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  checkAudit(bytes);
  checkMailTo(bytes);
  return 0;
}
