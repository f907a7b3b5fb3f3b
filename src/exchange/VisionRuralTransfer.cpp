// "RealNZ Rural Transfer" and "Vision Adverts": the rural export and the advert texts read in.
#include "exchange/VisionRuralTransfer.h"

#include "transfer/ArchiveEntry.h"
#include "transfer/ListingImport.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"
#include "transfer/VisionFiles.h"

#include "common/Dialogs.h"
#include "ui/DataSetShow.h"
#include "ui/JobRunner.h"
#include "ui/ViewText.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Lines a rural record, kept from one opening of the form to the next.
int g_ruralFields = 232;

}  // namespace

// Gives both windows the export's text, whether it is a plain file or packed in a zip. A zip must
// hold exactly one .txt entry; other entries are ignored. `shownName` is the name used in
// messages: export.zip holding data.txt is shown as "export.zip: data.txt". On false, `error` says
// why.
bool ReadVisionExportText(const QString &fileName, QByteArray &bytes, QString &shownName, QString &error) {
  shownName = QFileInfo(fileName).fileName();
  if (IsZipFileName(fileName)) {
    QStringList names;
    if (!ListArchiveEntries(fileName, names, error))
      return false;
    QStringList texts;
    for (const QString &n : names)
      if (n.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        texts << n;
    // With two texts there is no telling which one is the export, so the message lists them all
    // and nothing is read.
    if (texts.size() != 1) {
      error = QStringLiteral("%1 must hold one text file (*.txt); it holds %2")
                  .arg(QDir::toNativeSeparators(fileName))
                  .arg(texts.isEmpty() ? QStringLiteral("none") : texts.join(QStringLiteral(", ")));
      return false;
    }
    shownName += QStringLiteral(": ") + texts.first();
    return ReadArchiveEntry(fileName, texts.first(), bytes, error);
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString());
    return false;
  }
  bytes = file.readAll();
  return true;
}

// ---- Rural

