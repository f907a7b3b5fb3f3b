// "Vision Transfer Utility": Vision's residential listings read in, one transaction each.
#include "exchange/VisionXfer.h"
#include "exchange/TransferButtons.h"

#include "transfer/ArchiveEntry.h"
#include "transfer/ListingImport.h"
#include "transfer/OwnListings.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"
#include "transfer/VisionFiles.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "ui/JobRunner.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Runs the Vision residential transfer form. Begin takes the text from a plain file or from a
// zip's "vision.txt", parses all of it, and then hands the parsed listings to the import writer on
// the GUI thread. While that job runs, m_running blocks a second Begin, and both ways of closing
// the window become a cancel request. The form's options live in the ini file, loaded when it is
// built and stored when it is destroyed. Two free functions supply the record length and turn
// clipboard text into a file the form can read.
const QString kVisionSection = QStringLiteral("Vision");

QLabel *visionLabel(QWidget *parent, const char *name, const QString &text) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

}  // namespace

// Builds the widgets in code and calls readOptions() last, because that writes into widgets which
// must exist by then. The status labels and the log stay hidden until a run has something to show
// in them. Cancel gets no connection here: each run hands the button to its JobView instead.
TfVisionTransfer::TfVisionTransfer(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfVisionTransfer"));
  setWindowTitle(QStringLiteral("Vision Transfer Utility"));
  auto *layout = new QVBoxLayout(this);

  cbMyListings = new QCheckBox(QStringLiteral("Do not update MY listings"), this);
  cbMyListings->setObjectName(QStringLiteral("cbMyListings"));
  cbMyListings->setToolTip(
      QStringLiteral("If this is ticked then any listing registered to You will not be overwritten"));
  cbAddress = new QCheckBox(QStringLiteral("Don't update addresses"), this);
  cbAddress->setObjectName(QStringLiteral("cbAddress"));
  cbAddress->setToolTip(
      QStringLiteral("If checked, listing addresses will not be updated on listings that are already in the system"));
  cbChange = new QCheckBox(QStringLiteral("Ignore Listings that have not changed in the last"), this);
  cbChange->setObjectName(QStringLiteral("cbChange"));
  cbChange->setToolTip(QStringLiteral(
      "If Checked, any listings in the vision transfer that have not been modified int the specified time"));
  seModified = new QSpinBox(this);
  seModified->setObjectName(QStringLiteral("seModified"));
  // Must come before readOptions(): setValue() clamps to the range in force, and a new spin box
  // stops at 99. With this range a stored 365 survives, while a stored 12000 becomes 9999.
  seModified->setRange(0, 9999);
  eReferenceFilter = new QLineEdit(this);
  eReferenceFilter->setObjectName(QStringLiteral("eReferenceFilter"));
  // The short hint as the tool tip, the long one in the status line.
  eReferenceFilter->setToolTip(
      QStringLiteral("Filters Listings by Reference, enter the first part of Listing References"));
  eReferenceFilter->setStatusTip(QStringLiteral(
      "If this is blank then it is ignored, if you include a prefix for a listing it will only read in listings "
      "beginning with that prefix.  For Example:LH, UH would only include listings beginning with LH or UH"));
  layout->addWidget(cbMyListings);
  layout->addWidget(cbAddress);
  auto *change = new QHBoxLayout;
  change->addWidget(cbChange);
  change->addWidget(seModified);
  change->addWidget(new QLabel(QStringLiteral("Days"), this));
  change->addStretch();
  layout->addLayout(change);
  auto *filter = new QHBoxLayout;
  filter->addWidget(new QLabel(QStringLiteral("Reference Filter"), this));
  filter->addWidget(eReferenceFilter, 1);
  layout->addLayout(filter);

  lmsg1 = visionLabel(this, "lmsg1", QStringLiteral("Extracting Data"));
  lmsg2 = visionLabel(this, "lmsg2", QStringLiteral("Reading In Listings"));
  lmsg4 = visionLabel(this, "lmsg4", QStringLiteral("Finished"));
  for (QLabel *l : {lmsg1, lmsg2, lmsg4}) {
    l->hide();
    layout->addWidget(l);
  }
  gProg = new QProgressBar(this);
  gProg->setObjectName(QStringLiteral("gProg"));
  // A new progress bar holds -1, its "not started" state; 0 shows it as an empty bar.
  gProg->setValue(0);
  layout->addWidget(gProg);

  auto *counts = new QGridLayout;
  lCount = visionLabel(this, "lCount", QStringLiteral("0"));
  lTotal = visionLabel(this, "lTotal", QStringLiteral("0"));
  lTime = visionLabel(this, "lTime", QString());
  lTimePerListing = visionLabel(this, "lTimePerListing", QString());
  lSkipped = visionLabel(this, "lSkipped", QStringLiteral("0"));
  lSales = visionLabel(this, "lSales", QStringLiteral("0"));
  auto *countRow = new QHBoxLayout;
  countRow->addWidget(lCount);
  countRow->addWidget(new QLabel(QStringLiteral("of"), this));
  countRow->addWidget(lTotal);
  countRow->addStretch();
  counts->addWidget(new QLabel(QStringLiteral("Listings Transfered"), this), 0, 0);
  counts->addLayout(countRow, 0, 1);
  counts->addWidget(new QLabel(QStringLiteral("Time so far"), this), 1, 0);
  counts->addWidget(lTime, 1, 1);
  counts->addWidget(new QLabel(QStringLiteral("Time per Listing"), this), 2, 0);
  counts->addWidget(lTimePerListing, 2, 1);
  counts->addWidget(new QLabel(QStringLiteral("Listings Skipped"), this), 3, 0);
  counts->addWidget(lSkipped, 3, 1);
  counts->addWidget(new QLabel(QStringLiteral("Sales Created"), this), 4, 0);
  counts->addWidget(lSales, 4, 1);
  layout->addLayout(counts);

  mLog = new QPlainTextEdit(this);
  mLog->setObjectName(QStringLiteral("mLog"));
  mLog->setReadOnly(true);
  mLog->hide();
  layout->addWidget(mLog, 1);

  const TransferButtons row = addTransferButtons(this, layout);
  bbBegin = row.begin;
  bbCancel = row.cancel;
  bbClose = row.close;
  // The lambda drops the bool result, which matters only to code calling bbBeginClick() directly.
  connect(bbBegin, &QPushButton::clicked, this, [this] { bbBeginClick(); });
  connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumWidth(460);
  readOptions();
}

