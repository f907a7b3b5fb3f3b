// The transfer window that walks the report selection rows ("tmp") and keeps an error log.
#pragma once

#include "ui/TransferAbstractClass.h"

#include <QPointer>
#include <QStringList>

namespace kivo::db {
class Dataset;
}

namespace kivo {

// An exporter only says what to do with one row (ProcessRecord); the loop, the progress, the
// cancel and the error log are here. Creating the form opens the report module's tables linked
// for listings (CreateAndInitialiseReportsStuff "L"), so while a row is processed the module's
// Listings, Prop, Vendor and AdText stand on that row's listing. The rows walked are the module's
// "tmp", or the dataset a caller hands in (whose life stays the caller's).
class TfTransfer_tmp_AbstractClass : public TfTransferAbstractClass {
  Q_OBJECT
public:
  // DbError when "tmp" cannot be opened. Total = the number of rows.
  explicit TfTransfer_tmp_AbstractClass(db::Dataset *rows = nullptr, QWidget *parent = nullptr);
  ~TfTransfer_tmp_AbstractClass() override;

  void AddError(const QString &line);
  const QStringList &ErrorLog() const { return errorLog_; }
  db::Dataset *Rows() const { return rows_; }

  // From the first row to the last: progress Count + 1, stop when cancelled, ProcessRecord, next.
  // Afterwards a non-empty error log is shown in the text viewer, modally.
  virtual void ProcessAllRows();
  // Handles the current row of Rows().
  virtual void ProcessRecord() = 0;

protected:
  void aBeginExecute() override;

private:
  QPointer<db::Dataset> rows_;
  QStringList errorLog_;
};

}  // namespace kivo
