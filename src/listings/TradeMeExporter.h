// The TradeMe exporter: walks the selected listings of the report module, writes the portal's
// data file (ProviderID.dat) and converts each listing's changed pictures into the publishing
// folder. The publishing run fills the report rows, creates the form, calls Execute and frees it.
#pragma once

#include "data/publishing/TradeMeExport.h"
#include "listings/ExportPhotoOnline.h"
#include "ui/transfertmpAbstractClass.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

namespace kivo {

struct TradeMeExportSettings {
  TradeMeIds ids;
  QString profileName;   // PHOTOSONLINE rows are kept per profile name
  QString folder;        // the publishing work folder
  QString picturesRoot;  // empty: the settings' pictures root
  // When picture n of a listing was marked online for the profile; invalid: never. Empty: the
  // Gallery module's rule through a module of the exporter's own.
  TExportPhotoOnline::Hook onlineSince;
};

class TfTradeMeExporter : public TfTransfer_tmp_AbstractClass {
  Q_OBJECT
public:
  explicit TfTradeMeExporter(QWidget *parent = nullptr);
  ~TfTradeMeExporter() override;

  // Keeps the settings; std::runtime_error "TradeMe OfficeID cannot be blank" or "TradeMe
  // CompanyID cannot be blank" before anything is written.
  void Prepare(const TradeMeExportSettings &settings);
  // Prepare, then the window shows modally, runs by itself and closes; true when the file was
  // written and the run not cancelled (false when the user closed the window after a failure).
  bool Execute(const TradeMeExportSettings &settings);

  const QStringList &Lines() const { return lines_; }
  QString DataFilePath() const;

  // Every row, then the file (cancelled or not, the lines so far); the window closes once the
  // begin handler has returned.
  void ProcessAllRows() override;
  void ProcessRecord() override;

private:
  TradeMeExportSettings settings_;
  TExportPhotoOnline online_;
  QStringList lines_;
  bool written_ = false;
};

}  // namespace kivo
