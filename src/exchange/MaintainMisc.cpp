// "Maintain Misc Items", the re-save form, the activity purge and the photo re-upload.
#include "exchange/MaintainMisc.h"

#include "ui_ActivityPurge.h"
#include "ui_MaintainMisc.h"
#include "ui_ReSaveProperty.h"
#include "ui_ReUploadPhotos.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "exchange/AgentXferXlation.h"
#include "exchange/InstallBrandedReports.h"
#include "exchange/MaintAdPub.h"
#include "exchange/MaintainArea.h"
#include "imaging/IProcessing.h"
#include "maintenance/MiscTools.h"
#include "services/ContactScreens.h"
#include "services/ListingScreens.h"
#include "transfer/AuditFile.h"
#include "ui/JobRunner.h"
#include "ui/UsefulUi.h"
#include "ui/ViewText.h"

#include <QApplication>
#include <QPointer>

namespace kivo {

namespace MaintainMisc {

// Runs a slot's work; errors go to the user (a throw out of a slot is undefined).
void guarded(const std::function<void()> &work) {
  // Errors derived from std::exception end here as a message box, with the what() text read as
  // UTF-8. Nothing is passed back, so the caller cannot tell that the work failed.
  try {
    work();
  } catch (const std::exception &e) {
    messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok);
  }
}

// Opens a table of its own just for the count, so no other cursor is moved. LoadVisionPhotosClick
// takes the result as the total of its progress bar.
int count(const char *table) {
  db::Table t{QLatin1String(table)};
  t.open();
  return t.recordCount();
}

// A QPointer turns null when its form is destroyed, for instance together with its parent window,
// and ShowPergeActivity then makes a new one instead of using a dead pointer.
QPointer<TfActivityPurge> ActivityPurge;

}  // namespace MaintainMisc

