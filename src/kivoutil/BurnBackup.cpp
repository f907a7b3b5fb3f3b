// "Burn to CD Wizard".
#include "kivoutil/BurnBackup.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"
#include "kivoutil/cdburner.h"
#include "ui/JobRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kivo::kivoutil {

namespace {

// The item's data: the group's file list, root and snapshot alias.

QWidget *burnPage(const char *name, QVBoxLayout **layout) {
  // Created without a parent, so nothing owns the page until the caller hands it on; its layout
  // goes back through `layout` for the caller to fill.
  auto *page = new QWidget;
  page->setObjectName(QLatin1String(name));
  *layout = new QVBoxLayout(page);
  return page;
}

QString defaultZipFolder() {
  QString base = kivoIni().GetUserTempDir();
  if (base.isEmpty())
    base = QDir::tempPath();
  return CheckAppendBackSlash(base) + QStringLiteral("CDBackup/");
}

// Moves a file, across file systems too; an older file of the name is replaced.
bool moveReplacing(const QString &from, const QString &to) {
  // Neither rename nor copy overwrites an existing file, so the old one has to go first. If the
  // copy fails as well, its partial target is removed and the source stays where it was.
  QFile::remove(to);
  if (QFile::rename(from, to))
    return true;
  if (!QFile::copy(from, to)) {
    QFile::remove(to);
    return false;
  }
  QFile::remove(from);
  return true;
}

}  // namespace

