// The photo transfer's options.
#include "exchange/PhotoTransferOptions.h"

#include "ui_PhotoTransferOptions.h"

#include "common/Dialogs.h"
#include "ui/UsefulUi.h"

#include <QPushButton>
#include <QRadioButton>

namespace kivo {

// Keeps the photo transfer's settings in the controls of a dialog that other code reads even while
// it is hidden. LoadSettings fills the controls from the file, Settings() builds a fresh record
// from them, and SaveSettings writes that record out. ShowPhotoTransferOptions runs the three in
// that order around the modal dialog. The backup type is the position of the checked radio button.
QPointer<TfPhotoTransferOptions> fPhotoTransferOptions;

TfPhotoTransferOptions::TfPhotoTransferOptions(QWidget *parent) : QDialog(parent), ui(new Ui::TfPhotoTransferOptions) {
  ui->setupUi(this);
  ui->lbIncludePhotos->addAction(ui->aAdd);
  ui->lbIncludePhotos->addAction(ui->aRemove);
  connect(ui->aAdd, &QAction::triggered, this, &TfPhotoTransferOptions::AddIncludeSpec);
  connect(ui->aRemove, &QAction::triggered, this, &TfPhotoTransferOptions::RemoveIncludeSpec);
  connect(ui->sbSetFloppy, &QToolButton::clicked, this,
          [this] { ui->eMediaSize->setText(QString::number(kFloppySize)); });
  connect(ui->sbSetLS120, &QToolButton::clicked, this,
          [this] { ui->eMediaSize->setText(QString::number(kLS120Size)); });
  connect(ui->sbSetZip, &QToolButton::clicked, this,
          [this] { ui->eMediaSize->setText(QString::number(kZipDriveSize)); });
  // A switch fires toggled for the button going off and for the one coming on. Both calls ask for
  // the checked button instead of trusting the signal, so the last one leaves the range panel
  // right.
  for (QRadioButton *rb : {ui->rbDateOnly, ui->rbArchive, ui->rbDateArchive, ui->rbAll, ui->rbDateRange})
    connect(rb, &QRadioButton::toggled, this, [this] { showRangeFor(checkedType()); });
  connect(ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  LoadSettings();
  // The range: the days back up to today, both at midnight.
  const QDate today = QDate::currentDate();
  ui->dtpStop->setDate(today);
  // Needs the controls filled by LoadSettings. With 7 days back on 20 March the range runs from 13
  // to 20 March. It is set here and not by LoadSettings, so dates the user picks last as long as
  // the form.
  ui->dtpStart->setDate(today.addDays(-Settings().DaysBackValue()));
}

TfPhotoTransferOptions::~TfPhotoTransferOptions() = default;

int TfPhotoTransferOptions::checkedType() const {
  // The order must match the type numbers and the array in LoadSettings, since the index is what
  // gets saved.
  const QRadioButton *types[] = {ui->rbDateOnly, ui->rbArchive, ui->rbDateArchive, ui->rbAll, ui->rbDateRange};
  for (int i = 0; i < 5; ++i)
    if (types[i]->isChecked())
      return i;
  return ptDateOnly;
}

void TfPhotoTransferOptions::showRangeFor(int type) { ui->pDateRange->setVisible(type == ptDateRange); }

void TfPhotoTransferOptions::LoadSettings() {
  TPhotoTransferSettings s;
  s.Load();
  // No control shows this value, so it is kept aside for Settings() to put back; otherwise a save
  // would lose it.
  m_settingsDir = s.SettingsDir;
  ui->eBackupDest->setText(s.BackupDestination);
  ui->eBackupSource->setText(s.BackupSource);
  ui->eDaysBack->setText(s.DaysBack);
  ui->eRestoreDest->setText(s.RestoreDestination);
  ui->eRestoreSource->setText(s.RestoreSource);
  ui->cbSubdirs->setChecked(s.Subdirs);
  QRadioButton *types[] = {ui->rbDateOnly, ui->rbArchive, ui->rbDateArchive, ui->rbAll, ui->rbDateRange};
  // The file may hold any number, so the index is kept inside the array: 9 selects the last button
  // and -1 the first.
  types[std::clamp(s.BackupType, 0, 4)]->setChecked(true);
  showRangeFor(s.BackupType);
  ui->eMediaSize->setText(s.MediaSize);
  ui->cbIgnoreSize->setChecked(s.IgnoreFilesOver);
  ui->eIgnoreSize->setText(s.IgnoreFilesOverNum);
  ui->cbByData->setChecked(s.ByData);
  ui->lbIncludePhotos->clear();
  ui->lbIncludePhotos->addItems(s.IncludePatterns);
}

TPhotoTransferSettings TfPhotoTransferOptions::Settings() const {
  TPhotoTransferSettings s;
  s.BackupDestination = ui->eBackupDest->text();
  s.BackupSource = ui->eBackupSource->text();
  s.DaysBack = ui->eDaysBack->text();
  s.RestoreDestination = ui->eRestoreDest->text();
  s.RestoreSource = ui->eRestoreSource->text();
  s.Subdirs = ui->cbSubdirs->isChecked();
  s.BackupType = checkedType();
  s.MediaSize = ui->eMediaSize->text();
  s.IgnoreFilesOver = ui->cbIgnoreSize->isChecked();
  s.IgnoreFilesOverNum = ui->eIgnoreSize->text();
  s.ByData = ui->cbByData->isChecked();
  s.SettingsDir = m_settingsDir;
  // Drops whatever patterns a new record starts with, so that the result holds just those in the
  // list.
  s.IncludePatterns.clear();
  for (int i = 0; i < ui->lbIncludePhotos->count(); ++i)
    s.IncludePatterns << ui->lbIncludePhotos->item(i)->text();
  return s;
}

QDate TfPhotoTransferOptions::RangeStart() const { return ui->dtpStart->date(); }
QDate TfPhotoTransferOptions::RangeStop() const { return ui->dtpStop->date(); }

bool TfPhotoTransferOptions::SaveSettings() { return Settings().Save(); }

void TfPhotoTransferOptions::AddIncludeSpec() {
  QString spec;
  if (!inputQuery(QStringLiteral("New Include File Spec"), QStringLiteral("Enter File Specification"), spec))
    return;
  // Trimmed and upper-cased before the search for duplicates, because the exact match respects
  // case: " *.jpg " is recognised as the listed "*.JPG".
  spec = spec.trimmed().toUpper();
  if (spec.isEmpty() || !ui->lbIncludePhotos->findItems(spec, Qt::MatchExactly).isEmpty())
    return;
  ui->lbIncludePhotos->addItem(spec);
}

void TfPhotoTransferOptions::RemoveIncludeSpec() {
  const QList<QListWidgetItem *> selected = ui->lbIncludePhotos->selectedItems();
  // Deleting a QListWidgetItem also takes it out of its list. With several selected, one goes at a
  // time.
  if (!selected.isEmpty())
    delete selected.first();
}

bool ShowPhotoTransferOptions() {
  TfPhotoTransferOptions *form = CheckAndCreateForm(fPhotoTransferOptions);
  form->LoadSettings();
  if (form->exec() != QDialog::Accepted)
    return false;
  if (!form->SaveSettings()) {
    messageDlg(QStringLiteral("The photo transfer settings could not be written to %1.")
                   .arg(TPhotoTransferSettings::FileName()),
               MsgType::Error, Ok);
    // The edits remain in the controls after a failed write, so Settings() still returns them.
    return false;
  }
  showMessage(QStringLiteral("Settings Saved to Disk"));
  return true;
}

}  // namespace kivo

#include "moc_PhotoTransferOptions.cpp"
