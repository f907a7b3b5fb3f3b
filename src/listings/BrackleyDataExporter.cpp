/*
 * Writes the selected listings to a comma-separated file picked by the user. Execute asks for the
 * name and shows the window; ProcessAllRows runs the base loop, in which ProcessRecord collects
 * values in rows_, and writes the file at the end. Nothing touches the disk until the loop is
 * over, so a cancelled run leaves an existing file alone.
 */
#include "listings/BrackleyDataExporter.h"

#include "common/Dialogs.h"
#include "data/documents/RptDS.h"
#include "data/publishing/BrackleyExport.h"
#include "db/Dataset.h"

#include <QSaveFile>

#include <stdexcept>

namespace kivo {

TfBrackleyDataExporter::TfBrackleyDataExporter(QWidget *parent) : TfTransfer_tmp_AbstractClass(nullptr, parent) {
  setWindowTitle(QStringLiteral("Brackley Data Exporter"));
}

TfBrackleyDataExporter::~TfBrackleyDataExporter() = default;

bool TfBrackleyDataExporter::Execute() {
  QString file = QStringLiteral("ForSale.csv");
  if (!saveFileName(QStringLiteral("Brackley Data Exporter"),
                    QStringLiteral("ForSale table for Access (*.csv);;All Files (*)"), file) ||
      file.isEmpty())
    return false;
  file_ = file;
  exec();
  return written_;
}

void TfBrackleyDataExporter::ProcessAllRows() {
  rows_.clear();
  written_ = false;
  TfTransfer_tmp_AbstractClass::ProcessAllRows();
  if (Cancelled())
    return;  // the earlier file stays whole
  // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed or short
  // write keeps the earlier contents.
  QSaveFile out(file_);
  const QByteArray bytes = BrackleyFileBytes(rows_);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw std::runtime_error(QStringLiteral("Could not write %1: %2").arg(file_, out.errorString()).toStdString());
  written_ = true;
}

void TfBrackleyDataExporter::ProcessRecord() {
  // Only listings go to the franchise; a ticked sale among the rows is no "ForSale" row.
  if (Rows()->hasField(QStringLiteral("TypeID")) &&
      Rows()->field(QStringLiteral("TypeID")).asString().compare(QLatin1String("L"), Qt::CaseInsensitive) != 0)
    return;
  TReportDS &r = *ReportDS();
  QString ref;
  // An exception costs this listing alone: BrackleyRowValues throws before anything is appended,
  // and the loop can go on. ref stays empty in the message if reading it was what failed.
  try {
    if (r.Listings.isActive() && !r.Listings.isEmpty())
      ref = r.Listings.field("Ref").asString();
    rows_ << BrackleyRowValues(r);
  } catch (const std::exception &e) {
    AddError(ref + QLatin1Char(' ') + QString::fromUtf8(e.what()));
    SetErrorCount(Errors() + 1);
  }
}

}  // namespace kivo

#include "moc_BrackleyDataExporter.cpp"
