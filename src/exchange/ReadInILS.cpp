// "Read In from ILS": the export parsed whole, then each listing written on its own.
#include "exchange/ReadInILS.h"

#include "transfer/ListingImport.h"
#include "transfer/ListingTextFiles.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "db/MemDataset.h"
#include "ui/DataSetShow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The width of each column of "Examine Data".
constexpr int kIlsExamineWidth = 32;

}  // namespace

// Extends the base transfer dialog by finding its button and layouts by object name. Where a name
// is not found, that step is skipped.
TfReadInILS::TfReadInILS(QWidget *parent) : TfTransferAbstractClass(parent) {
  setObjectName(QStringLiteral("TfReadInILS"));
  setWindowTitle(QStringLiteral("Read In from ILS"));
  if (auto *begin = findChild<QPushButton *>(QStringLiteral("bbBegin")))
    begin->setText(QStringLiteral("Begin Read In"));
  aBegin()->setText(QStringLiteral("Begin Read In"));
  cbDontChangeAdverts = new QCheckBox(QStringLiteral("Don't change adverts (if one is already present)"), this);
  cbDontChangeAdverts->setObjectName(QStringLiteral("cbDontChangeAdverts"));
  auto *group = new QGroupBox(QStringLiteral("When reading in a Listing already present"), this);
  group->setObjectName(QStringLiteral("rgOverwrite"));
  // Both radio buttons have the group box as parent, which makes them exclude each other: checking
  // one clears the other.
  rbOverwrite = new QRadioButton(QStringLiteral("Overwrite"), group);
  rbOverwrite->setObjectName(QStringLiteral("rbOverwrite"));
  rbIgnore = new QRadioButton(QStringLiteral("Ignore"), group);
  rbIgnore->setObjectName(QStringLiteral("rbIgnore"));
  auto *choices = new QVBoxLayout(group);
  choices->addWidget(rbOverwrite);
  choices->addWidget(rbIgnore);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setMinimumSize(520, 180);
  bExamineData = new QPushButton(QStringLiteral("Examine Data"), this);
  bExamineData->setObjectName(QStringLiteral("bExamineData"));
  // Otherwise a push button in a dialog can become the default one and be pressed by Enter.
  bExamineData->setAutoDefault(false);
  if (auto *buttons = findChild<QHBoxLayout *>(QStringLiteral("buttons")))
    buttons->insertWidget(0, bExamineData);
  if (auto *layout = findChild<QVBoxLayout *>(QStringLiteral("layout"))) {
    // The last item is the button row, and each insert pushes it down. With three items this is 2,
    // so the check box, group and memo take 2, 3 and 4 and the buttons end at 5.
    const int at = layout->count() - 1;  // above the buttons
    layout->insertWidget(at, cbDontChangeAdverts);
    layout->insertWidget(at + 1, group);
    layout->insertWidget(at + 2, Memo1);
  }
  connect(bExamineData, &QPushButton::clicked, this, &TfReadInILS::bExamineDataClick);

  const TKivoIni &ini = kivoIni();
  // The starting choices come from the settings, and the destructor writes them back.
  cbDontChangeAdverts->setChecked(ini.GetDontChangeAdverts());
  (ini.GetOverwriteIfPresent() ? rbOverwrite : rbIgnore)->setChecked(true);
}

// Saves the choices however the dialog was closed, Cancel included. The controls can still be read
// here, because Qt deletes child widgets later, in the base destructor.
TfReadInILS::~TfReadInILS() {
  TKivoIni &ini = kivoIni();
  ini.SetDontChangeAdverts(cbDontChangeAdverts->isChecked());
  ini.SetOverwriteIfPresent(rbOverwrite->isChecked());
}

QString TfReadInILS::LogText() const { return Memo1->toPlainText(); }

