// The listing status audit file.
#include "transfer/AuditFile.h"

#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "common/Windows1252.h"
#include "data/core/StdCalcFields.h"
#include "db/Table.h"

#include <QRegularExpression>
#include <QSaveFile>

namespace kivo {

namespace {

const QString kAuditDate = QStringLiteral("dd/MM/yyyy");

QDate auditDate(const QString &text) {
  const QDate d = QDate::fromString(text, kAuditDate);
  return d.isValid() ? d : QDate::fromString(text, QStringLiteral("d/M/yyyy"));
}

}  // namespace

QString AuditLineText(const QString &ref, const QString &status, const QDate &statusDate) {
  const QString date = statusDate.isValid() ? statusDate.toString(kAuditDate) : QString();
  return ref.leftJustified(8) + QLatin1Char(' ') + status.leftJustified(1) + QLatin1Char(' ') + date.leftJustified(10);
}

QByteArray AuditFileBytes(db::Dataset &listings, const QDateTime &created) {
  QStringList lines{QString::fromLatin1(kAuditFileTitle),
                    QStringLiteral("Created ") + created.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))};
  for (listings.first(); !listings.eof(); listings.next())
    lines << AuditLineText(listings.field("Ref").asString(), listings.field("Status").asString(),
                           listings.field("StatusDate").asDate());
  return encode8BitText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

bool WriteAuditFile(const QString &file, QString &error) {
  db::Table listings(QStringLiteral("LISTINGS"));
  listings.open();
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    error = QStringLiteral("%1 could not be written: %2").arg(file, out.errorString());
    return false;
  }
  out.write(AuditFileBytes(listings, RuleNow()));
  if (!out.commit()) {
    error = QStringLiteral("%1 could not be written: %2").arg(file, out.errorString());
    return false;
  }
  return true;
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
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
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

TAuditReader::TAuditReader(T__dmRead &dm, TReadInLog &log) : m_dm(dm), m_log(log) {}

bool TAuditReader::Apply(const AuditLine &l) {
  TReadInRecords records(m_dm, m_log);
  const ReadInPlace place{QStringLiteral("restatch.txt"), l.line, l.ref};
  return records.Write(place, [&] {
    db::Table &L = m_dm.Listings;
    if (!L.locate(QStringLiteral("Ref"), l.ref))
      return;  // a listing this office does not have
    QStringList what;
    if (!l.date.isValid())
      what << QStringLiteral("Invalid Status Date (Status Updated) ") + l.text;
    const QString old = L.field("Status").asString();
    if (old != l.status)
      what << QStringLiteral("%1 changed from %2 to %3").arg(l.ref, old, l.status);
    TReadInRecords::Must(L.edit(), QStringLiteral("Exception on ") + l.text);
    L.field("Status").setAsString(l.status);
    if (l.date.isValid())
      L.field("StatusDate").setAsDate(l.date);
    else
      L.field("StatusDate").clear();
    TReadInRecords::Must(L.post(), QStringLiteral("Exception on ") + l.text);
    // An unchanged status only has its date rewritten, without a word in the log.
    if (!what.isEmpty())
      m_log.Note(ReadInDecision::Updated, place, what.join(QStringLiteral("; ")));
  });
}

}  // namespace kivo
