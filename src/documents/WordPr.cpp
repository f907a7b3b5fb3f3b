// The letter manager and the letter chooser.
#include "documents/WordPr.h"

#include "documents/LetterPrinting.h"
#include "documents/VendaraWordProcessor.h"

#include "common/Dialogs.h"
#include "common/Useful.h"
#include "data/core/ActivityAdder.h"
#include "data/core/StdCalcFields.h"
#include "data/documents/RptDS.h"
#include "db/DbError.h"
#include "report/LetterMerge.h"
#include "report/ReportService.h"
#include "ui/JobRunner.h"

#include <QFileInfo>
#include <QPointer>
#include <QPrinter>
#include <QScopeGuard>

namespace kivo {

namespace WordPr_ {
// Merges letter templates with the report module's rows and prints the plain-text ones. DoLetter()
// chooses the path by file extension: text templates go through PrintPlainTextLetters(), which
// reads the template and the merge codes once and then merges, prints and logs a copy per row,
// while other files open the letter writer. MergePlainText() and ReplaceFields() offer the same
// merge for a single text. The one manager is held by a QPointer, which turns null when it is
// deleted, so CreateWordPr() can make a new one after FreeWordPr().
QPointer<TWordPr> g_wordPr;

// The caller's module wins; without one the shared module is used, and created first if there is
// none yet.
TReportDS *reportModule(TReportDS *given) {
  if (given)
    return given;
  if (!ReportDS())
    Create_ReportDS();
  return ReportDS();
}

// Letters carry the current salesperson's details, whose table the report screens open only when
// they print them: closed, it is opened on the acting salesperson (or, linked to the rows, on each
// row's).
void openSalesperson(TReportDS &report) {
  if (report.SperCurr.isActive())
    return;
  if (report.SperCurr.master())
    report.SperCurr.open();
  else
    report.DoRefresh(report.SperCurr);
}

}  // namespace WordPr_

QDate TWordPr::Today() const { return m_today ? m_today() : RuleNow().date(); }

void TWordPr::OpenAsText(const QString &fileName, QString &text) { text = report::ReadLetterTemplate(fileName); }

void TWordPr::StrReplace(const QString &code, QString &text, bool convertLineBreaks, const QString &value) {
  report::ReplaceLetterCode(code, text, convertLineBreaks, value);
}

void TWordPr::ReplaceFields(QString &text, TReportDS *reportData) {
  TReportDS *module = WordPr_::reportModule(reportData);
  // The codes may name any of the module's tables.
  module->FollowAll();
  WordPr_::openSalesperson(*module);
  // The merge works on a copy, so a database error thrown on the way leaves the caller's text as
  // it was.
  QString merged = text;
  report::ReplaceLetterFields(merged, report::reportDataContext(*module), PrintSystem, Today());
  text = merged;
}

void TWordPr::MergePlainText(const QString &fileName, TReportDS *reportData, QString &text) {
  QString merged;
  OpenAsText(fileName, merged);
  ReplaceFields(merged, reportData);
  text = merged;
}

bool TWordPr::DoLetter(const QString &letterFile, TReportDS *reportData, int) {
  // Just the last extension counts, in either case: "Offer.TXT" is merged here, "Offer.txt.rtf"
  // opens the letter writer.
  if (QFileInfo(letterFile).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) != 0)
    return ShowWordVendaraProcessor(letterFile, true, false);
  return PrintPlainTextLetters(letterFile, *WordPr_::reportModule(reportData));
}

bool TWordPr::PrintPlainTextLetters(const QString &letterFile, TReportDS &report) {
  QString letter;
  QList<report::LetterCode> codes;
  // Template and codes are read before the printer is asked for, so an unreadable file or table is
  // reported before the user chooses a printer.
  try {
    OpenAsText(letterFile, letter);
    codes = report::ReadLetterCodes(PrintSystem);
  } catch (const EInOutError &e) {
    messageDlg(QString::fromStdString(e.what()), MsgType::Error, Ok);
    return false;
  } catch (const db::DbError &e) {
    messageDlg(e.message(), MsgType::Error, Ok);
    return false;
  }
  db::Dataset &rows = report.Tmp;
  if (!rows.isActive())
    rows.open();
  if (rows.isEmpty()) {
    messageDlg(QStringLiteral("No Data"), MsgType::Information, Ok);
    return false;
  }
  QPrinter printer(QPrinter::HighResolution);
  if (!AskTextPrinter(printer, QStringLiteral("Vendara Letter")))
    return false;
  WordPr_::openSalesperson(report);
  const report::ReportDataContext data = report::reportDataContext(report);
  const QString description = LetterActivityDescription(letterFile);
  const QDate today = Today();
  PlainTextPrintJob job(printer);
  TActivityAdder activities;
  bool printed = false;
  // The letters merge from the report data module: the run stays on this thread, the window
  // painting and Cancel heard after each committed batch.
  runJobHere(pleaseWaitView(QStringLiteral("Printing Letters")), [&](ProgressSink &progress) {
    TLetterRun run(progress, rows.recordCount(), &activities);
    for (rows.first(); !rows.eof() && !progress.cancelled(); rows.next()) {
      run.Begin();
      // Replacing works in place, so each row starts from a fresh copy of the template.
      QString text = letter;
      report::ReplaceLetterFields(text, data, codes, today);
      if (!job.Print(text))
        break;
      // Set once a letter is in the job, and returned even if Finish() fails later. A letter whose
      // Print() failed has left the loop above, so it is neither counted nor logged.
      printed = true;
      // Listing letters go to the listing's vendor, the others to the row's contact.
      const bool listingLetter = rows.field(QStringLiteral("TypeID")).asString() == QLatin1String("L");
      db::Dataset &recipient = listingLetter ? static_cast<db::Dataset &>(report.Vendor) : report.Contact;
      // A closed or empty recipient table logs the letter with contact 0.
      const int contact =
          recipient.isActive() && !recipient.isEmpty() ? recipient.field(QStringLiteral("Code")).asInteger() : 0;
      activities.AddNow(contact, rows.field(QStringLiteral("Listing")).asInteger(), QStringLiteral("L"), false, true,
                        description);
      run.Done();
    }
    run.End();
  });
  if (!job.Finish()) {
    messageDlg(QStringLiteral("The letters could not be printed: the printer reported an error."), MsgType::Error, Ok);
    return printed;
  }
  return printed;
}

QString LetterActivityDescription(const QString &letterFile) {
  // completeBaseName() drops just the last extension: "OFFER V2.FINAL.txt" becomes "Offer
  // v2.final".
  QString description = QFileInfo(letterFile).completeBaseName().toLower();
  if (description.size() > 1)
    description[0] = description.at(0).toUpper();
  return description;
}

TWordPr *WordPr() { return WordPr_::g_wordPr.data(); }

TWordPr &CreateWordPr() {
  if (!WordPr_::g_wordPr)
    WordPr_::g_wordPr = new TWordPr();
  return *WordPr_::g_wordPr;
}

// Without a manager this deletes null, which does nothing.
void FreeWordPr() { delete WordPr_::g_wordPr.data(); }

void OpenLetterSalesperson(TReportDS &report) { WordPr_::openSalesperson(report); }

}  // namespace kivo

#include "moc_WordPr.cpp"
