// "Read In KPX Data": the Thornell franchise's KPX export ("mergedata.txt") read into the listings
// with the office's choices of what to leave alone. The hub opens it without a photo list, the
// KPX Helper with one, to which the read adds current listings still without a photo.
//
//   ShowKPXReadIN(nullptr);          // the Read in Data hub
//   ShowKPXReadIN(&m_photoRefs);     // the KPX Helper
#pragma once

#include "transfer/KPXListing.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kivo {

class TfKPXReadIn : public QDialog {
  Q_OBJECT
public:
  explicit TfKPXReadIn(QWidget *parent = nullptr);
  ~TfKPXReadIn() override;

  void SetFileName(const QString &file) { m_fileName = file; }
  QString FileName() const { return m_fileName; }
  // The caller's list of references whose photos are to be fetched (not owned; may be null).
  void SetPhotoList(QStringList *refs) { m_photoRefs = refs; }
  // The log viewer at the end (off in tests, which read LogText).
  void SetInteractive(bool on) { m_interactive = on; }

  // OK: reads the file, then closes the form.
  void bbOKClick();
  // Cancel: during a read, stops it before the next record; otherwise closes the form.
  void bbCancelClick();

  bool Running() const { return m_running; }
  const KPXReadResult &Result() const { return m_result; }
  QString LogText() const { return m_logText; }
  KPXReadInOptions Options() const;

  QCheckBox *cbUseAgentCodes = nullptr;
  QCheckBox *cbVendor = nullptr;
  QCheckBox *cbAddressCase = nullptr;
  QGroupBox *rgOverwrite = nullptr;
  QCheckBox *cbDontOverwriteAdverts = nullptr;
  QProgressBar *Gauge1 = nullptr;
  QPushButton *bbOK = nullptr;
  QPushButton *bbCancel = nullptr;

protected:
  void reject() override;

private:
  void updateStats(int lines, double lastSeconds);

  QRadioButton *m_overwrite[3] = {nullptr, nullptr, nullptr};
  QLabel *lTime = nullptr;
  QLabel *lTimePerListing = nullptr;
  QLabel *lListingsTransfered = nullptr;
  QLabel *lLastTime = nullptr;
  QList<QLabel *> m_captions;
  QString m_fileName;
  QStringList *m_photoRefs = nullptr;
  bool m_cancelled = false;
  bool m_running = false;
  bool m_interactive = true;
  int m_counted = 0;
  qint64 m_startMs = 0;
  KPXReadResult m_result;
  QString m_logText;
};

// Asks for the KPX file and reads it in with the form; false when nothing was read.
bool ShowKPXReadIN(QStringList *photoRefs);

}  // namespace kivo
