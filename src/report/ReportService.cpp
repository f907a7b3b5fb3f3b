/*
 * Takes a report definition file through loading, preparing and output, and reports each failure
 * as a message in the result instead of throwing it on. Exports choose their writer from the
 * output name's extension. Previewing, printing and editing are passed to a presenter and a
 * designer installed at run time through setters. Until one is installed, those calls still load
 * an existing definition, so a bad file gets its own error before the message that the feature is
 * not available. A report's data comes from the caller's data module, whose datasets are
 * registered under the names that report expressions use.
 */
#include "report/ReportService.h"

#include "common/KivoINIFile.h"
#include "data/documents/RptDS.h"
#include "db/DbError.h"
#include "report/HtmlExport.h"
#include "report/PdfExport.h"
#include "report/PictureExport.h"
#include "report/PreparedFile.h"
#include "report/ReportXml.h"
#include "report/RtfExport.h"
#include "report/SvgExport.h"
#include "report/TextExport.h"
#include "report/XlsxExport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace kivo::report {

namespace ReportService_ {

// Every message here is looked up under the one translation context "kivo::report", so a text
// moved to another context loses its translations.
QString tr(const char *text) { return QCoreApplication::translate("kivo::report", text); }

// Loads the definition first, so the caller hears about a missing or unreadable file by name
// before being told the step after it is not there yet.
ReportServiceResult notBuiltYet(const QString &fileName, const QString &what) {
  // Done is never set here: both ways out carry only a message, either the load error or the text
  // naming the feature.
  ReportServiceResult result;
  const ReportReadResult read = loadReportDefinition(fileName);
  if (!read.ok) {
    result.message = read.error;
    return result;
  }
  result.message = tr("%1 is not available in this version yet.").arg(what);
  return result;
}

// Held as a plain pointer that nothing here deletes. Whoever installs a presenter must keep it
// alive until it is replaced or set to null.
ReportPresenter *presenter = nullptr;

// Loads the definition and hands it to the installed presenter with the caller's data.
ReportServiceResult present(const QString &fileName, TReportDS *reportData,
                            ReportServiceResult (ReportPresenter::*step)(const QString &, const ReportDefinition &,
                                                                         const ReportDataContext &,
                                                                         const PrepareOptions &)) {
  // Callers must have checked that a presenter is installed, as the call through the member
  // pointer below does not test it. Preview and print differ only in the step they pass in, so
  // both load the file and build the options in the same way.
  ReportServiceResult result;
  const ReportReadResult read = loadReportDefinition(fileName);
  if (!read.ok) {
    result.message = read.error;
    return result;
  }
  PrepareOptions options;
  // Read again on each run, so changed picture settings apply to the next report without a
  // restart.
  options.pictures = PrintBitmapSettings::fromSettingsFile();
  // DB images name listing photos and the like relative to the pictures folder.
  options.picturesFolder = kivoIni().GetPicturesDir();
  // A null data module is allowed and gives a context with no datasets added.
  const ReportDataContext data = reportData ? reportDataContext(*reportData) : ReportDataContext();
  return (presenter->*step)(fileName, read.definition, data, options);
}

}  // namespace ReportService_

// Matches the part after the last dot, in any case: "Out.HTML" gives "html" and so Html. Several
// extensions share a writer: xls goes to Xlsx, wmf and emf to Svg, gif to Png. An unknown or
// missing extension falls back to Pdf.
ExportFilter exportFilterForOutputName(const QString &outputName) {
  const QString ext = QFileInfo(outputName).suffix().toLower();
  struct Row {
    const char *ext;
    ExportFilter filter;
  };
  // Extensions must be written in lower case here, because the name's suffix is lowered before the
  // comparison.
  static constexpr Row kRows[] = {{"qrp", ExportFilter::PreparedReport},
                                  {"pdf", ExportFilter::Pdf},
                                  {"htm", ExportFilter::Html},
                                  {"html", ExportFilter::Html},
                                  {"rtf", ExportFilter::Rtf},
                                  {"xlsx", ExportFilter::Xlsx},
                                  {"xls", ExportFilter::Xlsx},
                                  {"txt", ExportFilter::Text},
                                  {"csv", ExportFilter::Csv},
                                  {"jpg", ExportFilter::Jpeg},
                                  {"jpeg", ExportFilter::Jpeg},
                                  {"bmp", ExportFilter::Bmp},
                                  {"svg", ExportFilter::Svg},
                                  {"wmf", ExportFilter::Svg},
                                  {"emf", ExportFilter::Svg},
                                  {"png", ExportFilter::Png},
                                  {"gif", ExportFilter::Png}};
  for (const Row &row : kRows) {
    if (ext == QLatin1String(row.ext)) {
      return row.filter;
    }
  }
  return ExportFilter::Pdf;
}

