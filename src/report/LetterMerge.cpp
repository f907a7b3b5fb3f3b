// Plain-text letters: the merge codes of LETFD and their values from the report data.
#include "report/LetterMerge.h"

#include "common/Useful.h"
#include "common/Windows1252.h"
#include "common/schema/Tables.h"

#include "db/Dataset.h"
#include "db/Table.h"

#include <QFile>
#include <QLocale>

namespace kivo::report {

QList<LetterCode> ReadLetterCodes(const QString &codeSet) {
  const QString wanted = codeSet.isEmpty() ? QString::fromLatin1(kDefaultLetterCodeSet) : codeSet;
  // A table object of its own, so walking through the rows does not move any dataset of the report
  // data.
  db::Table table{QString(schema::kLetFd)};
  table.open();
  QList<LetterCode> codes;
  for (table.first(); !table.eof(); table.next()) {
    if (table.field(QStringLiteral("TypeID")).asString() != wanted)
      continue;
    codes.append({wanted, table.field(QStringLiteral("Display_Name")).asString(),
                  table.field(QStringLiteral("FileID")).asString(), table.field(QStringLiteral("Field")).asString()});
  }
  return codes;
}

QString LetterDate(const QDate &day) {
  return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(day, QStringLiteral("d MMMM yyyy"));
}

QString LetterCodeValue(const LetterCode &code, const ReportDataContext &data, const QDate &today) {
  if (code.FileID.isEmpty())
    return code.Field.compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0 ? LetterDate(today) : QString();
  db::Dataset *dataset = data.dataset(code.FileID);
  if (!dataset || !dataset->isActive() || data.tag(code.FileID) != 0 || !dataset->hasField(code.Field))
    return {};
  return dataset->field(code.Field).asString();
}

// The marker keeps breaks already handled apart from new ones. "a", one break, "b" becomes
// a<ENTER>b and then two CR LF. With two breaks, <ENTER><ENTER> becomes <ENTER> plus CR LF, and
// then three CR LF. Pairs are taken from the left, so three breaks give five. A lone LF is not
// touched.
QString ConvertLetterLineBreaks(const QString &value) {
  static const QString enter = QStringLiteral("<ENTER>");
  static const QString crlf = QStringLiteral("\r\n");
  QString v = value;
  v.replace(crlf, enter);
  v.replace(enter + enter, enter + crlf);
  v.replace(enter, crlf + crlf);
  return v;
}

void ReplaceLetterCode(const QString &code, QString &text, bool convertLineBreaks, const QString &value) {
  // An empty code would be found at every position, and the loop below would never end.
  if (code.isEmpty())
    return;
  const QString inserted = convertLineBreaks ? ConvertLetterLineBreaks(value) : value;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = text.indexOf(code, from, Qt::CaseSensitive);
    if (at < 0)
      return;
    text.replace(at, code.size(), inserted);
    from = at + inserted.size();
  }
}

void ReplaceLetterFields(QString &text, const ReportDataContext &data, const QList<LetterCode> &codes,
                         const QDate &today) {
  // All codes work on the same text in turn. When two rows share a name, the first normally
  // replaces every occurrence and the second finds nothing.
  for (const LetterCode &code : codes) {
    const QString name = QLatin1Char('<') + code.Display_Name + QLatin1Char('>');
    // Spares the dataset lookup for codes that the letter does not use.
    if (!text.contains(name))
      continue;
    const bool breaks = code.Display_Name == QLatin1String("AD_TEXT") || code.Display_Name == QLatin1String("CLAUSES");
    ReplaceLetterCode(name, text, breaks, LetterCodeValue(code, data, today));
  }
}

void ReplaceLetterFields(QString &text, const ReportDataContext &data, const QString &codeSet, const QDate &today) {
  // The whole set is read before the text is touched, which is why an exception here leaves the
  // letter unchanged.
  const QList<LetterCode> codes = ReadLetterCodes(codeSet);
  ReplaceLetterFields(text, data, codes, today);
}

QString ReadLetterTemplate(const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
  const QByteArray bytes = file.readAll();
  // readAll() returns whatever it got before an error, so only this check tells a broken read from
  // a short or empty file.
  if (file.error() != QFileDevice::NoError)
    throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
  // Written by the Windows copies in their code page, or by another editor in UTF-8.
  return decode8BitText(bytes);
}

}  // namespace kivo::report