// Adds the four pages in the order they are walked through. The user leaves the first two with the
// navigation buttons; NextPage starts the work when the third is reached, and the fourth follows
// once that work ends.
TfBurnBackupWizard::TfBurnBackupWizard(QWidget *parent, const QString &burnArea, const QString &zipFolder)
    : TfWizardBaseClass(parent),
      m_zipFolder(CheckAppendBackSlash(zipFolder.isEmpty() ? defaultZipFolder() : zipFolder)) {
  setObjectName(QStringLiteral("fBurnBackupWizard"));
  setWindowTitle(QStringLiteral("Burn to CD Wizard"));
  resize(560, 400);
  bbBack()->hide();
  bbFinish()->hide();

  QVBoxLayout *l = nullptr;
  // Each burnPage call points `l` at the new page's layout, so a page's widgets must be added
  // before the next call.
  tsIntroduction = burnPage("tsIntroduction", &l);
  auto *note = new QPlainTextEdit(tsIntroduction);
  note->setObjectName(QStringLiteral("mIntroduction"));
  note->setReadOnly(true);
  note->setPlainText(
      QStringLiteral("This will prepare a backup for you to burn to cd.\n"
                     "Please note that there is currently no automated way for you to restore a \n"
                     "backup you have created.  Should you need to restore a backup please \n"
                     "contact Corvel Systems.\n"
                     "\n"
                     "The Backup process will create a number of ZIP files on the CD which \n"
                     "you can then extract to the correct places."));
  l->addWidget(new QLabel(QStringLiteral("Introduction"), tsIntroduction));
  l->addWidget(note);
  AddPage(tsIntroduction);

  tsWhatToBackup = burnPage("tsWhatToBackup", &l);
  l->addWidget(new QLabel(QStringLiteral("What to Backup"), tsWhatToBackup));
  lvFiles = new QTreeWidget(tsWhatToBackup);
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  lvFiles->setRootIsDecorated(false);
  lvFiles->setColumnCount(2);
  lvFiles->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Size")});
  lvFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  l->addWidget(lvFiles);
  auto *totalRow = new QHBoxLayout;
  totalRow->addWidget(new QLabel(QStringLiteral("Total Selected"), tsWhatToBackup));
  lTotalSize = new QLabel(tsWhatToBackup);
  lTotalSize->setObjectName(QStringLiteral("lTotalSize"));
  totalRow->addWidget(lTotalSize, 1);
  l->addLayout(totalRow);
  AddPage(tsWhatToBackup);
  // The list shows m_groups, one row per group in its order; a tick changes the group's choice.
  connect(lvFiles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
    const int row = lvFiles->indexOfTopLevelItem(item);
    if (row < 0 || row >= m_groups.count())
      return;
    m_groups.setChosen(row, item->checkState(0) == Qt::Checked);
    UpdateTotal();
  });

  tsProgress = burnPage("tsProgress", &l);
  l->addWidget(new QLabel(QStringLiteral("Compressing"), tsProgress));
  lCurrentFile = new QLabel(tsProgress);
  lCurrentFile->setObjectName(QStringLiteral("lCurrentFile"));
  l->addWidget(lCurrentFile);
  pbTotal = new QProgressBar(tsProgress);
  pbTotal->setObjectName(QStringLiteral("pbTotal"));
  // The zip job reports percentages, so its `done` value goes into this bar unscaled.
  pbTotal->setRange(0, 100);
  l->addWidget(pbTotal);
  lCreating = new QLabel(QStringLiteral("Creating: "), tsProgress);
  lCreating->setObjectName(QStringLiteral("lCreating"));
  l->addWidget(lCreating);
  bAbort = new QPushButton(QStringLiteral("abort"), tsProgress);
  bAbort->setObjectName(QStringLiteral("bAbort"));
  l->addWidget(bAbort, 0, Qt::AlignLeft);
  l->addStretch(1);
  AddPage(tsProgress);
  connect(bAbort, &QPushButton::clicked, this, [this] { m_aborted = true; });

  tsWriteCD = burnPage("tsWriteCD", &l);
  auto *timeRow = new QHBoxLayout;
  timeRow->addWidget(new QLabel(QStringLiteral("Time Taken to Compress Data"), tsWriteCD));
  lCompressTime = new QLabel(tsWriteCD);
  lCompressTime->setObjectName(QStringLiteral("lCompressTime"));
  timeRow->addWidget(lCompressTime, 1);
  l->addLayout(timeRow);
  lBurning = new QLabel(QStringLiteral("Burning In Progress Please Wait"), tsWriteCD);
  lBurning->setObjectName(QStringLiteral("lBurning"));
  // The burn widgets stay hidden until WriteCD starts a burn, and BurnDone hides them again.
  lBurning->hide();
  l->addWidget(lBurning);
  pbBurn = new QProgressBar(tsWriteCD);
  pbBurn->setObjectName(QStringLiteral("pbBurn"));
  pbBurn->setRange(0, 100);
  pbBurn->hide();
  l->addWidget(pbBurn);
  bCancelBurn = new QPushButton(QStringLiteral("Cancel"), tsWriteCD);
  bCancelBurn->setObjectName(QStringLiteral("bCancelBurn"));
  bCancelBurn->hide();
  l->addWidget(bCancelBurn, 0, Qt::AlignLeft);
  l->addStretch(1);
  AddPage(tsWriteCD);

  // Made after the pages because its progress signal is wired straight to pbBurn, which must exist
  // by then.
  m_burner = new TCDBurner(this, burnArea);
  connect(m_burner, &TCDBurner::BurnDone, this, &TfBurnBackupWizard::BurnDone);
  connect(m_burner, &TCDBurner::BurnProgress, pbBurn, &QProgressBar::setValue);
  connect(bCancelBurn, &QPushButton::clicked, this, &TfBurnBackupWizard::CancelBurnAsked);
}

TfBurnBackupWizard::~TfBurnBackupWizard() = default;

void TfBurnBackupWizard::FillGroups(const QList<TFilesToBackup> &groups) {
  m_groups.setGroups(groups);
  // Changing an item already in the tree emits itemChanged. Without the blocker the first setText
  // would reach the handler before the item has a check state, which reads as unticked; the
  // handler would clear the group's choice, and setCheckState below would then show every group
  // unticked.
  const QSignalBlocker quiet(lvFiles);
  lvFiles->clear();
  for (int i = 0; i < m_groups.count(); ++i) {
    auto *item = new QTreeWidgetItem(lvFiles);
    item->setText(0, m_groups.group(i).Caption);
    item->setText(1, SizeInMB(m_groups.bytes(i)));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, m_groups.isChosen(i) ? Qt::Checked : Qt::Unchecked);
  }
  // The handler that normally refreshes the total was silenced above, so it is done here once for
  // all rows.
  UpdateTotal();
}

