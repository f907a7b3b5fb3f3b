// The KPX read-in window: its options, progress figures, the record window for records that
// cannot be read, and the log at the end.
#include "exchange/KPXReadIn.h"

#include "exchange/KPXRecord.h"

#include "transfer/ReadInContext.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "common/Dialogs.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "ui/JobRunner.h"
#include "ui/UsefulUi.h"
#include "ui/ViewText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivo {

namespace {

// A check box with its hint: the short text, then the long one.
QCheckBox *kpxOption(QWidget *parent, const char *name, const QString &caption, const QString &hint) {
  auto *box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setToolTip(hint);
  return box;
}

// One clock for the whole program, made on the first call and kept. bbOKClick starts it before the
// read and updateStats asks it for the time so far, so it must be running before the first step
// arrives.
QElapsedTimer &kpxReadClock() {
  static QElapsedTimer clock;
  return clock;
}

}  // namespace

TfKPXReadIn::TfKPXReadIn(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfKPXReadIn"));
  setWindowTitle(QStringLiteral("Read In KPX Data"));
  auto *layout = new QVBoxLayout(this);
  cbUseAgentCodes =
      kpxOption(this, "cbUseAgentCodes", QStringLiteral("Try to match up Listing Agent"),
                QStringLiteral("Match Listing Agent\nThis will try to match up the Listing agent in the KPX "
                               "with the listing agent in Vendara.  This should be ticked."));
  cbVendor = kpxOption(this, "cbVendor", QStringLiteral("Don't overwrite vendor Name/Address"),
                       QStringLiteral("Don't update Vendor Name / Address\nThe Vendor details for listings in the KPX "
                                      "data file are stored as one field, Vendara will split them up as best as it "
                                      "can.  If you make ammendments to these details they will be overwritten "
                                      "unless this is ticked"));
  cbAddressCase = kpxOption(
      this, "cbAddressCase", QStringLiteral("Ammend Suburb Case"),
      QStringLiteral("Ammend Suburb Case\nYou should not normally need to tick this, however if the suburbs are being "
                     "entered in the KPX as capitals then if you tick this Vendara will convert them to Cammel Caps "
                     "(first letter of each word capitalised)"));
  rgOverwrite = new QGroupBox(QStringLiteral("Overwrite Listings"), this);
  rgOverwrite->setObjectName(QStringLiteral("rgOverwrite"));
  rgOverwrite->setToolTip(QStringLiteral(
      "Overwrite Listings\nYou can specify some listings to be not overwritten.  Vendara will read them in but not "
      "update them.  Use this to maintain the listings yourself (you may be able to provide better information for "
      "your listings for instance)"));
  auto *radios = new QVBoxLayout(rgOverwrite);
  // The place in this list is the number kept in the options: 0 overwrites all, 1 spares the
  // user's own listings, 2 overwrites none. Options() and the loading of the saved choice rely on
  // the same order, so moving an entry changes what a saved number means.
  const char *const items[] = {"Overwrite All Listings", "Don't Overwrite My Listings", "Don't Overwrite Any Listings"};
  for (int i = 0; i < 3; ++i) {
    m_overwrite[i] = new QRadioButton(QString::fromLatin1(items[i]), rgOverwrite);
    m_overwrite[i]->setObjectName(QStringLiteral("rgOverwrite%1").arg(i));
    radios->addWidget(m_overwrite[i]);
  }
  cbDontOverwriteAdverts = kpxOption(this, "cbDontOverwriteAdverts", QStringLiteral("Don't Overwrite Adverts"),
                                     QStringLiteral("Leave Adverts Alone\nUse this if you maintain your own adverts.  "
                                                    "It will initially put in an advert but will not overwrite it."));
  for (QWidget *w :
       std::initializer_list<QWidget *>{cbUseAgentCodes, cbVendor, cbAddressCase, rgOverwrite, cbDontOverwriteAdverts})
    layout->addWidget(w);
  auto *prompt = new QLabel(QStringLiteral("Click OK to begin Read In Process"), this);
  prompt->setObjectName(QStringLiteral("lPrompt"));
  layout->addWidget(prompt);
  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setValue(0);
  layout->addWidget(Gauge1);
  auto *figures = new QGridLayout;
  // Makes a caption and its value label, both hidden until updateStats has something to show.
  // Captions go into m_captions in the order of the calls below and updateStats finds them by
  // position, so the three that appear together must stay at 0 to 2 and the last one at 3.
  const auto figure = [&](int row, const char *name, const QString &caption) {
    auto *c = new QLabel(caption, this);
    c->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
    auto *v = new QLabel(this);
    v->setObjectName(QString::fromLatin1(name));
    c->hide();
    v->hide();
    m_captions << c;
    figures->addWidget(c, row, 0);
    figures->addWidget(v, row, 1);
    return v;
  };
  lTime = figure(0, "lTime", QStringLiteral("Time So Far"));
  lTimePerListing = figure(1, "lTimePerListing", QStringLiteral("Time Per Listing"));
  lListingsTransfered = figure(2, "lListingsTransfered", QStringLiteral("Listings Transfered"));
  lLastTime = figure(3, "lLastTime", QStringLiteral("Time for Last Listing"));
  layout->addLayout(figures);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  bbOK = new QPushButton(QStringLiteral("OK"), this);
  bbOK->setObjectName(QStringLiteral("bbOK"));
  bbOK->setAutoDefault(false);
  bbCancel = new QPushButton(QStringLiteral("Cancel"), this);
  bbCancel->setObjectName(QStringLiteral("bbCancel"));
  bbCancel->setAutoDefault(false);
  buttons->addWidget(bbOK);
  buttons->addWidget(bbCancel);
  layout->addLayout(buttons);
  setMinimumWidth(440);
  connect(bbOK, &QPushButton::clicked, this, [this] { bbOKClick(); });
  connect(bbCancel, &QPushButton::clicked, this, [this] { bbCancelClick(); });

  const KPXReadInOptions o = KPXReadInOptionsFromIni();
  cbUseAgentCodes->setChecked(o.useAgentCodes);
  cbVendor->setChecked(o.noOverwriteVendor);
  cbAddressCase->setChecked(o.amendCase);
  // The saved number picks the radio button directly, so it has to be 0, 1 or 2.
  m_overwrite[o.overwrite]->setChecked(true);
  cbDontOverwriteAdverts->setChecked(o.noOverwriteAdverts);
}

