// The report preview: prepared pages on screen with zoom and page navigation, printing through our
// own loop over the pages, saving and exporting through the report exporters, e-mailing the report,
// copying a page to the clipboard and turning pages into rolling-picture slides.
//
// Pages are drawn only when shown, so a report of a thousand pages opens at once, and pages may
// still be arriving from the engine while the window is open (`AddPage`, `ProgressUpdate`,
// `SetFinished`).
//
// Memory stays flat however long the report: the window holds the pages as the engine stores them
// (those past its window on disk, `PageStored`), keeps the elements of a few pages read back for
// the screen, and moves a long report's remaining pages to disk once it is finished or loaded.
// Printing, saving, exporting and finding read each page back in turn.
#pragma once

#include "documents/PreviewPageView.h"
#include "report/PreparedPages.h"
#include "report/ReportDefinition.h"
#include "report/ReportEngine.h"

#include <QDialog>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QPrinter;

namespace Ui {
class TQRStandardPreview;
}

namespace kivo {

// The engine's printer object as the preview uses it: the pages, the page setup they were made
// for, and whether preparing has finished.
struct PreviewReport {
  report::PreparedReport prepared;
  report::PageSetup setup;
  bool finished = false;
};

// First and last page (from 1) and copies; one range for all previews of the run.
struct PrintRange {
  int first = 1;
  int last = 1;
  int copies = 1;
  bool operator==(const PrintRange &) const = default;
};
PrintRange &QRPrintRange();

// Where the print loop draws: a printer, or a recording device in tests.
class PrintJob {
public:
  virtual ~PrintJob() = default;
  // Starts the job; false when the device cannot be opened.
  virtual bool begin(const QString &title) = 0;
  virtual QPainter &painter() = 0;
  // The page rectangle when scaling to fit: a custom paper's own size at the device's resolution,
  // else the printable area.
  virtual QRectF fitRect(const report::PageSetup &setup) const = 0;
  // The whole sheet, placed so the page's origin is the paper's corner.
  virtual QRectF paperRect() const = 0;
  virtual bool newSheet() = 0;
  virtual void end() = 0;
};

// A print job on a QPrinter (not owned).
class PrinterJob final : public PrintJob {
public:
  explicit PrinterJob(QPrinter &printer);
  ~PrinterJob() override;
  bool begin(const QString &title) override;
  QPainter &painter() override;
  QRectF fitRect(const report::PageSetup &setup) const override;
  QRectF paperRect() const override;
  bool newSheet() override;
  void end() override;

private:
  QPrinter &m_printer;
  std::unique_ptr<QPainter> m_painter;
};

// Paper, orientation and duplex of `setup` on this job's printer (never the default printer).
void applyReportPrinterSettings(QPrinter &printer, const report::PageSetup &setup);

struct PrintOutcome {
  int pagesPrinted = 0;
  bool stopped = false;  // the user cancelled, or the device failed
  bool failed = false;   // the device failed (the printer or file could not be started or fed)
};

// Our printing loop: pages `range.first` to `range.last` of `report`, each `range.copies` times
// (collated), with the cancellable progress window; a new sheet between pages, none after the last.
PrintOutcome printPreparedPages(const PreviewReport &report, const PrintRange &range, PrintJob &job, bool scaleToFit);

// The catalogue picture name of the report last run, which the thumbnail dialog proposes.
void SetLastReportPicture(const QString &name);
QString LastReportPicture();

// The e-mail screens say here that they are installed; until then the preview's e-mail button is
// disabled with a hint.
void setPreviewEmailAvailable(bool available);
bool previewEmailAvailable();

class TQRStandardPreview : public QDialog {
  Q_OBJECT
public:
  explicit TQRStandardPreview(std::shared_ptr<PreviewReport> report, QWidget *parent = nullptr);
  ~TQRStandardPreview() override;

  using Zoom = PreviewPageView::Zoom;

