// The progress window of the listing transfers (file-based listing and sales imports): the
// transfer window with a count of sales created and "Add Listings Only". Never shown itself: each
// transfer derives from it and binds "Begin Transfer" to its own work.
#pragma once

#include "ui/TransferAbstractClass.h"

#include <QtGlobal>

#include <functional>

class QCheckBox;
class QLabel;

namespace kivo {

struct ListingImportFile;
struct ListingImportRecord;
class TListingImportWriter;
class TReadInLog;

class TfTransferBaseClass : public TfTransferAbstractClass {
  Q_OBJECT
public:
  explicit TfTransferBaseClass(QWidget *parent = nullptr);
  ~TfTransferBaseClass() override;

  // Stores the count and shows it; the first call shows the sales labels (also for 0). Readers
  // call it with SalesCount() + 1 after each sale they create.
  void SetSalesCount(quint32 Count);
  quint32 SalesCount() const { return m_salesCount; }
  // "Add Listings Only": a transfer that honours it skips a listing already present and counts
  // it as skipped.
  bool NewOnly() const;

protected:
  // Writes the parsed listings one by one (WriteListingRecords on the run's sink), keeping the
  // counts shown (processed, skipped, errors, sales) and stopping before the next listing when
  // "Cancel Transfer" was pressed; false when cancelled (the log says where).
  // `written` is called after each listing added or updated.
  bool WriteListings(const ListingImportFile &file, TListingImportWriter &writer, TReadInLog &log,
                     const std::function<void(const ListingImportRecord &)> &written = {});
  // The counts with the skipped, refused and sales of the listings being written.
  void ShowReport(const ProgressState::Snapshot &report) override;

  QLabel *lSales = nullptr;
  QLabel *lSalesText = nullptr;
  QCheckBox *cbNewOnly = nullptr;

private:
  void showWriteCounts();

  quint32 m_salesCount = 0;
  // WriteListings' log and writer, while it runs.
  const TReadInLog *m_writeLog = nullptr;
  const TListingImportWriter *m_writeWriter = nullptr;
};

}  // namespace kivo
