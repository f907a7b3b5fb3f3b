// What other subsystems use of read-ins, synchronisation and System Maintenance. Installed by
// src/exchange.
#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

class ExchangeServices {
public:
  virtual ~ExchangeServices() = default;
  // "System Maintenance".
  virtual void ShowSystemMaintenance() = 0;
  // "Transfer Data from Synchro Server". False: nothing was read in.
  virtual bool ShowSyncroServerReadIn() = 0;
  // "Vendara Readin", the zipped table transfer. False: nothing was read in.
  virtual bool ShowVDReadIn() = 0;
  // The "Read in Data" hub, reading a transfer disk in by itself when one is there. False:
  // nothing was read in.
  virtual bool AutoReadIn() = 0;
  // A photo transfer archive restored into the pictures folder, then the photo links of every
  // restored picture updated. False: nothing was restored.
  virtual bool ReadInPhotoTransfer(const QString &archive) = 0;
  // "Audit Transfer" over a listing status audit file. False: nothing was read in.
  virtual bool ShowAuditTransfer(const QString &file) = 0;
  // "Install Branded Report Set" with a report-set file; with `installNow` it installs unseen.
  virtual void ShowBrandedReportsInstaller(const QString &file, bool installNow) = 0;
  // Brackley's transfer: "brackleytransfer.zip" reads listings, any other file sales history.
  virtual bool ShowBrackleyTransfer(const QString &file) = 0;
  // "RealBase Transfer" over a zip file. False: nothing was read in.
  virtual bool ShowRealBaseTransfer(const QString &file) = 0;
  // "Vision Transfer Utility" over a zip file. False: nothing was read in.
  virtual bool ShowVisionTransferUtility(const QString &file) = 0;
  // "KPX Helper", the franchise's listing import.
  virtual void ShowKPXHelper() = 0;
  // "Transfer Buyers" over the contacts of those codes (as text).
  virtual void ShowTransferBuyers(const QStringList &codes) = 0;
  // The code-table editor and "System Maintenance" made once each, not shown.
  virtual void CreateSystemMaintenance() = 0;
  // "Check / Update Sales Photos" and "Check / Update Listing Photos" of System Maintenance.
  virtual void bCheckHistoryPhotosClick() = 0;
  virtual void bCheckListingPhotosClick() = 0;
  // The photo links of the records the restored picture files name.
  virtual void LinkRestoredPhotos(const QStringList &files) = 0;
  // "Photo Transfers" and its options made once, not shown.
  virtual void CreatePhotoTransfer() = 0;
  // A photo transfer archive (empty: the one in the transfer's inward source) confirmed and
  // restored; `restored` receives the stored names of the files restored. False: nothing was.
  virtual bool TransferPhotosIn(QStringList &restored, const QString &archive) = 0;
  // "Photo Transfers".
  virtual void ShowPhotoTransferUtility() = 0;
  // The start-up's carry-over of the older synchronisation settings into "Synchro.ini", before
  // any screen; nothing to do without the synchronisation client.
  virtual void RunSynchroCarryOver() {}
};

// The installed table, or the one that says each screen is not available yet.
ExchangeServices &exchangeServices();
// Installs a table (not owned; nullptr: the not-available one). Returns the previous one.
ExchangeServices *setExchangeServices(ExchangeServices *table);

}  // namespace kivo
