/*
 * Writes the report module's rows to a CSV file under a progress window, and hands a finished CSV
 * file to the handheld converter. Prepare resolves the field names and stores what the write
 * needs; Execute then shows the window, whose begin handler does the writing and closes it. The
 * result travels back in written_, which Prepare clears and a complete, uncancelled write sets.
 */
#include "listings/ExportReportData.h"

#include "common/Dialogs.h"
#include "data/documents/RptDS.h"
#include "data/publishing/PalmDBExporter.h"

#include <QDesktopServices>
#include <QUrl>

#include <stdexcept>

namespace kivo {

TfExportReportDataToCSV::TfExportReportDataToCSV(QWidget *parent) : TfTransferAbstractClass(parent) {
  setWindowTitle(QStringLiteral("Export Data to CSV"));
}

TfExportReportDataToCSV::~TfExportReportDataToCSV() = default;

bool TfExportReportDataToCSV::Prepare(const QStringList &fieldNames, const QString &fileName, bool includeHeaders,
                                      bool quoteEvery) {
  Create_ReportDS();
  columns_ = ResolveReportFields(*ReportDS(), fieldNames);
  names_ = fieldNames;
  file_ = fileName;
  flags_ = {includeHeaders, quoteEvery, StripCommas};
  written_ = false;
  db::Table &rows = ReportDS()->Tmp;
  // Opened before the rows are counted, because the count is the total of the progress window.
  if (!rows.isActive())
    rows.open();
  SetTotal(rows.recordCount());
  return true;
}

bool TfExportReportDataToCSV::Execute(const QStringList &fieldNames, const QString &fileName, bool includeHeaders,
                                      bool quoteEvery) {
  Prepare(fieldNames, fileName, includeHeaders, quoteEvery);
  AutoStart();
  exec();
  return written_;
}

void TfExportReportDataToCSV::aBeginExecute() {
  TfTransferAbstractClass::aBeginExecute();
  // A cancel left from an earlier run would make the progress callback below answer false at once.
  SetCancelled(false);
  QString error;
  const bool ok = WriteReportRowsCsv(
      *ReportDS(), names_, columns_, file_, flags_,
      [this](int n) {
        SetProgress(n);
        return !Cancelled();
      },
      &error);
  // Leaves before written_ is set and before the closing call is queued, so written_ keeps the
  // false that Prepare gave it.
  if (!ok)
    throw std::runtime_error(error.toStdString());
  written_ = !Cancelled();
  // Closing while the run is still marked as running would only ask for a cancel: the window
  // goes once the begin handler has returned.
  QMetaObject::invokeMethod(
      this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
}

void ExportToPilotDB(const QString &title, const QString &csvFile, const QStringList &fieldNames,
                     const QString &dbType) {
  const QString converter = ConfiguredPilotDbConverter();
  const QString folder = PilotDbFolder();
  // Only an announcement: no answer is read, and the run below follows with or without a
  // converter.
  if (!converter.isEmpty())
    showMessage(QStringLiteral("About to run\n%1\nwith options\n%2")
                    .arg(converter, PilotDbConverterArguments(folder + QStringLiteral("pilotdbheader.txt"), csvFile,
                                                              folder + title + QStringLiteral(".pdb"))
                                        .join(QLatin1Char(' '))));
  const PilotDbRun run = RunPilotDbExport(folder, title, csvFile, fieldNames, dbType, converter);
  if (run.outcome == PilotDbRun::Outcome::Converted) {
    // The program the desktop associates with the database installs it to the handheld.
    QDesktopServices::openUrl(QUrl::fromLocalFile(run.database));
    return;
  }
  messageDlg(run.message, run.outcome == PilotDbRun::Outcome::NoConverter ? MsgType::Information : MsgType::Error, Ok);
}

}  // namespace kivo

#include "moc_ExportReportData.cpp"
