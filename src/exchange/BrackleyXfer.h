// "Brackley Transfer": head office's listings archive ("BrackleyTransfer.zip") read into the
// listings, listings head office stopped sending removed after one question, photos offered; any
// other archive is a "Sales History Transfer" of "brackleysales.csv".
//
//   ShowBrackleyTransfer(QString());        // asks for the archive first
//   ShowBrackleyTransfer(zipPath);          // the hub and the main menu's read-in
#pragma once

#include "exchange/TransferBaseClass.h"

#include "transfer/ListingImport.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QSpinBox;

namespace kivo {

class TfBrackleyTransfer : public TfTransferBaseClass {
  Q_OBJECT
public:
  explicit TfBrackleyTransfer(const QString &archive, QWidget *parent = nullptr);
  ~TfBrackleyTransfer() override;

  bool ListingsMode() const { return m_listings; }
  // What the last run left: its log, the sales report and the photos it queued.
  QString LogText() const { return m_logText; }
  QStringList SalesReport() const { return m_salesReport; }
  const ListingPhotoQueue &PhotoQueue() const { return m_photos; }
  // The download window and the sales report's viewer (off in tests, which check the results).
  void SetInteractive(bool on) { m_interactive = on; }

protected:
  void aBeginExecute() override;
  // The counts with the skipped and refused rows of the read under way.
  void ShowReport(const ProgressState::Snapshot &report) override;

private:
  void readOptions();
  void writeOptions();
  void step(QLabel *label, bool running);
  void runListings(const QString &runFolder);
  void runSales(const QString &runFolder);
  void removeOldListings();

  QString m_archive;
  bool m_listings = false;
  QCheckBox *cbDontOverwriteAdverts = nullptr;
  QCheckBox *cbDontOverwriteMyListings = nullptr;
  QCheckBox *cbDontChangeAddress = nullptr;
  QCheckBox *cbDontUpdateListings = nullptr;
  QCheckBox *cbIgnoreInLast = nullptr;
  QSpinBox *seDays = nullptr;
  QLabel *lExtracting = nullptr;
  QLabel *lReading = nullptr;
  QLabel *lRemoving = nullptr;
  QLabel *lFinished = nullptr;
  QString m_logText;
  QStringList m_salesReport;
  ListingPhotoQueue m_photos;
  bool m_interactive = true;
  const TReadInLog *m_runLog = nullptr;  // the listings read's, while it runs
};

// Opens the transfer for `archive`, asking for one when empty; false when nothing was read.
bool ShowBrackleyTransfer(const QString &archive);

}  // namespace kivo
