// The report service: what screens and KivoUtil call to edit, preview, print and export a report
// file. Free functions, so no caller needs the chooser's window open first ("Rolling Pictures"
// previews before Reports was ever opened). Each prepares over the report data as the caller
// linked it (`reportData` may be null for a report that reads no selection rows).
//
// Previewing and printing need a window: the documents subsystem installs its preview as the
// report presenter. Without one (KivoUtil, headless tests) those calls, and the designer, load the
// definition (so a missing, old or newer file is reported as such) and then say they are not
// available.
#pragma once

#include "report/PdfExport.h"
#include "report/ReportEngine.h"

#include <QString>
#include <QStringList>

namespace kivo {
class TReportDS;
}

namespace kivo::report {

struct ReportServiceResult {
  bool done = false;
  QString message;  // why nothing was done; empty when done
};

// The export filter a name's extension chooses, in the registry's order (prepared report first,
// PDF the default for a name without a known extension).
enum class ExportFilter { PreparedReport, Pdf, Html, Rtf, Xlsx, Text, Csv, Jpeg, Bmp, Svg, Png };
ExportFilter exportFilterForOutputName(const QString &outputName);
// The page file of a per-page export: four-digit page number before the extension
// ("Export4Email.jpg", page 1 -> "Export4Email0001.jpg").
QString pageFileName(const QString &outputName, int page);
// How a per-page export gives up: removes the page files written so far (a half-written set is
// worse than none), puts `message` in `error` when given, and answers the empty list.
QStringList abandonPageFiles(const QStringList &written, QString *error, const QString &message);

// Writes prepared pages through the filter `outputName` chooses (see above). False with `error`
// saying why.
bool exportPreparedReport(const PreparedReport &report, const QString &outputName, QString *error,
                          const PdfExportOptions &pdf = {});

// Shows and prints prepared pages on screen and paper; installed by the documents subsystem.
class ReportPresenter {
public:
  virtual ~ReportPresenter() = default;
  // Prepares `definition` (loaded from `fileName`) over `data` while the preview shows the pages
  // as they come; returns when the preview is closed.
  virtual ReportServiceResult previewReport(const QString &fileName, const ReportDefinition &definition,
                                            const ReportDataContext &data, const PrepareOptions &options) = 0;
  // Prepares and prints on the printer the user chooses.
  virtual ReportServiceResult printReport(const QString &fileName, const ReportDefinition &definition,
                                          const ReportDataContext &data, const PrepareOptions &options) = 0;
  // Shows an existing prepared-report file.
  virtual ReportServiceResult previewPreparedFile(const QString &preparedFileName) = 0;
};
// Installs the presenter (not owned; nullptr: none). Returns the previous one.
ReportPresenter *setReportPresenter(ReportPresenter *presenter);

// Opens `fileName` in the report designer.
ReportServiceResult EditReportFile(const QString &fileName);
// Prepares `fileName` and shows it in the preview.
ReportServiceResult PreviewReportFile(const QString &fileName, TReportDS *reportData = nullptr);
// Prepares `fileName` and prints it on the chosen printer.
ReportServiceResult PrintReportFile(const QString &fileName, TReportDS *reportData = nullptr);
// Prepares `fileName` and exports it through the filter `outputName` chooses.
ReportServiceResult ExportReportFile(const QString &fileName, const QString &outputName,
                                     TReportDS *reportData = nullptr);
ReportServiceResult ExportReportFile(const QString &fileName, const QString &outputName, const ReportDataContext &data,
                                     const PrepareOptions &options = {});
// The report data module's datasets under the names report files use ("Tmp", "TmpRange",
// "Listings", "Prop", "Vendor", "Activity", "SperCurr", "SysFile", ...), linked as the module has them,
// and the listing calendar "Calendar" with each cell's "CalendarListing" and "CalendarProp".
ReportDataContext reportDataContext(TReportDS &reportData);
// Shows a prepared report (".qrp") in the preview.
ReportServiceResult PreviewPreparedFile(const QString &preparedFileName);
ReportServiceResult ExportReportToRTF(const QString &fileName, const QString &outputName,
                                      TReportDS *reportData = nullptr);
// One picture per page, named by `pageFileName`.
ReportServiceResult ExportReportToBitmaps(const QString &fileName, const QString &outputName,
                                          TReportDS *reportData = nullptr);

// Opens report files in the designer; installed by the documents subsystem. Without one (KivoUtil,
// headless tests) EditReportFile checks the file and says the designer is not available.
class ReportDesigner {
public:
  virtual ~ReportDesigner() = default;
  // Edits `fileName` (a name that does not exist yet starts a new report); returns when the
  // designer is closed.
  virtual ReportServiceResult editReportFile(const QString &fileName) = 0;
};
// Installs the designer (not owned; nullptr: none). Returns the previous one.
ReportDesigner *setReportDesigner(ReportDesigner *designer);
ReportDesigner *reportDesigner();

}  // namespace kivo::report
