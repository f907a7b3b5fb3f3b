// The selection-row transfer loop with its error log.
#include "ui/transfertmpAbstractClass.h"

#include "data/documents/RptDS.h"

#include "db/Dataset.h"
#include "ui/ViewText.h"

namespace kivo {

// Walks a dataset row by row for a transfer and gathers error lines on the way. The constructor
// opens the rows if needed and sets the total; aBeginExecute then starts the loop.
TfTransfer_tmp_AbstractClass::TfTransfer_tmp_AbstractClass(db::Dataset *rows, QWidget *parent)
    : TfTransferAbstractClass(parent) {
  CreateAndInitialiseReportsStuff(QStringLiteral("L"));
  rows_ = rows ? rows : &ReportDS()->Tmp;
  if (!rows_->isActive())
    rows_->open();
  SetTotal(rows_->recordCount());
}

TfTransfer_tmp_AbstractClass::~TfTransfer_tmp_AbstractClass() = default;

void TfTransfer_tmp_AbstractClass::AddError(const QString &line) { errorLog_.append(line); }

void TfTransfer_tmp_AbstractClass::aBeginExecute() {
  TfTransferAbstractClass::aBeginExecute();  // a Cancel since "Begin Transfer" counts
  ProcessAllRows();
}

void TfTransfer_tmp_AbstractClass::ProcessAllRows() {
  if (!rows_)
    return;
  // The loop moves the dataset itself, so ProcessRecord must leave it on the same row.
  for (rows_->first(); !rows_->eof(); rows_->next()) {
    SetProgress(Count() + 1);
    if (Cancelled())
      break;
    ProcessRecord();
  }
  // A cancel only leaves the loop, so errors gathered before it are still shown.
  if (!errorLog_.isEmpty())
    ViewTextString(errorLog_.join(QLatin1Char('\n')), true);
}

}  // namespace kivo

#include "moc_transfertmpAbstractClass.cpp"
