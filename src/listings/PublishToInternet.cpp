// The FTP publishing window.
#include "listings/PublishToInternet.h"

#include "ui_PublishToInternet.h"

#include "common/Dialogs.h"
#include "common/Useful.h"
#include "data/publishing/FtpPublish.h"
#include "data/publishing/PublishProfiles.h"
#include "ui/UsefulUi.h"
#include "ui/ViewText.h"

#include <QAction>
#include <QCloseEvent>
#include <QThread>

#include <utility>

namespace kivo {

// Empty until the first DoPublishToInternet() and again if the window is destroyed. Since the same
// window serves later calls, whatever one showing leaves behind (profile, flags, warnings, log)
// has to be reset or handed back around each showing.
QPointer<TfPublishToInternet> fPublishToInternet;

TfPublishToInternet::TfPublishToInternet(QWidget *parent) : QDialog(parent), ui(new Ui::TfPublishToInternet) {
  ui->setupUi(this);
  m_passiveMode = new QAction(QStringLiteral("Passive Mode"), this);
  m_passiveMode->setObjectName(QStringLiteral("aPassiveMode"));
  m_passiveMode->setCheckable(true);
  m_passiveMode->setToolTip(QStringLiteral("Toggle FTP Passive Mode"));
  m_passiveMode->setStatusTip(
      QStringLiteral("You will likely need to turn this on if you are behind some sort of firewall"));
  ui->cbPassiveMode->setToolTip(m_passiveMode->toolTip());
  ui->cbPassiveMode->setStatusTip(m_passiveMode->statusTip());
  // The check box and the action drive each other. This does not loop, because setChecked() with
  // the value already held emits no toggled().
  connect(ui->cbPassiveMode, &QCheckBox::toggled, m_passiveMode, &QAction::setChecked);
  connect(m_passiveMode, &QAction::toggled, ui->cbPassiveMode, &QCheckBox::setChecked);
  ui->pProgress->setVisible(false);
  ui->bbCancel->setVisible(false);
  connect(ui->bbBeginUpload, &QPushButton::clicked, this, &TfPublishToInternet::bbBeginUploadClick);
  connect(ui->bbCancel, &QPushButton::clicked, this, &TfPublishToInternet::bbCancelClick);
  connect(ui->bbClose, &QPushButton::clicked, this, &TfPublishToInternet::reject);
}

// A run still under way uses the publisher on the worker thread, so it is told to cancel and
// waited for before the window goes. m_publisher is set whenever m_thread is: both are made in
// bbBeginUploadClick() and cleared in uploadEnded().
TfPublishToInternet::~TfPublishToInternet() {
  if (m_thread) {
    m_publisher->cancel();
    m_thread->wait();
  }
}

// Only the pointer is kept, so the profile must outlive the showing; null detaches it and also
// turns passive mode off.
void TfPublishToInternet::setProfile(const TKivoIPO *ipo) {
  m_ipo = ipo;
  m_passiveMode->setChecked(ipo && ipo->ProfileName != QLatin1String("ALLVANE"));
}

// The flags are reset before exec() because published() is read after it: a window closed without
// an upload leaves m_ran false and so counts as not published.
int TfPublishToInternet::execPublish(const QString &warnings) {
  m_error = false;
  m_ran = false;
  m_warnings = warnings;
  return exec();
}

void TfPublishToInternet::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Once this window is on screen, so that the window manager puts the viewer above it.
  if (!m_warnings.isEmpty())
    QMetaObject::invokeMethod(
        this, [this] { showWarnings(); }, Qt::QueuedConnection);
}

// Runs from the event loop some time after showEvent(), so both conditions are tested again: the
// text may have been taken or the window hidden meanwhile. Emptying m_warnings as the viewer opens
// keeps a later show event from opening a second one.
void TfPublishToInternet::showWarnings() {
  if (m_warnings.isEmpty() || !isVisible())
    return;
  // The viewer belongs to this window: it stands in front of it and takes the mouse and keys
  // while this one is modal.
  m_warningsView = ViewTextString(std::exchange(m_warnings, QString()), false, this);
  m_warningsView->raise();
  m_warningsView->activateWindow();
}

// The text is in one of two places: still in m_warnings when the viewer never opened, or in the
// viewer itself. With neither, the result is empty.
QString TfPublishToInternet::takeWarnings() {
  QString text = std::exchange(m_warnings, QString());
  if (m_warningsView) {
    // Read before close(), after which the viewer may no longer exist.
    text = m_warningsView->Text();
    m_warningsView->close();
  }
  return text;
}

void TfPublishToInternet::addLine(const QString &line) { ui->Memo1->appendPlainText(line); }