// Puts the page number, padded to four digits, before the extension: "out.jpg" with page 3 has a
// suffix of 3 characters, so 7 - 3 - 1 leaves "out" and the result is "out0003.jpg". Without an
// extension, "out" becomes "out0003". Four is a minimum width, so page 12345 keeps all its digits.
QString pageFileName(const QString &outputName, int page) {
  const QFileInfo info(outputName);
  const QString number = QStringLiteral("%1").arg(page, 4, 10, QLatin1Char('0'));
  const QString suffix = info.suffix();
  const QString stem = suffix.isEmpty() ? outputName : outputName.left(outputName.size() - suffix.size() - 1);
  if (suffix.isEmpty()) {
    return stem + number;
  }
  return stem + number + QLatin1Char('.') + suffix;
}

// Undoes a page-by-page export that stopped part way, so no incomplete set of pages stays behind.
// The empty list it returns can be passed straight on by an exporter, since exportPreparedReport
// takes an empty list as failure.
QStringList abandonPageFiles(const QStringList &written, QString *error, const QString &message) {
  for (const QString &file : written) {
    QFile::remove(file);
  }
  if (error) {
    *error = message;
  }
  return QStringList();
}

bool exportPreparedReport(const PreparedReport &report, const QString &outputName, QString *error,
                          const PdfExportOptions &pdf) {
  using ReportService_::tr;
  // Lets the caller pass a null error: the writers below then get this local string to fill.
  QString ignored;
  QString &message = error ? *error : ignored;
  switch (exportFilterForOutputName(outputName)) {
  case ExportFilter::PreparedReport: return writePreparedReportFile(report, outputName, &message);
  case ExportFilter::Pdf: return exportReportToPdf(report, outputName, &message, pdf);
  // Picture and SVG exports return a list of files instead of a success flag, so at least one file
  // means success.
  case ExportFilter::Jpeg:
  case ExportFilter::Bmp:
  case ExportFilter::Png: return !exportReportToPictures(report, outputName, &message).isEmpty();
  case ExportFilter::Html: return exportReportToHtml(report, outputName, &message);
  case ExportFilter::Rtf: return exportReportToRtf(report, outputName, &message);
  case ExportFilter::Svg: return !exportReportToSvg(report, outputName, &message).isEmpty();
  case ExportFilter::Text: return exportReportToText(report, outputName, &message);
  case ExportFilter::Csv: return exportReportToCsv(report, outputName, &message);
  case ExportFilter::Xlsx: return exportReportToXlsx(report, outputName, &message);
  }
  // Reached only by a filter that has no case above, so a newly added filter fails with a message
  // until it gets one.
  message = tr("Export to \"%1\" is not available.").arg(QFileInfo(outputName).suffix());
  return false;
}

ReportServiceResult EditReportFile(const QString &fileName) {
  ReportServiceResult result;
  // The designer opens a new report on a name that does not exist yet; an existing one must read.
  if (QFile::exists(fileName)) {
    // Read only to check the file. The designer is given the name, not this definition, and a bad
    // file is reported whether or not a designer is installed.
    const ReportReadResult read = loadReportDefinition(fileName);
    if (!read.ok) {
      result.message = read.error;
      return result;
    }
  }
  if (ReportDesigner *designer = reportDesigner()) {
    return designer->editReportFile(fileName);
  }
  result.message = ReportService_::tr("The report designer is not available in this version yet.");
  return result;
}

// Returns the presenter installed before, so a caller can put it back later. Null uninstalls, and
// previews and printing then answer with a message again.
ReportPresenter *setReportPresenter(ReportPresenter *presenter) {
  return std::exchange(ReportService_::presenter, presenter);
}

