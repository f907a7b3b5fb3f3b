// The CSV contact wizard: matching, fixed fields, then one transaction per contact.
#include "exchange/CSVContactWizard.h"

#include "transfer/ContactImport.h"
#include "transfer/ContactImportRun.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "ui/JobRunner.h"
#include "ui/SelectString.h"

#include "common/CsvReader.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "common/Useful.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Leads the user from a CSV file to contacts: its columns are matched to contact fields, fixed
// values may be added, and the file is then written through the read-in module. LoadFile keeps the
// raw bytes. readRecords turns them into rows for the matching grid, and Import parses the same
// bytes again under its own rules, so the grid is a preview and not the import's source. The
// matching lives in m_columns, one field name per column position, and the grid merely shows it.
// It is loaded by the constructor and stored by the destructor, so it passes from one file to the
// next.
constexpr int kMatchRows = 200;

// The page is made without a parent and goes to AddPage at the end of the constructor. Its layout
// comes back through the reference, so one variable serves for each page in turn.
QWidget *page(const char *name, QVBoxLayout *&layout) {
  auto *w = new QWidget;
  w->setObjectName(QLatin1String(name));
  layout = new QVBoxLayout(w);
  return w;
}

QLabel *label(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

QPushButton *button(const char *name, const QString &text, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  // Push buttons in a dialog are auto-default ones unless told otherwise, and Enter could then
  // press one of them.
  b->setAutoDefault(false);
  return b;
}

// Cells cannot be typed into, so changes go through the wizard's own methods and the matching grid
// stays in step with m_columns. Single row selection suits the handlers, which work on the current
// row.
QTableWidget *grid(const char *name, const QStringList &titles, QWidget *parent) {
  auto *g = new QTableWidget(0, int(titles.size()), parent);
  g->setObjectName(QLatin1String(name));
  g->setHorizontalHeaderLabels(titles);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->horizontalHeader()->setStretchLastSection(true);
  g->verticalHeader()->hide();
  return g;
}

}  // namespace