void TfBurnBackupWizard::ShowBurnWizard(const QList<TFilesToBackup> &groups) {
  FillGroups(groups);
  exec();
}

void TfBurnBackupWizard::UpdateTotal() { lTotalSize->setText(SizeInMB(m_groups.chosenBytes())); }

void TfBurnBackupWizard::showEvent(QShowEvent *event) {
  TfWizardBaseClass::showEvent(event);
  // m_warned keeps the message to one showing, however often the window is shown again. It is set
  // before the timer fires, so a second show event cannot queue another.
  if (!m_warned && !m_burner->Equipped()) {
    m_warned = true;
    // After the window is up, so the warning stands over it.
    QTimer::singleShot(0, this, [this] {
      showMessage(QStringLiteral("Warning: this computer is not equiped with a CD / DVD Burner\n") +
                  m_burner->LastError());
    });
  }
}

bool TfBurnBackupWizard::CanGoNext(QWidget *current) {
  // The work pages move on by themselves.
  if (current == tsProgress || current == tsWriteCD)
    return false;
  return TfWizardBaseClass::CanGoNext(current);
}

void TfBurnBackupWizard::NextPage(QWidget *current) {
  TfWizardBaseClass::NextPage(current);
  // Compress must start once, on arrival at the progress page, hence the test that this page was
  // not already the current one. The zero timer lets NextPage return and the page appear before
  // the long work begins.
  if (ActivePage() == tsProgress && current != tsProgress) {
    QTimer::singleShot(0, this, [this] {
      // Answering No to the exit question does not resume the compressing: the wizard goes on to
      // the write page with the zips finished so far. An abort during the third group can thus
      // still leave two zips to burn.
      if (!Compress()) {
        if (confirm(QStringLiteral("Backup has been aborted - Exit?"))) {
          done(QDialog::Rejected);
          return;
        }
      }
      SetActivePage(tsWriteCD);
      // One more turn of the event loop, so that the write page can appear before the files are
      // moved and the question is asked.
      QTimer::singleShot(0, this, [this] { WriteCD(); });
    });
  }
}

bool TfBurnBackupWizard::Compress() {
  m_timer.Restart();
  m_aborted = false;
  // While this is set, reject only raises m_aborted; closing the wizard now would leave this loop
  // working behind a closed window.
  m_compressing = true;
  m_zips.clear();
  SetNavigationEnabled(false);
  bAbort->setEnabled(true);
  QDir().mkpath(m_zipFolder);
  const QList<TFilesToBackup> chosen = m_groups.chosen();
  // The flag is tested before each group, so an abort that arrives as one zip finishes still keeps
  // the next from starting.
  for (int i = 0; i < chosen.size() && !m_aborted; ++i) {
    const TFilesToBackup &group = chosen[i];
    // The caption becomes the file name, so captions must be valid in a file name and differ from
    // each other: MakeGroupZip removes an existing file of that name, and a repeated caption would
    // cost the earlier group its zip.
    const QString zip = m_zipFolder + group.Caption + QStringLiteral(".zip");
    lCreating->setText(QStringLiteral("Creating: ") + zip);
    lCurrentFile->clear();
    pbTotal->setValue(0);
    // The zip is written on a worker (the data's snapshot on a connection of its own) while the
    // wizard, shown already, keeps painting and hears "abort".
    JobView view;
    view.window = this;
    view.cancelButtons << bAbort;
    view.show = [this](const ProgressState::Snapshot &s) {
      if (!s.text.isEmpty())
        lCurrentFile->setText(s.text);
      pbTotal->setValue(int(s.done));
    };
    GroupZipOutcome outcome;
    runJob(view, [&](ProgressSink &progress) { outcome = MakeGroupZip(group, zip, m_zipFolder, progress); });
    // An abort ends the whole loop, while a failed group is reported and the next one still runs.
    // An empty group is neither an error nor a zip, so it is not listed for the burn.
    if (outcome.aborted) {
      m_aborted = true;
    } else if (!outcome.ok) {
      messageDlg(QStringLiteral("The %1 zip could not be made:\n%2").arg(group.Caption, outcome.error), MsgType::Error,
                 Ok);
    } else if (!outcome.empty) {
      m_zips << zip;
    }
  }
  bAbort->setEnabled(false);
  m_compressing = false;
  SetNavigationEnabled(true);
  // Shown in seconds with two decimals: 12340 ms gives "12.34". Time spent with an error message
  // open counts too.
  lCompressTime->setText(m_timer.AsText());
  return !m_aborted;
}

