// "Vision Transfer Utility": the Vision system's listing export ("vision.txt", alone or in a zip)
// read into listings, properties, vendors and adverts, with sales for sold listings. The whole
// file is read and checked first; each listing is then written in its own transaction.
//
//   ShowVisionTransferUtility(path);     // the form, modal; true when anything was read in
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace kivo {

class TfVisionTransfer : public QDialog {
  Q_OBJECT
public:
  explicit TfVisionTransfer(QWidget *parent = nullptr);
  ~TfVisionTransfer() override;

  void SetFileName(const QString &fileName) { m_fileName = fileName; }
  // The transfer; false when nothing was written (refused, declined or nothing to read).
  bool bbBeginClick();
  // While the transfer runs: stops it before its next listing.
  void bbCancelClick();
  QString LogText() const { return m_logText; }
  int Written() const { return m_written; }

  QCheckBox *cbMyListings = nullptr;
  QCheckBox *cbAddress = nullptr;
  QCheckBox *cbChange = nullptr;
  QSpinBox *seModified = nullptr;
  QLineEdit *eReferenceFilter = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  void readOptions();
  void writeOptions();
  void step(int position, int skipped, int sales);
  void addLog(const QString &line);

  QString m_fileName;
  bool m_running = false;
  int m_written = 0;
  QString m_logText;
  QElapsedTimer m_started;

  QProgressBar *gProg = nullptr;
  QLabel *lCount = nullptr, *lTotal = nullptr, *lTime = nullptr, *lTimePerListing = nullptr, *lSkipped = nullptr,
         *lSales = nullptr, *lmsg1 = nullptr, *lmsg2 = nullptr, *lmsg4 = nullptr;
  QPushButton *bbBegin = nullptr, *bbCancel = nullptr, *bbClose = nullptr;
  QPlainTextEdit *mLog = nullptr;
};

// The form on `fileName` (".txt", or ".zip" holding "vision.txt"), modal. True when a listing was
// added or updated.
bool ShowVisionTransferUtility(const QString &fileName);

}  // namespace kivo

namespace kivo {

// [Transfers] VisionFields of "kivo.ini": lines per residential record; 232 when unset, not a
// number or below 1.
int VisionFieldsSetting();

// Lines of RealNZ data on the clipboard (a whole number of records), offered to the user and, on
// Yes, saved as "vision.txt" in the per-user temporary folder: that file's path. Empty when the
// clipboard holds no such text, the user said No or the file could not be written.
QString VisionFileFromClipboard();

}  // namespace kivo
