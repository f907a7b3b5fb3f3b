// The listing status audit file's text: its lines written and read, without the database (the
// fuzz target reads files through these alone).
#include "transfer/AuditFile.h"

#include "common/Windows1252.h"

#include <QStringList>

#include <algorithm>

namespace kivo {

namespace {

const QString kAuditDate = QStringLiteral("dd/MM/yyyy");

QDate auditDate(const QString &text) {
  // Digits and slashes only: Qt would take a sign before the year ("2/2/-2003"), which the file's
  // ten-character column cannot hold.
  if (!std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() || c == QLatin1Char('/'); }))
    return QDate();
  const QDate d = QDate::fromString(text, kAuditDate);
  return d.isValid() ? d : QDate::fromString(text, QStringLiteral("d/M/yyyy"));
}

}  // namespace

QString AuditLineText(const QString &ref, const QString &status, const QDate &statusDate) {
  const QString date = statusDate.isValid() ? statusDate.toString(kAuditDate) : QString();
  return ref.leftJustified(8) + QLatin1Char(' ') + status.leftJustified(1) + QLatin1Char(' ') + date.leftJustified(10);
}

AuditLine ParseAuditLine(const QString &text, int line) {
  AuditLine a;
  a.line = line;
  a.text = text;
  QString dateText;
  const bool fixed =
      text.size() < 9 || (text.at(8) == QLatin1Char(' ') && (text.size() < 11 || text.at(10) == QLatin1Char(' ')));
  if (fixed) {
    a.ref = text.left(8).trimmed();
    a.status = text.mid(9, 1).trimmed();
    dateText = text.mid(11, 10).trimmed();
  } else {
    // A reference or status longer than its column: the words in their order.
    // Blanks as trimming sees them, so that a word never ends in one (a no-break space of 1252).
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    a.ref = words.value(0);
    if (words.size() >= 3) {
      a.status = words.at(1);
      dateText = words.at(2);
    } else if (words.size() == 2) {
      (words.at(1).contains(QLatin1Char('/')) ? dateText : a.status) = words.at(1);
    }
  }
  if (a.status.isEmpty())
    a.status = QStringLiteral("A");
  a.date = auditDate(dateText);
  return a;
}

bool ParseAuditFile(const QByteArray &bytes, AuditFile &file) {
  QString text = decode8BitText(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  if (lines.isEmpty() || lines.first() != QLatin1String(kAuditFileTitle)) {
    file.error = QStringLiteral("Invalid Audit File, aborting");
    return false;
  }
  file.created = lines.value(1);
  for (int i = 2; i < lines.size(); ++i)
    if (!lines.at(i).trimmed().isEmpty())
      file.lines << ParseAuditLine(lines.at(i), i + 1);
  return true;
}

}  // namespace kivo
