// TfPhotoTransferOptions: "Photo Transfer Options", the photo transfer's settings
// ("PhotoTransfers.ini") and the patterns it searches for.
#pragma once

#include "maintenance/PhotoTransferFiles.h"

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class TfPhotoTransferOptions;
}

namespace kivo {

class TfPhotoTransferOptions : public QDialog {
  Q_OBJECT
public:
  explicit TfPhotoTransferOptions(QWidget *parent = nullptr);
  ~TfPhotoTransferOptions() override;

  // Reads the settings file into the controls (a cancelled edit is dropped this way).
  void LoadSettings();
  // The controls as settings, and the date range of "Date Range".
  TPhotoTransferSettings Settings() const;
  QDate RangeStart() const;
  QDate RangeStop() const;
  // Writes the controls; false when a file could not be written.
  bool SaveSettings();
  // "New Include File Spec": a non-empty answer, upper-cased, added unless already there.
  void AddIncludeSpec();
  void RemoveIncludeSpec();

private:
  void showRangeFor(int type);
  int checkedType() const;

  std::unique_ptr<Ui::TfPhotoTransferOptions> ui;
  QString m_settingsDir;
};

extern QPointer<TfPhotoTransferOptions> fPhotoTransferOptions;

// Shows the options modally (settings read afresh); Save writes them and says so. True when saved.
bool ShowPhotoTransferOptions();

}  // namespace kivo
