// "REINZ College of SalesPeople ReadIn": the institute's sales export in CSV, its columns found by
// the names of its first line. Sales already present (same source, date, price, number, street
// and suburb) are skipped and counted, so overlapping files add nothing twice.
//
//   TfREINZCoSP form;
//   if (form.LoadFile(path)) form.exec();     // "Begin Transfer" reads the sales in
#pragma once

#include "exchange/TransferBaseClass.h"

#include "transfer/SalesStatFiles.h"

#include <QString>

namespace kivo {

class TfREINZCoSP : public TfTransferBaseClass {
  Q_OBJECT
public:
  explicit TfREINZCoSP(QWidget *parent = nullptr);
  ~TfREINZCoSP() override;

  // Reads the file whole; false (the reason shown, nothing changed) when it cannot be read.
  bool LoadFile(const QString &fileName);
  QString LogText() const { return m_logText; }

protected:
  void aBeginExecute() override;

private:
  StatSaleFile m_file;
  QString m_logText;
};

// The hub's "College of SalesPeople (CSV)" entry: the notice, the file asked for, the form.
bool ReadREINZCoSP();

}  // namespace kivo
