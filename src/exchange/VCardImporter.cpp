// "Import VCard(s)": every card of the chosen files, each contact in its own transaction.
#include "exchange/VCardImporter.h"

#include "transfer/ContactImport.h"
#include "transfer/ReadInLog.h"
#include "transfer/ReadinDS.h"

#include "common/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace kivo {

TfVCardImporter::TfVCardImporter(QWidget *parent) : TfTransferAbstractClass(parent) {
  setObjectName(QStringLiteral("TfVCardImporter"));
  setWindowTitle(QStringLiteral("Import VCard(s)"));
  // The window runs by itself as it shows: there is nothing to press first.
  if (auto *begin = findChild<QPushButton *>(QStringLiteral("bbBegin")))
    begin->hide();
}

TfVCardImporter::~TfVCardImporter() = default;

bool TfVCardImporter::Start() {
  QStringList files;
  // Backing out of the file dialog and choosing nothing both return false before the window is
  // shown.
  if (!openFileNames(QStringLiteral("Import VCard(s)"), QStringLiteral("VCards (*.vcf);;All Files (*.*)"), files) ||
      files.isEmpty())
    return false;
  return Run(files);
}

bool TfVCardImporter::Run(const QStringList &files) {
  // The files have to be stored before the run begins, because aBeginExecute takes them from
  // m_files. m_changed is reset as well, so a window closed without a finished run reports no
  // change.
  m_files = files;
  m_changed = false;
  // Has to come before exec, which does not return until the dialog closes.
  AutoStart();
  exec();
  return m_changed;
}

// Works in two passes: all files are parsed first, which gives the total for the progress display,
// then the contacts are written. Refused files appear both in the log and in the closing message.
void TfVCardImporter::aBeginExecute() {
  TfTransferAbstractClass::aBeginExecute();
  T__dmRead &dm = Create_dmRead();
  TReadInLog log(QStringLiteral("Import VCard(s)"));
  // Every file parsed whole before anything of it is written.
  QList<ContactImportFile> parsed;
  QStringList refused;  // one line per file not read, shown with the counts
  int total = 0;
  for (const QString &path : m_files) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      refused << QStringLiteral("%1: %2").arg(name, file.errorString());
      log.Note(ReadInDecision::Error, {name, 0}, QStringLiteral("not read: ") + file.errorString());
      continue;
    }
    ContactImportFile f = ParseVCardContacts(file.readAll(), name);
    if (!f.ok()) {
      // Nothing of a file that cannot be read is written; the other files are.
      refused << f.error;
      log.Note(ReadInDecision::Error, {name, f.errorLine}, f.error);
      continue;
    }
    // Problems inside a readable file are logged as errors, but the file's records still go on to
    // be written.
    for (const QString &problem : f.problems)
      log.Note(ReadInDecision::Error, {name, 0}, problem);
    total += int(f.records.size());
    parsed << f;
  }
  SetTotal(total);
  TReadInRecords records(dm, log);
  TContactImportWriter writer(dm, log);
  int done = 0;
  bool stopped = false;
  for (const ContactImportFile &f : parsed) {
    for (const ContactImportRecord &r : f.records) {
      // Looked at between contacts, so a cancel never cuts one short; those already written stay.
      if (Cancelled()) {
        log.Stopped(r.place, QStringLiteral("Cancelled"));
        stopped = true;
        break;
      }
      // The writer runs inside records.Write, which is given the contact's place in the file.
      records.Write(r.place, [&] { writer.Write(r); });
      SetProgress(++done);
      SetSkippedCount(log.Count(ReadInDecision::Skipped));
      SetErrorCount(log.Count(ReadInDecision::Error));
    }
    // The break above leaves only the inner loop; without this one the next file would be started.
    if (stopped)
      break;
  }
  // Skipped contacts do not count: 3 added, 2 updated and 4 skipped give "Processed 5 Contacts".
  const int written = log.Count(ReadInDecision::Added) + log.Count(ReadInDecision::Updated);
  m_changed = written > 0;
  m_logText = log.Text();
  const QString saved = log.Save(QStringLiteral("VCardImport.log"));
  QString message = QStringLiteral("Processed %1 Contacts").arg(written) + QStringLiteral("\n") + log.Summary();
  if (!refused.isEmpty())
    message += QStringLiteral("\nNot read:\n") + refused.join(QLatin1Char('\n'));
  if (!saved.isEmpty())
    message += QStringLiteral("\nThe log is kept in %1").arg(QDir::toNativeSeparators(saved));
  // A file that could not be read was logged as an error, so it turns the message into a warning
  // even when every other contact went in.
  messageDlg(message, log.Complete() && log.Count(ReadInDecision::Error) == 0 ? MsgType::Information : MsgType::Warning,
             Ok);
  // Queued, so the window closes only after this method has returned to the event loop and not
  // from inside the running transfer.
  QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
}

bool ImportVCards() {
  Create_dmRead();
  TfVCardImporter importer;
  return importer.Start();
}

}  // namespace kivo

#include "moc_VCardImporter.cpp"