TfContactsfromCSVWizard::TfContactsfromCSVWizard(QWidget *parent) : TfWizardBaseClass(parent) {
  setObjectName(QStringLiteral("TfContactsfromCSVWizard"));
  setWindowTitle(QStringLiteral("Contacts from CSV Wizard"));
  T__dmRead &dm = Create_dmRead();
  // Calculated fields cannot be stored and the contact's Code is not for the file to set, so
  // neither is offered for matching or as a fixed value.
  for (const auto &def : dm.Contact.fieldDefs())
    if (!def.calculated && def.name.compare(QLatin1String("Code"), Qt::CaseInsensitive) != 0)
      m_fieldNames << def.name;

  QVBoxLayout *l = nullptr;
  tsIntro = page("tsIntro", l);
  l->addWidget(
      label(QStringLiteral("This will load the CSV Data into memory to process - click Next to continue"), tsIntro));
  l->addWidget(label(QStringLiteral("Notes:"), tsIntro));
  l->addWidget(label(QStringLiteral("Values in double quotes may hold commas, quotes (written \"\") and line breaks."),
                     tsIntro));
  auto *separatorRow = new QHBoxLayout;
  separatorRow->addWidget(label(QStringLiteral("Values are separated by"), tsIntro));
  cbSeparator = new QComboBox(tsIntro);
  cbSeparator->setObjectName(QStringLiteral("cbSeparator"));
  // The character itself is the item's data. Separator and SetSeparator go by that data, so the
  // captions can change freely; the first item, the comma, is also the fallback.
  cbSeparator->addItem(QStringLiteral("Comma"), QChar(u','));
  cbSeparator->addItem(QStringLiteral("Semicolon"), QChar(u';'));
  cbSeparator->addItem(QStringLiteral("Tab"), QChar(u'\t'));
  separatorRow->addWidget(cbSeparator);
  separatorRow->addStretch();
  l->addLayout(separatorRow);
  l->addStretch();

  tsMatch = page("tsMatch", l);
  l->addWidget(label(QStringLiteral("Double Click on a record to select the Vendara field you would like to match it "
                                    "to.  Press Del to unassociate"),
                     tsMatch));
  sgMatch = grid("sgMatch", {QStringLiteral("Vendara Field"), QStringLiteral("Value")}, tsMatch);
  l->addWidget(sgMatch);
  auto *row = new QHBoxLayout;
  bPriorRecord = button("bPriorRecord", QStringLiteral("Prior Record"), tsMatch);
  bNextRecord = button("bNextRecord", QStringLiteral("Next Record"), tsMatch);
  bMatchFields = button("bMatchFields", QStringLiteral("Match Fields"), tsMatch);
  row->addWidget(bPriorRecord);
  row->addWidget(bNextRecord);
  row->addStretch();
  row->addWidget(bMatchFields);
  l->addLayout(row);

  tsFixed = page("tsFixed", l);
  sgFixed = grid("sgFixed", {QStringLiteral("Field Name"), QStringLiteral("Value")}, tsFixed);
  l->addWidget(sgFixed);
  row = new QHBoxLayout;
  bAddFixed = button("bAddFixed", QStringLiteral("Add Fixed Field"), tsFixed);
  bDeleteFixed = button("bDeleteFixed", QStringLiteral("Delete Fixed Field"), tsFixed);
  row->addWidget(bAddFixed);
  row->addWidget(bDeleteFixed);
  row->addStretch();
  l->addLayout(row);

  tsStart = page("tsStart", l);
  l->addWidget(label(QStringLiteral("The next process is to read in the contact data - click next"), tsStart));
  cbSkipFirst = new QCheckBox(QStringLiteral("Skip first record (if you have column headers)"), tsStart);
  cbSkipFirst->setObjectName(QStringLiteral("cbSkipFirst"));
  cbSkipFirst->setChecked(true);  // most files begin with their column titles
  l->addWidget(cbSkipFirst);
  l->addStretch();

  tsProgress = page("tsProgress", l);
  l->addWidget(label(QStringLiteral("Progress..."), tsProgress));
  pbProgress = new QProgressBar(tsProgress);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  l->addWidget(pbProgress);
  lProgress = new QLabel(tsProgress);
  lProgress->setObjectName(QStringLiteral("lProgress"));
  l->addWidget(lProgress);
  l->addStretch();

  tsErrors = page("tsErrors", l);
  l->addWidget(label(QStringLiteral("List of Errors"), tsErrors));
  mErrors = new QPlainTextEdit(tsErrors);
  mErrors->setObjectName(QStringLiteral("mErrors"));
  mErrors->setReadOnly(true);
  l->addWidget(mErrors);

  for (QWidget *w : {tsIntro, tsMatch, tsFixed, tsStart, tsProgress, tsErrors})
    AddPage(w);

  // Connected after the box has been filled and the grids made: the first item added changes the
  // current index, and the slot would then reach ShowRecord before sgMatch existed. A new
  // separator splits the bytes again and goes back to the first record, while the matching stays
  // by position.
  connect(cbSeparator, &QComboBox::currentIndexChanged, this, [this] {
    readRecords();
    ShowRecord(0);
  });
  // The index may run past either end here, as ShowRecord brings it back into range.
  connect(bPriorRecord, &QPushButton::clicked, this, [this] { ShowRecord(m_record - 1); });
  connect(bNextRecord, &QPushButton::clicked, this, [this] { ShowRecord(m_record + 1); });
  connect(bMatchFields, &QPushButton::clicked, this, &TfContactsfromCSVWizard::MatchFields);
  connect(sgMatch, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { chooseField(r); });
  // The choices are the table's own fields. The two special lower-case names that chooseField adds
  // are not offered, and cancelling either the list or the value adds nothing.
  connect(bAddFixed, &QPushButton::clicked, this, [this] {
    QString field;
    TfSelectStrings chooser(this);
    QStringList choices;
    for (const QString &name : std::as_const(m_fieldNames))
      choices << FieldChoice(name);
    if (!chooser.SelectStrings(choices, field, 1, false) || field.isEmpty())
      return;
    field = FieldOfChoice(field);
    QString value;
    if (!inputQuery(QStringLiteral("Set Fixed Field"), QStringLiteral(" What value to you want this field to take on"),
                    value))
      return;
    AddFixedField(field, value);
  });
  connect(bDeleteFixed, &QPushButton::clicked, this, [this] {
    if (sgFixed->currentRow() >= 0)
      sgFixed->removeRow(sgFixed->currentRow());
    updateButtons();
  });

  // The matching of the last file, by column position.
  m_columns = QStringList(kMatchRows, QString());
  // m_columns keeps exactly kMatchRows entries for the wizard's whole life, an empty one meaning
  // an unmatched column. A shorter saved file leaves the rest empty, and lines beyond the limit
  // are ignored.
  QFile saved(fieldListFile());
  if (saved.open(QIODevice::ReadOnly | QIODevice::Text)) {
    const QStringList lines = QString::fromUtf8(saved.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < kMatchRows && i < lines.size(); ++i)
      m_columns[i] = lines[i].trimmed();
  }
  resize(640, 520);
  updateButtons();
}

