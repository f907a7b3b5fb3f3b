// "Pennard Excel Readin": the Pennard franchise's listings saved from their spreadsheet as
// tab-delimited text. The whole file is read first; lines that cannot be read are listed (line,
// field, value) and nothing is read in unless the user accepts the lines that can be.
//
//   TfTransferPennardExcel form;
//   if (form.LoadFile(path)) form.exec();     // "Begin Transfer" reads the listings in
#pragma once

#include "exchange/TransferBaseClass.h"

#include "transfer/ListingImport.h"

#include <QString>

namespace kivo {

class TfTransferPennardExcel : public TfTransferBaseClass {
  Q_OBJECT
public:
  explicit TfTransferPennardExcel(QWidget *parent = nullptr);
  ~TfTransferPennardExcel() override;

  // Reads the file; false when it cannot be read or the user declined after seeing its bad
  // lines (the reason shown; nothing changes).
  bool LoadFile(const QString &fileName);
  int RecordCount() const { return int(m_file.records.size()); }
  QString LogText() const { return m_logText; }

protected:
  void aBeginExecute() override;

private:
  ListingImportFile m_file;
  QString m_logText;
};

// The hub's "Pennard Excel" entry: the form on the chosen file.
bool TransferPennardExcel(const QString &fileName);

}  // namespace kivo
