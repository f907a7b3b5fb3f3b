// RealNZ contact files read in one contact per transaction, and the line-delimited browser.
#include "exchange/RealNZContactImport.h"

#include "transfer/ContactImport.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "common/Dialogs.h"
#include "common/Permissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kivo {

namespace {

QPushButton *button(QWidget *parent, const char *name, const QString &text) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  // Push buttons in a QDialog are auto-default, so without this Enter in the code field could
  // press "Examine Data".
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// ---- The browser

TfExamineLineDelimitedData::TfExamineLineDelimitedData(const QStringList &names, const QStringList &lines,
                                                       QWidget *parent)
    : QDialog(parent), m_names(names), m_lines(lines) {
  setObjectName(QStringLiteral("TfExamineLineDelimitedData"));
  setWindowTitle(QStringLiteral("Examine Line Delimited Data"));
  auto *layout = new QVBoxLayout(this);
  // One row per field. The names in column 0 are set once, and ShowRecord() replaces only column
  // 1.
  m_grid = new QTableWidget(int(names.size()), 2, this);
  m_grid->setObjectName(QStringLiteral("sgData"));
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->verticalHeader()->hide();
  m_grid->horizontalHeader()->hide();
  m_grid->horizontalHeader()->setStretchLastSection(true);
  for (int i = 0; i < names.size(); ++i)
    m_grid->setItem(i, 0, new QTableWidgetItem(names[i]));
  layout->addWidget(m_grid);
  auto *row = new QHBoxLayout;
  m_first = button(this, "bFirst", QStringLiteral("First Record"));
  m_prior = button(this, "bPrior", QStringLiteral("Prior Record"));
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("lStatus"));
  m_next = button(this, "bNext", QStringLiteral("Next Record"));
  m_last = button(this, "bLast", QStringLiteral("Last Record"));
  row->addWidget(m_first);
  row->addWidget(m_prior);
  row->addWidget(m_status, 1, Qt::AlignCenter);
  row->addWidget(m_next);
  row->addWidget(m_last);
  layout->addLayout(row);
  // The four handlers do no range checks of their own. "Last Record" asks for -1 when there are no
  // records, and ShowRecord() brings that back to 0.
  connect(m_first, &QPushButton::clicked, this, [this] { ShowRecord(0); });
  connect(m_prior, &QPushButton::clicked, this, [this] { ShowRecord(m_record - 1); });
  connect(m_next, &QPushButton::clicked, this, [this] { ShowRecord(m_record + 1); });
  connect(m_last, &QPushButton::clicked, this, [this] { ShowRecord(RecordCount() - 1); });
  resize(520, 600);
  // Has to stay last, since it uses the grid, the status label and all four buttons.
  ShowRecord(0);
}

// Whole records only: with 157 names, 400 lines make 2 records and the remaining 86 lines are not
// shown. The empty line that a closing line break leaves after 314 lines is dropped in the same
// way. Without names the division would be by zero, hence the test.
int TfExamineLineDelimitedData::RecordCount() const {
  return m_names.isEmpty() ? 0 : int(m_lines.size() / m_names.size());
}

void TfExamineLineDelimitedData::ShowRecord(int record) {
  const int count = RecordCount();
  // The inner qMax keeps the upper bound from falling below the lower one. With 3 records a
  // request for 3 gives 2; with none, everything gives 0.
  m_record = qBound(0, record, qMax(0, count - 1));
  for (int i = 0; i < m_names.size(); ++i) {
    // A file shorter than one record shows no values.
    const QString value = count > 0 ? m_lines.value(m_record * m_names.size() + i) : QString();
    // The table owns its items and deletes the one it replaces, so stepping through records leaks
    // nothing.
    m_grid->setItem(i, 1, new QTableWidgetItem(value));
  }
  m_status->setText(count > 0 ? QStringLiteral("%1 of %2").arg(m_record + 1).arg(count) : QStringLiteral("0 of 0"));
  // With no records both `m_record` and `count` are 0, and all four buttons end up disabled.
  m_first->setEnabled(m_record > 0);
  m_prior->setEnabled(m_record > 0);
  m_next->setEnabled(m_record + 1 < count);
  m_last->setEnabled(m_record + 1 < count);
}

// ---- The importer

TfRealNZContactImporter::TfRealNZContactImporter(QWidget *parent) : TfTransferAbstractClass(parent) {
  setObjectName(QStringLiteral("TfRealNZContactImporter"));
  setWindowTitle(QStringLiteral("RealNZ Contact Importer"));
  auto *row = new QHBoxLayout;
  auto *label = new QLabel(QStringLiteral("Only Contacts with this code"), this);
  m_onlyCode = new QLineEdit(this);
  m_onlyCode->setObjectName(QStringLiteral("eOnlyCode"));
  label->setBuddy(m_onlyCode);
  auto *examine = button(this, "bExamine", QStringLiteral("Examine Data"));
  row->addWidget(label);
  row->addWidget(m_onlyCode);
  row->addStretch();
  row->addWidget(examine);
  // `this->` is needed because the new variable already hides the layout() method inside its own
  // initialiser. Index 0 puts the row above what the window already holds.
  if (auto *layout = qobject_cast<QVBoxLayout *>(this->layout()))
    layout->insertLayout(0, row);
  connect(examine, &QPushButton::clicked, this, &TfRealNZContactImporter::ExamineData);
}

