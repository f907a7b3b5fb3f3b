// "Burn to CD Wizard": zips the chosen groups (pictures, multimedia, letters, custom reports,
// data) and writes the zips to a recordable CD through TCDBurner.
//
//   TfBurnBackupWizard wizard(parent);
//   wizard.ShowBurnWizard(BurnBackupGroups(BurnFoldersFromSettings(dataFolder, "KIVO")));
#pragma once

#include "kivoutil/BurnBackupFiles.h"
#include "ui/WizardBaseClass.h"

#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace kivo::kivoutil {

class TCDBurner;

// Measures the time a step takes.
class TTimerCounter {
public:
  TTimerCounter() { Restart(); }
  void Restart() { m_start.start(); }
  double ElapsedSeconds() const { return double(m_start.elapsed()) / 1000.0; }
  QString AsText() const { return QString::number(ElapsedSeconds(), 'f', 2); }

private:
  QElapsedTimer m_start;
};

class TfBurnBackupWizard : public TfWizardBaseClass {
  Q_OBJECT
public:
  // `burnArea` and `zipFolder` (tests) replace the folders under the user's temporary folder.
  explicit TfBurnBackupWizard(QWidget *parent = nullptr, const QString &burnArea = QString(),
                              const QString &zipFolder = QString());
  ~TfBurnBackupWizard() override;

  // One checked item per group, then the wizard modally.
  void ShowBurnWizard(const QList<TFilesToBackup> &groups);
  void FillGroups(const QList<TFilesToBackup> &groups);

  // The pages' work, run as each page is reached.
  // "Progress": a zip per checked group; false when aborted.
  bool Compress();
  // "WriteCD": the zips into the burn area, then (when the user agrees) the burn.
  void WriteCD();

  TCDBurner *Burner() const { return m_burner; }
  const QStringList &PreparedZips() const { return m_zips; }
  // What the list of groups shows: each group and whether it is ticked.
  const TBurnGroups &Groups() const { return m_groups; }
  QString ZipFolder() const { return m_zipFolder; }
  bool Aborted() const { return m_aborted; }

  QWidget *tsIntroduction = nullptr;
  QWidget *tsWhatToBackup = nullptr;
  QWidget *tsProgress = nullptr;
  QWidget *tsWriteCD = nullptr;
  QTreeWidget *lvFiles = nullptr;
  QLabel *lTotalSize = nullptr;
  QLabel *lCurrentFile = nullptr;
  QProgressBar *pbTotal = nullptr;
  QLabel *lCreating = nullptr;
  QPushButton *bAbort = nullptr;
  QLabel *lCompressTime = nullptr;
  QLabel *lBurning = nullptr;
  QProgressBar *pbBurn = nullptr;
  QPushButton *bCancelBurn = nullptr;

  void NextPage(QWidget *current) override;
  bool CanGoNext(QWidget *current) override;

public slots:
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void UpdateTotal();
  void BurnDone(int result);
  void CancelBurnAsked();

  TCDBurner *m_burner = nullptr;
  QString m_zipFolder;
  QStringList m_zips;
  TBurnGroups m_groups;
  bool m_aborted = false;
  bool m_compressing = false;
  bool m_warned = false;
  TTimerCounter m_timer;
};

}  // namespace kivo::kivoutil
