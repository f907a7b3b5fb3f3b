// Writing the report module's selected rows to a comma-separated file for another program:
// field names "Dataset.Field" resolved against the module's datasets, values cleaned and joined.
//
//   const auto columns = ResolveReportFields(*ReportDS(), names);  // DbError before anything
//   WriteReportRowsCsv(*ReportDS(), names, columns, file, {headers, quote, strip}, progress);
#pragma once

#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

namespace kivo {

namespace db {
class Dataset;
}
class TReportDS;

struct CsvExportFlags {
  bool includeHeaders = true;
  bool quoteEvery = false;
  bool stripCommas = true;
};

// A value made safe for one CSV cell: line feeds and carriage returns become blanks, double and
// single quotes go; with `stripCommas` commas become blanks too (without it they stay, and the
// line's quoting keeps them inside the cell).
QString CleanExportValue(QString value, bool stripCommas);
// One line: with `quoteEvery` every value in double quotes; otherwise a value is quoted only when
// it holds a blank, a control character, a comma or a double quote. Inner double quotes are
// doubled either way.
QString StringListToQuotedLine(const QStringList &values, bool quoteEvery);

// The report module's dataset of that component name (any case), or nullptr.
db::Dataset *ReportDatasetByName(TReportDS &report, const QString &name);
// Each name split at its first full stop into a dataset of the module and a field (at most 255
// characters) of it. DbError NotFound naming the first that does not resolve.
QList<QPair<db::Dataset *, QString>> ResolveReportFields(TReportDS &report, const QStringList &fieldNames);

// Writes the file: the names as the first line when wanted, then one cleaned line per row of the
// module's "tmp" in table order; `progress` (may be empty) gets the count after each row and
// answers false to stop. CR LF line ends, Windows-1252, the file replaced in one step. False with
// `error` when it cannot be written.
bool WriteReportRowsCsv(TReportDS &report, const QStringList &fieldNames,
                        const QList<QPair<db::Dataset *, QString>> &columns, const QString &fileName,
                        const CsvExportFlags &flags, const std::function<bool(int)> &progress,
                        QString *error = nullptr);

}  // namespace kivo
