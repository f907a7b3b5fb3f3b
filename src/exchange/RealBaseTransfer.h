// "RealBase Transfer": RealBase's listing export ("RealBaseTransfer.zip" holding
// "RealBaseTransfer.cds", the XML form of its client data set) read into listings, properties,
// vendors and adverts, with sales for sold listings. The export is read whole first; each listing
// is then written in its own transaction.
//
//   ShowRealBaseTransfer(path);         // the form, modal; true when anything was read in
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kivo {

class TfRealBaseTransfer : public QDialog {
  Q_OBJECT
public:
  explicit TfRealBaseTransfer(QWidget *parent = nullptr);
  ~TfRealBaseTransfer() override;

  void SetFileName(const QString &fileName) { m_fileName = fileName; }
  // The transfer; false when nothing was written.
  bool bbBeginClick();
  // While the transfer runs: stops it before its next listing.
  void bbCancelClick();
  QString LogText() const { return m_logText; }
  int Written() const { return m_written; }

  QCheckBox *cbAddress = nullptr;
  QCheckBox *cbAdvert = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  void reject() override;

private:
  QString m_fileName;
  bool m_running = false;
  int m_written = 0;
  QString m_logText;

  QProgressBar *Gauge1 = nullptr;
  QLabel *lmsg1 = nullptr, *lmsg2 = nullptr, *lmsg4 = nullptr, *lTime = nullptr, *lTimePerListing = nullptr,
         *lListingsTransfered = nullptr, *lLastTime = nullptr, *lSalesCreated = nullptr;
  QPushButton *bbBegin = nullptr, *bbCancel = nullptr, *bbClose = nullptr;
  QPlainTextEdit *mLog = nullptr;
};

// The form on the archive (or a ".cds" file itself), modal. True when a listing was written.
bool ShowRealBaseTransfer(const QString &fileName);

}  // namespace kivo