// Saves the options however the window was closed, Cancel included. The check boxes can still be
// read here because Qt deletes child widgets later, in the base class destructor.
TfKPXReadIn::~TfKPXReadIn() { SaveKPXReadInOptions(Options()); }

KPXReadInOptions TfKPXReadIn::Options() const {
  KPXReadInOptions o;
  o.useAgentCodes = cbUseAgentCodes->isChecked();
  o.noOverwriteVendor = cbVendor->isChecked();
  o.amendCase = cbAddressCase->isChecked();
  o.overwrite = m_overwrite[2]->isChecked() ? 2 : m_overwrite[1]->isChecked() ? 1 : 0;
  o.noOverwriteAdverts = cbDontOverwriteAdverts->isChecked();
  return o;
}

void TfKPXReadIn::reject() {
  // Closing the window during a read asks it to stop; the read closes the window when it ends.
  if (m_running) {
    m_cancelled = true;
    return;
  }
  QDialog::reject();
}

void TfKPXReadIn::bbCancelClick() {
  if (m_running)
    m_cancelled = true;
  else
    QDialog::reject();
}

// Runs once for each step the reader reports. The count goes up first, so the average never
// divides by zero: 10 seconds after the fourth step gives 2.50s per listing.
void TfKPXReadIn::updateStats(int lines, double lastSeconds) {
  ++m_counted;
  // QProgressBar ignores a value above its maximum, so the sum is capped: at 98 of 100, a step of
  // 5 lines shows 100, where uncapped the bar would stay at 98.
  Gauge1->setValue(qMin(Gauge1->maximum(), Gauge1->value() + lines));
  const double total = kpxReadClock().elapsed() / 1000.0;
  lTime->setText(QString::asprintf("%1.1fs", total));
  lTimePerListing->setText(QString::asprintf("%1.2fs", total / m_counted));
  lListingsTransfered->setText(QString::number(m_counted));
  lLastTime->setText(QString::asprintf("%1.2fs", lastSeconds));
  for (int i = 0; i < 3; ++i) {
    m_captions.at(i)->show();
  }
  lTime->show();
  lTimePerListing->show();
  lListingsTransfered->show();
  if (m_counted >= 2) {
    m_captions.at(3)->show();
    lLastTime->show();
  }
}