// The child widgets are deleted later, by the base class, so their values can still be read here.
// Saving at this point keeps the options however the form was closed, even when no transfer was
// run.
TfVisionTransfer::~TfVisionTransfer() { writeOptions(); }

void TfVisionTransfer::readOptions() {
  const TKivoIni &ini = kivoIni();
  cbMyListings->setChecked(ini.readBool(kVisionSection, QStringLiteral("DontUpdateMyListings"), true));
  // This key holds the address box, although its name speaks of whole listings. Renaming it would
  // lose the setting users have already stored.
  cbAddress->setChecked(ini.readBool(kVisionSection, QStringLiteral("DontOverwriteListings"), false));
  cbChange->setChecked(ini.readBool(kVisionSection, QStringLiteral("IgnoreChanges"), false));
  seModified->setValue(ini.readInteger(kVisionSection, QStringLiteral("IgnoreChangesDays"), 30));
  eReferenceFilter->setText(ini.readString(kVisionSection, QStringLiteral("ReferenceFilter"), QString()));
}

// Keys and section must match readOptions() exactly, or a choice would fall back to its default at
// the next opening.
void TfVisionTransfer::writeOptions() {
  TKivoIni &ini = kivoIni();
  ini.writeBool(kVisionSection, QStringLiteral("DontUpdateMyListings"), cbMyListings->isChecked());
  ini.writeBool(kVisionSection, QStringLiteral("DontOverwriteListings"), cbAddress->isChecked());
  ini.writeBool(kVisionSection, QStringLiteral("IgnoreChanges"), cbChange->isChecked());
  ini.writeInteger(kVisionSection, QStringLiteral("IgnoreChangesDays"), seModified->value());
  ini.writeString(kVisionSection, QStringLiteral("ReferenceFilter"), eReferenceFilter->text());
}

void TfVisionTransfer::addLog(const QString &line) {
  mLog->show();
  mLog->appendPlainText(line);
}