void TfBurnBackupWizard::WriteCD() {
  // The burn area is emptied before the new zips move in; the other order would put them at risk
  // of being cleared as well. A failure here is shown but does not stop the preparation.
  if (!m_burner->ClearFiles())
    showMessage(m_burner->LastError());
  const QString area = m_burner->BurnArea();
  // The zips leave m_zipFolder here, but m_zips keeps the old paths. A zip that cannot be moved is
  // reported and the others still follow.
  for (const QString &zip : std::as_const(m_zips))
    if (!moveReplacing(zip, area + QFileInfo(zip).fileName()))
      showMessage(QStringLiteral("Could not prepare file\n") + zip);
  // Declining leaves the zips in the burn area and the wizard open on this page.
  if (!confirm(QStringLiteral("Write the backup to the CD now (you need to do this to write the CD)?")))
    return;
  // The widgets are shown before StartBurn, so that a BurnDone arriving at once would still find
  // them visible and hide them.
  lBurning->show();
  pbBurn->setValue(0);
  pbBurn->show();
  bCancelBurn->show();
  bCancelBurn->setEnabled(true);
  m_burner->StartBurn();
}

void TfBurnBackupWizard::CancelBurnAsked() {
  // Both the Cancel button and reject come here. The wizard is not closed at this point; that is
  // left to BurnDone when the burner reports its result.
  if (!m_burner->IsBurning())
    return;
  if (confirm(QStringLiteral("Stop writing the CD? A disc stopped part way through may not be usable.")))
    m_burner->CancelBurn();
}

void TfBurnBackupWizard::BurnDone(int result) {
  lBurning->hide();
  pbBurn->hide();
  bCancelBurn->hide();
  if (result == BurnWritten) {
    // After a written disc LastError is treated as a remark to add to the success message, not as
    // a failure.
    const QString note = m_burner->LastError();
    showMessage(note.isEmpty() ? QStringLiteral("Burning Complete") : QStringLiteral("Burning Complete\n") + note);
  } else {
    const QString why = result == BurnCancelled ? QStringLiteral("The burn was cancelled") : m_burner->LastError();
    messageDlg(QStringLiteral("The CD was not written: %1\n\nThe backup files are kept in %2")
                   .arg(why, QDir::toNativeSeparators(m_burner->BurnArea())),
               MsgType::Error, Ok);
  }
  done(result == BurnWritten ? QDialog::Accepted : QDialog::Rejected);
}

void TfBurnBackupWizard::reject() {
  // While zips are being made or a disc is written, a request to close becomes a request to stop.
  // Only an idle wizard passes it to the base class; the code that ends the work calls done()
  // directly and so does not come through here.
  if (m_compressing) {
    // The zip loop ends first, then asks whether to leave.
    m_aborted = true;
    return;
  }
  if (m_burner->IsBurning()) {
    CancelBurnAsked();
    return;
  }
  TfWizardBaseClass::reject();
}

}  // namespace kivo::kivoutil

#include "moc_BurnBackup.cpp"
