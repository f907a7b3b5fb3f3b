// RealBase's contacts read in through the read-in module, one transaction each.
#include "exchange/RealBaseContactTransfer.h"

#include "transfer/AccessTable.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"
#include "transfer/RealBaseFiles.h"

#include "common/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Looks the label up by object name at any depth below the form. A name that is not found is
// passed over silently, so renaming a label in the transfer window would leave its old caption
// without an error.
void setRealBaseCaption(QWidget *form, const char *name, const QString &text) {
  if (auto *label = form->findChild<QLabel *>(QLatin1String(name)))
    label->setText(text);
}

}  // namespace

// The base constructor has finished by now, so the labels it made can be found. The title set here
// lasts until a derived constructor sets its own.
TfContactTransferBaseClass::TfContactTransferBaseClass(QWidget *parent) : TfTransferAbstractClass(parent) {
  setWindowTitle(QStringLiteral("Contact Transfer Base Class - You wont see this"));
  setRealBaseCaption(this, "lRecordsTransferedCaption", QStringLiteral("Contacts Transfered"));
  setRealBaseCaption(this, "lSkippedCaption", QStringLiteral("Contactss Skipped"));
}

TfRealBaseContactTransfer::TfRealBaseContactTransfer(QWidget *parent) : TfContactTransferBaseClass(parent) {
  setObjectName(QStringLiteral("TfRealBaseContactTransfer"));
  setWindowTitle(QStringLiteral("RealBase Contact Transfer"));
  setMinimumWidth(420);
}

TfRealBaseContactTransfer::~TfRealBaseContactTransfer() = default;

// Reading and parsing go into locals, and m_contacts is replaced only when both succeed, so a
// failed open keeps what was loaded before. Call it before the transfer begins, which works from
// m_contacts and does not reopen the database.
bool TfRealBaseContactTransfer::OpenTable(const QString &fileName) {
  AccessTable table;
  QString error;
  if (!ReadAccessTable(fileName, QStringLiteral("Contacts"), table, error)) {
    messageDlg(error, MsgType::Error, Ok);
    return false;
  }
  ContactImportFile parsed = RealBaseContacts(table, QFileInfo(fileName).fileName());
  if (!parsed.ok()) {
    messageDlg(parsed.error, MsgType::Error, Ok);
    return false;
  }
  m_contacts = std::move(parsed);
  SetTotal(int(m_contacts.records.size()));
  return true;
}

void TfRealBaseContactTransfer::aBeginExecute() {
  TfTransferAbstractClass::aBeginExecute();
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("RealBase Contact Transfer"));
  // Problems met while parsing are logged ahead of the entries for the contacts themselves.
  for (const QString &p : m_contacts.problems)
    log.Line(p);
  TReadInRecords records(dm, log);
  TContactImportWriter writer(dm, log);
  SetTotal(int(m_contacts.records.size()));
  int done = 0;
  for (const ContactImportRecord &r : m_contacts.records) {
    // Tested between contacts, so a cancel does not cut one short. Those already written stay, and
    // the place logged is that of the first contact not handled.
    if (Cancelled()) {
      log.Stopped(r.place, QStringLiteral("Cancelled"));
      break;
    }
    // Starts as Error so that a write which fails before the lambda sets a decision is not taken
    // for an added contact.
    ReadInDecision decision = ReadInDecision::Error;
    // The write must succeed and the decision must be an add or an update: six added, one updated,
    // two skipped and one failed raise m_written by 7, while the progress moves by 10.
    if (records.Write(r.place, [&] { decision = writer.Write(r); }) &&
        (decision == ReadInDecision::Added || decision == ReadInDecision::Updated))
      ++m_written;
    SetSkippedCount(log.Count(ReadInDecision::Skipped));
    SetErrorCount(log.Count(ReadInDecision::Error));
    SetProgress(++done);
  }
  // Taken before the save, so LogText has the text even when no log file could be kept.
  m_logText = log.Text();
  const QString saved = log.Save(QStringLiteral("RealBaseContactTransfer.log"));
  QString message = log.Summary();
  if (!saved.isEmpty())
    message += QStringLiteral("\nThe log is kept in %1").arg(QDir::toNativeSeparators(saved));
  messageDlg(message, log.Count(ReadInDecision::Error) == 0 && log.Complete() ? MsgType::Information : MsgType::Warning,
             Ok);
}

TfRealBaseTransferSelect::TfRealBaseTransferSelect(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfRealBaseTransferSelect"));
  setWindowTitle(QStringLiteral("Transfer From RealBase"));
  auto *layout = new QVBoxLayout(this);
  bContacts = new QPushButton(QStringLiteral("Contacts"), this);
  bContacts->setObjectName(QStringLiteral("bContacts"));
  layout->addWidget(bContacts);
  auto *close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("bbClose"));
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(close);
  layout->addLayout(row);
  setMinimumWidth(300);
  connect(bContacts, &QPushButton::clicked, this, [this] {
    try {
      // The click stands first because `||` would otherwise skip a second transfer once m_read is
      // true. A run that writes five contacts followed by one that writes none leaves it true.
      // Exceptions are caught here since they must not pass through Qt's event loop.
      m_read = bContactsClick() || m_read;
    } catch (const std::exception &e) {
      messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Ok);
    }
  });
  connect(close, &QPushButton::clicked, this, [this] { done(m_read ? Accepted : Rejected); });
}

bool TfRealBaseTransferSelect::bContactsClick() {
  QString file;
  if (!openFileName(QStringLiteral("Open"),
                    QStringLiteral("DataBand (DATABAND.MDB);;All Access Databases (*.mdb);;All Files (*)"), file) ||
      file.isEmpty())
    return false;
  Create_dmRead();
  TfRealBaseContactTransfer form(this);
  if (!form.OpenTable(file))
    return false;
  // The dialog's own result is ignored; the count of contacts written decides what is returned, so
  // closing the window without beginning gives false.
  form.exec();
  return form.Written() > 0;
}

bool ShowRealBaseTransferSelect() {
  TfRealBaseTransferSelect form;
  return form.exec() == QDialog::Accepted;
}

}  // namespace kivo

#include "moc_RealBaseContactTransfer.cpp"
