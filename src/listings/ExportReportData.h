// "Export Data to CSV": the progress window that writes the report module's selected rows to a
// comma-separated file by itself once shown, then closes.
#pragma once

#include "data/documents/ExportReportData.h"
#include "ui/TransferAbstractClass.h"

namespace kivo {

class TfExportReportDataToCSV : public TfTransferAbstractClass {
  Q_OBJECT
public:
  explicit TfExportReportDataToCSV(QWidget *parent = nullptr);
  ~TfExportReportDataToCSV() override;

  // Commas are stripped from values unless the caller says otherwise (before Execute).
  bool StripCommas = true;

  // Resolves the names (DbError NotFound before anything is written), then shows the window,
  // which writes the file and closes. True when the file was written in full.
  bool Execute(const QStringList &fieldNames, const QString &fileName, bool includeHeaders, bool quoteEvery);
  // The same without showing the window (the names resolved, the file written).
  bool Prepare(const QStringList &fieldNames, const QString &fileName, bool includeHeaders, bool quoteEvery);
  bool Written() const { return written_; }

protected:
  void aBeginExecute() override;

private:
  QStringList names_;
  QList<QPair<db::Dataset *, QString>> columns_;
  QString file_;
  CsvExportFlags flags_;
  bool written_ = false;
};

// A CSV file into a handheld database (see PalmDBExporter): tells the user what runs, runs the
// configured converter and opens the database it wrote; otherwise says why not.
void ExportToPilotDB(const QString &title, const QString &csvFile, const QStringList &fieldNames,
                     const QString &dbType);

}  // namespace kivo
