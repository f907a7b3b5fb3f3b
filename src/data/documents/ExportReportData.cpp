/*
 * Exports the selected report rows as comma-separated text. Field names are first resolved to
 * pairs of dataset and field, and the writer then reads each pair once for every row of Tmp.
 * Values from the other datasets are taken from whatever row those stand on after Tmp has moved.
 * The columns must be in the order of the names, since the header line is made from the names
 * alone. All lines are built in memory before the file is opened.
 */
#include "data/documents/ExportReportData.h"

#include "common/IniFile.h"
#include "data/documents/RptDS.h"
#include "db/DbError.h"

#include <QSaveFile>

namespace kivo {

// Each character is replaced singly, so a CR LF pair becomes two blanks. With stripCommas, 5'
// wall, "new" comes out as 5 wall, two blanks, new.
QString CleanExportValue(QString value, bool stripCommas) {
  value.replace(QLatin1Char('\n'), QLatin1Char(' '));
  value.replace(QLatin1Char('\r'), QLatin1Char(' '));
  if (stripCommas)
    value.replace(QLatin1Char(','), QLatin1Char(' '));
  value.remove(QLatin1Char('"'));
  value.remove(QLatin1Char('\''));
  return value;
}

QString StringListToQuotedLine(const QStringList &values, bool quoteEvery) {
  QStringList out;
  out.reserve(values.size());
  // Taken by value because the quoting below changes it. An empty value stays unquoted unless
  // quoteEvery is set.
  for (QString v : values) {
    bool quote = quoteEvery;
    for (const QChar c : std::as_const(v))
      if (c.unicode() <= 0x20 || c == QLatin1Char(',') || c == QLatin1Char('"'))
        quote = true;
    // Inner quotes are doubled before the outer ones are added: say "x" becomes "say ""x""".
    if (quote)
      v = QLatin1Char('"') + v.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    out << v;
  }
  return out.join(QLatin1Char(','));
}

db::Dataset *ReportDatasetByName(TReportDS &r, const QString &name) {
  // The pointers lead into the caller's module, so a result is good only as long as that module
  // lives.
  const std::pair<const char *, db::Dataset *> sets[] = {{"Listings", &r.Listings},
                                                         {"Prop", &r.Prop},
                                                         {"Vendor", &r.Vendor},
                                                         {"Activity", &r.Activity},
                                                         {"Notes", &r.Notes},
                                                         {"AdText", &r.AdText},
                                                         {"sales", &r.sales},
                                                         {"propSales", &r.propSales},
                                                         {"Spers", &r.Spers},
                                                         {"Spers2", &r.Spers2},
                                                         {"Sol", &r.Sol},
                                                         {"Contact", &r.Contact},
                                                         {"Tenant", &r.Tenant},
                                                         {"SperCurr", &r.SperCurr},
                                                         {"SperCurrExtra", &r.SperCurrExtra},
                                                         {"SysFile", &r.SysFile},
                                                         {"Tmp", &r.Tmp}};
  for (const auto &[label, ds] : sets)
    if (name.compare(QLatin1String(label), Qt::CaseInsensitive) == 0)
      return ds;
  return nullptr;
}

QList<QPair<db::Dataset *, QString>> ResolveReportFields(TReportDS &report, const QStringList &fieldNames) {
  QList<QPair<db::Dataset *, QString>> columns;
  for (const QString &name : fieldNames) {
    // Only the first full stop splits, so "Prop.a.b" means field "a.b" of Prop. A name without one
    // gets no dataset and ends in the error below.
    const int dot = name.indexOf(QLatin1Char('.'));
    db::Dataset *ds = dot < 0 ? nullptr : ReportDatasetByName(report, name.left(dot));
    const QString field = dot < 0 ? QString() : name.mid(dot + 1, 255);
    if (!ds || !ds->hasField(field))
      throw db::DbError(db::DbErrorKind::NotFound, QStringLiteral("Field '%1' not found").arg(name));
    columns << qMakePair(ds, field);
  }
  return columns;
}

bool WriteReportRowsCsv(TReportDS &report, const QStringList &fieldNames,
                        const QList<QPair<db::Dataset *, QString>> &columns, const QString &fileName,
                        const CsvExportFlags &flags, const std::function<bool(int)> &progress, QString *error) {
  QByteArray bytes;
  const auto addLine = [&bytes](const QString &line) { bytes += encodeWindows1252(line) + "\r\n"; };
  if (flags.includeHeaders)
    addLine(StringListToQuotedLine(fieldNames, flags.quoteEvery));
  db::Table &rows = report.Tmp;
  if (!rows.isActive())
    rows.open();
  int count = 0;
  for (rows.first(); !rows.eof(); rows.next()) {
    QStringList values;
    values.reserve(columns.size());
    // A dataset that is closed or has no rows gives an empty cell, which keeps the later columns
    // in their places.
    for (const auto &[ds, field] : columns)
      values << CleanExportValue(ds->isActive() && !ds->isEmpty() ? ds->field(field).asString() : QString(),
                                 flags.stripCommas);
    addLine(StringListToQuotedLine(values, flags.quoteEvery));
    // Stopping is not a failure: the rows so far, including the one just counted, are still
    // written and the result is true.
    if (progress && !progress(++count))
      break;
  }
  // An existing file is replaced only by commit(), so a failed or short write leaves it as it was.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error)
      *error = QStringLiteral("Could not write %1: %2").arg(fileName, file.errorString());
    return false;
  }
  return true;
}

}  // namespace kivo