  // The engine's events while preparing.
  // Page `index` (from 0) is ready; an index already shown replaces that page.
  void AddPage(int index, const report::PreparedPage &page);
  void ProgressUpdate(int percent);
  // Page `index`, handed over earlier, has moved to disk: `stored` replaces the copy held.
  void PageStored(int index, const report::PreparedPage &stored);
  // Preparing has finished: `final` replaces the pages (page-count texts are filled in by then).
  void SetFinished(const report::PreparedReport &final);

  // How many pages' elements the window holds in memory: pages not on disk and pages read back for
  // the screen (memory checks).
  int PagesHeldInMemory() const;

  int CurrentPage() const;  // from 1; 0 without pages
  int PageCount() const;
  void ShowPage(int page);
  Zoom ZoomMode() const;
  // The current page as a picture of `size` pixels (the page's aspect kept inside it, white).
  QImage RenderPage(int page, const QSize &size) const;
  // The first page after `after` (from 1; wrapping round to the first, ending with `after` itself)
  // with a text containing `text` in any case; 0 when none has it.
  int FindText(const QString &text, int after) const;

  // The actions, by their handlers' names.
  void PrintClick();
  bool PrintSetupClick();  // false when cancelled
  void SaveClick();
  void LoadClick();
  void sbEmailClick();
  // The report as an HTML e-mail with its pictures inline, sent once the wizard has its recipients.
  void emailAsHtml();
  void ClipboardClick();
  void AddToRollingPicture();
  void AddAllPagesToRollingPicture();
  void PresentationSlotClick(const QString &caption);
  void CreateBrandedImage();
  // Ctrl+F asks for a text and shows the next page with it; F3 looks for the same text again.
  void FindClick(bool again);

  // Where the e-mail files go (a private folder for this window).
  QString EmailFolder() const;
  const PreviewReport &Report() const { return *m_report; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  bool handleKey(QKeyEvent *event);
  void updatePageInfo();
  void updateEnabled();
  void setZoom(Zoom zoom);
  void buildPresentationMenu();
  QImage pageImage(int page) const;
  // Page `page` (from 1) with its elements: the held page, or one read back into the small cache.
  const report::PreparedPage *decodedPage(int page) const;
  void forgetDecoded(int page);
  void keepLongReportOnDisk();
  bool writeEmailFile(int format, QString &attachment, QString &error);
  QString mediaFolder() const;

  std::unique_ptr<Ui::TQRStandardPreview> ui;
  std::shared_ptr<PreviewReport> m_report;
  PreviewPageView *m_view = nullptr;
  QString m_printerName;  // from "Printer setup"; empty: the default printer
  QString m_outputFile;   // printing to a file instead
  int m_current = 0;
  int m_lastProgress = 0;
  QTemporaryDir m_emailDir;
  QString m_findText;
  // Pages read back from disk for the screen, most recently used last.
  mutable std::vector<std::pair<int, report::PreparedPage>> m_decoded;
};

// Prepares `definition` over `data` into `preview`: each page shows as it is finished, pages the
// engine moves to disk are swapped for their stored form, and closing the preview cancels. On
// success the pages go to the preview (`SetFinished`) and the result keeps none of them.
report::PrepareResult prepareIntoPreview(TQRStandardPreview *preview, const report::ReportDefinition &definition,
                                         const report::ReportDataContext &data, const report::PrepareOptions &options);

// The preview the report service shows at the moment (null when none is open).
TQRStandardPreview *OpenReportPreview();
// One tick of a rolling-pictures show: the next page, from the last back to the first, under the
// caption "Rolling Picture Display".
void FlipRollingPage(TQRStandardPreview &preview);

// The preview and printing on screen: installs the report presenter and the forms of the
// preview's prompts (print setup, resolution, thumbnail).
void installReportPreview();

// The page as a picture of its printed size at `dotsPerInch`, on white.
QImage renderPreparedPage(const report::PreparedPage &page, double dotsPerInch);

}  // namespace kivo
