// "Cordale Transfer": the feed's listings written one by one, then its photos offered for download.
#include "exchange/CordaleTransfer.h"

#include "transfer/CordaleFeed.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "imaging/IProcessing.h"
#include "ui/ViewText.h"
#include "ui/webget.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Reads a listing feed into the database and then offers its photos for download. LoadFile parses
// the feed into m_feed and sets the total; aBeginExecute writes those listings, queues photos in
// m_photos as it goes, collects problems in m_errors and shows the outcome. LoadFile has to
// succeed before the run. The check boxes are loaded from the settings when the form is made and
// stored when it is destroyed.
const QString kCordaleSection = QStringLiteral("cordale");

}  // namespace

TfCordaleTransfer::TfCordaleTransfer(QWidget *parent) : TfTransferBaseClass(parent) {
  setObjectName(QStringLiteral("TfCordaleTransfer"));
  setWindowTitle(QStringLiteral("Cordale Transfer"));
  cbNewPhotosOnly = new QCheckBox(QStringLiteral("Download only new photos"), this);
  cbNewPhotosOnly->setObjectName(QStringLiteral("cbNewPhotosOnly"));
  cbIgnoreInLast = new QCheckBox(QStringLiteral("Ignore listings that have not changed in the last"), this);
  cbIgnoreInLast->setObjectName(QStringLiteral("cbIgnoreInLast"));
  seDays = new QSpinBox(this);
  seDays->setObjectName(QStringLiteral("seDays"));
  seDays->setRange(1, 1000);
  seDays->setValue(14);
  auto *days = new QHBoxLayout;
  days->addWidget(cbIgnoreInLast);
  days->addWidget(seDays);
  days->addWidget(new QLabel(QStringLiteral("Days"), this));
  days->addStretch();
  if (auto *layout = findChild<QVBoxLayout *>(QStringLiteral("layout"))) {
    // The buttons are the last item of the layout. With 6 items the check box goes in at 5 and the
    // row of days at 6, which moves the buttons to 7.
    const int at = layout->count() - 1;  // above the buttons
    layout->insertWidget(at, cbNewPhotosOnly);
    layout->insertLayout(at + 1, days);
  }
  // The check boxes must exist by now, as readOptions sets them directly.
  readOptions();
}

// The check boxes can still be read here, because Qt deletes child widgets later, in the base
// class destructor.
TfCordaleTransfer::~TfCordaleTransfer() { writeOptions(); }

void TfCordaleTransfer::readOptions() {
  const TKivoIni &ini = kivoIni();
  cbNewOnly->setChecked(ini.readBool(kCordaleSection, QStringLiteral("NewListingsOnly"), false));
  cbNewPhotosOnly->setChecked(ini.readBool(kCordaleSection, QStringLiteral("NewPhotosOnly"), false));
  cbIgnoreInLast->setChecked(ini.readBool(kCordaleSection, QStringLiteral("IgnoreInLast"), false));
}

void TfCordaleTransfer::writeOptions() {
  TKivoIni &ini = kivoIni();
  ini.writeBool(kCordaleSection, QStringLiteral("NewListingsOnly"), cbNewOnly->isChecked());
  ini.writeBool(kCordaleSection, QStringLiteral("NewPhotosOnly"), cbNewPhotosOnly->isChecked());
  ini.writeBool(kCordaleSection, QStringLiteral("IgnoreInLast"), cbIgnoreInLast->isChecked());
}

bool TfCordaleTransfer::LoadFile(const QString &fileName) {
  m_error.clear();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString());
    return false;
  }
  m_feed = ParseCordaleFeed(file.readAll(), QFileInfo(fileName).fileName());
  if (!m_feed.ok()) {
    m_error = m_feed.error;
    // A refused feed is dropped, so that no partly parsed records are left for a run; its reason
    // was copied to m_error the line before.
    m_feed = {};
    return false;
  }
  SetTotal(int(m_feed.records.size()));
  return true;
}

void TfCordaleTransfer::aBeginExecute() {
  TfTransferBaseClass::aBeginExecute();
  // Errors and photos of an earlier run are cleared first, so the lists describe the latest run.
  m_errors.clear();
  m_photos = {};
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Cordale Transfer"));
  ListingImportOptions options;
  options.match = ListingRefMatch::IgnoreCase;
  // This option is fixed before the writer is made, while the one for new photos is read again
  // whenever a listing's photos are queued.
  options.newOnly = NewOnly();
  TListingImportWriter writer(dm, log, options);
  // Photos of the listings written (a skipped or failed listing fetches none).
  QStringList photoProblems;
  WriteListings(m_feed, writer, log, [&](const ListingImportRecord &r) {
    QueueListingPhotos(r, cbNewPhotosOnly->isChecked(), m_photos, photoProblems);
  });
  // The log's errors are recognised by the text in front of the line, so this prefix has to match
  // the one the log writes. Photo problems are kept apart from the log and added after them.
  for (const QString &line : log.Lines())
    if (line.startsWith(QStringLiteral("Error: ")))
      m_errors << line;
  m_errors << photoProblems;
  m_logText = log.Text();
  log.Save(QStringLiteral("CordaleTransfer.log"));
  showMessage(QStringLiteral("Complete") + QStringLiteral("\n") + writer.Summary());
  if (!m_errors.isEmpty())
    ViewTextString(m_errors.join(QLatin1Char('\n')), true);
  // The window opens when downloads are offered and at least one photo was queued. Sources and
  // targets are passed as two lists that belong together by position.
  if (m_offerDownload && !m_photos.sources.isEmpty()) {
    // The user starts the download; a picture present as a bitmap gives way to the new JPEG.
    const QList<WebGetResult> results = WebGetFiles(m_photos.sources, m_photos.targets, false);
    // A photo that failed to download leaves the present picture alone.
    for (const WebGetResult &result : results)
      if (result.ok)
        DropPictureReplacedBy(result.target);
  }
}

}  // namespace kivo

#include "moc_CordaleTransfer.cpp"