TfMaintainMisc::TfMaintainMisc(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfMaintainMisc>()) {
  using MaintainMisc::guarded;
  ui->setupUi(this);
  // Ties a button to its work through guarded. With the form as context the connection ends when
  // the form does, so the handlers that capture this are not called on a dead form.
  const auto on = [this](QAbstractButton *b, std::function<void()> work) {
    connect(b, &QAbstractButton::clicked, this, [work = std::move(work)] { guarded(work); });
  };
  on(ui->bTaskTemplates, [] { contactScreens().ShowMaintainTaskTemplates(); });
  on(ui->bAdvertTemplates, [] { listingScreens().ShowAdTemplateClassSelector(); });
  on(ui->bMaintainAreas, [] { ShowMaintainAreas(); });
  on(ui->bMaintainAdPublications, [] { ShowMaintAdPub(); });
  on(ui->bAdvertFix, [this] { AdvertFixClick(); });
  on(ui->bDeleteDuplicateActivity, [this] { DeleteDuplicateActivityClick(); });
  on(ui->bReSaveProperty, [] { ShowResaveProperty(); });
  on(ui->bReSaveContact, [] { ShowResaveContact(); });
  on(ui->bReSaveAdverts, [] { ShowResaveAdtext(); });
  on(ui->bLoadVisionPhotos, [this] { LoadVisionPhotosClick(); });
  on(ui->bAgentTranslation, [] { ShowAgentXferXlation(); });
  on(ui->bGenerateListedActivity, [this] { GenerateListedActivityClick(); });
  on(ui->bPurgeActivity, [] { ShowPergeActivity(); });
  // The form lives on the stack for one modal run, so a profile chosen earlier is not remembered.
  on(ui->bReUploadPhotos, [this] {
    TfReUploadPhotos form(this);
    form.exec();
  });
  on(ui->bSuburbTranslations, [] { listingScreens().ShowSuburbTranslation(); });
  on(ui->bActivityStandardText, [] { contactScreens().ShowMaintainActivityText(); });
  on(ui->bInstallBrandedReports, [] { ShowBrandedReportsInstaller(QString(), false); });
  on(ui->bCreateRESTATCH, [this] { CreateRestatchClick(); });
  connect(ui->bClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfMaintainMisc::~TfMaintainMisc() = default;

// The listing status audit file for another office: "restatch.txt" on the removable media.
void TfMaintainMisc::CreateRestatchClick() {
  // Any answer but Ok ends here, before the drive is looked up or written to.
  if (messageDlg(QStringLiteral("Insert a blank floppy disk in drive a:"), MsgType::Confirmation, Ok | Cancel) != Ok)
    return;
  const QString file = RemovableMediaFolder() + QStringLiteral("restatch.txt");
  QString error;
  // WriteAuditFile tells of failure by returning false with the reason in error; the success
  // message below must then be skipped.
  if (!WriteAuditFile(file, error)) {
    messageDlg(error, MsgType::Error, Ok);
    return;
  }
  showMessage(QStringLiteral("The listing statuses were written to ") + file);
}

void TfMaintainMisc::AdvertFixClick() {
  if (!confirm(QStringLiteral("This will clear the advert number of all adverts which do not have a paper code, are "
                              "you sure you want to to this?")))
    return;
  const int changed = ClearStrayAdvertNumbers();
  showMessage(QStringLiteral("%1 adverts were affected").arg(changed));
}

void TfMaintainMisc::DeleteDuplicateActivityClick() {
  // The time is compared too: two activities alike but for their time are two visits or calls of
  // that day, and deleting one would lose it.
  if (!confirm(QStringLiteral("This will delete activities that repeat another of the same listing or contact "
                              "(same contact, kind, date, time and description; two alike but for their time are "
                              "separate visits or calls of that day and are both kept), continue?")))
    return;
  // The walk reads and deletes through tables of its own, beside the window, which keeps painting;
  // each pass starts the bar again.
  TDuplicateResult r;
  // The job fills r through a reference and r is read straight afterwards, so this relies on
  // runJob returning only once the job has ended.
  runJob(pleaseWaitView(QStringLiteral("Delete Duplicate Activity")),
         [&r](ProgressSink &progress) { r = DeleteDuplicateActivity(progress); });
  // The two passes are added up: 3 from the listings and 2 from the contacts give "5 duplicate
  // activities were deleted". A cancelled run still reports what it had deleted by then.
  showMessage(QStringLiteral("%1 duplicate activities were deleted%2")
                  .arg(r.ListingPass + r.ContactPass)
                  .arg(r.Cancelled ? QStringLiteral(" before the run was cancelled") : QString()));
}

void TfMaintainMisc::GenerateListedActivityClick() {
  if (!confirm(QStringLiteral("This will create Activity for each listing based on the listed data, Continue?")))
    return;
  // Tables of its own, beside the window.
  TListedResult r;
  runJob(pleaseWaitView(QStringLiteral("Adding Listed Activity")),
         [&r](ProgressSink &progress) { r = GenerateListedActivity(progress); });
  showMessage(ListedResultText(r));
}

void TfMaintainMisc::LoadVisionPhotosClick() {
  TVisionPhotoRun run;
  run.Source = kivoIni().readString(QStringLiteral("Transfers"), QStringLiteral("VisionPhotoLocation"));
  run.Pictures = PicturesRoot();
  // Counted once before the run; listings added meanwhile do not change the total of the bar.
  const int listings = MaintainMisc::count("LISTINGS");
  TVisionPhotoResult r;
  // Here on the GUI thread: a Cancel asks whether to stop, and an error whether to go on.
  runJobHere(pleaseWaitView(QStringLiteral("Processing Listings")), [&](ProgressSink &progress) {
    // Gives the bar its total before the first listing is handled.
    progress.report(0, listings);
    // Polled by the run. Without a Cancel it answers false at once; with one the user is asked,
    // and Yes stops the run. These callbacks hold progress by reference, so run must not be used
    // after this job returns.
    run.Abort = [&] {
      if (!progress.cancelled())
        return false;
      if (confirm(QStringLiteral("Abort Photo Process?")))
        return true;
      // The user chose to go on, so the Cancel is withdrawn; left standing, it would bring the
      // same question back at the next poll.
      progress.resume();
      return false;
    };
    // Abort gives true and stops the run, Ignore gives false and goes on after the failed listing.
    run.AbortOnError = [](const QString &ref, const QString &error) {
      return messageDlg(QStringLiteral("An Exception Has Occured on listing ") + ref + u'\n' + error, MsgType::Error,
                        DlgButtons(Abort | Ignore)) == Abort;
    };
    // Moves the bar and always answers true; stopping is left to Abort and AbortOnError.
    run.Step = [&](int done) {
      progress.report(done, listings);
      return true;
    };
    r = LoadVisionPhotos(run);
  });
  // A refused run shows just its last log line, so LoadVisionPhotos must have logged at least one
  // before setting Refused: last() needs a non-empty list. Otherwise the whole log goes to the
  // viewer.
  if (r.Refused) {
    showMessage(r.Log.last());
    return;
  }
  ViewTextString(r.Log.join(u'\n'), true);
}

void ShowMaintainMisc() {
  TfMaintainMisc form(QApplication::activeWindow());
  form.exec();
}

// ---- Re-save

TfReSaveProperty::TfReSaveProperty(TResaveKind kind, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfReSaveProperty>()), m_kind(kind) {
  ui->setupUi(this);
  const TResaveCaption caption = ResaveCaption(kind);
  setWindowTitle(caption.Caption);
  ui->lText->setText(caption.Text);
  ui->pbProgress->hide();
  // At rest Begin and Close are enabled and Cancel is not. BeginClick turns this round for the run
  // and its finish step restores it.
  ui->bCancel->setEnabled(false);
  connect(ui->bBegin, &QPushButton::clicked, this, [this] { MaintainMisc::guarded([this] { BeginClick(); }); });
  // Sets a flag and nothing more; the running job sees it through FormProgress::cancelled()
  // between rows.
  connect(ui->bCancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
  connect(ui->bClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfReSaveProperty::~TfReSaveProperty() = default;

// Escape and the window's close box arrive here as well as the Close button, so disabling that
// button would not be enough to keep the form alive during a run.
void TfReSaveProperty::reject() {
  // Closing while running stops the loop after the current record; the form closes then.
  if (m_running) {
    m_cancelled = true;
    return;
  }
  QDialog::reject();
}

void TfReSaveProperty::BeginClick() {
  // Clears the flag of an earlier run, which would otherwise stop this one at once.
  m_cancelled = false;
  // Set before the job starts, because the form handles events between rows and reject() must
  // already know that a run is on.
  m_running = true;
  ui->bBegin->setEnabled(false);
  ui->bClose->setEnabled(false);
  ui->bCancel->setEnabled(true);
  ui->pbProgress->setValue(0);
  ui->pbProgress->show();
  // Called on both ways out, normal end and exception, so the form does not stay locked in its
  // running state.
  const auto finish = [this] {
    m_running = false;
    ui->pbProgress->hide();
    ui->bBegin->setEnabled(true);
    ui->bClose->setEnabled(true);
    ui->bCancel->setEnabled(false);
  };
  // The bar and the count follow each row saved; the form's Cancel and close box stop the run after
  // it. The count is shown row by row on this form, so the run goes on this thread, the runner
  // letting the form paint and its Cancel be heard between rows.
  class FormProgress final : public ProgressSink {
  public:
    FormProgress(TfReSaveProperty &form, ProgressSink &runner) : m_form(form), m_runner(runner) {}
    void report(qint64 done, qint64 total, const QString &text) override {
      // The maximum is kept at 1 or more, since a QProgressBar with a range of 0 to 0 shows a busy
      // animation. An empty table reported as 0 of 0 gives maximum 1, value 0 and the label "0 /
      // 0".
      m_form.ui->pbProgress->setMaximum(int(qMax<qint64>(total, 1)));
      m_form.ui->pbProgress->setValue(int(done));
      m_form.ui->lCount->setText(QStringLiteral("%1 / %2").arg(done).arg(total));
      if (m_form.onStep)
        m_form.onStep(int(done));
      // Passed on last, so that when the runner lets the form paint, the bar and the label already
      // show this row.
      m_runner.report(done, total, text);
    }
    void setText(const QString &text) override { m_runner.setText(text); }
    // Either source stops the run: the form's own flag or a cancel known to the runner.
    bool cancelled() const override { return m_form.m_cancelled || m_runner.cancelled(); }

  private:
    TfReSaveProperty &m_form;
    ProgressSink &m_runner;
  };
  try {
    // An empty JobView is enough, as the form shows the progress with its own bar and label.
    runJobHere(JobView(), [this](ProgressSink &runner) {
      FormProgress progress(*this, runner);
      ResaveTable(m_kind, progress);
    });
  } catch (...) {
    // The form is released before the error goes on to guarded, so it can be closed or started
    // again once the message is dismissed.
    finish();
    throw;
  }
  finish();
  showMessage(QStringLiteral("Completed Update"));
}

namespace MaintainMisc {
void showResave(TResaveKind kind) {
  TfReSaveProperty form(kind, QApplication::activeWindow());
  form.exec();
}
}  // namespace MaintainMisc

void ShowResaveProperty() { MaintainMisc::showResave(TResaveKind::Property); }
void ShowResaveContact() { MaintainMisc::showResave(TResaveKind::Contact); }
void ShowResaveAdtext() { MaintainMisc::showResave(TResaveKind::Adtext); }

// ---- Activity purge

TfActivityPurge::TfActivityPurge(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfActivityPurge>()) {
  ui->setupUi(this);
  ui->mcDate->setSelectedDate(DefaultPurgeDate(QDate::currentDate()));
  // Rows are added in the order of PurgeKinds(), so a row number is also the index of its kind.
  // purgeRequest hands those numbers on, so the list must not be sorted or filtered.
  for (const TActivityKind &kind : PurgeKinds()) {
    auto *item = new QListWidgetItem(QLatin1String(kind.Caption), ui->clbKinds);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // Connected after the list is filled, so that the check states set above do not call
  // updateEnabled row by row; the call at the end sets the first state. toggled fires on checking
  // and unchecking, so one button covers both directions.
  connect(ui->rbAll, &QRadioButton::toggled, this, &TfActivityPurge::updateEnabled);
  connect(ui->clbKinds, &QListWidget::itemChanged, this, &TfActivityPurge::updateEnabled);
  connect(ui->bGo, &QPushButton::clicked, this, [this] { MaintainMisc::guarded([this] { GoClick(); }); });
  connect(ui->bClose, &QPushButton::clicked, this, &QDialog::accept);
  updateEnabled();
}

TfActivityPurge::~TfActivityPurge() = default;

namespace MaintainMisc {
// Turns the form's state into a request; updateEnabled, Statement and GoClick share it and so
// agree on the choices. With the first and third kinds ticked, Kinds holds 0 and 2. Ticks are
// gathered even when Selected is false.
TPurgeRequest purgeRequest(const Ui::TfActivityPurge &ui) {
  TPurgeRequest r;
  r.Before = ui.mcDate->selectedDate();
  r.Selected = ui.rbSelected->isChecked();
  r.Count = ui.rbCount->isChecked();
  for (int i = 0; i < ui.clbKinds->count(); ++i)
    if (ui.clbKinds->item(i)->checkState() == Qt::Checked)
      r.Kinds << i;
  return r;
}
}  // namespace MaintainMisc

void TfActivityPurge::updateEnabled() {
  const bool selected = ui->rbSelected->isChecked();
  ui->clbKinds->setEnabled(selected);
  // Go is off in just one case: chosen kinds are wanted but none is ticked.
  ui->bGo->setEnabled(!selected || !MaintainMisc::purgeRequest(*ui).Kinds.isEmpty());
}

QString TfActivityPurge::Statement() const { return PurgeSql(MaintainMisc::purgeRequest(*ui)); }

void TfActivityPurge::GoClick() {
  // Read once, so the records deleted are those of the choices that stood when the question was
  // asked.
  const TPurgeRequest r = MaintainMisc::purgeRequest(*ui);
  // The same rule as for the button, repeated because GoClick is public and can be called without
  // it.
  if (r.Selected && r.Kinds.isEmpty())
    return;
  // RunActivityPurge serves both cases and gets Count within the request; counting needs no
  // confirmation.
  if (r.Count) {
    showMessage(QStringLiteral("There are %1 records").arg(RunActivityPurge(r)));
    return;
  }
  if (!confirm(QStringLiteral("Are you sure you want to delete these activity records")))
    return;
  showMessage(QStringLiteral("%1 Activity records have been deleted").arg(RunActivityPurge(r)));
}

void ShowPergeActivity() {
  // Kept between calls, so the date and the ticks of the last use are still there; the default
  // date is set just when the form is made.
  if (!MaintainMisc::ActivityPurge)
    MaintainMisc::ActivityPurge = new TfActivityPurge(QApplication::activeWindow());
  MaintainMisc::ActivityPurge->exec();
}

// ---- Re-upload

TfReUploadPhotos::TfReUploadPhotos(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfReUploadPhotos>()) {
  ui->setupUi(this);
  ui->cbProfile->addItems(PhotosOnlineProfiles());
  // Filling an empty combo box selects its first entry. Clearing that makes the user choose a
  // profile, and OK stays off until then.
  ui->cbProfile->setCurrentIndex(-1);
  ui->bOK->setEnabled(false);
  connect(ui->cbProfile, &QComboBox::currentIndexChanged, this, [this](int index) { ui->bOK->setEnabled(index >= 0); });
  connect(ui->bOK, &QPushButton::clicked, this, [this] { MaintainMisc::guarded([this] { OKClick(); }); });
  connect(ui->bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfReUploadPhotos::~TfReUploadPhotos() = default;

void TfReUploadPhotos::OKClick() {
  if (ui->cbProfile->currentIndex() < 0)
    return;
  // Done before accept(), so if it throws, guarded shows the error and the form stays open for
  // another try.
  ForgetPhotosOnline(ui->cbProfile->currentText());
  accept();
  showMessage(QStringLiteral("Complete"));
}

}  // namespace kivo

#include "moc_MaintainMisc.cpp"
