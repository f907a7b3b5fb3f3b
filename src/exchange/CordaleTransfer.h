// "Cordale Transfer": the Cordale franchise's listing feed read in from a file, each listing in its
// own transaction, found by its reference without regard to case, its photos queued for the
// download window.
//
//   TfCordaleTransfer transfer;
//   if (transfer.LoadFile(path))          // the feed parsed whole; refused feeds change nothing
//     transfer.exec();                     // "Begin Transfer" reads it in
#pragma once

#include "exchange/TransferBaseClass.h"

#include "transfer/ListingImport.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QSpinBox;

namespace kivo {

class TfCordaleTransfer : public TfTransferBaseClass {
  Q_OBJECT
public:
  explicit TfCordaleTransfer(QWidget *parent = nullptr);
  ~TfCordaleTransfer() override;

  // Reads and parses the feed; false with Error() set when it cannot be read (nothing changes).
  bool LoadFile(const QString &fileName);
  QString Error() const { return m_error; }

  // What the last run left: its log, its error lines and the photos it queued.
  QString LogText() const { return m_logText; }
  QStringList ErrorList() const { return m_errors; }
  const ListingPhotoQueue &PhotoQueue() const { return m_photos; }
  // The download window is opened on the queue after a run (off in tests, which check the queue).
  void SetOfferDownload(bool on) { m_offerDownload = on; }

protected:
  void aBeginExecute() override;

private:
  void readOptions();
  void writeOptions();

  QCheckBox *cbNewPhotosOnly = nullptr;
  QCheckBox *cbIgnoreInLast = nullptr;
  QSpinBox *seDays = nullptr;
  ListingImportFile m_feed;
  QString m_error;
  QString m_logText;
  QStringList m_errors;
  ListingPhotoQueue m_photos;
  bool m_offerDownload = true;
};

}  // namespace kivo
