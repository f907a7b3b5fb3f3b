// The photo transfer utility.
#include "exchange/PhotoTranfer.h"

#include "ui_PhotoTranfer.h"

#include "archive/ArchiveFlag.h"
#include "archive/BackupFormat.h"
#include "common/Dialogs.h"
#include "common/Global.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "db/BDESupport.h"
#include "exchange/AboutBox.h"
#include "exchange/ConfirmRestore.h"
#include "exchange/PhotoTransferOptions.h"
#include "imaging/IProcessing.h"
#include "maintenance/DeleteFiles.h"
#include "ui/CopyFilesForm.h"
#include "ui/JobRunner.h"
#include "ui/UsefulUi.h"
#include "ui/ViewLarPhoto.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>
#include <limits>

namespace kivo {

// Finds pictures by the rules set in the options, lists them with tick boxes, and moves the ticked
// ones out through a backup archive or a direct copy; the same window reads such an archive back
// in. Both archive directions share BackupFile1, whose callbacks read m_state and the stored
// paths, so a transfer fills those before it starts the archive and returns m_state to Idle
// afterwards. Settings come from the controls of the options form, not from its file. The archive
// runs on the calling thread, so its callbacks can open dialogs directly.
QPointer<TfPhotoTransfer> fPhotoTransfer;

namespace PhotoTranfer {

// A found file: the list item owns its record.
class FileItem final : public QTreeWidgetItem {
public:
  // Column 0 must stay the plain path, because CheckedFiles, SetChecked and the double click read
  // it back through text(0). A new item starts ticked, so a fresh search selects all it found.
  explicit FileItem(const TFileData &data) : Data(data) {
    setText(0, data.Path);
    setText(1, FormatFileSize(data.Size));
    // The day is taken after the change to local time: 23:30 UTC in a zone two hours ahead belongs
    // to the next day.
    setText(2, DateToStr(data.Date.toLocalTime().date()));
    setFlags(flags() | Qt::ItemIsUserCheckable);
    setCheckState(0, Qt::Checked);
  }
  TFileData Data;
};

// The cast is unchecked. It holds because bbFindFilesClick fills the list with FileItem objects
// and SortByColumn puts the same ones back; another item type in the tree would break the readers
// of Data.
FileItem *fileItem(QTreeWidgetItem *item) { return static_cast<FileItem *>(item); }

// The pictures folder and data folder a transfer out must never write into.
QStringList guardedFolders(const QString &source) {
  // The source always leads the list; an empty pictures root or data alias adds no entry.
  QStringList folders{source};
  const QString pictures = PicturesRoot();
  if (!pictures.isEmpty())
    folders << pictures;
  const QString data = db::GetBDEAliasPath(QStringLiteral("KIVO"));
  if (!data.isEmpty())
    folders << data;
  return folders;
}

// The archive's file in the folder, found in any case; the folder's own spelling when absent.
QString archiveIn(const QString &folder) {
  const QString name = QString::fromLatin1(kPhotoTransferArchive);
  const QString found = FindEntryNoCase(folder, name, false);
  // A missing archive still gives a full path, so TransferPhotosIn can name it in its message. The
  // result therefore says nothing about whether the file exists.
  return found.isEmpty() ? FolderWithSlash(folder) + name : found;
}

}  // namespace PhotoTranfer

TfPhotoTransfer::TfPhotoTransfer(QWidget *parent) : TStdForm(parent), ui(new Ui::TfPhotoTransfer) {
  using namespace PhotoTranfer;
  ui->setupUi(this);
  FormCreate();
  ui->lVersion->setText(GetBuildInfoString());
  ui->lvFileList->header()->setSortIndicatorShown(true);
  // Matches the starting values of m_sortKey and m_descending. As name is already the current key,
  // a first click on that header turns the order to descending.
  ui->lvFileList->header()->setSortIndicator(0, Qt::AscendingOrder);
  ui->lvFileList->header()->setSectionsClickable(true);
  ui->bbHelp->setEnabled(false);
  ui->bbHelp->setToolTip(QStringLiteral("Help is not available in this version yet."));

  BackupFile1.setBackupTitle(QString::fromLatin1(kPhotoTransferTitle));
  BackupFile1.setBackupMode(bmAll);
  BackupFile1.setCompressionLevel(clMax);
  BackupFile1.setRestoreMode(rmAll);
  // Size and title are starting values here: bToFloppyClick and bbByEmailClick set both again
  // before each run.
  BackupFile1.setMaxSize(qint32(kFloppySize));
  BackupFile1.setSetArchiveFlag(true);
  BackupFile1.setRestoreFullPath(true);
  BackupFile1.setSaveFileID(true);
  BackupFile1.setRemovableMediaFolder(RemovableMediaFolder());
  wireArchiveEvents();

  // Wraps a click handler so that an exception becomes a message instead of passing through Qt's
  // event loop. Resetting m_state also covers a throw from ShowConfirmRestore, which runs before
  // TransferPhotosIn has set up its own scope guard. The bool results of the transfers are dropped
  // here; they serve callers in code.
  const auto guarded = [this](auto work) {
    return [this, work] {
      try {
        work();
      } catch (const std::exception &e) {
        m_state = Idle;
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok);
      }
    };
  };
  connect(ui->bbFindFiles, &QPushButton::clicked, this, guarded([this] { bbFindFilesClick(); }));
  connect(ui->bToFloppy, &QPushButton::clicked, this, guarded([this] { bToFloppyClick(); }));
  connect(ui->bFromFloppy, &QPushButton::clicked, this, guarded([this] { TransferPhotosIn(); }));
  connect(ui->bbByEmail, &QPushButton::clicked, this, guarded([this] { bbByEmailClick(); }));
  connect(ui->bbDirect, &QPushButton::clicked, this, guarded([this] { bbDirectClick(); }));
  connect(ui->bbOptions, &QPushButton::clicked, this, guarded([this] {
            ShowPhotoTransferOptions();
            UpdateSummary();
          }));
  connect(ui->bbAbout, &QPushButton::clicked, this, [this] { phototransfer::ShowAbout(this); });
  connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->lvFileList->header(), &QHeaderView::sectionClicked, this, &TfPhotoTransfer::SortByColumn);
  // A tick made by the user or by SetChecked arrives here, which keeps the selected count and size
  // current.
  connect(ui->lvFileList, &QTreeWidget::itemChanged, this, [this] { UpdateCounts(); });
  connect(ui->lvFileList, &QTreeWidget::itemDoubleClicked, this,
          [](QTreeWidgetItem *item) { ShowLargePhoto(item->text(0)); });
  UpdateCounts();
  UpdateSummary();
}

