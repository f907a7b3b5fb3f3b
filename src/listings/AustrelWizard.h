// The REAXML exporter: the report module's selected listings written as one propertyList
// document for the Australian portal, with the pictures to copy into the publishing folder.
// The publishing run fills the report rows, runs Execute, saves Document() and packs the folder.
#pragma once

#include "data/publishing/ReaXml.h"
#include "listings/ExportPhotoOnline.h"
#include "ui/transfertmpAbstractClass.h"

#include <QByteArray>
#include <QStringList>

namespace kivo {

struct AustrelExportSettings {
  QString userName, password, dataFile;  // the profile's
  QString profileName;                   // PHOTOSONLINE rows are kept per profile name
  QString folder;                        // where the pictures are copied
  QString picturesRoot;                  // empty: the settings' pictures root
  QString doctypeUrl;                    // empty: the [Allvane] DoctypeURL setting
  QDateTime date;                        // invalid: now
  // When picture n of a listing was marked online for the profile; invalid: never. Empty: the
  // Gallery module's rule through a module of the exporter's own.
  TExportPhotoOnline::Hook onlineSince;
};

class TfAustrelExport : public TfTransfer_tmp_AbstractClass {
  Q_OBJECT
public:
  explicit TfAustrelExport(QWidget *parent = nullptr);
  ~TfAustrelExport() override;

  void Prepare(const AustrelExportSettings &settings, QStringList *sources = nullptr, QStringList *targets = nullptr);
  // Prepare, then the window shows modally, runs by itself and closes; true when the document
  // was made and the run neither cancelled nor failed (false when the user closed the window
  // after an error, or a picture could not be copied: then Failure() says why).
  bool Execute(const AustrelExportSettings &settings, QStringList *sources = nullptr, QStringList *targets = nullptr);

  const QByteArray &Document() const { return document_; }
  // Why the last run failed (a picture that could not be copied); empty when it did not.
  const QString &Failure() const { return failure_; }

  // Collects every row, then writes the document, copies the pictures and shows the log; the
  // window closes once the begin handler has returned.
  void ProcessAllRows() override;
  void ProcessRecord() override;

private:
  AustrelExportSettings settings_;
  TExportPhotoOnline online_;
  QList<ReaXmlListing> listings_;
  QByteArray document_;
  QStringList *sources_ = nullptr;
  QStringList *targets_ = nullptr;
  bool made_ = false;
  QString failure_;
};

}  // namespace kivo
