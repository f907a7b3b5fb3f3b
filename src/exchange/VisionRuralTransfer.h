// "RealNZ Rural Transfer": the Vision rural export read into listings with their farm features,
// and "Preview Data", the file's records in a grid under the export's own column names.
//
//   ShowVisionRuralTransfer(path);          // the form, modal
#pragma once

#include "exchange/TransferBaseClass.h"

#include "db/MemDataset.h"

#include <QString>

#include <memory>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace kivo {

class TfVisionRuralTransfer : public TfTransferBaseClass {
  Q_OBJECT
public:
  explicit TfVisionRuralTransfer(QWidget *parent = nullptr);
  ~TfVisionRuralTransfer() override;

  void SetFileName(const QString &fileName) { m_fileName = fileName; }
  // The lines of a record for this and later openings while the program runs (1 to 400).
  static int FieldsPerRecord();
  QString LogText() const { return m_logText; }
  int Written() const { return m_written; }

  // "Preview Data": fills cdsRural and shows it (the grid only when `show`).
  void aPreviewExecute(bool show = true);
  db::MemDataset *cdsRural() const { return m_cdsRural.get(); }

  QSpinBox *seFirstXFields = nullptr;
  QPushButton *bPreviewData = nullptr;
  QCheckBox *cbChangesInLast = nullptr;
  QSpinBox *seLastDays = nullptr;

protected:
  void aBeginExecute() override;

private:
  bool readFile(QByteArray &bytes, QString &shownName);

  QString m_fileName;
  QString m_logText;
  int m_written = 0;
  std::unique_ptr<db::MemDataset> m_cdsRural;
};

bool ShowVisionRuralTransfer(const QString &fileName);

// "Vision Adverts": advert headings and texts of listings already here, 31 lines a listing.
class TfVisionAds : public QDialog {
  Q_OBJECT
public:
  explicit TfVisionAds(QWidget *parent = nullptr);
  ~TfVisionAds() override;

  void SetFileName(const QString &fileName) { m_fileName = fileName; }
  // "Begin": the read-in; the number of listings updated.
  int BitBtn1Click();
  QString LogText() const { return m_logText; }

private:
  QString m_fileName;
  QString m_logText;
  class QLabel *lInfo = nullptr;
};

bool ShowVisionAdsTransfer(const QString &fileName);

// The text of a rural or advert export: the file itself, or, when it is a zip, its one ".txt"
// entry. False with `error` when neither can be read.
bool ReadVisionExportText(const QString &fileName, QByteArray &bytes, QString &shownName, QString &error);

}  // namespace kivo
