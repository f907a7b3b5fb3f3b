// Printing plain text: the print dialog through the dialogs service (prompt "TPrintDialog", so a
// test prints to a PDF file), and one print job of several texts, each starting on a new sheet.
//
//   QPrinter printer(QPrinter::HighResolution);
//   if (!AskTextPrinter(printer, "Vendara Letter")) return;
//   PlainTextPrintJob job(printer);
//   job.Print(letter1); job.Print(letter2);
//   job.Finish();
#pragma once

#include "common/Progress.h"
#include "db/Transaction.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QString>

#include <optional>

class QPrinter;

namespace kivo {

class TActivityAdder;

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

// A run of letters printed one after another, each logged as an activity. The letters go in
// batches of about a tenth of a second: the activities of a batch are written in one transaction
// (short, so another workstation adding an activity meanwhile hardly waits), then the letters done
// so far are reported, which lets the windows paint and Cancel be heard (the run goes through
// runJobHere: it merges from this thread's report data module). A cancel is therefore seen after a
// committed batch: every letter printed stays logged, also when the run ends with an error. Given
// the adder the letters are logged through, the run holds their activities and writes each batch's
// at once before its commit (a read and a write, not a round trip of each per letter); a batch
// whose activities cannot be written is rolled back whole and the error raised.
//
//   runJobHere(pleaseWaitView("Printing Letters"), [&](ProgressSink &progress) {
//     TLetterRun run(progress, rows.recordCount(), &activities);
//     for (...; !progress.cancelled(); ...) { run.Begin(); print; log; if (run.Done()) repaint(); }
//     run.End();
//   });
class TLetterRun {
public:
  TLetterRun(ProgressSink &progress, qint64 letters, TActivityAdder *activities = nullptr);
  ~TLetterRun();
  TLetterRun(const TLetterRun &) = delete;
  TLetterRun &operator=(const TLetterRun &) = delete;
  // Before a letter: opens the batch's transaction when none is open.
  void Begin();
  // After a letter is logged: true when the batch was committed and the letters done reported
  // (the caller may then show where the run stands).
  bool Done();
  // Writes the activities held and commits the open batch.
  void End();

  // How long a batch runs before it is committed and reported.
  static constexpr qint64 kBatchMs = 100;
  static qint64 BatchMs();
  // While it lives, batches run `ms` instead: a test that counts what each letter costs holds
  // the whole run in one batch, so that the count does not depend on how fast the letters print.
  class BatchLength {
  public:
    explicit BatchLength(qint64 ms);
    ~BatchLength();
    BatchLength(const BatchLength &) = delete;
    BatchLength &operator=(const BatchLength &) = delete;

  private:
    qint64 m_was;
  };

private:
  ProgressSink &m_progress;
  qint64 m_letters = 0;
  TActivityAdder *m_activities = nullptr;
  qint64 m_done = 0;
  std::optional<db::Transaction> m_batch;
  QElapsedTimer m_started;
};

// Registers the print dialog that answers "TPrintDialog" on screen.
void registerTextPrintDialog();

}  // namespace kivo