// The matching is stored even when no import was run or the file was refused. The newline at the
// end gives one extra empty line on reading, which the constructor's limit passes over.
TfContactsfromCSVWizard::~TfContactsfromCSVWizard() {
  QDir().mkpath(ConfigDir());  // a new workstation's folder may not be made yet
  QSaveFile saved(fieldListFile());
  if (saved.open(QIODevice::WriteOnly | QIODevice::Text)) {
    saved.write(m_columns.join(QLatin1Char('\n')).toUtf8() + '\n');
    saved.commit();
  }
}

QString TfContactsfromCSVWizard::fieldListFile() const {
  return ConfigDir() + QStringLiteral("CSVContactWizardFieldList.txt");
}

// Throws ReadInError when the file cannot be opened or does not look like CSV; Start turns that
// into a message. The bytes are kept because a change of separator and the import both parse them
// again.
void TfContactsfromCSVWizard::LoadFile(const QString &fileName) {
  m_file = fileName;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw ReadInError(
        QStringLiteral("%1 could not be read: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
  m_bytes = file.readAll();
  if (const QString why = CsvNotCsvReason(m_bytes); !why.isEmpty()) {
    // The bytes and records are emptied and the grid redrawn before the throw, so nothing of a
    // refused file stays on the matching page.
    m_bytes.clear();
    m_records.clear();
    ShowRecord(0);
    throw ReadInError(QStringLiteral("%1 cannot be read in: %2").arg(QDir::toNativeSeparators(fileName), why));
  }
  {
    // Setting the separator would otherwise start the slot that reads and shows the records. Both
    // are done once below instead, which also covers a detected separator equal to the current
    // one, where no signal would come.
    const QSignalBlocker quiet(cbSeparator);
    SetSeparator(DetectCsvSeparator(m_bytes));
  }
  readRecords();
  ShowRecord(0);
}

void TfContactsfromCSVWizard::readRecords() {
  // The records for the matching grid, read as leniently as possible: the import itself refuses
  // a file that is not sound.
  QString text;
  int badLine = 0;
  m_records.clear();
  // If the bytes cannot be decoded the list stays empty, and the grid then has no rows.
  if (DecodeContactText(m_bytes, text, badLine)) {
    CsvOptions lenient;
    lenient.strict = false;
    lenient.separator = Separator();
    for (const CsvRecord &r : ReadCsv(text, lenient).records)
      m_records << r.fields;
  }
}

QChar TfContactsfromCSVWizard::Separator() const { return cbSeparator->currentData().toChar(); }

void TfContactsfromCSVWizard::SetSeparator(QChar separator) {
  const int at = cbSeparator->findData(separator);
  // findData gives -1 for a separator the box does not hold, and the comma is chosen.
  cbSeparator->setCurrentIndex(at < 0 ? 0 : at);
}

// Undoes FieldChoice: the quoted answer "Ph1 - Phone Numbers: first" is unquoted and cut at the
// first " - ", leaving "Ph1". A choice without a caption comes back whole, and an empty answer
// gives an empty name.
QString TfContactsfromCSVWizard::FieldOfChoice(const QString &chosen) {
  // The chooser answers in comma text, a choice with blanks in double quotes.
  return CommaTextToStrings(chosen).value(0).section(QStringLiteral(" - "), 0, 0).trimmed();
}

// Builds the text shown in the chooser. The field name must come first, followed by " - ", because
// FieldOfChoice gets the name back by cutting there.
QString TfContactsfromCSVWizard::FieldChoice(const QString &field) {
  // The captions of the contact screen, for the fields whose names say least.
  static const QHash<QString, QString> captions = {
      {QStringLiteral("surname"), QStringLiteral("Surname")},
      {QStringLiteral("tit_init"), QStringLiteral("Title and Initials")},
      {QStringLiteral("greeting"), QStringLiteral("First Name(s) / Greeting")},
      {QStringLiteral("formalgreeting"), QStringLiteral("Formal Greeting (From office)")},
      {QStringLiteral("stno"), QStringLiteral("Address: street number")},
      {QStringLiteral("street"), QStringLiteral("Address: street")},
      {QStringLiteral("add1"), QStringLiteral("Address: first line (as the contact rules make it)")},
      {QStringLiteral("add2"), QStringLiteral("Address: second line (suburb)")},
      {QStringLiteral("add3"), QStringLiteral("Address: third line (town)")},
      {QStringLiteral("postcode"), QStringLiteral("Post Code")},
      {QStringLiteral("ph1"), QStringLiteral("Phone Numbers: first")},
      {QStringLiteral("ph2"), QStringLiteral("Phone Numbers: second")},
      {QStringLiteral("ph3"), QStringLiteral("Phone Numbers: third")},
      {QStringLiteral("ph1type"), QStringLiteral("Phone Numbers: type of the first")},
      {QStringLiteral("ph2type"), QStringLiteral("Phone Numbers: type of the second")},
      {QStringLiteral("ph3type"), QStringLiteral("Phone Numbers: type of the third")},
      {QStringLiteral("email"), QStringLiteral("eMail")},
      {QStringLiteral("typeid"), QStringLiteral("Groups")},
      {QStringLiteral("linkcode"), QStringLiteral("Office Code")},
      {QStringLiteral("sper"), QStringLiteral("Sper (salesperson)")},
      {QStringLiteral("lookingfor"), QStringLiteral("Requires")},
      {QStringLiteral("extracomments"), QStringLiteral("Comments (any length)")},
      {QStringLiteral("fullname"), QStringLiteral("Full name: first names and surname in one")},
  };
  // The two names of special meaning, written in lower case, split their value.
  if (field == QLatin1String("add1"))
    return field + QStringLiteral(" - Address: number and street, split into the two");
  // The lookup ignores case, as the keys are in lower case: "Ph1" becomes "Ph1 - Phone Numbers:
  // first". A field without a caption, or one whose caption is the same word, such as "Surname",
  // is shown plain.
  const QString caption = captions.value(field.toLower());
  return caption.isEmpty() || caption == field ? field : field + QStringLiteral(" - ") + caption;
}

// m_changed is cleared before the window opens, so closing the wizard without importing returns
// false, as does a file that was refused.
bool TfContactsfromCSVWizard::Start(const QString &fileName) {
  try {
    LoadFile(fileName);
  } catch (const ReadInError &e) {
    showMessage(e.message());
    return false;
  }
  m_changed = false;
  exec();
  return m_changed;
}

void TfContactsfromCSVWizard::ShowRecord(int index) {
  // With 3 records an index of 5 becomes 2 and -1 becomes 0. With no records the index is 0, and
  // value then yields an empty row instead of failing.
  m_record = qBound(0, index, qMax(0, int(m_records.size()) - 1));
  const QStringList values = m_records.value(m_record);
  // The number of rows follows the record shown, so lines of differing length show differing rows.
  // The matching of columns beyond them stays in m_columns, and the limit keeps each row within
  // that list.
  sgMatch->setRowCount(int(qMin<qsizetype>(values.size(), kMatchRows)));
  for (int i = 0; i < sgMatch->rowCount(); ++i) {
    sgMatch->setItem(i, 0, new QTableWidgetItem(m_columns.value(i)));
    sgMatch->setItem(i, 1, new QTableWidgetItem(values[i]));
  }
  updateButtons();
}

// Changes m_columns and the visible cell together; an empty field removes the match. A column the
// present record does not reach is stored and appears when a longer record is shown. Positions
// outside the list are ignored.
void TfContactsfromCSVWizard::SetColumn(int column, const QString &field) {
  if (column < 0 || column >= kMatchRows)
    return;
  m_columns[column] = field;
  if (column < sgMatch->rowCount())
    sgMatch->setItem(column, 0, new QTableWidgetItem(field));
}

// Both cells are always filled, which lets Import read them without testing for a missing item. A
// field added twice keeps two rows, and Import passes both on in grid order.
void TfContactsfromCSVWizard::AddFixedField(const QString &field, const QString &value) {
  const int r = sgFixed->rowCount();
  sgFixed->insertRow(r);
  sgFixed->setItem(r, 0, new QTableWidgetItem(field));
  sgFixed->setItem(r, 1, new QTableWidgetItem(value));
  sgFixed->setCurrentCell(r, 0);
  updateButtons();
}

// The values of the record on display are taken as column titles, so this is meant for the header
// line, normally the first record. A column whose value matches no field keeps the match it had.
void TfContactsfromCSVWizard::MatchFields() {
  for (int i = 0; i < sgMatch->rowCount(); ++i) {
    const QString field = MatchCsvTitle(sgMatch->item(i, 1)->text(), m_fieldNames);
    if (!field.isEmpty())
      SetColumn(i, field);
  }
}

void TfContactsfromCSVWizard::chooseField(int row) {
  QString field;
  TfSelectStrings chooser(this);
  QStringList choices;
  for (const QString &name : std::as_const(m_fieldNames))
    choices << FieldChoice(name);
  // These two lower-case names are added to the table's own fields and stand for values to be
  // split: "add1" into street number and street, "fullname" into first names and surname.
  choices << FieldChoice(QStringLiteral("add1")) << FieldChoice(QStringLiteral("fullname"));
  if (chooser.SelectStrings(choices, field, 1, false) && !field.isEmpty())
    SetColumn(row, FieldOfChoice(field));
}

void TfContactsfromCSVWizard::keyPressEvent(QKeyEvent *event) {
  // Del removes a match on the matching page alone; elsewhere, or with no current row, the key
  // goes to the base class.
  if (event->key() == Qt::Key_Delete && ActivePage() == tsMatch && sgMatch->currentRow() >= 0) {
    SetColumn(sgMatch->currentRow(), QString());
    return;
  }
  TfWizardBaseClass::keyPressEvent(event);
}

// Needed after each change of the record shown or of the fixed rows. With 3 records, Next is
// enabled at positions 0 and 1 and off at 2; with none, both record buttons are off.
void TfContactsfromCSVWizard::updateButtons() {
  bPriorRecord->setEnabled(m_record > 0);
  bNextRecord->setEnabled(m_record + 1 < m_records.size());
  bDeleteFixed->setEnabled(sgFixed->rowCount() > 0);
}

// Leaving tsStart runs the import within this call, with the progress page showing meanwhile. The
// error page follows whatever the outcome, because Import writes its refusals and its summary
// there.
void TfContactsfromCSVWizard::NextPage(QWidget *current) {
  if (current == tsStart) {
    SetActivePage(tsProgress);
    Import();
    SetActivePage(tsErrors);
    return;
  }
  TfWizardBaseClass::NextPage(current);
}

void TfContactsfromCSVWizard::Import() {
  // Navigation stays off while contacts are written, so a second import cannot be started from the
  // buttons. Each return below has to switch it on again, and a new one must do the same.
  SetNavigationEnabled(false);
  mErrors->clear();
  const QString name = QFileInfo(m_file).fileName();
  QList<QPair<QString, QString>> fixed;
  for (int r = 0; r < sgFixed->rowCount(); ++r)
    fixed << qMakePair(sgFixed->item(r, 0)->text(), sgFixed->item(r, 1)->text());
  // The matching is cut to the width of the first record: for a line of 12 values the first 12
  // names go to the parser, and leftovers from a wider file do not. At least one column is passed,
  // even without records. The fit test below gets the uncut list, so that it can notice a match
  // lying beyond the line.
  QStringList columns = m_columns.mid(0, qMax<qsizetype>(1, m_records.value(0).size()));
  // The matching carries over from the last file: a file it does not fit is read only when the
  // user says so.
  if (!m_records.isEmpty() && !CsvMatchingFitsFirstLine(m_columns, m_records.first(), m_fieldNames) &&
      !confirm(QStringLiteral("The first line of %1 does not fit the column matching in use (it was made for "
                              "another file, or a column matched lies beyond the line's values).\n\n"
                              "Read the file in with this matching?")
                   .arg(name),
               QStringLiteral("Contacts from CSV Wizard"))) {
    mErrors->appendPlainText(
        QStringLiteral("Nothing was read in: match the file's columns on the matching page, then read it in."));
    SetNavigationEnabled(true);
    return;
  }
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Contacts from CSV Wizard"));
  // The whole file is read before anything is written.
  const ContactImportFile f =
      ParseCsvContacts(m_bytes, name, columns, fixed, cbSkipFirst->isChecked(), m_fieldNames, Separator());
  // An error here refuses the file as a whole: it is logged with its line and shown, and the
  // writing below is not reached. The entries in f.problems, by contrast, are listed and the
  // import goes on.
  if (!f.ok()) {
    log.Refused({name, f.errorLine}, f.error);
    mErrors->appendPlainText(f.error);
    mErrors->appendPlainText(QStringLiteral("Nothing was read in."));
    log.Save(QStringLiteral("CSVContactImport.log"));
    SetNavigationEnabled(true);
    return;
  }
  for (const QString &problem : f.problems)
    mErrors->appendPlainText(problem);
  // A progress bar with both minimum and maximum at 0 turns into a busy indicator, so an empty
  // list still gets a maximum of 1.
  pbProgress->setMaximum(qMax(1, int(f.records.size())));
  // On this thread: the contacts are written through the program's read-in module.
  JobView view;
  view.window = this;
  // Called with the job's progress reports. A report without text leaves the last text standing
  // while the bar moves on.
  view.show = [this](const ProgressState::Snapshot &report) {
    pbProgress->setValue(int(report.done));
    if (!report.text.isEmpty())
      lProgress->setText(report.text);
  };
  // Declared outside the job, which fills it through the reference. The job runs on this thread
  // and is over when runJobHere returns, so its errors can be read straight afterwards.
  ContactImportRun run;
  runJobHere(view, [&](ProgressSink &progress) { run = WriteContactRecords(f, dm, log, progress); });
  for (const QString &error : run.errors)
    mErrors->appendPlainText(error);
  // Contacts added or updated count as a change; a run that merely skipped records or met errors
  // does not, and Start then returns false.
  m_changed = log.Count(ReadInDecision::Added) + log.Count(ReadInDecision::Updated) > 0;
  mErrors->appendPlainText(log.Summary());
  const QString saved = log.Save(QStringLiteral("CSVContactImport.log"));
  // An empty path means that no log file can be named, so the line is left out.
  if (!saved.isEmpty())
    mErrors->appendPlainText(QStringLiteral("The log is kept in %1").arg(QDir::toNativeSeparators(saved)));
  SetNavigationEnabled(true);
}

// The wizard is a local, so its destructor stores the matching after Start has returned and before
// the caller gets the result.
bool ImportContactsFromCSV(const QString &fileName) {
  Create_dmRead();
  TfContactsfromCSVWizard wizard;
  return wizard.Start(fileName);
}

}  // namespace kivo

#include "moc_CSVContactWizard.cpp"
