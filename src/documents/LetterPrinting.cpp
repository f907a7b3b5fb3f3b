// Printing plain text letters and templates.
#include "documents/LetterPrinting.h"

#include "common/DataAliases.h"
#include "common/Dialogs.h"
#include "data/core/ActivityAdder.h"
#include "db/DbError.h"
#include "ui/WidgetDialogs.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QTextDocument>
#include <atomic>
#include <exception>

namespace kivo {

namespace LetterPrinting_ {

const QString kPrintDialogKind = QStringLiteral("TPrintDialog");

// Runs the dialog on a scratch printer seeded from the prompt's fields. The caller's printer is
// not touched here: the choice goes back as fields, which AskTextPrinter applies.
Answer printDialogForm(const Prompt &p, QWidget *parent) {
  QPrinter printer(QPrinter::HighResolution);
  const QString name = p.fields.value(QStringLiteral("printer")).toString();
  if (!name.isEmpty())
    printer.setPrinterName(name);
  // An empty file name leaves printing to a file switched off.
  printer.setOutputFileName(p.fields.value(QStringLiteral("outputFile")).toString());
  printer.setCopyCount(p.fields.value(QStringLiteral("copies"), 1).toInt());
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(p.caption);
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  Answer a;
  a.button = dialog.exec() == QDialog::Accepted ? Ok : Cancel;
  // The dialog writes the user's choice into the printer, so the answer is read back from there.
  // The fields are filled on Cancel too, and AskTextPrinter then ignores them.
  a.fields = {{QStringLiteral("copies"), printer.copyCount()},
              {QStringLiteral("printer"), printer.printerName()},
              {QStringLiteral("outputFile"), printer.outputFileName()}};
  return a;
}

}  // namespace LetterPrinting_

// The printer is changed only after OK, so a cancelled question leaves it as it was.
bool AskTextPrinter(QPrinter &printer, const QString &title) {
  Prompt p;
  p.kind = LetterPrinting_::kPrintDialogKind;
  p.caption = QStringLiteral("Print");
  p.text = title;
  p.buttons = OkCancel;
  p.fields = {{QStringLiteral("printer"), printer.printerName()},
              {QStringLiteral("outputFile"), printer.outputFileName()},
              {QStringLiteral("copies"), 1}};
  const Answer a = dialogs().ask(p);
  if (a.button != Ok)
    return false;
  const QString name = a.fields.value(QStringLiteral("printer")).toString();
  const QString file = a.fields.value(QStringLiteral("outputFile")).toString();
  // A file wins over a printer name, since the answer may hold both.
  if (!file.isEmpty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
  } else if (!name.isEmpty()) {
    printer.setPrinterName(name);
  }
  // A missing count means one copy, and a count of 0 or less is raised to 1.
  printer.setCopyCount(std::max(1, a.fields.value(QStringLiteral("copies"), 1).toInt()));
  printer.setDocName(title);
  // Checked last, because it depends on the printer or file chosen above.
  if (!printer.isValid()) {
    messageDlg(QStringLiteral("There is no printer to print on: choose one, or a file."), MsgType::Error, Ok);
    return false;
  }
  return true;
}

PlainTextPrintJob::PlainTextPrintJob(QPrinter &printer)
    : m_printer(printer), m_font(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {
  m_font.setPointSizeF(10.5);
}

// The first call opens the painter, and later ones start a new sheet in the same job. A failure is
// remembered, so each later call returns false without touching the printer. An empty text still
// takes one sheet.
bool PlainTextPrintJob::Print(const QString &text) {
  if (m_failed)
    return false;
  if (!m_started) {
    // Set before the painter opens the job, so that the page rectangle read below already leaves
    // the margins out.
    m_printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    if (!m_painter.begin(&m_printer)) {
      m_failed = true;
      return false;
    }
    m_started = true;
  } else if (!m_printer.newPage()) {
    m_failed = true;
    return false;
  }
  QTextDocument document;
  document.setDefaultFont(m_font);
  document.setDocumentMargin(0);
  // The template's own line ends: CR LF, LF or CR each end a line.
  QString lines = text;
  // CR LF must go first: replacing the lone CR first would turn each CR LF into two line ends and
  // double the spacing.
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  document.setPlainText(lines);
  const QRectF page = m_printer.pageRect(QPrinter::DevicePixel);
  // Laid out on the printer itself, so the font keeps its size at the printer's resolution.
  document.documentLayout()->setPaintDevice(&m_printer);
  document.setPageSize(QSizeF(page.width(), page.height()));
  const int pages = std::max(1, document.pageCount());
  for (int i = 0; i < pages; ++i) {
    // The first page of a text already has its sheet, from begin() or newPage() above.
    if (i > 0 && !m_printer.newPage()) {
      m_failed = true;
      return false;
    }
    m_painter.save();
    // Each pass shows one page-high slice of the document, moved up to the top of the sheet. With
    // a page height of 1000, the second page (i = 1) draws 1000 to 2000 shifted by -1000. The save
    // and restore around it keep the shifts from adding up.
    const QRectF clip(0, i * page.height(), page.width(), page.height());
    m_painter.translate(0, -clip.top());
    document.drawContents(&m_painter, clip);
    m_painter.restore();
    ++m_sheets;
  }
  return true;
}

// May be called when nothing was printed. The job cannot be resumed afterwards: m_started stays
// true, so a later Print does not begin the painter again.
bool PlainTextPrintJob::Finish() {
  if (m_started && m_painter.isActive())
    m_painter.end();
  return !m_failed && m_printer.printerState() != QPrinter::Error;
}

void registerTextPrintDialog() {
  registerPromptForm(LetterPrinting_::kPrintDialogKind, &LetterPrinting_::printDialogForm);
}

namespace {
// Shared by all runs in the process; BatchLength changes it for a while.
std::atomic<qint64> g_batchMs{TLetterRun::kBatchMs};
}  // namespace

qint64 TLetterRun::BatchMs() { return g_batchMs.load(std::memory_order_relaxed); }

// Keeps the length it replaces for the destructor to put back, so nested ones must end in reverse
// order.
TLetterRun::BatchLength::BatchLength(qint64 ms) : m_was(g_batchMs.exchange(ms)) {}

TLetterRun::BatchLength::~BatchLength() { g_batchMs.store(m_was); }

TLetterRun::TLetterRun(ProgressSink &progress, qint64 letters, TActivityAdder *activities)
    : m_progress(progress), m_letters(letters), m_activities(activities) {
  if (m_activities)
    m_activities->Hold(true);
  m_progress.report(0, m_letters);
}

TLetterRun::~TLetterRun() {
  // An error part-way: the letters printed before it stay logged. Nothing leaves a destructor
  // (writing the batch's activities runs the record rules too).
  try {
    End();
  } catch (const std::exception &e) {
    qWarning("The letters' activities could not be written: %s", e.what());
  }
  // Released only after End, which writes out what was held.
  if (m_activities)
    m_activities->Hold(false);
}

void TLetterRun::Begin() {
  if (m_batch)
    return;
  m_batch.emplace(kKivo, db::Transaction::Mode::Immediate);
  // The clock starts once the transaction is open, so the time taken to open it does not shorten
  // the batch.
  m_started.start();
}

// At 100 ms a batch and 30 ms a letter, the first three calls return false (30, 60, 90) and the
// fourth commits at 120 and reports 4.
bool TLetterRun::Done() {
  ++m_done;
  if (m_batch && m_started.elapsed() < BatchMs())
    return false;
  End();
  m_progress.report(m_done, m_letters);
  return true;
}

void TLetterRun::End() {
  if (!m_batch)
    return;
  // A write or commit that fails is not tried again: the batch is gone either way.
  const auto drop = qScopeGuard([this] { m_batch.reset(); });
  // Written inside the transaction, so the activities are kept or rolled back with it.
  if (m_activities)
    m_activities->Flush();
  m_batch->commit();
}

}  // namespace kivo
