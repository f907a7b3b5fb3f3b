// "RealBase Transfer": RealBase's listings read in, one transaction each.
#include "exchange/RealBaseTransfer.h"
#include "exchange/TransferButtons.h"

#include "transfer/ArchiveEntry.h"
#include "transfer/ListingImport.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"
#include "transfer/RealBaseFiles.h"

#include "common/Dialogs.h"
#include "ui/JobRunner.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

QLabel *realBaseLabel(QWidget *parent, const char *name, const QString &text) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

}  // namespace

TfRealBaseTransfer::TfRealBaseTransfer(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfRealBaseTransfer"));
  setWindowTitle(QStringLiteral("RealBase Transfer"));
  auto *layout = new QVBoxLayout(this);
  cbAddress = new QCheckBox(QStringLiteral("Don't overwrite Address"), this);
  cbAddress->setObjectName(QStringLiteral("cbAddress"));
  // Addresses start protected and adverts do not: a user who presses Begin without touching the
  // boxes keeps every local address but lets the export replace advertising.
  cbAddress->setChecked(true);
  cbAdvert = new QCheckBox(QStringLiteral("Don't overwrite advertising"), this);
  cbAdvert->setObjectName(QStringLiteral("cbAdvert"));
  layout->addWidget(cbAddress);
  layout->addWidget(cbAdvert);
  lmsg1 = realBaseLabel(this, "lmsg1", QStringLiteral("Extracting Data"));
  lmsg2 = realBaseLabel(this, "lmsg2", QStringLiteral("Reading In Listings"));
  lmsg4 = realBaseLabel(this, "lmsg4", QStringLiteral("Finished"));
  for (QLabel *l : {lmsg1, lmsg2, lmsg4}) {
    l->hide();
    layout->addWidget(l);
  }
  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setValue(0);
  layout->addWidget(Gauge1);
  auto *figures = new QFormLayout;
  lTime = realBaseLabel(this, "lTime", QString());
  lTimePerListing = realBaseLabel(this, "lTimePerListing", QString());
  lListingsTransfered = realBaseLabel(this, "lListingsTransfered", QString());
  lLastTime = realBaseLabel(this, "lLastTime", QString());
  lSalesCreated = realBaseLabel(this, "lSalesCreated", QString());
  figures->addRow(QStringLiteral("Time So Far"), lTime);
  figures->addRow(QStringLiteral("Time Per Listing"), lTimePerListing);
  figures->addRow(QStringLiteral("Listings Transfered"), lListingsTransfered);
  figures->addRow(QStringLiteral("Time for Last Listing"), lLastTime);
  figures->addRow(QStringLiteral("Sales Created"), lSalesCreated);
  layout->addLayout(figures);
  mLog = new QPlainTextEdit(this);
  mLog->setObjectName(QStringLiteral("mLog"));
  mLog->setReadOnly(true);
  mLog->hide();
  layout->addWidget(mLog, 1);
  const TransferButtons row = addTransferButtons(this, layout);
  bbBegin = row.begin;
  bbCancel = row.cancel;
  bbClose = row.close;
  // Qt does not support exceptions that leave a slot, so whatever the transfer throws has to
  // become a message box here instead of reaching the event loop.
  connect(bbBegin, &QPushButton::clicked, this, [this] {
    try {
      bbBeginClick();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
  connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumWidth(420);
}

TfRealBaseTransfer::~TfRealBaseTransfer() = default;

// Gets the export's bytes from the archive or the plain file, parses them all, then writes the
// listings while the lambda in `view.show` updates the figures. The failures before `m_running` is
// set return with the buttons untouched, so the user can correct the cause and press Begin again.
bool TfRealBaseTransfer::bbBeginClick() {
  // The disabled button also bars a direct call once a run has finished, since only a cancelled
  // run enables Begin again.
  if (m_running || !bbBegin->isEnabled())
    return false;
  QByteArray bytes;
  const QFileInfo info(m_fileName);
  // The entry is looked up under the archive's own name. completeBaseName() drops only the last
  // suffix, so "RealBaseTransfer.zip" asks for "RealBaseTransfer.cds" and "a.b.zip" for "a.b.cds";
  // a renamed archive therefore needs an entry of the same new name.
  const QString cdsName = info.completeBaseName() + QStringLiteral(".cds");
  QString readName = info.fileName();
  if (IsZipFileName(m_fileName)) {
    lmsg1->show();
    QString error;
    if (!ReadArchiveEntry(m_fileName, cdsName, bytes, error)) {
      messageDlg(error, MsgType::Error, Ok);
      return false;
    }
    // Messages about the content then name both, as in "RealBaseTransfer.zip:
    // RealBaseTransfer.cds".
    readName += QStringLiteral(": ") + cdsName;
  } else {
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
      messageDlg(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_fileName), file.errorString()), MsgType::Error,
                 Ok);
      return false;
    }
    bytes = file.readAll();
  }
  // The ticks are taken once, for the parser. Changing a box while listings are being written has
  // no effect on that run.
  RealBaseListingOptions options;
  options.keepAddresses = cbAddress->isChecked();
  options.keepAdverts = cbAdvert->isChecked();
  // The whole export is read and checked before anything is written.
  const ListingImportFile parsed = ParseRealBaseListings(bytes, readName, options);
  if (!parsed.ok()) {
    messageDlg(parsed.error, MsgType::Error, Ok);
    return false;
  }
  // From here until the flag is cleared, closeEvent() and reject() turn into Cancel. The log, the
  // writer and the view live on this function's stack, so the form has to outlast the run.
  m_running = true;
  bbBegin->setEnabled(false);
  bbClose->setEnabled(false);
  bbCancel->setEnabled(true);
  lmsg2->show();
  // A QProgressBar whose minimum and maximum are both 0 shows a busy animation, so an export
  // without listings still gets a maximum of 1.
  Gauge1->setMaximum(qMax<int>(1, int(parsed.records.size())));
  QElapsedTimer started, last;
  started.start();
  last.start();
  TReadInLog log(QStringLiteral("RealBase Transfer"));
  ListingImportOptions writeOptions;
  writeOptions.match = ListingRefMatch::Exact;
  TListingImportWriter writer(Create_dmRead(), log, writeOptions);
  // On this thread: the listings are written through the program's read-in module.
  JobView view;
  view.window = this;
  view.cancelButtons << bbCancel;
  qint64 shownPosition = 0;
  // Runs on progress reports and ignores those that bring no new position, which also keeps 0 out
  // of the division below. With 40 listings done after 10.0 seconds it shows "10.0s" so far and
  // "0.25s" per listing.
  view.show = [&](const ProgressState::Snapshot &s) {
    const qint64 position = s.done;
    if (position <= 0 || position == shownPosition)
      return;
    Gauge1->setValue(int(position));
    const double seconds = double(started.elapsed()) / 1000.0;
    lTime->setText(QString::asprintf("%1.1fs", seconds));
    lTimePerListing->setText(QString::asprintf("%1.2fs", seconds / double(position)));
    lListingsTransfered->setText(QString::number(position));
    // The time of the listings since the last showing, a listing at a time.
    if (position > 1 && shownPosition > 0)
      lLastTime->setText(
          QString::asprintf("%1.2fs", double(last.elapsed()) / 1000.0 / double(position - shownPosition)));
    // Restarted on the first showing too, which sets no last time because it has nothing to
    // measure from. If the showings come at 10 and then at 14 listings, 2.0 seconds apart, the
    // second one gives 2.0 / 4, "0.50s".
    last.restart();
    shownPosition = position;
    if (writer.SalesCreated() > 0)
      lSalesCreated->setText(QString::number(writer.SalesCreated()));
  };
  // The lambdas hold references to locals of this function, so they must not be kept after the
  // call returns. `m_written` is not reset at the start of a run: 3 listings before a cancel and 5
  // in the next run make 8, which lets ShowRealBaseTransfer() answer for the whole life of the
  // form.
  const JobEnd end = runJobHere(view, [&](ProgressSink &progress) {
    WriteListingRecords(parsed.records, writer, log, progress, [this](const ListingImportRecord &) { ++m_written; });
  });
  const bool cancelled = end == JobEnd::Cancelled;
  // The run's notes (values that did not convert, unknown codes), errors and its summary.
  for (const QString &line : log.Lines())
    if (!(line.startsWith(QLatin1String("Added: ")) || line.startsWith(QLatin1String("Updated: "))) ||
        line.contains(QLatin1String("; "))) {
      mLog->show();
      mLog->appendPlainText(line);
    }
  mLog->show();
  mLog->appendPlainText(writer.Summary());
  // LogText() gives the log's own text, not the shortened selection shown in the box.
  m_logText = log.Text();
  log.Save(QStringLiteral("RealBaseTransfer.log"));
  lmsg4->show();
  // Begin, Close and Cancel change only now that the loop has ended; a finished run is not run
  // again, a cancelled one may be.
  bbClose->setEnabled(true);
  bbCancel->setEnabled(false);
  bbBegin->setEnabled(cancelled);
  m_running = false;
  return m_written > 0;
}

// Goes through the button so that a call from code and a press by the user take the same path
// through `view.cancelButtons`.
void TfRealBaseTransfer::bbCancelClick() {
  if (m_running)
    bbCancel->click();  // the run's Cancel: it stops before its next listing
}

// Closing during a run only asks it to stop. The window stays open, and the user closes it again
// once the run has ended.
void TfRealBaseTransfer::closeEvent(QCloseEvent *event) {
  if (m_running) {
    bbCancel->click();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Escape reaches a QDialog here without a close event, so the guard in closeEvent() alone would
// let the form go away in the middle of a run.
void TfRealBaseTransfer::reject() {
  if (m_running) {
    bbCancel->click();
    return;
  }
  QDialog::reject();
}

bool ShowRealBaseTransfer(const QString &fileName) {
  // Called before the form exists, so an exception from it reaches the caller directly and no
  // window appears.
  Create_dmRead();
  TfRealBaseTransfer form;
  form.SetFileName(fileName);
  form.exec();
  // The dialog's result would not do here, because Close accepts whether or not a listing was
  // written.
  return form.Written() > 0;
}

}  // namespace kivo

#include "moc_RealBaseTransfer.cpp"
