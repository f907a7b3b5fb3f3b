// The TradeMe exporter: walks the selected listings of the report module, writes the portal's
// data file (ProviderID.dat) and converts each listing's changed pictures into the publishing
// folder. The publishing run fills the report rows, creates the form, calls Execute and frees it.
#pragma once

#include "data/TradeMeExport.h"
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
  // When picture n of a listing was marked online for the profile; invalid: never. Empty: read
  // from PHOTOSONLINE.
  std::function<QDateTime(const QString &ref, int n)> onlineSince;
};

class TfTradeMeExporter : public TfTransfer_tmp_AbstractClass {
  Q_OBJECT
public:
  explicit TfTradeMeExporter(QWidget *parent = nullptr);
  ~TfTradeMeExporter() override;

  // Keeps the settings; std::runtime_error "TradeMe OfficeID cannot be blank" or "TradeMe
  // CompanyID cannot be blank" before anything is written.
  void Prepare(const TradeMeExportSettings &settings);
  // Prepare, then the window shows modally and runs by itself; true when not cancelled.
  bool Execute(const TradeMeExportSettings &settings);

  const QStringList &Lines() const { return lines_; }
  QString DataFilePath() const;

  void ProcessAllRows() override;
  void ProcessRecord() override;

private:
  QDateTime onlineSince(const QString &ref, int n) const;

  TradeMeExportSettings settings_;
  QStringList lines_;
};

}  // namespace kivo
