// TfPhotoTransfer: "Photo Transfers", moving pictures between machines that share no disk: the
// changed pictures of the pictures folder found and packed into a backup archive on removable
// media (several volumes when needed), sent by e-mail or copied straight to another folder, and
// such an archive restored into the pictures folder after the user chose which files to take.
//
//   ShowPhotoTransferUtility();                       // modal; the forms are kept
//   CreatePhotoTransfer();
//   fPhotoTransfer->TransferPhotosIn(&restored, archive);   // Read in Data's "PhotoTransfer.bck"
#pragma once

#include "archive/BackupFile.h"
#include "maintenance/PhotoTransferFiles.h"
#include "ui/KivostdForm.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TfPhotoTransfer;
}

namespace kivo {

class TfPhotoTransfer : public TStdForm {
  Q_OBJECT
public:
  enum TransferState { TransferringOut = 0, TransferringIn = 1, Idle = 2 };

  explicit TfPhotoTransfer(QWidget *parent = nullptr);
  ~TfPhotoTransfer() override;

  // "&Find Photos": the list filled from the outward source by the options.
  void bbFindFilesClick();
  // "Transfer Photos Out", "By Email" and "Direct"; true when the photos went.
  bool bToFloppyClick();
  bool bbByEmailClick();
  bool bbDirectClick();
  // The transfer in of `archive` (empty: "PhotoTransfer.bck" in the inward source); `restored`
  // (may be null) receives the stored names of the files restored. True on success.
  bool TransferPhotosIn(QStringList *restored = nullptr, const QString &archive = QString());

  // A click on a column header: 0 name, 1 size, 2 date.
  void SortByColumn(int column);
  QChar SortKey() const { return m_sortKey; }
  bool SortDescending() const { return m_descending; }
  // The found files in list order.
  QList<TFileData> ListedFiles() const;
  QStringList CheckedFiles() const;
  void SetChecked(const QString &path, bool checked);
  void UpdateSummary();

  TransferState State() const { return m_state; }
  TBackupFile BackupFile1;
  // "Now" of the searches; tests set a fixed clock.
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

private:
  void UpdateCounts();
  void wireArchiveEvents();
  TPhotoTransferSettings settings() const;

  std::unique_ptr<Ui::TfPhotoTransfer> ui;
  TransferState m_state = Idle;
  int m_daysBack = 0;
  QString m_archiveTitle;    // of the archive coming in
  QString m_outDestination;  // of the transfer out
  QString m_outArchive;
  QString m_inDestination;
  QHash<QString, QString> m_chosen;  // by upper-case name: the name as the confirmation listed it
  QStringList m_restored;
  QStringList m_refused;
  QChar m_sortKey = u'N';
  bool m_descending = false;
};

extern QPointer<TfPhotoTransfer> fPhotoTransfer;

// Creates "Photo Transfers" and "Photo Transfer Options" once each, not shown.
void CreatePhotoTransfer();
// CreatePhotoTransfer, then "Photo Transfers" modally.
void ShowPhotoTransferUtility();

}  // namespace kivo