TfPhotoTransfer::~TfPhotoTransfer() { FormDestroy(); }

TPhotoTransferSettings TfPhotoTransfer::settings() const {
  return CheckAndCreateForm(fPhotoTransferOptions)->Settings();
}

void TfPhotoTransfer::UpdateSummary() {
  const TPhotoTransferSettings s = settings();
  ui->lDaysBack->setText(s.DaysBack);
  ui->lBackupType->setText(PhotoTransferTypeLabel(s.BackupType));
}

namespace {

// Runs the archive on this thread (it asks for the next volume and shows its errors as it goes)
// in the please-wait window `caption`, which paints its percent and file meanwhile; its Cancel
// stops the archive at the next block. True when the archive's work succeeded; `cancelled` says
// whether the user stopped it.
bool runPhotoArchive(const QString &caption, const std::function<bool(ProgressSink &)> &work,
                     bool *cancelled = nullptr) {
  JobView view = pleaseWaitView(caption);
  // The file under way shows until the work is whole.
  view.show = [shown = view.show](const ProgressState::Snapshot &s) {
    ProgressState::Snapshot report = s;
    // Works on a copy, as the snapshot is const. At 99 percent the file name still shows; at 100
    // the text is blank.
    if (report.done >= 100)
      report.text = QLatin1String("");
    shown(report);
  };
  bool ok = false;
  // The result is written through a reference and starts as false, so work that ends without
  // setting it counts as failed. Callers test the result first and look at the cancelled flag just
  // when it is false.
  const JobEnd end = runJobHere(view, [&](ProgressSink &progress) { ok = work(progress); });
  if (cancelled)
    *cancelled = end == JobEnd::Cancelled;
  return ok;
}

}  // namespace