ReportServiceResult PreviewReportFile(const QString &fileName, TReportDS *reportData) {
  if (!ReportService_::presenter) {
    return ReportService_::notBuiltYet(fileName, ReportService_::tr("The report preview"));
  }
  return ReportService_::present(fileName, reportData, &ReportPresenter::previewReport);
}

ReportServiceResult PrintReportFile(const QString &fileName, TReportDS *reportData) {
  if (!ReportService_::presenter) {
    return ReportService_::notBuiltYet(fileName, ReportService_::tr("Report printing"));
  }
  return ReportService_::present(fileName, reportData, &ReportPresenter::printReport);
}

// Hands over the module's datasets by pointer, so ds must stay alive while the context is in use.
// The call also changes ds: the first one adds three calendar tables to it as children.
ReportDataContext reportDataContext(TReportDS &ds) {
  ReportDataContext data;
  // The strings are the dataset names a report uses in Dataset.Field, and some differ from the
  // member they stand for, such as "TmpRange" and "Sales". Renaming one breaks the report files
  // that mention it.
  const std::pair<const char *, db::Dataset *> names[] = {
      {"Tmp", &ds.Tmp},
      {"TmpRange", &ds.tmpRange_},
      {"SperCurr", &ds.SperCurr},
      {"SperCurrExtra", &ds.SperCurrExtra},
      {"SysFile", &ds.SysFile},
      {"Spers2", &ds.Spers2},
      {"Tenant", &ds.Tenant},
      {"Listings", &ds.Listings},
      {"Prop", &ds.Prop},
      {"Vendor", &ds.Vendor},
      {"Activity", &ds.Activity},
      {"Notes", &ds.Notes},
      {"AdText", &ds.AdText},
      {"Sales", &ds.sales},
      {"PropSales", &ds.propSales},
      {"Spers", &ds.Spers},
      {"Sol", &ds.Sol},
      {"Contact", &ds.Contact},
      {"qAlterations", &ds.qAlterations},
      {"qContactInvoice", &ds.qContactInvoice},
      {"RptTable", &ds.RptTable},
  };
  for (const auto &[name, dataset] : names) {
    data.add(QString::fromLatin1(name), dataset);
  }
  // Calendar reports walk the workstation's listing calendar, each cell with its listing and
  // that listing's property. The tables belong to the module, made the first time they are asked
  // for; the calendar is read afresh for every run, as each calendar run builds it anew.
  auto *calendar = ds.findChild<db::Table *>(QStringLiteral("Calendar"), Qt::FindDirectChildrenOnly);
  // The three tables are made together, so finding "Calendar" means the other two exist as well.
  // The object names set here are what later calls search for, and ds as parent deletes the tables
  // with itself.
  if (!calendar) {
    calendar = new db::Table(QStringLiteral("CALENDAR"), &ds);
    calendar->setObjectName(QStringLiteral("Calendar"));
    auto *listing = new db::Table(QStringLiteral("LISTINGS"), &ds);
    listing->setObjectName(QStringLiteral("CalendarListing"));
    // Links LISTINGS to the calendar row by matching its Code to the calendar's Listing. PROPERTY
    // then hangs on that listing in the same way, which makes a chain of three.
    listing->setMasterLink(calendar, {QStringLiteral("Code")}, {QStringLiteral("Listing")});
    auto *property = new db::Table(QStringLiteral("PROPERTY"), &ds);
    property->setObjectName(QStringLiteral("CalendarProp"));
    property->setMasterLink(listing, {QStringLiteral("Code")}, {QStringLiteral("Property")});
  }
  // Order matters: each master is opened before the table linked to it.
  for (const char *name : {"Calendar", "CalendarListing", "CalendarProp"}) {
    auto *table = ds.findChild<db::Table *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    // Caught per table, so one that fails does not stop the next. The table is added below either
    // way, and its name stays known to reports.
    try {
      if (!table->isActive()) {
        table->open();
      } else if (table == calendar) {
        table->refresh();
      }
    } catch (const db::DbError &) {
      // A calendar that cannot be read prints as empty; the other reports never miss it.
    }
    data.add(QString::fromLatin1(name), table);
  }
  return data;
}

