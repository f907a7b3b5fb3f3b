// "Brackley Data Exporter": the franchise's "ForSale" rows of the selected listings, written as a
// comma-separated file for the franchise to import into its Access database. The file is
// replaced only when a run completes; a listing whose values cannot be read is left out whole
// and named in the error log.
#pragma once

#include "ui/transfertmpAbstractClass.h"

#include <QList>
#include <QStringList>

namespace kivo {

class TfBrackleyDataExporter : public TfTransfer_tmp_AbstractClass {
  Q_OBJECT
public:
  explicit TfBrackleyDataExporter(QWidget *parent = nullptr);
  ~TfBrackleyDataExporter() override;

  // Asks for the file; when one is chosen, shows the window modally (the user presses "Begin
  // Transfer"). False when no file was chosen or nothing was written.
  bool Execute();
  void SetFileName(const QString &file) { file_ = file; }
  const QString &FileName() const { return file_; }
  bool Written() const { return written_; }

  void ProcessAllRows() override;
  void ProcessRecord() override;

private:
  QString file_;
  QList<QStringList> rows_;
  bool written_ = false;
};

}  // namespace kivo