TfVisionRuralTransfer::TfVisionRuralTransfer(QWidget *parent) : TfTransferBaseClass(parent) {
  setObjectName(QStringLiteral("TfVisionRuralTransfer"));
  setWindowTitle(QStringLiteral("RealNZ Rural Transfer"));
  seFirstXFields = new QSpinBox(this);
  seFirstXFields->setObjectName(QStringLiteral("seFirstXFields"));
  // The upper limit has to stay within the number of names RuralFieldNames gives, because the
  // preview looks up a name for every position below this value.
  seFirstXFields->setRange(1, 400);
  seFirstXFields->setValue(g_ruralFields);
  bPreviewData = new QPushButton(QStringLiteral("Preview Data"), this);
  bPreviewData->setObjectName(QStringLiteral("bPreviewData"));
  bPreviewData->setAutoDefault(false);
  cbChangesInLast = new QCheckBox(QStringLiteral("Only Listings that have Changed in the last"), this);
  cbChangesInLast->setObjectName(QStringLiteral("cbChangesInLast"));
  seLastDays = new QSpinBox(this);
  seLastDays->setObjectName(QStringLiteral("seLastDays"));
  seLastDays->setRange(0, 9999);
  seLastDays->setValue(30);
  auto *fields = new QHBoxLayout;
  fields->addWidget(new QLabel(QStringLiteral("Number of Fields in file"), this));
  fields->addWidget(seFirstXFields);
  fields->addStretch();
  fields->addWidget(bPreviewData);
  auto *changed = new QHBoxLayout;
  changed->addWidget(cbChangesInLast);
  changed->addWidget(seLastDays);
  changed->addWidget(new QLabel(QStringLiteral("Days"), this));
  changed->addStretch();
  if (auto *layout = findChild<QVBoxLayout *>(QStringLiteral("layout"))) {
    // The last item of the layout is the button row. With 4 items `at` is 3: the fields row goes
    // in at 3, the changed row at 4, and the buttons move down to 5.
    const int at = layout->count() - 1;  // above the buttons
    layout->insertLayout(at, fields);
    layout->insertLayout(at + 1, changed);
  }
  // Stored at once on every change. The preview and the transfer both read g_ruralFields and not
  // the spin box, and the next form opened starts from it.
  connect(seFirstXFields, &QSpinBox::valueChanged, this, [](int value) { g_ruralFields = value; });
  connect(bPreviewData, &QPushButton::clicked, this, [this] {
    try {
      aPreviewExecute();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
  // The begin action's change signal is used as the sign that a run has started or ended, so the
  // preview cannot be started during a transfer.
  connect(aBegin(), &QAction::changed, this, [this] { bPreviewData->setEnabled(!Running()); });

  // The preview's data set: a text field of 240 characters for each of the 400 positions.
  m_cdsRural = std::make_unique<db::MemDataset>();
  m_cdsRural->setObjectName(QStringLiteral("cdsRural"));
  for (const QString &name : RuralFieldNames())
    m_cdsRural->addField(name, db::FieldType::Alpha, 240);
  // The fields have to be added before the data set is opened.
  m_cdsRural->open();
}

TfVisionRuralTransfer::~TfVisionRuralTransfer() = default;

int TfVisionRuralTransfer::FieldsPerRecord() { return g_ruralFields; }

bool TfVisionRuralTransfer::readFile(QByteArray &bytes, QString &shownName) {
  QString error;
  if (!ReadVisionExportText(m_fileName, bytes, shownName, error)) {
    messageDlg(error, MsgType::Error, Ok);
    return false;
  }
  return true;
}

// Shows how the file falls into records before anything is imported; it writes only to the
// in-memory data set. With `show` false the data set is filled but no window opens.
void TfVisionRuralTransfer::aPreviewExecute(bool show) {
  if (Running() || !confirm(QStringLiteral("This may take some time to process, continue?")))
    return;
  // Emptied before the file is read, so a failed read leaves an empty preview and not the rows of
  // an earlier file.
  m_cdsRural->emptyDataSet();
  QByteArray bytes;
  QString shownName;
  if (!readFile(bytes, shownName))
    return;
  // Taken once, so that the rows are cut and filled with the same number even if the spin box
  // changes g_ruralFields meanwhile.
  const int R = g_ruralFields;
  QList<QStringList> rows;
  int lines = 0;
  QString error;
  if (!RuralPreviewRows(bytes, R, -1, rows, lines, error)) {
    messageDlg(error, MsgType::Error, Ok);
    return;
  }
  // Only a warning, and the preview goes on. With 232 fields, 464 lines make two whole records;
  // 470 lines leave 6 over, and the message shows 470.
  if (lines % R != 0)
    showMessage(QStringLiteral("Incorrect number of fields in file\n%1").arg(lines));
  const bool first20 = confirm(QStringLiteral("Read in First 20 only"));
  // A shorter file is shown whole: 12 rows give 12, 50 rows give 20.
  const qsizetype count = first20 ? qMin<qsizetype>(20, rows.size()) : rows.size();
  // The rows go into the preview's data set on this thread, "Cancel Transfer" stopping them.
  SetCancelled(false);
  SetRunning(true);
  // Resets the running state on every way out, an exception included; if it stayed set, Running()
  // would block every later preview.
  const auto idle = qScopeGuard([this] { SetRunning(false); });
  RunInWindow([&] {
    ProgressSink &progress = Progress();
    for (qsizetype n = 0; n < count && !Cancelled(); ++n) {
      m_cdsRural->append();
      // Bounded by the row as well, so a record with fewer lines than R leaves its remaining
      // fields empty.
      for (int i = 0; i < R && i < rows[n].size(); ++i)
        m_cdsRural->field(RuralFieldNames().at(i)).setAsString(rows[n][i]);
      m_cdsRural->post();
      progress.report(n + 1, count);
    }
  });
  // Appending leaves the data set on its last row; the view should begin at the top.
  m_cdsRural->first();
  if (show)
    ShowThisDataSet(m_cdsRural.get());
}

// Reads and parses the file, logs what the parser left out, then writes the rest through the
// shared read-in module. A file that cannot be read or parsed ends here with a message, before any
// log is made.
void TfVisionRuralTransfer::aBeginExecute() {
  TfTransferBaseClass::aBeginExecute();
  QByteArray bytes;
  QString shownName;
  if (!readFile(bytes, shownName))
    return;
  RuralOptions options;
  options.fieldsPerRecord = g_ruralFields;
  options.changedOnly = cbChangesInLast->isChecked();
  options.days = seLastDays->value();
  // The parser is given today's date along with the number of days, so the "changed in the last"
  // choice is measured from the day of the run.
  options.today = QDate::currentDate();
  QList<VisionLeftOut> leftOut;
  // The whole file is read and checked before anything is written.
  const ListingImportFile file = ParseRuralListings(bytes, shownName, options, leftOut);
  if (!file.ok()) {
    messageDlg(file.error, MsgType::Error, Ok);
    return;
  }
  TReadInLog log(QStringLiteral("RealNZ Rural Transfer"));
  // Logged before the writing starts, so these listings are part of the skipped count shown below.
  for (const VisionLeftOut &l : leftOut)
    log.Note(ReadInDecision::Skipped, l.place, l.why);
  ListingImportOptions writeOptions;
  writeOptions.match = ListingRefMatch::Exact;
  writeOptions.newOnly = NewOnly();
  TListingImportWriter writer(Create_dmRead(), log, writeOptions);
  WriteListings(file, writer, log, [this](const ListingImportRecord &) { ++m_written; });
  // The listings left out count towards the total too: 50 records and 5 left out give 55.
  SetTotal(int(file.records.size() + leftOut.size()));
  SetSkippedCount(log.Count(ReadInDecision::Skipped));
  m_logText = log.Text();
  log.Save(QStringLiteral("RuralTransfer.log"));
  // The view leaves out plain successes and keeps what needs reading: a line such as "Added: 12"
  // is dropped, while "Added: 12; no agent" stays for the note after the semicolon. m_logText was
  // taken before this and keeps every line.
  QStringList shown;
  for (const QString &line : log.Lines())
    if (!(line.startsWith(QLatin1String("Added: ")) || line.startsWith(QLatin1String("Updated: "))) ||
        line.contains(QLatin1String("; ")))
      shown << line;
  shown << writer.Summary();
  // Shown modally: a window of its own would sit behind this modal form, out of reach.
  ViewTextString(shown.join(QLatin1Char('\n')), true);
}

// Makes the read-in module before the window exists. The result rests on m_written, which goes up
// as listings are written.
bool ShowVisionRuralTransfer(const QString &fileName) {
  Create_dmRead();
  TfVisionRuralTransfer form;
  form.SetFileName(fileName);
  form.exec();
  return form.Written() > 0;
}

// ---- Advert texts

TfVisionAds::TfVisionAds(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfVisionAds"));
  setWindowTitle(QStringLiteral("Vision Adverts"));
  auto *layout = new QVBoxLayout(this);
  lInfo = new QLabel(this);
  lInfo->setObjectName(QStringLiteral("lInfo"));
  lInfo->setMinimumWidth(320);
  layout->addWidget(lInfo);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  auto *begin = new QPushButton(QStringLiteral("Begin"), this);
  begin->setObjectName(QStringLiteral("BitBtn1"));
  auto *close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("bbClose"));
  buttons->addWidget(begin);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  // Catches here because Qt does not support exceptions leaving a slot; a failure ends as a
  // message and the window stays open for another try.
  connect(begin, &QPushButton::clicked, this, [this] {
    try {
      BitBtn1Click();
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

TfVisionAds::~TfVisionAds() = default;

// Reads the whole file first and stops with 0 if that fails, then updates the adverts of listings
// that are already there. Returns how many were updated.
int TfVisionAds::BitBtn1Click() {
  QByteArray bytes;
  QString shownName, error;
  if (!ReadVisionExportText(m_fileName, bytes, shownName, error)) {
    messageDlg(error, MsgType::Error, Ok);
    return 0;
  }
  int records = 0, withoutRef = 0, lines = 0;
  const ListingImportFile file = ParseVisionAdverts(bytes, shownName, records, withoutRef, lines);
  if (!file.ok()) {
    messageDlg(file.error, MsgType::Error, Ok);
    return 0;
  }
  showMessage(QString::number(lines));
  TReadInLog log(QStringLiteral("Vision Adverts"));
  ListingImportOptions options;
  // Adverts only add text to known listings; one whose listing is not found must not create a new
  // listing.
  options.existingOnly = true;
  TListingImportWriter writer(Create_dmRead(), log, options);
  int updated = 0;
  // On this thread: the adverts are written through the program's read-in module; the window shows
  // the listing last updated.
  JobView view;
  view.window = this;
  view.show = [this](const ProgressState::Snapshot &report) {
    // Reports without a text leave the label alone, so the last updated listing stays readable.
    if (!report.text.isEmpty())
      lInfo->setText(report.text);
  };
  runJobHere(view, [&](ProgressSink &progress) {
    WriteListingRecords(file.records, writer, log, progress, [&](const ListingImportRecord &r) {
      // Asks the writer about the record just handled, so the count and the label cover real
      // updates and pass over skipped or failed ones.
      if (writer.LastDecision() != ReadInDecision::Updated)
        return;
      ++updated;
      progress.setText(QStringLiteral("Updated ") + r.ref);
    });
  });
  m_logText = log.Text();
  log.Save(QStringLiteral("VisionAdverts.log"));
  // Read as updated of found: 12 updates from 15 adverts in the file give "12 of 15".
  QString message = QStringLiteral("%1 of %2").arg(updated).arg(records);
  const int failed = log.Count(ReadInDecision::Error);
  if (failed > 0) {
    QStringList errors;
    // Picks the error lines out of the log by their prefix, so this text has to match the wording
    // the log uses.
    for (const QString &line : log.Lines())
      if (line.startsWith(QLatin1String("Error: ")))
        errors << line;
    message += QStringLiteral("\n%1 could not be updated:\n%2").arg(failed).arg(errors.join(QLatin1Char('\n')));
  }
  showMessage(message);
  return updated;
}

// Returns true once the window has closed, whether or not an advert was updated; the count itself
// comes only from BitBtn1Click.
bool ShowVisionAdsTransfer(const QString &fileName) {
  Create_dmRead();
  TfVisionAds form;
  form.SetFileName(fileName);
  form.exec();
  return true;
}

}  // namespace kivo

#include "moc_VisionRuralTransfer.cpp"