void TfPhotoTransfer::wireArchiveEvents() {
  BackupFile1.OnNeedDisk = [this](TBackupFile &sender, quint16 disk, bool &cont) {
    cont = messageDlg(QStringLiteral("Please insert disk %1 and click OK to continue").arg(disk), MsgType::Information,
                      OkCancel) == Ok;
    // Clearing is tied to the transfer out. On the way in the inserted disk holds the archive
    // being read, so nothing may be deleted from it.
    if (cont && m_state == TransferringOut) {
      // A folder that was not swapped still holds the volumes written so far: they stay.
      QStringList written{QFileInfo(m_outArchive).fileName()};
      // Lists the volumes already finished: when disk 4 is asked for, the loop adds volumes 2 and
      // 3 to the first archive file.
      for (int v = 2; v < disk; ++v)
        written << QFileInfo(backupformat::volumeFileName(m_outArchive, v)).fileName();
      // The result replaces the user's OK, so a false from the clearing stops the archive just as
      // Cancel does.
      cont = DoDeleteFiles(m_outDestination, sender.MaxSize(), written);
    }
  };
  BackupFile1.OnRestoreFile = [this](TBackupFile &, QString &filename, qint32, bool &doRestore) {
    // The keys of m_chosen are upper case, so a stored name matches whatever its case. A name that
    // was not chosen is skipped quietly and does not count as refused.
    const auto chosen = m_chosen.constFind(filename.toUpper());
    if (chosen == m_chosen.constEnd()) {
      doRestore = false;
      return;
    }
    QString why;
    // The archive's title stands for the folder the pictures came from, and PhotoRestoreTarget
    // uses it to place the stored name under m_inDestination. Without a target, the file is
    // skipped and the reason kept for the warning at the end.
    const std::optional<QString> target = PhotoRestoreTarget(filename, m_archiveTitle, m_inDestination, &why);
    if (!target) {
      // Both values go in with one arg call, so a file name that itself contains %2 is not filled
      // in a second time.
      m_refused << QStringLiteral("%1 (%2)").arg(*chosen, why);  // as the user chose it
      doRestore = false;
      return;
    }
    // A read-only picture in the way is made writable; nothing but a plain file inside.
    const QFileInfo existing(*target);
    // Links are left out because setPermissions acts on the file a link points to, which may lie
    // outside the destination.
    if (existing.exists() && existing.isFile() && !existing.isSymLink() && !existing.isWritable())
      QFile::setPermissions(*target, existing.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    // The stored name must be noted before filename is overwritten with the target, or the caller
    // would receive target paths. It is noted before the file is written, which is why
    // TransferPhotosIn hands the list out just when the whole restore succeeded.
    m_restored << filename;
    filename = *target;
  };
  BackupFile1.OnError = [](TBackupFile &, int code, const QString &text) {
    messageDlg(QStringLiteral("Error Number %1 : %2").arg(code).arg(text), MsgType::Error, Ok);
  };
}

// --- The list ---

void TfPhotoTransfer::bbFindFilesClick() {
  using namespace PhotoTranfer;
  // Uses the form itself and not settings(), because the two range dates are not part of
  // TPhotoTransferSettings.
  TfPhotoTransferOptions *options = CheckAndCreateForm(fPhotoTransferOptions);
  const TPhotoTransferSettings s = options->Settings();
  const QString source = s.BackupSourceFolder();
  m_daysBack = s.DaysBackValue();
  TTransferFilter filter;
  filter.Type = s.BackupType;
  filter.DaysBack = m_daysBack;
  // The clock is read once, so all patterns and folders are judged against the same moment.
  filter.Now = Now();
  filter.RangeStart = options->RangeStart();
  filter.RangeStop = options->RangeStop();
  filter.IgnoreFilesOver = s.IgnoreFilesOver;
  filter.IgnoreFilesOverKb = s.IgnoreFilesOverValue();
  filter.ByData = s.ByData;
  if (s.ByData)
    filter.Refs = ListingRefs(&filter.RefWidth);
  // The filter holds a bare pointer to this local, which must live until the last
  // FindTransferFiles call.
  ArchiveMarks marks;
  filter.Marks = &marks;

  ScopedWaitCursor wait;
  ui->lvFileList->clear();
  QStringList folders{source};
  if (s.Subdirs) {
    // Looks for pic2, pic3, pic4 and pic5 directly under the source, in any case; an absent one is
    // passed over. Deeper folders are not added.
    for (int n = 2; n <= 5; ++n) {
      const QString sub = FindEntryNoCase(source, QStringLiteral("pic%1").arg(n), true);
      if (!sub.isEmpty())
        folders << sub;
    }
  }
  // The results of each pattern and folder pair gather in one list: two patterns over three
  // folders make six calls. The list is shown in that order and is not sorted until a header is
  // clicked.
  QList<TFileData> found;
  for (const QString &pattern : s.IncludePatterns)
    for (const QString &folder : folders)
      FindTransferFiles(found, folder, pattern, filter);
  {
    // Keeps itemChanged from running UpdateCounts during the fill; the single call below does the
    // totals.
    const QSignalBlocker quiet(ui->lvFileList);
    for (const TFileData &f : found)
      ui->lvFileList->addTopLevelItem(new FileItem(f));
  }
  for (int c = 0; c < 3; ++c)
    ui->lvFileList->resizeColumnToContents(c);
  UpdateCounts();
  // These two are enabled even when nothing was found, since their handlers refuse an empty
  // selection themselves.
  ui->bToFloppy->setEnabled(true);
  ui->bbByEmail->setEnabled(true);
  // Copying a folder onto itself makes no sense, so the direct copy stays off when both paths are
  // equal, ignoring case.
  ui->bbDirect->setEnabled(s.RestoreDestinationFolder().toUpper() != source.toUpper());
  UpdateSummary();
}

void TfPhotoTransfer::UpdateCounts() {
  using namespace PhotoTranfer;
  qint64 total = 0, selected = 0;
  int selectedCount = 0;
  const int count = ui->lvFileList->topLevelItemCount();
  // Sums the sizes in the records, as the column texts are formatted for reading. Files of 100,
  // 200 and 300 bytes with the second unticked give a total of 600 in three files and a selection
  // of 400 in two.
  for (int i = 0; i < count; ++i) {
    const FileItem *item = fileItem(ui->lvFileList->topLevelItem(i));
    total += item->Data.Size;
    if (item->checkState(0) == Qt::Checked) {
      ++selectedCount;
      selected += item->Data.Size;
    }
  }
  ui->lTotalFileCount->setText(QString::number(count));
  ui->lTotalFileSize->setText(FormatFileSize(total));
  ui->lSelectedCount->setText(QString::number(selectedCount));
  ui->lSelectedSize->setText(FormatFileSize(selected));
}

void TfPhotoTransfer::SortByColumn(int column) {
  using namespace PhotoTranfer;
  // Columns 1 and 2 give the size and date keys, and other columns the name. Clicking 1, 1, 2
  // gives size ascending, size descending, then date ascending, as a new key starts ascending.
  const QChar key = column == 1 ? u'S' : column == 2 ? u'D' : u'N';
  if (key == m_sortKey)
    m_descending = !m_descending;
  else {
    m_sortKey = key;
    m_descending = false;
  }
  ui->lvFileList->header()->setSortIndicator(column, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  QList<QTreeWidgetItem *> items;
  const QSignalBlocker quiet(ui->lvFileList);
  // Taking an item out of the tree hands its ownership to this list until addTopLevelItems gives
  // it back, so an early exit in between would lose the items. The ticks live in the items and
  // survive the move.
  while (ui->lvFileList->topLevelItemCount() > 0)
    items << ui->lvFileList->takeTopLevelItem(0);
  // A stable sort keeps the former order among equals, so sorting by name and then by size leaves
  // equal sizes in name order. The test must stay a strict less-than, since std::stable_sort
  // requires equal items to compare false.
  std::stable_sort(items.begin(), items.end(), [this](QTreeWidgetItem *a, QTreeWidgetItem *b) {
    return CompareFileData(fileItem(a)->Data, fileItem(b)->Data, m_sortKey, m_descending) < 0;
  });
  ui->lvFileList->addTopLevelItems(items);
}

QList<TFileData> TfPhotoTransfer::ListedFiles() const {
  QList<TFileData> out;
  for (int i = 0; i < ui->lvFileList->topLevelItemCount(); ++i)
    out << PhotoTranfer::fileItem(ui->lvFileList->topLevelItem(i))->Data;
  return out;
}

QStringList TfPhotoTransfer::CheckedFiles() const {
  QStringList out;
  for (int i = 0; i < ui->lvFileList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *item = ui->lvFileList->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked)
      out << item->text(0);
  }
  return out;
}

void TfPhotoTransfer::SetChecked(const QString &path, bool checked) {
  for (int i = 0; i < ui->lvFileList->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = ui->lvFileList->topLevelItem(i);
    // The comparison is exact, including case; a path that is not listed changes nothing.
    if (item->text(0) == path)
      item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  }
}

// --- Out ---

bool TfPhotoTransfer::bToFloppyClick() {
  using namespace PhotoTranfer;
  const TPhotoTransferSettings s = settings();
  const QStringList files = CheckedFiles();
  if (files.isEmpty()) {
    showMessage(QStringLiteral("No photos are ticked to transfer."));
    return false;
  }
  const QString source = s.BackupSourceFolder();
  m_outDestination = s.BackupDestinationFolder();
  // Plain joining, so BackupDestinationFolder() has to end with a separator.
  m_outArchive = m_outDestination + QString::fromLatin1(kPhotoTransferArchive);
  // Must come before DoDeleteFiles, which clears the destination: a folder that holds the pictures
  // or the data has to be turned away while nothing has been touched.
  const QString problem = TransferDestinationProblem(m_outDestination, guardedFolders(source));
  if (!problem.isEmpty()) {
    messageDlg(problem, MsgType::Error, Ok);
    return false;
  }
  // The title carries the source folder to the other machine, where TransferPhotosIn reads it back
  // as m_archiveTitle to work out the targets. Putting other text here would break that.
  BackupFile1.setBackupTitle(source);
  // The setter takes 32 bits, so the value is limited first: -1 becomes 0, and 3000000000 becomes
  // 2147483647 instead of wrapping to a negative size.
  BackupFile1.setMaxSize(qint32(std::clamp<qint64>(s.MediaSizeValue(), 0, std::numeric_limits<qint32>::max())));
  if (messageDlg(QStringLiteral("This will Transfer the Selected photos to ") + s.BackupDestination +
                     QStringLiteral("\nIf this is a floppy disk please make sure a disk is inserted, do you wish to "
                                    "continue?"),
                 MsgType::Confirmation, YesNo) != Yes)
    return false;
  QDir().mkpath(m_outDestination);
  // Set before the archive starts, because OnNeedDisk checks it to decide whether to clear the
  // next disk. The guard below restores Idle on a return or a throw.
  m_state = TransferringOut;
  const auto idle = qScopeGuard([this] { m_state = Idle; });
  bool ok = false;
  // If the clearing returns false, no archive is written, this method shows no message of its own,
  // and false is returned.
  if (DoDeleteFiles(m_outDestination, s.MediaSizeValue())) {
    bool cancelled = false;
    ok = runPhotoArchive(
        QStringLiteral("Photo Transfer Out"),
        [&](ProgressSink &p) { return BackupFile1.Backup(files, m_outArchive, p); }, &cancelled);
    if (ok)
      showMessage(QStringLiteral("Photo Transfer Successful"));
    else if (cancelled)
      showMessage(QStringLiteral("Photo Transfer Canceled"));
    else
      showMessage(QStringLiteral("Photo Transfer failed, Unknown Error!"));
  }
  return ok;
}

bool TfPhotoTransfer::bbByEmailClick() {
  const TPhotoTransferSettings s = settings();
  const QStringList files = CheckedFiles();
  if (files.isEmpty()) {
    showMessage(QStringLiteral("No photos are ticked to transfer."));
    return false;
  }
  // The program's folder is not writable here: the archive goes to the user's temporary folder.
  const QString archive = kivoIni().GetUserTempDir() + QString::fromLatin1(kPhotoTransferArchive);
  // Replaces the volume size that a transfer to removable media may have left in the shared
  // BackupFile1.
  BackupFile1.setMaxSize(0);
  BackupFile1.setBackupTitle(s.BackupSourceFolder());
  if (messageDlg(QStringLiteral("Transfer photos by email?"), MsgType::Confirmation, YesNo) != Yes)
    return false;
  m_state = TransferringOut;
  m_outArchive = archive;
  m_outDestination = QFileInfo(archive).absolutePath();
  bool ok = false;
  bool cancelled = false;
  {
    // The inner block ends before the message boxes, so the state is Idle again while they are
    // open.
    const auto idle = qScopeGuard([this] { m_state = Idle; });
    // Removes the archive of an earlier run, so that a file found there afterwards comes from this
    // one.
    QFile::remove(archive);
    ok = runPhotoArchive(
        QStringLiteral("Photo Transfer Out"), [&](ProgressSink &p) { return BackupFile1.Backup(files, archive, p); },
        &cancelled);
    // Only a whole archive is offered for attaching: what a stopped run wrote goes.
    if (!ok)
      QFile::remove(archive);
  }
  if (ok) {
    showMessage(QStringLiteral("Photo Transfer Successful"));
    // The e-mail transfer window is not in this version: the user attaches the archive.
    showMessage(QStringLiteral("The photos are in %1, ready to attach to an e-mail.").arg(archive));
  } else if (cancelled) {
    showMessage(QStringLiteral("Photo Transfer Canceled"));  // as the transfer to removable media says
  } else {
    showMessage(QStringLiteral("Photo Transfer failed, Unknown Error!"));
  }
  return ok;
}

bool TfPhotoTransfer::bbDirectClick() {
  // This way uses no archive, so m_state stays Idle and the OnNeedDisk and OnRestoreFile callbacks
  // play no part.
  const TPhotoTransferSettings s = settings();
  const QString dest = s.RestoreDestinationFolder();
  if (messageDlg(QStringLiteral("Copy files to %1").arg(dest), MsgType::Confirmation, YesNo) == No)
    return false;
  if (!QFileInfo(dest).isDir()) {
    if (messageDlg(QStringLiteral("%1 does not exist, create").arg(dest), MsgType::Confirmation, Yes | Abort) != Yes)
      return false;
    if (!QDir().mkpath(dest)) {
      messageDlg(QStringLiteral("The folder %1 could not be created.").arg(dest), MsgType::Error, Ok);
      return false;
    }
  }
  // The first two lists are parallel: entry i of one is copied to entry i of the other, so they
  // must grow together.
  QStringList sources, targets, refused;
  for (const QString &file : CheckedFiles()) {
    QString why;
    // A refused file does not stop the others: with five ticked and one refused, four are copied
    // and the warning names the fifth.
    const std::optional<QString> target = PhotoRestoreTarget(file, s.BackupSourceFolder(), dest, &why);
    if (target) {
      sources << file;
      targets << *target;
    } else {
      refused << QStringLiteral("%1 (%2)").arg(file, why);
    }
  }
  const bool copied = CopyTheseFiles(sources, targets);
  // Shown whether or not the copying worked. The return value reflects CopyTheseFiles alone, so it
  // can be true although some photos were refused.
  if (!refused.isEmpty())
    messageDlg(QStringLiteral("These photos were not copied:\n") + refused.join(u'\n'), MsgType::Warning, Ok);
  if (copied)
    showMessage(QStringLiteral("Copy Complete"));
  return copied;
}

// --- In ---

bool TfPhotoTransfer::TransferPhotosIn(QStringList *restored, const QString &archive) {
  using namespace PhotoTranfer;
  // Cleared before the first possible return, so a caller does not mistake names from an earlier
  // call for new ones.
  if (restored)
    restored->clear();
  const TPhotoTransferSettings s = settings();
  // A function and not a value, because the folder must be searched again once the disk is in. A
  // path given by the caller is used unchanged.
  const auto where = [&] { return archive.isEmpty() ? archiveIn(s.RestoreSourceFolder()) : archive; };
  QString path = where();
  if (!QFileInfo::exists(path)) {
    if (messageDlg(QStringLiteral("Please Insert the First disk of the Photo Transfer"), MsgType::Information,
                   OkCancel) != Ok)
      return false;
    path = where();
    if (!QFileInfo::exists(path)) {
      showMessage(QStringLiteral("Could not find file: ") + path);
      return false;
    }
  }
  m_inDestination = s.RestoreDestinationFolder();
  if (IsUnsetFolder(m_inDestination)) {
    messageDlg(QStringLiteral("No folder to restore the photos into is set in the options."), MsgType::Error, Ok);
    return false;
  }
  QStringList lines;
  QString title;
  if (!BackupFile1.ReadArchiveHeader(path, &lines, title))
    return false;
  // OnRestoreFile needs this title for each file, so it has to be stored before Restore is called.
  m_archiveTitle = title;
  // The date shown for confirmation is the file's last change on disk, not one read from inside
  // the archive.
  const QDateTime created = QFileInfo(path).lastModified();
  m_state = TransferringIn;
  QStringList chosen;
  if (!ShowConfirmRestore(lines, chosen, created)) {
    // The scope guard is set up further down, so this return has to reset the state itself.
    m_state = Idle;
    return false;
  }
  m_chosen.clear();
  // Names that differ just in case share one key; the later spelling is kept for messages, and
  // both match in OnRestoreFile.
  for (const QString &name : chosen)
    m_chosen.insert(name.toUpper(), name);
  // Both lists are filled by OnRestoreFile and would otherwise still hold the names of the
  // previous transfer.
  m_restored.clear();
  m_refused.clear();
  QDir().mkpath(m_inDestination);
  const auto idle = qScopeGuard([this] { m_state = Idle; });
  bool cancelled = false;
  const bool ok = runPhotoArchive(
      QStringLiteral("Photo Transfer In"), [&](ProgressSink &p) { return BackupFile1.Restore(path, QString(), p); },
      &cancelled);
  if (ok) {
    showMessage(QStringLiteral("Photo Transfer Successful"));
    if (restored)
      *restored = m_restored;
  } else if (cancelled) {
    showMessage(QStringLiteral("Photo Transfer Canceled"));
  } else {
    showMessage(QStringLiteral("Photo Transfer Failed!"));
  }
  // Refusals are reported after a success as well, so true means that the archive ran through, not
  // that each chosen photo was restored.
  if (!m_refused.isEmpty())
    messageDlg(QStringLiteral("These photos were not restored:\n") + m_refused.join(u'\n'), MsgType::Warning, Ok);
  return ok;
}

void CreatePhotoTransfer() {
  // The options come first, because the constructor of the transfer window already reads settings
  // from them.
  CheckAndCreateForm(fPhotoTransferOptions);
  CheckAndCreateForm(fPhotoTransfer);
}

void ShowPhotoTransferUtility() {
  CreatePhotoTransfer();
  fPhotoTransfer->exec();
}

}  // namespace kivo

#include "moc_PhotoTranfer.cpp"