// A set m_thread means a run is under way, so a second click cannot start another. Options that
// cannot be built end the attempt here, with the error flag set and no thread started.
void TfPublishToInternet::bbBeginUploadClick() {
  if (!m_ipo || m_thread)
    return;
  if (!InternetConnectionPresent() &&
      messageDlg(QStringLiteral("Could not detect the presents of an active dialup connection, proceed anyway"),
                 MsgType::Warning, YesNo) != Yes) {
    addLine(QStringLiteral("Aborting"));
    return;
  }
  FtpPublishOptions options;
  try {
    options = PublishOptionsFor(*m_ipo, GetInternetPublishDir());
  } catch (const std::exception &e) {
    addLine(QString::fromUtf8(e.what()));
    m_error = true;
    showMessage(QString::fromUtf8(e.what()));
    return;
  }
  options.passive = m_passiveMode->isChecked();
  options.forceUpload = ui->cbForceUpload->isChecked();
  options.abortOnErrors = ui->cbErrorsAbort->isChecked();

  m_publisher = new TFtpPublisher(options);
  // The publisher emits from the worker: these connections queue onto this window's thread.
  connect(m_publisher, &TFtpPublisher::status, this, &TfPublishToInternet::addLine);
  connect(m_publisher, &TFtpPublisher::progressShown, ui->pProgress, &QWidget::setVisible);
  connect(m_publisher, &TFtpPublisher::totalProgress, this, [this](int position, int maximum) {
    // A maximum of 0 would turn the bar into Qt's endless busy indicator, hence at least 1.
    ui->pbTotal->setMaximum(std::max(1, maximum));
    ui->pbTotal->setValue(position);
  });
  connect(m_publisher, &TFtpPublisher::fileStarted, this, [this](const QString &name, qint64) {
    ui->lFileName->setText(name);
    ui->pFileProgress->setValue(0);
    ui->pFileProgress->setVisible(true);
  });
  connect(m_publisher, &TFtpPublisher::fileProgress, this, [this](qint64 done, qint64 total) {
    // Per mille, so files past 2 GB still fit the bar's int range.
    ui->pFileProgress->setMaximum(1000);
    // For example 3000000000 of 4000000000 bytes gives 750; the product is taken in 64 bits before
    // the cast. An empty file has total 0 and stays at 0 instead of dividing by it.
    ui->pFileProgress->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
  });
  connect(m_publisher, &TFtpPublisher::fileFinished, this, [this] { ui->pFileProgress->setVisible(false); });

  setCursor(Qt::WaitCursor);
  ui->bbBeginUpload->setEnabled(false);
  ui->bbClose->setEnabled(false);
  ui->bbCancel->setVisible(true);
  ui->bbCancel->setEnabled(true);
  // Shared by the worker's function and the finished handler, so the flag lives until both are
  // done with it. The worker gets only this and the publisher pointer, not the window's members.
  auto result = std::make_shared<bool>(false);
  TFtpPublisher *publisher = m_publisher;
  m_thread = QThread::create([publisher, result] { *result = publisher->run(); });
  connect(m_thread, &QThread::finished, this, [this, result] { uploadEnded(*result); });
  // Started last, so that even a run that ends at once finds its handlers connected.
  m_thread->start();
}

// Runs on the window's thread. finished is emitted while the thread is still winding down, so
// wait() must come before the delete. Clearing m_thread is what lets the window close and a new
// upload begin.
void TfPublishToInternet::uploadEnded(bool ok) {
  m_thread->wait();
  delete m_thread;
  m_thread = nullptr;
  delete m_publisher;  // its queued signals were delivered before QThread::finished
  m_publisher = nullptr;
  m_ran = true;
  // An earlier failure in the same showing is kept, even when a later run succeeds; execPublish()
  // clears it.
  m_error = m_error || !ok;
  ui->pProgress->setVisible(false);
  ui->bbCancel->setVisible(false);
  ui->bbBeginUpload->setEnabled(true);
  ui->bbClose->setEnabled(true);
  unsetCursor();
}

// This only asks for the stop: the other buttons come back in uploadEnded(), once run() has
// returned.
void TfPublishToInternet::bbCancelClick() {
  if (m_publisher) {
    m_publisher->cancel();
    ui->bbCancel->setEnabled(false);
  }
}

// Covers the title bar's close button, which the disabled "Close" button does not.
void TfPublishToInternet::closeEvent(QCloseEvent *event) {
  if (m_thread) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfPublishToInternet::reject() {
  if (m_thread)
    return;  // Escape while uploading: the run must end first ("Cancel" stops it)
  // The window is reused, so the log is emptied for its next showing.
  ui->Memo1->clear();
  QDialog::reject();
}

bool DoPublishToInternet(const TKivoIPO &ipo, const QString &warnings) {
  TfPublishToInternet *form = CheckAndCreateForm(fPublishToInternet);
  form->setProfile(&ipo);
  form->execPublish(warnings);
  const bool ok = form->published();
  form->setProfile(nullptr);
  // Warnings still open would go with the hidden window: they stay, in a viewer of their own.
  if (const QString warningsLeft = form->takeWarnings(); !warningsLeft.isEmpty())
    ViewTextString(warningsLeft, false);
  return ok;
}

}  // namespace kivo

#include "moc_PublishToInternet.cpp"
