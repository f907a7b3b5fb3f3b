// The "Copying Files" window and the three copy functions.
#include "ui/CopyFilesForm.h"

#include "common/FileCopyJob.h"
#include "common/Useful.h"
#include "ui/JobRunner.h"
#include "ui/UsefulUi.h"

#include "ui_CopyFilesForm.h"

#include <QApplication>

#include <limits>

namespace kivo {

QPointer<TfCopyFiles> fCopyFiles;

TfCopyFiles::TfCopyFiles(QWidget *parent) : QDialog(parent), ui(new Ui::TfCopyFiles) {
  ui->setupUi(this);
  connect(ui->bbCancel, &QPushButton::clicked, this, [this] { cancelled_ = true; });
}

TfCopyFiles::~TfCopyFiles() = default;

void TfCopyFiles::reject() {
  // Esc and the window's close button ask for a cancel; the run closes the window itself.
  cancelled_ = true;
}

void TfCopyFiles::UpdateDisplay() {
  if (!job_)
    return;
  const qint64 total = job_->totalBytes();
  const qint64 done = job_->bytesDone();
  ui->lTotalByteCount->setText(FormatFileSize(total));
  ui->lRemainingByteCount->setText(FormatFileSize(qMax<qint64>(0, total - done)));
  ui->lTotalFileCount->setText(QString::number(job_->fileCount()));
  ui->lRemainingFileCount->setText(QString::number(job_->fileCount() - job_->filesDone()));
  const double seconds = started_.isValid() ? started_.elapsed() / 1000.0 : 0.0;
  ui->lTotalTime->setText(QString::asprintf("%0.1f seconds", seconds));
  if (seconds > 0)
    ui->lTransferRate->setText(QString::asprintf("%0.2f kb/s", double(done) / seconds / 1024.0));
  ui->ProgressBar1->setMaximum(int(total / scale_));
  ui->ProgressBar1->setValue(int(qMin(total, done) / scale_));
}

bool TfCopyFiles::Run(FileCopyJob &job) {
  job_ = &job;
  const qint64 total = job.totalBytes();
  scale_ = 1;
  while (total / scale_ > std::numeric_limits<int>::max())
    scale_ *= 1024;
  cancelled_ = false;
  ui->ProgressBar1->setValue(0);
  started_.start();
  UpdateDisplay();

  // Cancel, Esc and the close box set this window's own flag, seen before every block.
  job.keepGoing = [this] { return !cancelled_; };
  job.fileStarted = [this](const QString &name) { ui->lFileName->setText(name); };
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (QWidget *w : windows) {
    if (w == this || !w->isVisible() || !w->isEnabled())
      continue;
    w->setEnabled(false);
    disabled_.append(w);
  }
  ui->Animate1->setMaximum(0);  // busy: the file-copy animation

  struct Restore {
    TfCopyFiles *self;
    ~Restore() {
      for (const QPointer<QWidget> &w : std::as_const(self->disabled_))
        if (w)
          w->setEnabled(true);
      self->disabled_.clear();
      self->ui->Animate1->setMaximum(1);
      self->hide();
      self->job_ = nullptr;
    }
  } restore{this};
  // Here on the GUI thread: the labels follow every block and file (each count of files left is
  // shown), and the runner lets the window paint and its Cancel be clicked as the copy reports.
  JobView view;
  view.window = this;
  view.windowCancelsItself = true;
  bool copied = false;
  runJobHere(view, [&](ProgressSink &progress) {
    job.progressed = [&] {
      UpdateDisplay();
      Q_EMIT progressed(job.bytesDone());
      progress.report(job.bytesDone(), job.totalBytes());
    };
    copied = job.run();
  });
  return copied;
}

namespace {

bool runCopy(FileCopyJob &job, bool freeWindow) {
  TfCopyFiles *form = CheckAndCreateForm(fCopyFiles);
  struct Free {
    bool free;
    ~Free() {
      if (free && fCopyFiles)
        delete fCopyFiles.data();
    }
  } freeAfter{freeWindow};
  return form->Run(job);
}

}  // namespace

bool CopyTheseFiles(const QStringList &sources, const QString &destFolder) {
  FileCopyJob job(sources, {}, destFolder);
  return runCopy(job, true);
}

bool CopyTheseFiles(const QStringList &sources, const QStringList &targets) {
  FileCopyJob job(sources, targets);
  return runCopy(job, false);
}

bool CopyThisSingleFile(const QString &source, const QString &target) {
  FileCopyJob job({source}, {target});
  return runCopy(job, false);
}

void installCopyFilesWindow() {
  setFileCopyRunner([](FileCopyJob &job) { return runCopy(job, true); });
}

}  // namespace kivo

#include "moc_CopyFilesForm.cpp"