// Opens, parses and then writes, with each stage returning early on failure. The log is put into
// the memo on every path, so the reason can be read after the message is closed.
void TfReadInILS::aBeginExecute() {
  TfTransferAbstractClass::aBeginExecute();
  Memo1->clear();
  bExamineData->setEnabled(false);
  // Turns the button back on when the method ends, so the early returns and an exception need no
  // code of their own.
  struct Enable {
    QPushButton *button;
    ~Enable() { button->setEnabled(true); }
  } enableAfter{bExamineData};
  const QString name = QFileInfo(m_file).fileName();
  TReadInLog log(QStringLiteral("Read In from ILS"));
  QFile file(m_file);
  if (!file.open(QIODevice::ReadOnly)) {
    log.Refused({name, 0}, file.errorString());
    Memo1->setPlainText(log.Text());
    messageDlg(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_file), file.errorString()), MsgType::Error, Ok);
    return;
  }
  // Parsing is finished before the writer exists, so an error on the last line of the export still
  // leaves every listing unwritten.
  const ListingImportFile parsed = ParseIlsListings(file.readAll(), name);
  if (!parsed.ok()) {
    log.Refused({name, parsed.errorLine}, parsed.error);
    Memo1->setPlainText(log.Text());
    messageDlg(parsed.error + QStringLiteral("\nNothing was read in."), MsgType::Error, Ok);
    return;
  }
  ListingImportOptions options;
  options.match = ListingRefMatch::Number;
  // Ignore becomes newOnly; Overwrite has no option of its own and is simply newOnly left false.
  options.newOnly = rbIgnore->isChecked();
  options.keepAdvertText = cbDontChangeAdverts->isChecked();
  options.rewriteRef = true;
  TListingImportWriter writer(Create_dmRead(), log, options);
  SetTotal(int(parsed.records.size()));
  int done = 0;
  for (const ListingImportRecord &r : parsed.records) {
    // Asked between records, so a cancel does not cut a listing short. The log notes the place of
    // the first record not imported.
    if (Cancelled()) {
      log.Stopped(r.place, QStringLiteral("Cancelled"));
      break;
    }
    writer.Import(r);
    SetSkippedCount(log.Count(ReadInDecision::Skipped));
    SetErrorCount(log.Count(ReadInDecision::Error));
    // Raised before it is passed on, so the bar runs from 1 to the number of records and a full
    // run ends at the total.
    SetProgress(++done);
  }
  // Reached after a cancel as well, and called before the summary is taken.
  writer.Finish();
  // The decisions, then the counts of listings and sales.
  Memo1->setPlainText(log.Lines().join(QLatin1Char('\n')) + QStringLiteral("\n\n") + writer.Summary());
  log.Save(QStringLiteral("ILSReadIn.log"));
}

// Shows the export as a plain grid without importing it: the rows go into a dataset held in
// memory. The file is read afresh on each click.
bool TfReadInILS::bExamineDataClick() {
  QFile file(m_file);
  if (!file.open(QIODevice::ReadOnly)) {
    messageDlg(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_file), file.errorString()), MsgType::Error, Ok);
    return false;
  }
  QStringList titles;
  QString error;
  const QList<QStringList> rows = ExamineIlsFile(file.readAll(), titles, error);
  if (!error.isEmpty()) {
    messageDlg(error, MsgType::Error, Ok);
    return false;
  }
  db::MemDataset records;
  QSet<QString> seen;
  QStringList names;
  for (int i = 0; i < titles.size(); ++i) {
    // Field names must be unique whatever their case. The titles "Ref", "REF" and an empty one
    // become "Ref", "REF_2" and "Field3"; the suffix is added again until the name is free.
    QString name = titles[i].isEmpty() ? QStringLiteral("Field%1").arg(i + 1) : titles[i];
    while (seen.contains(name.toLower()))
      name += QStringLiteral("_%1").arg(i + 1);
    seen.insert(name.toLower());
    names << name;
    records.addField(name, db::FieldType::Alpha, kIlsExamineWidth);
  }
  records.open();
  for (const QStringList &row : rows) {
    records.append();
    // Runs over the columns and not over the cells: a short row gives empty text for the missing
    // ones, and cells beyond the last title are dropped.
    for (int i = 0; i < names.size(); ++i)
      records.field(names[i]).setAsString(row.value(i));
    records.post();
  }
  // The appends leave the dataset on its last row, so it is moved back for the grid to start at
  // the top.
  records.first();
  TfDataSetShow::Create(&records, true);
  return true;
}

bool ShowReadInILS(const QString &fileName) {
  Create_dmRead();
  TfReadInILS form;
  // Given before exec, because both Begin Read In and Examine Data work on this file.
  form.SetFile(fileName);
  form.exec();
  return true;
}

}  // namespace kivo

#include "moc_ReadInILS.cpp"
