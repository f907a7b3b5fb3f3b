// The transfer window that walks the report selection rows ("tmp") and keeps an error log.
#pragma once

#include "ui/TransferAbstractClass.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace kivo::db {
class Dataset;
}

namespace kivo {

// An exporter only says what to do with one row (ProcessRecord); the loop, the progress, the
// cancel and the error log are here. The rows are the selection table "tmp" of the workstation,
// or the dataset a caller hands in (the form then leaves its life to the caller).
class TfTransfer_tmp_AbstractClass : public TfTransferAbstractClass {
  Q_OBJECT
public:
  // Opens "tmp" (DbError when it cannot) unless `rows` is given; Total = its row count.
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
  std::unique_ptr<db::Dataset> ownRows_;
  QPointer<db::Dataset> rows_;
  QStringList errorLog_;
};

}  // namespace kivo