// Refreshes the bar and counters from the job's progress. The time per listing is an average over
// the run so far: 30 seconds at position 12 shows 2.50. Position 0 shows 0.00 rather than dividing
// by zero.
void TfVisionTransfer::step(int position, int skipped, int sales) {
  gProg->setValue(position);
  lCount->setText(QString::number(position));
  const double seconds = double(m_started.elapsed()) / 1000.0;
  lTime->setText(QString::asprintf("%0.2f", seconds));
  lTimePerListing->setText(QString::asprintf("%0.2f", position > 0 ? seconds / position : 0.0));
  lSkipped->setText(QString::number(skipped));
  lSales->setText(QString::number(sales));
}

bool TfVisionTransfer::bbBeginClick() {
  // The method is public, so it can be reached without the button; this refuses a second run while
  // one is in progress.
  if (m_running || !bbBegin->isEnabled())
    return false;
  const QString shownName = QFileInfo(m_fileName).fileName();
  QByteArray bytes;
  QString readName = shownName;
  if (IsZipFileName(m_fileName)) {
    lmsg1->show();
    QString error;
    if (!ReadArchiveEntry(m_fileName, QStringLiteral("vision.txt"), bytes, error)) {
      messageDlg(error, MsgType::Error, Ok);
      return false;
    }
    // The parser gets this name along with the text, so a zip is named with its entry, as in
    // "export.zip: vision.txt".
    readName = shownName + QStringLiteral(": vision.txt");
    if (!confirm(QStringLiteral("Proceed with transfer")))
      return false;
  } else {
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
      messageDlg(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_fileName), file.errorString()), MsgType::Error,
                 Ok);
      return false;
    }
    bytes = file.readAll();
  }
  VisionOptions options;
  options.fieldsPerRecord = VisionFieldsSetting();
  options.referenceFilter = eReferenceFilter->text();
  options.ignoreUnchanged = cbChange->isChecked();
  options.days = seModified->value();
  // Taken once, so a run that passes midnight still measures the days against a single date.
  options.today = QDate::currentDate();
  options.keepAddresses = cbAddress->isChecked();
  // The whole file is read and checked before anything is written.
  const VisionListings v = ParseVisionListings(bytes, readName, options);
  // Releases this copy of the raw text before the long write; from here on only `v` is used.
  bytes.clear();
  if (!v.file.ok()) {
    messageDlg(v.file.error, MsgType::Error, Ok);
    return false;
  }
  // Whole-number division: 500 lines at 232 a record give 2, with 36 lines left over. The floor of
  // 1 matters because a range of 0 to 0 turns the bar into a busy indicator. Both figures are set
  // before the question below, so the user sees the total while deciding.
  gProg->setMaximum(qMax(1, v.lines / v.fieldsPerRecord));
  lTotal->setText(QString::number(v.lines / v.fieldsPerRecord));
  if (!v.WholeRecords() &&
      messageDlg(QStringLiteral("There are not a whole number of records in this file, could be a field number "
                                "mismatch, do you want to continue (not a good idea)\nThere are %1 Lines in the "
                                "File, and %2 lines per record")
                     .arg(v.lines)
                     .arg(v.fieldsPerRecord),
                 MsgType::Warning, YesNo) != Yes)
    return false;

  // From here the form counts as running. The guard further down reverses the flag, the buttons
  // and the cursor; override cursors stack, so this one needs exactly one restore.
  m_running = true;
  bbBegin->setEnabled(false);
  bbClose->setEnabled(false);
  bbCancel->setEnabled(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  gProg->setMaximum(qMax(1, v.RecordCount()));
  lCount->setText(QStringLiteral("0"));
  lmsg2->show();
  m_started.start();

  // `dm` and `log` are handed to the writer and used again by the job below, so they are declared
  // before it and outlive it.
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Vision Transfer Utility"));
  ListingImportOptions writeOptions;
  writeOptions.match = ListingRefMatch::Exact;
  if (cbMyListings->isChecked())
    writeOptions.keepListingsOf = OwnListingCodes();
  TListingImportWriter writer(dm, log, writeOptions);
  // On this thread: the listings are written through the program's read-in module.
  JobView view;
  view.window = this;
  view.cancelButtons << bbCancel;
  view.show = [&](const ProgressState::Snapshot &s) {
    step(int(s.done), log.Count(ReadInDecision::Skipped), writer.SalesCreated());
  };
  // Runs when the method is left, also by an exception, so the window can be closed again. It is
  // declared before the job starts for that reason. bbBegin is not enabled again, so the check at
  // the top turns away another Begin on this form.
  const auto idle = qScopeGuard([this] {
    QApplication::restoreOverrideCursor();
    bbClose->setEnabled(true);
    bbCancel->setEnabled(false);
    m_running = false;
  });
  // The lambda captures locals by reference, which works because the job finishes before this
  // method goes on.
  runJobHere(view, [&](ProgressSink &progress) { m_written += WriteVisionListings(v, dm, writer, log, progress); });
  // The window lists what needs the user's eye: skips, errors and listings written with notes.
  for (const QString &line : log.Lines())
    if (!(line.startsWith(QLatin1String("Added: ")) || line.startsWith(QLatin1String("Updated: "))) ||
        line.contains(QLatin1String("; ")))
      addLog(line);
  // The summary always reaches the window. The loop above leaves out plain successes: "Added: X"
  // is dropped, "Added: X; note" is shown.
  addLog(writer.Summary());
  // Taken from the log itself rather than from the window, so LogText() does not depend on that
  // filter.
  m_logText = log.Text();
  const QString saved = log.Save(QStringLiteral("VisionTransfer.log"));
  if (!saved.isEmpty())
    addLog(QStringLiteral("The log is kept in %1").arg(QDir::toNativeSeparators(saved)));
  lmsg4->show();
  return m_written > 0;
}