void TfKPXReadIn::bbOKClick() {
  // The window stays alive during the read, so a second call while one runs must do nothing; nor
  // is there anything to read without a file name.
  if (m_running || m_fileName.isEmpty())
    return;
  m_running = true;
  m_cancelled = false;
  m_counted = 0;
  bbOK->setEnabled(false);
  // The line count is held between 1 and the largest int before the cast. A count of 0 becomes 1,
  // as a maximum of 0 would turn the bar into Qt's busy indicator.
  Gauge1->setMaximum(int(std::clamp<qint64>(CountLinesInFile(m_fileName), 1, std::numeric_limits<int>::max())));
  Gauge1->setValue(1);  // the header line
  kpxReadClock().start();
  TReadInLog log(QStringLiteral("Read In KPX Data"));
  KPXReadHooks hooks;
  hooks.cancelled = [this] { return m_cancelled; };
  hooks.showRecord = [](const QStringList &names, const QStringList &values, const QString &message) {
    ShowKPXRecord(names, values, message);
  };
  try {
    // The export is read through the program's read-in module, bound to this thread, and shows
    // a record's window when it cannot be read: the read runs here, the form painting between
    // listings and its Cancel heard.
    runJobHere(JobView(), [&](ProgressSink &progress) {
      // The step hook is set in here because it needs the progress sink handed to this function.
      // ReadKPXFile is called before the function returns, while the references the hook holds are
      // still valid.
      hooks.step = [&](int lines, double seconds) {
        updateStats(lines, seconds);
        progress.report(Gauge1->value(), Gauge1->maximum());
      };
      m_result = ReadKPXFile(m_fileName, Create_dmRead(), log, Options(), hooks, m_photoRefs);
    });
  } catch (const std::exception &e) {
    // After an exception the window stays open with OK enabled again, so the user can retry.
    // m_result is not assigned in this case and keeps what it held before.
    m_running = false;
    bbOK->setEnabled(true);
    messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    return;
  }
  m_running = false;
  if (m_result.refused) {
    m_logText = log.Text();
    showMessage(m_result.error + QStringLiteral("\nNothing was read in."));
    accept();
    return;
  }
  // The fields report, for those who look after the office's KPX exports.
  const TPermission *p = UserPermission();
  // These lines go in before the log is saved and its text taken, so both hold them. A null from
  // UserPermission() counts as no permission.
  if (p && p->ShowSQL) {
    log.Line(QStringLiteral("Fields not used"));
    for (const QString &name : std::as_const(m_result.unused))
      log.Line(name);
    log.Line(QStringLiteral("Fields not Present in Transfer"));
    for (const QString &name : std::as_const(m_result.missing))
      log.Line(name);
  }
  log.Save(QStringLiteral("KPXReadIn.log"));
  m_logText = log.Text();
  // Decides between the full log and a short message. A read with no skipped records and no errors
  // still opens the log if it counted sales, was stopped, or the user may see the fields report.
  const bool worthShowing = log.Count(ReadInDecision::Skipped) + log.Count(ReadInDecision::Error) > 0 ||
                            m_result.sales > 0 || (p && p->ShowSQL) || m_result.cancelled;
  if (m_interactive) {
    if (worthShowing)
      ViewTextString(QStringLiteral("Below is a list of errors that occured when transfering into Vendara\n") +
                         m_logText + m_result.summary,
                     true);
    else
      showMessage(QStringLiteral("Read In KPX Data finished.\n") + m_result.summary);
  }
  accept();
}

bool ShowKPXReadIN(QStringList *photoRefs) {
  static QPointer<TfKPXReadIn> KPXReadIn;
  TfKPXReadIn *f = CheckAndCreateForm(KPXReadIn);
  // Must be asked before the module is made. Only a module made by this call is freed at the end;
  // one that was already there is left alone.
  const bool ownModule = dmRead() == nullptr;
  Create_dmRead();
  bool read = false;
  QString file = QDir::home().filePath(QStringLiteral("mergedata.txt"));
  if (openFileName(QStringLiteral("Read In KPX Data"),
                   QtFileFilter(QStringLiteral("KPX MergeData|mergedata.txt|All Files|*.*")), file) &&
      !file.isEmpty()) {
    f->SetFileName(file);
    f->SetPhotoList(photoRefs);
    const QDateTime modified = QFileInfo(file).lastModified();
    const TPermission *p = UserPermission();
    const QDateTime now = p ? p->now() : QDateTime::currentDateTime();
    const qint64 seconds = modified.secsTo(now);
    // Exactly 24 hours old gives no message. Beyond that the age is rounded to whole days: 36
    // hours is 1.5 and shows as 2, 30 hours is 1.25 and shows as 1. A file dated in the future has
    // a negative age and gives no message.
    if (modified.isValid() && seconds > 24 * 60 * 60)
      showMessage(QStringLiteral("This transfer is %1 days old").arg(std::llround(seconds / 86400.0)));
    f->exec();
    read = f->Result().added + f->Result().updated > 0;
  }
  // The result has to be read before this. Deleting the form also saves its options, even when no
  // file was chosen, and clears the static QPointer so that no stale pointer is left for the next
  // call.
  delete f;
  if (ownModule)
    Free_dmRead();
  return read;
}

}  // namespace kivo

#include "moc_KPXReadIn.cpp"
