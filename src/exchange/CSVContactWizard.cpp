// The CSV contact wizard: matching, fixed fields, then one transaction per contact.
#include "exchange/CSVContactWizard.h"

#include "transfer/ContactImport.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "ui/SelectString.h"

#include "common/CsvReader.h"
#include "common/Dialogs.h"
#include "common/KivoINIFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kivo {

namespace {

constexpr int kMatchRows = 200;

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
  b->setAutoDefault(false);
  return b;
}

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

  connect(bPriorRecord, &QPushButton::clicked, this, [this] { ShowRecord(m_record - 1); });
  connect(bNextRecord, &QPushButton::clicked, this, [this] { ShowRecord(m_record + 1); });
  connect(bMatchFields, &QPushButton::clicked, this, &TfContactsfromCSVWizard::MatchFields);
  connect(sgMatch, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { chooseField(r); });
  connect(bAddFixed, &QPushButton::clicked, this, [this] {
    QString field;
    TfSelectStrings chooser(this);
    if (!chooser.SelectStrings(m_fieldNames, field, 1, false) || field.isEmpty())
      return;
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
  QFile saved(fieldListFile());
  if (saved.open(QIODevice::ReadOnly | QIODevice::Text)) {
    const QStringList lines = QString::fromUtf8(saved.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < kMatchRows && i < lines.size(); ++i)
      m_columns[i] = lines[i].trimmed();
  }
  resize(640, 520);
  updateButtons();
}

TfContactsfromCSVWizard::~TfContactsfromCSVWizard() {
  QSaveFile saved(fieldListFile());
  if (saved.open(QIODevice::WriteOnly | QIODevice::Text)) {
    saved.write(m_columns.join(QLatin1Char('\n')).toUtf8() + '\n');
    saved.commit();
  }
}

QString TfContactsfromCSVWizard::fieldListFile() const {
  return ConfigDir() + QStringLiteral("CSVContactWizardFieldList.txt");
}

void TfContactsfromCSVWizard::LoadFile(const QString &fileName) {
  m_file = fileName;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw ReadInError(
        QStringLiteral("%1 could not be read: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
  m_bytes = file.readAll();
  // The records for the matching grid, read as leniently as possible: the import itself refuses
  // a file that is not sound.
  QString text;
  int badLine = 0;
  m_records.clear();
  if (DecodeContactText(m_bytes, text, badLine)) {
    CsvOptions lenient;
    lenient.strict = false;
    for (const CsvRecord &r : ReadCsv(text, lenient).records)
      m_records << r.fields;
  }
  ShowRecord(0);
}

bool TfContactsfromCSVWizard::Start(const QString &fileName) {
  LoadFile(fileName);
  m_changed = false;
  exec();
  return m_changed;
}

void TfContactsfromCSVWizard::ShowRecord(int index) {
  m_record = qBound(0, index, qMax(0, int(m_records.size()) - 1));
  const QStringList values = m_records.value(m_record);
  sgMatch->setRowCount(int(qMin<qsizetype>(values.size(), kMatchRows)));
  for (int i = 0; i < sgMatch->rowCount(); ++i) {
    sgMatch->setItem(i, 0, new QTableWidgetItem(m_columns.value(i)));
    sgMatch->setItem(i, 1, new QTableWidgetItem(values[i]));
  }
  updateButtons();
}

void TfContactsfromCSVWizard::SetColumn(int column, const QString &field) {
  if (column < 0 || column >= kMatchRows)
    return;
  m_columns[column] = field;
  if (column < sgMatch->rowCount())
    sgMatch->setItem(column, 0, new QTableWidgetItem(field));
}

void TfContactsfromCSVWizard::AddFixedField(const QString &field, const QString &value) {
  const int r = sgFixed->rowCount();
  sgFixed->insertRow(r);
  sgFixed->setItem(r, 0, new QTableWidgetItem(field));
  sgFixed->setItem(r, 1, new QTableWidgetItem(value));
  sgFixed->setCurrentCell(r, 0);
  updateButtons();
}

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
  QStringList choices = m_fieldNames;
  choices << QStringLiteral("add1") << QStringLiteral("fullname");
  if (chooser.SelectStrings(choices, field, 1, false) && !field.isEmpty())
    SetColumn(row, field);
}

void TfContactsfromCSVWizard::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Delete && ActivePage() == tsMatch && sgMatch->currentRow() >= 0) {
    SetColumn(sgMatch->currentRow(), QString());
    return;
  }
  TfWizardBaseClass::keyPressEvent(event);
}

void TfContactsfromCSVWizard::updateButtons() {
  bPriorRecord->setEnabled(m_record > 0);
  bNextRecord->setEnabled(m_record + 1 < m_records.size());
  bDeleteFixed->setEnabled(sgFixed->rowCount() > 0);
}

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
  SetNavigationEnabled(false);
  mErrors->clear();
  const QString name = QFileInfo(m_file).fileName();
  QList<QPair<QString, QString>> fixed;
  for (int r = 0; r < sgFixed->rowCount(); ++r)
    fixed << qMakePair(sgFixed->item(r, 0)->text(), sgFixed->item(r, 1)->text());
  QStringList columns = m_columns.mid(0, qMax<qsizetype>(1, m_records.value(0).size()));
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Contacts from CSV Wizard"));
  // The whole file is read before anything is written.
  const ContactImportFile f = ParseCsvContacts(m_bytes, name, columns, fixed, cbSkipFirst->isChecked(), m_fieldNames);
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
  pbProgress->setMaximum(qMax(1, int(f.records.size())));
  TReadInRecords records(dm, log);
  TContactImportWriter writer(dm, log);
  int done = 0;
  for (const ContactImportRecord &r : f.records) {
    const int index = r.place.line - 1;  // the line's index, counted from 0
    QString failure;
    const bool ok = records.Write(r.place, [&] {
      try {
        writer.Write(r);
      } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        throw;
      }
    });
    // (A failure outside the record's own writing, its transaction's start, is the records' own.)
    if (!ok)
      mErrors->appendPlainText(
          QStringLiteral("Error on line %1: %2").arg(index).arg(failure.isEmpty() ? records.LastError() : failure));
    if (records.ConnectionLost()) {
      mErrors->appendPlainText(
          QStringLiteral("The read-in stopped at line %1: the connection to the database server was lost. The "
                         "contacts before it were saved; read the file in again once the server is running.")
              .arg(index));
      break;
    }
    pbProgress->setValue(++done);
    lProgress->setText(QStringLiteral("Processing Contact %1 of %2").arg(done).arg(f.records.size()));
    QApplication::processEvents();
  }
  m_changed = log.Count(ReadInDecision::Added) + log.Count(ReadInDecision::Updated) > 0;
  mErrors->appendPlainText(log.Summary());
  const QString saved = log.Save(QStringLiteral("CSVContactImport.log"));
  if (!saved.isEmpty())
    mErrors->appendPlainText(QStringLiteral("The log is kept in %1").arg(QDir::toNativeSeparators(saved)));
  SetNavigationEnabled(true);
}

bool ImportContactsFromCSV(const QString &fileName) {
  Create_dmRead();
  TfContactsfromCSVWizard wizard;
  return wizard.Start(fileName);
}

}  // namespace kivo

#include "moc_CSVContactWizard.cpp"
