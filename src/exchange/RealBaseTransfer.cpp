// "RealBase Transfer": RealBase's listings read in, one transaction each.
#include "exchange/RealBaseTransfer.h"
#include "exchange/TransferButtons.h"

#include "transfer/ArchiveEntry.h"
#include "transfer/ListingImport.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"
#include "transfer/RealBaseFiles.h"

#include "common/Dialogs.h"

#include <QApplication>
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
  connect(bbBegin, &QPushButton::clicked, this, [this] {
    try {
      bbBeginClick();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
  connect(bbCancel, &QPushButton::clicked, this, [this] { bbCancelClick(); });
  connect(bbClose, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumWidth(420);
}

TfRealBaseTransfer::~TfRealBaseTransfer() = default;

bool TfRealBaseTransfer::bbBeginClick() {
  if (m_running || !bbBegin->isEnabled())
    return false;
  QByteArray bytes;
  const QFileInfo info(m_fileName);
  const QString cdsName = info.completeBaseName() + QStringLiteral(".cds");
  QString readName = info.fileName();
  if (IsZipFileName(m_fileName)) {
    lmsg1->show();
    QString error;
    if (!ReadArchiveEntry(m_fileName, cdsName, bytes, error)) {
      messageDlg(error, MsgType::Error, Ok);
      return false;
    }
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
  RealBaseListingOptions options;
  options.keepAddresses = cbAddress->isChecked();
  options.keepAdverts = cbAdvert->isChecked();
  // The whole export is read and checked before anything is written.
  const ListingImportFile parsed = ParseRealBaseListings(bytes, readName, options);
  if (!parsed.ok()) {
    messageDlg(parsed.error, MsgType::Error, Ok);
    return false;
  }
  m_running = true;
  m_cancelled = false;
  bbBegin->setEnabled(false);
  bbClose->setEnabled(false);
  bbCancel->setEnabled(true);
  lmsg2->show();
  Gauge1->setMaximum(qMax<int>(1, int(parsed.records.size())));
  QElapsedTimer started, last;
  started.start();
  last.start();
  TReadInLog log(QStringLiteral("RealBase Transfer"));
  ListingImportOptions writeOptions;
  writeOptions.match = ListingRefMatch::Exact;
  TListingImportWriter writer(Create_dmRead(), log, writeOptions);
  int position = 0;
  for (const ListingImportRecord &r : parsed.records) {
    if (m_cancelled) {
      log.Stopped(r.place, QStringLiteral("Cancelled"));
      break;
    }
    if (writer.Import(r) &&
        (writer.LastDecision() == ReadInDecision::Added || writer.LastDecision() == ReadInDecision::Updated))
      ++m_written;
    Gauge1->setValue(++position);
    const double seconds = double(started.elapsed()) / 1000.0;
    lTime->setText(QString::asprintf("%1.1fs", seconds));
    lTimePerListing->setText(QString::asprintf("%1.2fs", seconds / position));
    lListingsTransfered->setText(QString::number(position));
    if (position > 1)
      lLastTime->setText(QString::asprintf("%1.2fs", double(last.elapsed()) / 1000.0));
    last.restart();
    if (writer.SalesCreated() > 0)
      lSalesCreated->setText(QString::number(writer.SalesCreated()));
    QApplication::processEvents();
  }
  writer.Finish();
  // The run's notes (values that did not convert, unknown codes), errors and its summary.
  for (const QString &line : log.Lines())
    if (!(line.startsWith(QLatin1String("Added: ")) || line.startsWith(QLatin1String("Updated: "))) ||
        line.contains(QLatin1String("; "))) {
      mLog->show();
      mLog->appendPlainText(line);
    }
  mLog->show();
  mLog->appendPlainText(writer.Summary());
  m_logText = log.Text();
  log.Save(QStringLiteral("RealBaseTransfer.log"));
  lmsg4->show();
  // Begin, Close and Cancel change only now that the loop has ended; a finished run is not run
  // again, a cancelled one may be.
  bbClose->setEnabled(true);
  bbCancel->setEnabled(false);
  bbBegin->setEnabled(m_cancelled);
  m_running = false;
  return m_written > 0;
}

void TfRealBaseTransfer::closeEvent(QCloseEvent *event) {
  if (m_running) {
    m_cancelled = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfRealBaseTransfer::reject() {
  if (m_running) {
    m_cancelled = true;
    return;
  }
  QDialog::reject();
}

bool ShowRealBaseTransfer(const QString &fileName) {
  Create_dmRead();
  TfRealBaseTransfer form;
  form.SetFileName(fileName);
  form.exec();
  return form.Written() > 0;
}

}  // namespace kivo

#include "moc_RealBaseTransfer.cpp"