// Builds the same picture options as a preview or print does, then leaves the work to the overload
// below.
ReportServiceResult ExportReportFile(const QString &fileName, const QString &outputName, TReportDS *reportData) {
  PrepareOptions options;
  options.pictures = PrintBitmapSettings::fromSettingsFile();
  // DB images name listing photos and the like relative to the pictures folder.
  options.picturesFolder = kivoIni().GetPicturesDir();
  return ExportReportFile(fileName, outputName, reportData ? reportDataContext(*reportData) : ReportDataContext(),
                          options);
}

ReportServiceResult ExportReportFile(const QString &fileName, const QString &outputName, const ReportDataContext &data,
                                     const PrepareOptions &options) {
  using ReportService_::tr;
  ReportServiceResult result;
  const ReportReadResult read = loadReportDefinition(fileName);
  if (!read.ok) {
    result.message = read.error;
    return result;
  }
  // Only a Done status goes on to the writer. A failed, cancelled or empty report returns first
  // with its own message, and no output is written.
  const PrepareResult prepared = prepareReport(read.definition, data, options);
  switch (prepared.status) {
  case PrepareResult::Status::Failed:
    result.message = tr("The report \"%1\" could not be prepared: %2").arg(fileName, prepared.error);
    return result;
  case PrepareResult::Status::Cancelled: result.message = tr("The report was cancelled."); return result;
  case PrepareResult::Status::Empty:
    result.message = tr("The report \"%1\" has nothing to print.").arg(fileName);
    return result;
  case PrepareResult::Status::Done: break;
  }
  if (!exportPreparedReport(prepared.report, outputName, &result.message, PdfExportOptions::fromSettingsFile())) {
    return result;
  }
  // Set only once the writer has succeeded, so callers can tell success from the message-only
  // returns above.
  result.done = true;
  return result;
}

ReportServiceResult PreviewPreparedFile(const QString &preparedFileName) {
  // A missing file skips the presenter on purpose: the read below then supplies the error text.
  if (ReportService_::presenter && QFile::exists(preparedFileName)) {
    return ReportService_::presenter->previewPreparedFile(preparedFileName);
  }
  // Without a preview the file is still read, so a damaged or newer one is reported as such.
  ReportServiceResult result;
  const PreparedFileRead read = readPreparedReportFile(preparedFileName);
  result.message =
      read.ok ? ReportService_::tr("The report preview is not available in this version yet.") : read.error;
  return result;
}

// Adds ".rtf" rather than replacing the extension: "letter.doc" becomes "letter.doc.rtf", while
// "LETTER.RTF" is kept as it is.
ReportServiceResult ExportReportToRTF(const QString &fileName, const QString &outputName, TReportDS *reportData) {
  // RTF whatever the name's extension says.
  const bool rtf = exportFilterForOutputName(outputName) == ExportFilter::Rtf;
  return ExportReportFile(fileName, rtf ? outputName : outputName + QStringLiteral(".rtf"), reportData);
}

ReportServiceResult ExportReportToBitmaps(const QString &fileName, const QString &outputName, TReportDS *reportData) {
  // A name that is not a picture's becomes JPEG pages of that name.
  const ExportFilter filter = exportFilterForOutputName(outputName);
  // A name ending in gif counts as a picture too, since it maps to Png. "plan.pdf" does not and
  // becomes "plan.pdf.jpg".
  const bool picture = filter == ExportFilter::Jpeg || filter == ExportFilter::Bmp || filter == ExportFilter::Png;
  return ExportReportFile(fileName, picture ? outputName : outputName + QStringLiteral(".jpg"), reportData);
}

namespace ReportService_ {
// Not owned here, like the presenter. EditReportFile stands above this definition and so reaches
// it through reportDesigner().
ReportDesigner *designer = nullptr;
}  // namespace ReportService_

// Returns the previous designer for the caller to restore; null uninstalls it.
ReportDesigner *setReportDesigner(ReportDesigner *designer) {
  return std::exchange(ReportService_::designer, designer);
}

ReportDesigner *reportDesigner() { return ReportService_::designer; }

}  // namespace kivo::report