TfRealNZContactImporter::~TfRealNZContactImporter() = default;

// Both "Examine Data" and the transfer work on the bytes kept here, so they see the same content
// even if the file changes on disk while the window is open.
void TfRealNZContactImporter::SetFile(const QString &fileName) {
  m_file = fileName;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw ReadInError(
        QStringLiteral("%1 could not be read: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
  m_bytes = file.readAll();
}

// A file that cannot be opened throws out of SetFile() before the window is shown. `m_changed` is
// cleared first because it is set only by a transfer, and the user may close the window without
// starting one.
bool TfRealNZContactImporter::Load(const QString &fileName) {
  SetFile(fileName);
  m_changed = false;
  exec();
  return m_changed;
}

void TfRealNZContactImporter::ExamineData() {
  QString text;
  int badLine = 0;
  if (!DecodeContactText(m_bytes, text, badLine)) {
    messageDlg(QStringLiteral("%1, line %2: this is not a text file").arg(QFileInfo(m_file).fileName()).arg(badLine),
               MsgType::Error, Ok);
    return;
  }
  // "\r\n" must come first in the pattern: if "\r" were tried before it, each Windows line end
  // would count as two breaks and the extra empty lines would shift every value to a wrong field.
  // Empty parts are kept for the same reason, as an empty line is an empty value.
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  TfExamineLineDelimitedData browser(RealNZFieldNames(), lines, this);
  browser.exec();
}

// Parses the kept bytes, then writes contact by contact. The counts, the final message and
// `m_changed` come from the log, which `records` and `writer` share.
void TfRealNZContactImporter::aBeginExecute() {
  TfTransferAbstractClass::aBeginExecute();
  T__dmRead &dm = Create_dmRead();
  const QString name = QFileInfo(m_file).fileName();
  TReadInLog log(QStringLiteral("RealNZ Contact Importer"));
  const TPermission *p = UserPermission();
  // The whole file is parsed before anything is written.
  const ContactImportFile f = ParseRealNZContacts(m_bytes, name, m_onlyCode->text().trimmed(), p && p->ActingAsOffice);
  // A refused file is logged with the line of the error and ends the run before any contact is
  // written; no log file is saved for it.
  if (!f.ok()) {
    log.Refused({name, f.errorLine}, f.error);
    m_logText = log.Text();
    messageDlg(f.error, MsgType::Error, Ok);
    return;
  }
  SetTotal(int(f.records.size()));
  SetSkippedCount(f.skipped);
  TReadInRecords records(dm, log);
  TContactImportWriter writer(dm, log);
  int done = 0;
  for (const ContactImportRecord &r : f.records) {
    // Asked before each contact, so a cancel never interrupts one halfway. Contacts already
    // written stay, and the log names the first one that was not reached.
    if (Cancelled()) {
      log.Stopped(r.place, QStringLiteral("Cancelled"));
      break;
    }
    records.Write(r.place, [&] { writer.Write(r); });
    SetProgress(++done);
    // The contacts left out by the parser are added each time so the figure never falls back: 12
    // of other codes and 3 skipped while writing show as 15.
    SetSkippedCount(f.skipped + log.Count(ReadInDecision::Skipped));
    SetErrorCount(log.Count(ReadInDecision::Error));
  }
  // A cancelled run still counts as a change if it had added or updated a contact.
  m_changed = log.Count(ReadInDecision::Added) + log.Count(ReadInDecision::Updated) > 0;
  m_logText = log.Text();
  const QString saved = log.Save(QStringLiteral("RealNZContactImport.log"));
  QString message = log.Summary();
  if (f.skipped > 0)
    message += QStringLiteral("\n%1 contacts of other codes were left out").arg(f.skipped);
  if (!saved.isEmpty())
    message += QStringLiteral("\nThe log is kept in %1").arg(QDir::toNativeSeparators(saved));
  // `&&` binds tighter than `?:`, so the information icon needs both a complete run and no errors.
  messageDlg(message, log.Complete() && log.Count(ReadInDecision::Error) == 0 ? MsgType::Information : MsgType::Warning,
             Ok);
}

bool ImportRealNZContacts(const QString &fileName) {
  Create_dmRead();
  TfRealNZContactImporter importer;
  return importer.Load(fileName);
}

}  // namespace kivo

#include "moc_RealNZContactImport.cpp"