void TfVisionTransfer::bbCancelClick() {
  if (m_running)
    bbCancel->click();  // the run's Cancel: it stops before its next listing
}

// Ignoring the event keeps the form alive, since the running job still uses its labels and
// buttons.
void TfVisionTransfer::closeEvent(QCloseEvent *event) {
  if (m_running) {
    bbCancel->click();  // the run stops before its next listing; the window stays until then
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape reaches a dialog here without a close event, so the check in closeEvent() alone would not
// stop it.
void TfVisionTransfer::reject() {
  if (m_running) {
    bbCancel->click();
    return;
  }
  QDialog::reject();
}

bool ShowVisionTransferUtility(const QString &fileName) {
  Create_dmRead();
  TfVisionTransfer form;
  form.SetFileName(fileName);
  form.exec();
  // The result comes from the count written, not from exec(), so it is the same whichever way the
  // form was closed.
  return form.Written() > 0;
}

int VisionFieldsSetting() {
  bool ok = false;
  const int n = kivoIni()
                    .readString(QStringLiteral("Transfers"), QStringLiteral("VisionFields"), QStringLiteral("232"))
                    .trimmed()
                    .toInt(&ok);
  // Never returns less than 1, which callers rely on when they divide by it. "240" gives 240; "0",
  // "-5", "abc" and a number too large for int all give 232.
  return ok && n >= 1 ? n : 232;
}

QString VisionFileFromClipboard() {
  const QClipboard *clipboard = QGuiApplication::clipboard();
  if (!clipboard)
    return QString();
  QString text = clipboard->text();
  if (text.isEmpty())
    return QString();
  // Windows line ends are reduced to a single newline, so the saved file has one kind of line end.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // A closing newline ends the last line and does not start another. With 232 lines a record, two
  // copied records hold 464 newlines; dropping the last leaves 463, counted as 464 lines, which
  // divides evenly. Without this step the count would be 465 and the text would be turned away.
  if (text.endsWith(QLatin1Char('\n')))
    text.chop(1);
  const qsizetype lines = text.count(QLatin1Char('\n')) + 1;
  // The line count is tested first, so the user is asked only when the text could be whole
  // records.
  if (lines % VisionFieldsSetting() != 0 ||
      !confirm(QStringLiteral(
          "Information in the clipboard has been found that looks to be RealNZ data, do you want to use this?")))
    return QString();
  const QString folder = kivoIni().GetUserTempDir();
  QDir().mkpath(folder);
  const QString path = QDir(folder).filePath(QStringLiteral("vision.txt"));
  QSaveFile file(path);
  // Puts back the final newline removed above. QSaveFile replaces an existing file only at
  // commit(), so a failed write leaves the earlier one as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8() + "\n") < 0 || !file.commit()) {
    messageDlg(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()), MsgType::Error, Ok);
    return QString();
  }
  return path;
}

}  // namespace kivo

#include "moc_VisionXfer.cpp"
