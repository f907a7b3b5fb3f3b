// Printing plain text: the print dialog through the dialogs service (prompt "TPrintDialog", so a
// test prints to a PDF file), and one print job of several texts, each starting on a new sheet.
//
//   QPrinter printer(QPrinter::HighResolution);
//   if (!AskTextPrinter(printer, "Vendara Letter")) return;
//   PlainTextPrintJob job(printer);
//   job.Print(letter1); job.Print(letter2);
//   job.Finish();
#pragma once

#include <QFont>
#include <QPainter>
#include <QString>

class QPrinter;

namespace kivo {

// Asks where and how often to print; true on OK with the printer set up (printer name or output
// file, copies) and the job titled `title`.
bool AskTextPrinter(QPrinter &printer, const QString &title);

class PlainTextPrintJob {
public:
  explicit PlainTextPrintJob(QPrinter &printer);
  // Prints one text from a new sheet (after the first); false when the printer failed.
  bool Print(const QString &text);
  // Ends the job; false when the printer reported an error.
  bool Finish();
  int Sheets() const { return m_sheets; }

private:
  QPrinter &m_printer;
  QPainter m_painter;
  QFont m_font;
  bool m_started = false;
  bool m_failed = false;
  int m_sheets = 0;
};

// Registers the print dialog that answers "TPrintDialog" on screen.
void registerTextPrintDialog();

}  // namespace kivo
