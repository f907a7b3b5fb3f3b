/*
 * Shows a report page by page while it is still being prepared, then prints, saves, e-mails,
 * copies or exports it as pictures. A presenter registered with the report service opens the
 * window and runs prepareIntoPreview, which feeds pages in through AddPage and PageStored and ends
 * with SetFinished; that replaces the page list and enables printing. Pages of a long report lie
 * on disk, so drawing goes through decodedPage, which reads them back. The print range, the
 * thumbnail name and the pointer to the open preview are shared by the whole process. Preparing
 * and printing run on the calling thread.
 */
#include "documents/QRPrev.h"

#include "ui_QRPrev.h"

#include "common/Dialogs.h"
#include "common/EmailMetaData.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "documents/DateRangeSelect.h"
#include "documents/OpenReportWith.h"
#include "documents/ReportThumbnail.h"
#include "documents/SelectReportResolution.h"
#include "imaging/IProcessing.h"
#include "mail/HtmlEmail.h"
#include "mail/MailSending.h"
#include "mail/MimeMessage.h"
#include "report/HtmlExport.h"
#include "report/PageSpill.h"
#include "report/PageThumbnail.h"
#include "report/PdfExport.h"
#include "report/PreparedFile.h"
#include "report/ReportService.h"
#include "report/SvgExport.h"
#include "services/DocumentServices.h"
#include "services/ListingScreens.h"
#include "ui/JobRunner.h"
#include "ui/WidgetDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kivo {

namespace QRPrev_ {

// The preview the presenter opened last. Such a window deletes itself when closed, and the guarded
// pointer then becomes null, so OpenReportPreview cannot hand out a deleted window. The unshown
// window used by printReport is not recorded here.
QPointer<TQRStandardPreview> shownPreview;

QString tr(const char *text) { return QCoreApplication::translate("TQRStandardPreview", text); }

// Read by updateEnabled when a preview is built and again in SetFinished, so a change made while a
// window is open reaches its e-mail button only at the next of these. sbEmailClick tests it once
// more.
bool emailAvailable = false;
QString lastReportPicture;

// The hourglass for the length of a step; restored however the step ends.
class BusyCursor {
public:
  // Qt keeps override cursors on a stack, so steps may nest as long as each push has its own pop.
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  // A copy would pop the cursor a second time and take away one set by someone else.
  BusyCursor(const BusyCursor &) = delete;
  BusyCursor &operator=(const BusyCursor &) = delete;
};

// The setup gives custom sizes in tenths of a millimetre: 1000 by 1500 becomes 100 by 150 mm.
// ExactMatch stops Qt from snapping a custom size to a standard one that is merely close to it.
QPageSize pageSizeOf(const report::PageSetup &setup) {
  switch (setup.paper) {
  case report::PaperSize::A4: return QPageSize(QPageSize::A4);
  case report::PaperSize::A5: return QPageSize(QPageSize::A5);
  case report::PaperSize::A3: return QPageSize(QPageSize::A3);
  case report::PaperSize::Letter: return QPageSize(QPageSize::Letter);
  case report::PaperSize::Legal: return QPageSize(QPageSize::Legal);
  case report::PaperSize::Custom: break;
  }
  return QPageSize(QSizeF(setup.width / 10.0, setup.height / 10.0), QPageSize::Millimeter, QString(),
                   QPageSize::ExactMatch);
}

// The screen's size in pixels (a sensible one when there is no screen).
QSize screenSize() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->size() : QSize(1024, 768);
}

// A finished report of more pages than this keeps them all on disk, read back as they are shown,
// printed or exported; a shorter one stays in memory.
constexpr int kPagesKeptInMemory = 64;
// Pages read back from disk kept for the screen: the one shown and the ones just before it.
constexpr size_t kDecodedPagesKept = 3;

// A page picture scaled to fit inside `size` keeping its aspect, then padded to the ratio of `ratio`.
QImage slide(const QImage &page, const QSize &size, double ratio, const QColor &fill) {
  const QImage scaled = ScaleBitmapXY(page, size.width(), size.height(), 5, 1);
  QImage padded;
  AdjustAspect(scaled, padded, fill, 0.1, ratio);
  return padded;
}

}  // namespace QRPrev_

// One range for the whole process, made at first use. PrintSetupClick writes it and PrintClick
// prints by it, while AddPage and SetFinished reset it to the whole report in one copy. A choice
// made in the printer setup therefore lasts only until the next report is finished or loaded.
PrintRange &QRPrintRange() {
  static PrintRange range;
  return range;
}

void setPreviewEmailAvailable(bool available) { QRPrev_::emailAvailable = available; }
bool previewEmailAvailable() { return QRPrev_::emailAvailable; }
// CreateBrandedImage offers this name first when a thumbnail is made. It is kept for the process
// until set again.
void SetLastReportPicture(const QString &name) { QRPrev_::lastReportPicture = name; }
QString LastReportPicture() { return QRPrev_::lastReportPicture; }

// --- printing ---

PrinterJob::PrinterJob(QPrinter &printer) : m_printer(printer) {}
// Ends the job if the caller has not. Calling end() twice does no harm, since the first call drops
// the painter.
PrinterJob::~PrinterJob() { end(); }

// The document name is set first because the print job takes it when painting starts. If the
// device cannot be started the painter is dropped at once, so once this returns a painter exists
// only for a job that really began.
bool PrinterJob::begin(const QString &title) {
  m_printer.setDocName(title);
  m_painter = std::make_unique<QPainter>();
  if (!m_painter->begin(&m_printer)) {
    m_painter.reset();
    return false;
  }
  return true;
}

// Call this only between a successful begin and end, the time during which a painter exists.
QPainter &PrinterJob::painter() { return *m_painter; }

// The target for a page scaled to fit, in printer dots. Custom paper is measured from the setup:
// an inch has 254 tenths of a millimetre, so at 600 dots per inch a width of 1000 becomes 1000 *
// 600 / 254, rounded to 2362. Landscape swaps width and height. Other paper takes the size of the
// printable area the printer reports. The origin is 0, 0 because the painter starts at the corner
// of that area.
QRectF PrinterJob::fitRect(const report::PageSetup &setup) const {
  if (setup.paper == report::PaperSize::Custom) {
    const double perTenth = m_printer.resolution() / 254.0;
    const bool landscape = setup.orientation == report::Orientation::Landscape;
    const double w = (landscape ? setup.height : setup.width) * perTenth;
    const double h = (landscape ? setup.width : setup.height) * perTenth;
    return {0, 0, std::round(w), std::round(h)};
  }
  const QRectF page = m_printer.pageRect(QPrinter::DevicePixel);
  return {0, 0, page.width(), page.height()};
}

// The whole sheet as the painter sees it. Its origin is the corner of the printable area, so the
// corner of the paper has negative coordinates: with unprintable margins of 100 dots on the left
// and 120 at the top, a sheet of 4960 by 7016 gives -100, -120, 4960, 7016.
QRectF PrinterJob::paperRect() const {
  const QRectF page = m_printer.pageRect(QPrinter::DevicePixel);
  const QRectF paper = m_printer.paperRect(QPrinter::DevicePixel);
  return {-page.left(), -page.top(), paper.width(), paper.height()};
}

bool PrinterJob::newSheet() { return m_printer.newPage(); }

// An inactive painter is not ended, as Qt would only warn about it. Ending the painter is what
// finishes the print job.
void PrinterJob::end() {
  if (m_painter && m_painter->isActive()) {
    m_painter->end();
  }
  m_painter.reset();
}

// Call this before the job begins: fitRect and paperRect measure the paper the printer is set to,
// so the report's size and orientation must already be in place.
void applyReportPrinterSettings(QPrinter &printer, const report::PageSetup &setup) {
  printer.setPageSize(QRPrev_::pageSizeOf(setup));
  printer.setPageOrientation(setup.orientation == report::Orientation::Landscape ? QPageLayout::Landscape
                                                                                 : QPageLayout::Portrait);
  switch (setup.duplex) {
  case report::Duplex::None: printer.setDuplex(QPrinter::DuplexNone); break;
  case report::Duplex::LongEdge: printer.setDuplex(QPrinter::DuplexLongSide); break;
  case report::Duplex::ShortEdge: printer.setDuplex(QPrinter::DuplexShortSide); break;
  }
}

// Draws the range on the job one copy after the other, so two copies of pages 1 to 3 come out as
// 1, 2, 3, 1, 2, 3. In the outcome, stopped means the run ended early for whatever reason, while
// failed is added only when the device would not start or give a new sheet. An empty report
// returns before the job is begun, with neither set.
PrintOutcome printPreparedPages(const PreviewReport &report, const PrintRange &range, PrintJob &job, bool scaleToFit) {
  using QRPrev_::tr;
  PrintOutcome outcome;
  const int count = int(report.prepared.pages.size());
  // A range outside the report is pulled into it instead of refused: with 5 pages, 3 to 9 prints 3
  // to 5, 8 to 12 prints page 5, and 4 to 2 prints page 4. Taking at least 1 as the upper bound
  // keeps clamp valid for a report without pages, as its upper bound must not lie below the lower
  // one.
  const int first = std::clamp(range.first, 1, std::max(1, count));
  const int last = std::clamp(range.last, first, std::max(1, count));
  const int copies = std::max(1, range.copies);
  if (count == 0) {
    return outcome;
  }
  if (!job.begin(QStringLiteral("Report"))) {
    outcome.stopped = outcome.failed = true;
    return outcome;
  }
  JobView view = pleaseWaitView(tr("Printing pages %1 to %2, %3 copies").arg(first).arg(last).arg(copies));
  // Cancel asks first, and No goes on printing: its button is heard here, not by the runner, whose
  // cancel is final (the window's close box cancels the runner, and is asked about once).
  bool cancelClicked = false;
  QMetaObject::Connection cancelHeard;
  if (QAbstractButton *cancel = view.cancelButtons.value(0)) {
    cancelHeard = QObject::connect(cancel, &QAbstractButton::clicked, [&cancelClicked] { cancelClicked = true; });
  }
  view.cancelButtons.clear();
  // The connected lambda refers to a local flag, so it must be disconnected before this function
  // returns. The guard does that on each way out.
  const auto unhook = qScopeGuard([&cancelHeard] { QObject::disconnect(cancelHeard); });
  // The pages are drawn from the preview's store and the question asked mid-way: on this thread.
  runJobHere(view, [&](ProgressSink &progress) {
    // Widened before multiplying, so that many pages times many copies cannot overflow an int.
    const qint64 sheets = qint64(last - first + 1) * copies;
    qint64 printed = 0;
    bool closeAsked = false;
    progress.report(printed, sheets);
    bool firstSheet = true;
    // The breaks below leave only the page loop; testing stopped here keeps the next copy from
    // starting.
    for (int copy = 0; copy < copies && !outcome.stopped; ++copy) {
      for (int page = first; page <= last; ++page) {
        // Asked between sheets, so a sheet is never left half drawn. A button click is used up by
        // the question, and a later click asks again. The runner's cancel stays set for good, so
        // closeAsked remembers that it was put to the user; without it, the question would come
        // back before each remaining sheet. Any answer other than No stops the printing.
        if (cancelClicked || (progress.cancelled() && !closeAsked)) {
          closeAsked = closeAsked || progress.cancelled();
          cancelClicked = false;
          if (messageDlg(tr("Are you sure you want to cancel printing"), MsgType::Confirmation, YesNo) != No) {
            outcome.stopped = true;
            break;
          }
        }
        progress.report(printed, sheets, tr("Printing Page %1").arg(page));
        // Beginning the job has already opened the first sheet. Asking for another before drawing
        // would put a blank one in front.
        if (!firstSheet && !job.newSheet()) {
          outcome.stopped = outcome.failed = true;
          break;
        }
        firstSheet = false;
        // Scaled to fit, the page is drawn from the corner of the printable area. Otherwise its
        // rectangle is the full sheet, so positions in the report match positions on the paper,
        // margins included.
        const QRectF target = scaleToFit ? job.fitRect(report.setup) : job.paperRect();
        const QRectF rounded(std::round(target.left()), std::round(target.top()), std::round(target.width()),
                             std::round(target.height()));
        report::drawPreparedPage(report.prepared.pages[page - 1], job.painter(), rounded);
        // Counts sheets over all copies, not distinct pages.
        ++outcome.pagesPrinted;
        progress.report(++printed, sheets);
      }
    }
  });
  job.end();
  return outcome;
}

QImage renderPreparedPage(const report::PreparedPage &page, double dotsPerInch) {
  return report::renderPageImage(page, dotsPerInch);
}

// --- the window ---

TQRStandardPreview::TQRStandardPreview(std::shared_ptr<PreviewReport> report, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TQRStandardPreview>()), m_report(std::move(report)) {
  ui->setupUi(this);
  m_view = ui->QRPreview;
  if (!m_report) {
    // A null report becomes an empty one, so the other methods can use m_report without testing
    // it.
    m_report = std::make_shared<PreviewReport>();
  }
  if (!m_report->prepared.title.isEmpty()) {
    setWindowTitle(m_report->prepared.title);
  }
  // Pages are numbered from 1 on screen and in m_current, while the list counts from 0. A current
  // page of 0 means there is nothing to show.
  m_current = m_report->prepared.pages.isEmpty() ? 0 : 1;
  // The view asks for the page at each paint instead of holding it, so replacing or spilling pages
  // cannot leave it with an outdated pointer.
  m_view->setPageSource([this]() -> const report::PreparedPage * { return decodedPage(m_current); });
  keepLongReportOnDisk();

  connect(ui->ZoomFit, &QToolButton::clicked, this, [this] { setZoom(Zoom::Fit); });
  connect(ui->Zoom100, &QToolButton::clicked, this, [this] { setZoom(Zoom::Full); });
  connect(ui->ZoomToWidth, &QToolButton::clicked, this, [this] { setZoom(Zoom::Width); });
  connect(ui->FirstPage, &QToolButton::clicked, this, [this] { ShowPage(1); });
  connect(ui->PreviousPage, &QToolButton::clicked, this, [this] { ShowPage(m_current - 1); });
  connect(ui->ToolButton2, &QToolButton::clicked, this, [this] { ShowPage(m_current + 1); });
  connect(ui->LastPage, &QToolButton::clicked, this, [this] { ShowPage(PageCount()); });
  connect(ui->PrintSetup, &QToolButton::clicked, this, [this] { PrintSetupClick(); });
  connect(ui->Print, &QToolButton::clicked, this, [this] { PrintClick(); });
  connect(ui->SaveReport, &QToolButton::clicked, this, [this] { SaveClick(); });
  connect(ui->LoadReport, &QToolButton::clicked, this, [this] { LoadClick(); });
  connect(ui->sbEmail, &QToolButton::clicked, this, [this] { sbEmailClick(); });
  connect(ui->tbClipboard, &QToolButton::clicked, this, [this] { ClipboardClick(); });
  connect(ui->bbQrPrevClose, &QPushButton::clicked, this, &QDialog::close);
  addAction(ui->aCreateBrandedImage);
  connect(ui->aCreateBrandedImage, &QAction::triggered, this, [this] { CreateBrandedImage(); });
  buildPresentationMenu();

  // The form sees the navigation keys before any of its controls.
  for (QWidget *child : findChildren<QWidget *>()) {
    child->installEventFilter(this);
  }
  m_view->viewport()->installEventFilter(this);
  updateEnabled();
  updatePageInfo();
}

TQRStandardPreview::~TQRStandardPreview() = default;

int TQRStandardPreview::CurrentPage() const { return m_current; }
int TQRStandardPreview::PageCount() const { return int(m_report->prepared.pages.size()); }
TQRStandardPreview::Zoom TQRStandardPreview::ZoomMode() const { return m_view->zoom(); }
QString TQRStandardPreview::EmailFolder() const { return m_emailDir.path(); }

// Callers need not check the ends: Page Up on the first page asks for page 0 and stays on 1, and
// going past the last page stays there. An empty report leaves the current page at 0.
void TQRStandardPreview::ShowPage(int page) {
  const int count = PageCount();
  if (count == 0) {
    return;
  }
  m_current = std::clamp(page, 1, count);
  m_view->pageChanged();
  updatePageInfo();
}

void TQRStandardPreview::setZoom(Zoom zoom) {
  // The view keeps the mode and fits it to its size at each paint and resize.
  m_view->setZoom(zoom);
  ui->ZoomFit->setChecked(zoom == Zoom::Fit);
  ui->Zoom100->setChecked(zoom == Zoom::Full);
  ui->ZoomToWidth->setChecked(zoom == Zoom::Width);
}

void TQRStandardPreview::updatePageInfo() {
  ui->StatusPanel2->setText(QRPrev_::tr("Page") + QLatin1Char(' ') + QString::number(m_current) + QLatin1Char(' ') +
                            QRPrev_::tr("of") + QLatin1Char(' ') + QString::number(PageCount()));
}

// Printing waits for SetFinished, since pages are still arriving until then. Saving is not held
// back here; SaveClick itself refuses the prepared-report format until the report is finished.
void TQRStandardPreview::updateEnabled() {
  ui->PrintSetup->setEnabled(m_report->finished);
  ui->Print->setEnabled(m_report->finished);
  const bool email = previewEmailAvailable();
  ui->sbEmail->setEnabled(email);
  ui->sbEmail->setToolTip(email ? QRPrev_::tr("Email this report immediately")
                                : QRPrev_::tr("Email this report immediately (e-mail is not available in this "
                                              "version yet)"));
}

// The index counts from 0. An index already in the list replaces that page, and others append to
// the end, so new pages must arrive in order.
void TQRStandardPreview::AddPage(int index, const report::PreparedPage &page) {
  if (index >= 0 && index < PageCount()) {
    m_report->prepared.pages[index] = page;
    // The decoded pages are looked up by page number, so the old content would still be found
    // after the change. Index 2 is page 3, hence the plus one.
    forgetDecoded(index + 1);
    if (index + 1 == m_current) {
      m_view->pageChanged();
    }
  } else {
    m_report->prepared.pages.append(page);
  }
  // The first page to arrive is shown at once, while the rest is still being prepared.
  if (m_current == 0) {
    m_current = 1;
    m_view->pageChanged();
  }
  QRPrintRange() = PrintRange{1, PageCount(), 1};
  updatePageInfo();
}

// Moves the bar only in steps of at least 5: after 10 is shown, 11 to 14 are ignored and 15 is
// drawn. Values up to 0 or from 100 on clear the bar and the remembered step, so the next run
// starts afresh.
void TQRStandardPreview::ProgressUpdate(int percent) {
  if (percent <= 0 || percent >= 100) {
    ui->StatusPanel1->clear();
    ui->ProgressBar->setValue(0);
    m_lastProgress = 0;
    return;
  }
  if (percent >= m_lastProgress + 5) {
    m_lastProgress = percent;
    ui->StatusPanel1->setText(QString::number(percent) + QLatin1Char('%'));
    ui->ProgressBar->setValue(percent);
  }
}

// Swaps a page for its form kept on disk, which lets go of the content AddPage stored in the list.
// It must come after AddPage for the same index; an index the list does not have yet is ignored.
void TQRStandardPreview::PageStored(int index, const report::PreparedPage &stored) {
  if (index < 0 || index >= PageCount()) {
    return;
  }
  // The page as shown stays the same: a copy read back before is still right.
  m_report->prepared.pages[index] = stored;
}

// Replaces the pages gathered so far with the final report, both at the end of a preparation and
// for a report read from a file. The reader stays on the page in view if the new report has it:
// page 7 stays 7 in a report of 9 pages and becomes 5 in one of 5.
void TQRStandardPreview::SetFinished(const report::PreparedReport &final) {
  m_report->prepared = final;
  m_report->finished = true;
  // Decoded pages are found by number alone, so copies left over from the previous list would be
  // shown in place of the new pages.
  m_decoded.clear();
  keepLongReportOnDisk();
  if (!final.title.isEmpty()) {
    setWindowTitle(final.title);
  }
  m_current = PageCount() == 0 ? 0 : std::clamp(m_current, 1, PageCount());
  // An empty report still gets the range 1 to 1, as page numbers start at 1.
  QRPrintRange() = PrintRange{1, std::max(1, PageCount()), 1};
  m_view->pageChanged();
  updateEnabled();
  updatePageInfo();
}

// Counts the pages whose content is in memory: the decoded copies plus the listed pages that were
// not moved to disk. Pages without elements are left out, as they have no content to hold. A
// report of 100 pages entirely on disk gives at most 3, the decoded ones.
int TQRStandardPreview::PagesHeldInMemory() const {
  int held = int(m_decoded.size());
  for (const report::PreparedPage &page : std::as_const(m_report->prepared.pages)) {
    if (!page.spilled && !page.elements.isEmpty()) {
      ++held;
    }
  }
  return held;
}

// Gives a page ready to draw, or null when the number is outside the report. A page in memory is
// returned directly; one on disk is decoded and kept. The kept pages run from least to most
// recently used: after 1, 2, 3, asking for 1 again gives 2, 3, 1, and page 4 then drops 2. The
// pointer holds only until the next call here or a change to the page list, because both may move
// or erase entries.
const report::PreparedPage *TQRStandardPreview::decodedPage(int page) const {
  if (page < 1 || page > PageCount()) {
    return nullptr;
  }
  const report::PreparedPage &stored = m_report->prepared.pages.at(page - 1);
  if (!stored.spilled) {
    return &stored;
  }
  const auto found =
      std::find_if(m_decoded.begin(), m_decoded.end(), [page](const auto &entry) { return entry.first == page; });
  if (found != m_decoded.end()) {
    // Moves the page just found to the end and closes the gap, keeping the others in their order
    // of use.
    std::rotate(found, found + 1, m_decoded.end());
    return &m_decoded.back().second;
  }
  // Makes room before the new page is read, so the kept pages never exceed the limit.
  if (m_decoded.size() >= QRPrev_::kDecodedPagesKept) {
    m_decoded.erase(m_decoded.begin());
  }
  m_decoded.emplace_back(page, report::loadedPage(stored));
  return &m_decoded.back().second;
}

void TQRStandardPreview::forgetDecoded(int page) {
  std::erase_if(m_decoded, [page](const auto &entry) { return entry.first == page; });
}

// Moves the pages of a long finished report to disk: 64 pages stay in memory, 65 go. Running it
// again is harmless, as pages already on disk are skipped.
void TQRStandardPreview::keepLongReportOnDisk() {
  auto &pages = m_report->prepared.pages;
  if (pages.size() <= QRPrev_::kPagesKeptInMemory) {
    return;
  }
  // Into the engine's store when it already keeps pages of this report, else a new one of our own.
  std::shared_ptr<report::PageSpill> store;
  for (const report::PreparedPage &page : std::as_const(pages)) {
    if (page.spilled && page.spilled->store) {
      // A page on disk shares ownership of its store, so the store lives as long as a page needs
      // it and a local pointer is enough here.
      store = page.spilled->store;
      break;
    }
  }
  if (!store) {
    store = report::PageSpill::create();
  }
  if (!store) {
    return;  // no private folder: the pages stay in memory
  }
  for (report::PreparedPage &page : pages) {
    if (!page.spilled && !store->spill(page)) {
      // If a page cannot be written, the ones already moved stay on disk and the rest stay in
      // memory. Such a mixture works, since readers look at each page to see where its content is.
      return;
    }
  }
}

// Returns the first page that has the text, or 0. An empty text finds nothing. Upper and lower
// case count as the same, and each text run is searched by itself, so words spread over two runs
// are not matched together.
int TQRStandardPreview::FindText(const QString &text, int after) const {
  const int count = PageCount();
  if (text.isEmpty() || count == 0) {
    return 0;
  }
  const int start = std::clamp(after, 0, count);
  // Starts on the page after the given one, wraps round at the end and looks at the given page
  // last. With 5 pages and after at 3, the order is 4, 5, 1, 2, 3; with after at 5 it begins at 1.
  // Pages are loaded directly and not through decodedPage, so a long search does not push out the
  // pages kept for the screen.
  for (int step = 1; step <= count; ++step) {
    const int page = (start + step - 1) % count + 1;
    const report::PreparedPage &stored = m_report->prepared.pages.at(page - 1);
    // A page on disk is read back only for the search, not kept.
    const report::PreparedPage loaded = report::loadedPage(stored);
    for (const report::PageElement &element : loaded.elements) {
      const auto *run = std::get_if<report::TextRun>(&element);
      if (run && run->text.contains(text, Qt::CaseInsensitive)) {
        return page;
      }
    }
  }
  return 0;
}

void TQRStandardPreview::FindClick(bool again) {
  using QRPrev_::tr;
  if (PageCount() == 0) {
    return;
  }
  // Searching again reuses the last text, and asks for one if there is none yet. Cancelling or
  // entering nothing leaves the remembered text as it was.
  if (!again || m_findText.isEmpty()) {
    QString text = m_findText;
    if (!inputQuery(tr("Find"), tr("Text to find"), text) || text.isEmpty()) {
      return;
    }
    m_findText = text;
  }
  // The search begins after the page in view, so repeating it steps from one matching page to the
  // next and round to the first.
  const int page = FindText(m_findText, m_current);
  if (page == 0) {
    showMessage(tr("\"%1\" is not in this report.").arg(m_findText));
    return;
  }
  ShowPage(page);
}

// The page keeps its proportions, so the picture may be narrower or lower than the size asked for.
// A number outside the report gives a null image.
QImage TQRStandardPreview::RenderPage(int page, const QSize &size) const {
  const QImage full = pageImage(page);
  if (full.isNull()) {
    return {};
  }
  return full.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
}

// Draws at the screen's own resolution, or at 96 dots per inch without a screen. The range check
// has to stay ahead of the drawing: decodedPage returns null outside the report, and its result is
// dereferenced below.
QImage TQRStandardPreview::pageImage(int page) const {
  if (page < 1 || page > PageCount()) {
    return {};
  }
  const QScreen *screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
  return renderPreparedPage(*decodedPage(page), dpi);
}

// --- keys ---

bool TQRStandardPreview::eventFilter(QObject *watched, QEvent *event) {
  // The type is tested first because only a key press may be cast to QKeyEvent. Returning true
  // keeps the control that had the focus from acting on the key as well.
  if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event))) {
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TQRStandardPreview::keyPressEvent(QKeyEvent *event) {
  if (!handleKey(event)) {
    QDialog::keyPressEvent(event);
  }
}

// Serves both eventFilter, for keys sent to a control, and keyPressEvent, for keys sent to the
// window itself. It returns false for keys it does not use, such as F without Ctrl, so that they
// go on to their normal handling.
bool TQRStandardPreview::handleKey(QKeyEvent *event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
  case Qt::Key_Escape: close(); return true;
  case Qt::Key_PageUp: ShowPage(ctrl ? 1 : m_current - 1); return true;
  case Qt::Key_PageDown: ShowPage(ctrl ? PageCount() : m_current + 1); return true;
  case Qt::Key_Home: ShowPage(1); return true;
  case Qt::Key_End: ShowPage(PageCount()); return true;
  case Qt::Key_F:
    if (!ctrl) {
      return false;
    }
    FindClick(false);
    return true;
  case Qt::Key_F3: FindClick(true); return true;
  default: return false;
  }
}

// --- print ---

bool TQRStandardPreview::PrintSetupClick() {
  if (!m_report->finished) {
    return false;
  }
  PrintRange &range = QRPrintRange();
  Prompt p;
  p.kind = QStringLiteral("TQRPrintSetup");
  p.caption = QRPrev_::tr("Print");
  p.buttons = OkCancel;
  p.fields = {{QStringLiteral("first"), range.first},      {QStringLiteral("last"), range.last},
              {QStringLiteral("copies"), range.copies},    {QStringLiteral("minimum"), 1},
              {QStringLiteral("maximum"), PageCount()},    {QStringLiteral("printer"), m_printerName},
              {QStringLiteral("outputFile"), m_outputFile}};
  const Answer a = dialogs().ask(p);
  if (a.button != Ok) {
    return false;
  }
  const int first = a.fields.value(QStringLiteral("first"), range.first).toInt();
  const int last = a.fields.value(QStringLiteral("last"), range.last).toInt();
  // The form sends 0 for both ends when no page range was chosen, which means the whole report:
  // with 12 pages, 0 and 0 become 1 and 12.
  range.first = first == 0 ? 1 : first;
  range.last = last == 0 ? PageCount() : last;
  range.copies = std::max(1, a.fields.value(QStringLiteral("copies"), range.copies).toInt());
  m_printerName = a.fields.value(QStringLiteral("printer"), m_printerName).toString();
  m_outputFile = a.fields.value(QStringLiteral("outputFile"), m_outputFile).toString();
  return true;
}

// Prints with the choices PrintSetupClick left behind. With no printer name set, the system's
// default printer is used; an output file sends the job to that file instead.
void TQRStandardPreview::PrintClick() {
  if (!m_report->finished || PageCount() == 0) {
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  if (!m_printerName.isEmpty()) {
    printer.setPrinterName(m_printerName);
  }
  if (!m_outputFile.isEmpty()) {
    printer.setOutputFileName(m_outputFile);
  }
  applyReportPrinterSettings(printer, m_report->setup);
  if (!printer.isValid()) {
    showMessage(QRPrev_::tr("There is no printer to print on: choose one, or a file, in \"Printer setup\"."));
    return;
  }
  // Declared after the printer so that it is destroyed first: its destructor may still have to end
  // a painter that draws on the printer.
  PrinterJob job(printer);
  // The scaling setting is read for each print, so a change in the settings file takes effect
  // without reopening the preview.
  const PrintOutcome outcome =
      printPreparedPages(*m_report, QRPrintRange(), job,
                         kivoIni().readBool(QStringLiteral("reports"), QStringLiteral("ScaleReportToFit"), false));
  // Cancelling sets stopped but not failed, so a user who stops the printing gets no error
  // message.
  if (!outcome.failed) {
    return;
  }
  // A computer with no printer at all has no name to give: the device cannot be started.
  if (m_outputFile.isEmpty() && printer.printerName().isEmpty()) {
    showMessage(QRPrev_::tr("There is no printer to print on: choose one, or a file, in \"Printer setup\"."));
  } else {
    showMessage(QRPrev_::tr("The report could not be printed on \"%1\".")
                    .arg(m_outputFile.isEmpty() ? printer.printerName() : m_outputFile));
  }
}

// --- save and load ---

void TQRStandardPreview::SaveClick() {
  using QRPrev_::tr;
  const QString filter =
      tr("QuickReport file (*.QRP)|*.qrp|PDF file (*.pdf)|*.pdf|HTML file (*.htm)|*.htm;*.html|"
         "Rich text (*.rtf)|*.rtf|Text file (*.txt)|*.txt|CSV file (*.csv)|*.csv|"
         "JPEG pictures (*.jpg)|*.jpg|Bitmap pictures (*.bmp)|*.bmp|PNG pictures (*.png)|*.png|"
         "SVG pictures (*.svg)|*.svg");
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString stem = m_report->prepared.title.isEmpty() ? QStringLiteral("Report") : m_report->prepared.title;
  QString file =
      QDir(documents).filePath(QString(stem).replace(QLatin1Char('/'), QLatin1Char('_')) + QStringLiteral(".pdf"));
  if (!saveFileName(tr("Save report"), filter, file)) {
    return;
  }
  if (!completeSaveName(file, QStringLiteral(".pdf"))) {
    return;
  }
  QString error;
  bool done = false;
  // The file name decides the format, not the filter picked in the dialog.
  const report::ExportFilter kind = report::exportFilterForOutputName(file);
  // The quality question is asked only for a PDF. Answering No leads to the last branch, which
  // also writes PDFs but with the options from the settings file.
  if (kind == report::ExportFilter::Pdf &&
      confirm(tr("Would you like to save a high quality pdf (may make it too large for emailing)"))) {
    const QRPrev_::BusyCursor busy;
    done = report::exportReportToPdf(m_report->prepared, file, &error, report::PdfExportOptions::highQuality());
  } else if (kind == report::ExportFilter::PreparedReport) {
    // The prepared-report format is written only from a finished report; the other formats can be
    // saved while pages are still arriving.
    if (!m_report->finished) {
      return;
    }
    done = report::exportPreparedReport(m_report->prepared, file, &error);
  } else {
    const QRPrev_::BusyCursor busy;
    done = report::exportPreparedReport(m_report->prepared, file, &error, report::PdfExportOptions::fromSettingsFile());
  }
  if (!done) {
    showMessage(error);
  }
}

void TQRStandardPreview::LoadClick() {
  using QRPrev_::tr;
  QString file;
  if (!openFileName(tr("Load report"), tr("QuickReport file") + QStringLiteral(" (*.QRP)|*.QRP"), file)) {
    return;
  }
  if (!QFileInfo::exists(file)) {
    showMessage(tr("File does not exist"));
    return;
  }
  // The file is read completely before anything changes, so a file that cannot be read leaves the
  // report on screen untouched.
  const report::PreparedFileRead read = report::readPreparedReportFile(file);
  if (!read.ok) {
    showMessage(read.error);
    return;
  }
  // SetFinished keeps the current page where it can, so this makes the loaded report open at its
  // start. For a report without pages SetFinished turns it back to 0.
  m_current = 1;
  SetFinished(read.report);
}

// --- e-mail ---

bool TQRStandardPreview::writeEmailFile(int format, QString &attachment, QString &error) {
  const QRPrev_::BusyCursor busy;
  const QDir dir(m_emailDir.path());
  if (!m_emailDir.isValid()) {
    error = QRPrev_::tr("No private folder for the e-mail files could be made.");
    return false;
  }
  switch (format) {
  case 0:
    attachment = dir.filePath(QStringLiteral("Export4Email.pdf"));
    return report::exportPreparedReport(m_report->prepared, attachment, &error,
                                        report::PdfExportOptions::fromSettingsFile());
  case 2: {
    const QString name = dir.filePath(QStringLiteral("Export4Email.jpg"));
    // The exporter names its picture files by page, so the attachment takes the name given to page
    // 1 and not the name passed in.
    attachment = report::pageFileName(name, 1);
    return report::exportPreparedReport(m_report->prepared, name, &error);
  }
  case 3:
    attachment = dir.filePath(QStringLiteral("Export4Email.pdf"));
    return report::exportReportToPdf(m_report->prepared, attachment, &error, report::PdfExportOptions::highQuality());
  default: return false;
  }
}

void TQRStandardPreview::sbEmailClick() {
  using QRPrev_::tr;
  if (!previewEmailAvailable()) {
    return;
  }
  Prompt p;
  p.kind = QStringLiteral("TfSelectEmailFormat");
  p.caption = tr("Email Format");
  p.buttons = OkCancel;
  p.fields = {{QStringLiteral("format"), 0}};
  const Answer a = dialogs().ask(p);
  // Cancelling and a missing field both give -1, which the test below turns away.
  const int format = a.button == Ok ? a.fields.value(QStringLiteral("format"), -1).toInt() : -1;
  if (format < 0 || format > 3) {
    return;
  }
  if (format == 1) {
    emailAsHtml();
    return;
  }
  QString attachment;
  QString error;
  if (!writeEmailFile(format, attachment, error)) {
    showMessage(tr("The report could not be written for e-mail: %1").arg(error));
    return;
  }
  TEmailMetaData message;
  message.Attachments.append(attachment);
  const TPermission *permission = UserPermission();
  const QString sender = permission ? permission->SperCode : QString();
  // The client opens only if the wizard returns true. Without a signed-in user the sender is
  // empty.
  if (documentServices().ShowEmailWizard(-1, -1, message, 0, sender)) {
    documentServices().ShowEmailClient(message);
  }
}

// Exports the report as a web page with its pictures, asks for the subject, builds the message
// from the exported file and sends it once the wizard agrees. Cancelling the subject or the wizard
// sends nothing.
void TQRStandardPreview::emailAsHtml() {
  using QRPrev_::tr;
  if (!m_emailDir.isValid()) {
    showMessage(tr("No private folder for the e-mail files could be made."));
    return;
  }
  // A fresh folder each time: pictures of an earlier report never go with this one.
  const QString folder = QDir(m_emailDir.path()).filePath(QStringLiteral("emailtmp"));
  QDir(folder).removeRecursively();
  QString error;
  const QString html = QDir(folder).filePath(QStringLiteral("email.htm"));
  {
    // The block ends before the subject is asked for, so the hourglass is gone by the time the
    // user has to type.
    const QRPrev_::BusyCursor busy;
    if (!QDir().mkpath(folder) || !report::exportReportToHtml(m_report->prepared, html, &error)) {
      showMessage(tr("The report could not be written for e-mail: %1").arg(error));
      return;
    }
  }
  QString subject;
  if (!inputQuery(tr("Email"), tr("Enter Subject"), subject))
    return;
  // Made inside the try: without the mail module the message itself cannot be.
  std::optional<MimeMessage> message;
  try {
    EmailHTMLFile(html, message.emplace());
  } catch (const MailError &e) {
    showMessage(e.Text());
    return;
  }
  TEmailMetaData record;
  // The record only points at the message, which must therefore stay alive through the wizard and
  // the sending. As a local declared before the record, it does.
  record.ReadyMessage = &*message;
  record.Subject = subject;
  const TPermission *permission = UserPermission();
  const QString sender = permission ? permission->SperCode : QString();
  if (!documentServices().ShowEmailWizard(-1, -1, record, 0, sender))
    return;
  try {
    SendEmail(record);
  } catch (const MailError &e) {
    messageDlg(e.Text(), MsgType::Error, Ok);
  }
}

// --- clipboard, rolling pictures, presentations, thumbnail ---

void TQRStandardPreview::ClipboardClick() {
  if (m_current == 0) {
    return;
  }
  auto *mime = new QMimeData;
  mime->setImageData(pageImage(m_current));
  QBuffer svg;
  svg.open(QIODevice::WriteOnly);
  {
    // The block matters: the painter is destroyed before the generator, and both are gone before
    // the buffer is read. The SVG text is complete only after the painter has finished.
    const report::PreparedPage &page = *decodedPage(m_current);
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    // At 254 dots per inch one drawing unit is a tenth of a millimetre.
    generator.setResolution(254);
    generator.setSize(page.size.toSize());
    generator.setViewBox(QRectF(QPointF(0, 0), page.size));
    QPainter painter(&generator);
    report::drawPreparedPage(page, painter, QRectF(QPointF(0, 0), page.size));
  }
  mime->setData(QStringLiteral("image/svg+xml"), svg.data());
  QGuiApplication::clipboard()->setMimeData(mime);
}

// Empty when no media folder is set, which greys out the rolling picture actions. GetMediaDir is
// asked only when the setting has a value.
QString TQRStandardPreview::mediaFolder() const {
  const QString folder = kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("MediaDir"));
  return folder.isEmpty() ? QString() : kivoIni().GetMediaDir();
}

// Builds the menus of both presentation buttons once, from the constructor. The choices for the
// second button come from the settings at that time, so new ones appear with the next window.
void TQRStandardPreview::buildPresentationMenu() {
  auto *rolling = new QMenu(ui->tbPresentation);
  QAction *one = rolling->addAction(QRPrev_::tr("Add to Rolling Picture"));
  QAction *all = rolling->addAction(QRPrev_::tr("Add All Pages to Rolling Picture Show"));
  connect(one, &QAction::triggered, this, [this] { AddToRollingPicture(); });
  connect(all, &QAction::triggered, this, [this] { AddAllPagesToRollingPicture(); });
  // Looked up each time the menu opens, so a folder set or cleared meanwhile is taken into account
  // without reopening the window.
  connect(rolling, &QMenu::aboutToShow, this, [this, one, all] {
    ui->tbPresentationHelper->setVisible(
        !kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("PresentationDir")).isEmpty());
    const bool media = !mediaFolder().isEmpty();
    one->setEnabled(media);
    all->setEnabled(media);
  });
  ui->tbPresentation->setMenu(rolling);
  ui->tbPresentation->setPopupMode(QToolButton::InstantPopup);

  auto *slotMenu = new QMenu(ui->tbPresentationHelper);
  const QString options = kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("PresentationOptions"));
  // The setting is a list parted by commas, with empty entries dropped and blanks trimmed:
  // "Front,,Back " gives Front and Back. The trimmed caption also becomes the file name in
  // PresentationSlotClick.
  for (const QString &caption : options.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    QAction *item = slotMenu->addAction(caption.trimmed());
    connect(item, &QAction::triggered, this, [this, caption] { PresentationSlotClick(caption.trimmed()); });
  }
  ui->tbPresentationHelper->setMenu(slotMenu);
  ui->tbPresentationHelper->setPopupMode(QToolButton::InstantPopup);
  // Set here as well because the check made when the first menu opens has not run yet.
  ui->tbPresentationHelper->setVisible(
      !kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("PresentationDir")).isEmpty());
}

void TQRStandardPreview::AddToRollingPicture() {
  const QString media = mediaFolder();
  if (media.isEmpty() || m_current == 0) {
    return;
  }
  const QDir folder(QDir(media).filePath(QStringLiteral("RollingPicture")));
  if (!QDir().mkpath(folder.path())) {
    showMessage(QRPrev_::tr("The folder \"%1\" could not be made.").arg(folder.path()));
    return;
  }
  const QImage picture = QRPrev_::slide(pageImage(m_current), QRPrev_::screenSize(), 4.0 / 3.0, Qt::white);
  // Named by the time down to the second, so the names sort in the order the pictures were added.
  // Two pictures added within the same second get the same name, and the later one replaces the
  // earlier.
  const QString file =
      folder.filePath(QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss")) + QStringLiteral(".bmp"));
  if (!picture.save(file, "BMP")) {
    showMessage(QRPrev_::tr("The picture \"%1\" could not be written.").arg(file));
  }
}

void TQRStandardPreview::AddAllPagesToRollingPicture() {
  using QRPrev_::tr;
  const QString media = mediaFolder();
  if (media.isEmpty() || PageCount() == 0) {
    return;
  }
  QDir folder(QDir(media).filePath(QStringLiteral("RollingPicture")));
  if (!QDir().mkpath(folder.path())) {
    showMessage(tr("The folder \"%1\" could not be made.").arg(folder.path()));
    return;
  }
  if (messageDlg(tr("Do you want to clear existing Pictures"), MsgType::Confirmation, YesNo) == Yes) {
    // Removes only files lying directly in the folder, hidden and system ones included; subfolders
    // are left alone. After a No the old pictures stay, except those whose numbered names are
    // written again below.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
      QFile::remove(entry.filePath());
    }
  }
  int width = QRPrev_::screenSize().width();
  int height = QRPrev_::screenSize().height();
  if (!ShowSelectReportResolution(width, height)) {
    return;
  }
  // Sizes of 0 or less become 1, which keeps the ratio below from dividing by zero. The ratio is
  // width over height, so at 1920 by 1080 it is about 1.78 and the pages are padded to the shape
  // of the chosen screen.
  const QSize size(std::max(1, width), std::max(1, height));
  const double ratio = double(size.width()) / std::max(1, size.height());
  // The pages are drawn from the preview's own store, which its painting reads too: the run stays
  // on this thread, the window painting and its Cancel heard after each picture.
  QString unwritten;
  runJobHere(pleaseWaitView(tr("Processing Rolling Pictures")), [&](ProgressSink &progress) {
    const int pages = PageCount();
    for (int page = 1; page <= pages; ++page) {
      progress.report(page - 1, pages, tr("Processing %1 of %2").arg(page).arg(pages));
      const QImage picture = QRPrev_::slide(pageImage(page), size, ratio, Qt::white);
      // Padded to five digits so that the order of names is the order of pages: page 7 is
      // 00007.bmp and comes before 00010.bmp.
      const QString file = folder.filePath(QStringLiteral("%1.bmp").arg(page, 5, 10, QLatin1Char('0')));
      if (!picture.save(file, "BMP")) {
        // Returning here ends only the job. The name is carried out so that the message appears
        // after the waiting window has closed.
        unwritten = file;
        return;
      }
      progress.report(page, pages);
      // Tested after the picture is written, so cancelling leaves whole files behind. The pictures
      // made so far are kept, and the show is still offered.
      if (progress.cancelled()) {
        break;
      }
    }
  });
  if (!unwritten.isEmpty()) {
    showMessage(tr("The picture \"%1\" could not be written.").arg(unwritten));
    return;
  }
  if (messageDlg(tr("Show Rolling Picture Show Now?"), MsgType::Confirmation, YesNo) == Yes) {
    listingScreens().PictureShowFromDirectory(folder.path(), QStringLiteral("MainMenu"));
  }
}

void TQRStandardPreview::PresentationSlotClick(const QString &caption) {
  using QRPrev_::tr;
  const QString folder = kivoIni().readString(QStringLiteral("Setup"), QStringLiteral("PresentationDir"));
  if (folder.isEmpty() || m_current == 0) {
    return;
  }
  if (messageDlg(tr("Save %1 into Presentations").arg(caption), MsgType::Confirmation, YesNo) != Yes) {
    return;
  }
  // Metafiles cannot be written here: the slot takes the page as a vector picture.
  const QString file = QDir(folder).filePath(caption + QStringLiteral(".svg"));
  QString error;
  // The exporter works on whole reports, so the page in view is put into a report of its own.
  report::PreparedReport one;
  one.pages.append(m_report->prepared.pages.at(m_current - 1));
  const QStringList files = report::exportReportToSvg(one, file, &error);
  if (files.isEmpty()) {
    showMessage(error);
    return;
  }
  // The page exporter numbers its files; a slot holds one picture under the slot's own name.
  QFile::remove(file);
  if (!QFile::rename(files.first(), file)) {
    showMessage(tr("The picture \"%1\" could not be written.").arg(file));
  }
}

void TQRStandardPreview::CreateBrandedImage() {
  using QRPrev_::tr;
  if (m_current == 0) {
    return;
  }
  const QImage picture = QRPrev_::slide(pageImage(m_current), QSize(120, 90), 4.0 / 3.0, QColor(0xC0, 0xC0, 0xC0));
  QString name = LastReportPicture();
  bool branded = false;
  if (!ShowReportThumbnail(picture, name, branded)) {
    return;
  }
  // A branded thumbnail goes to the reports folder with its own extension, another one to the
  // buttons folder as .bmp. Both hold BMP data, which is why the format is named when saving
  // instead of being taken from the extension.
  const QString folder = branded ? kivoIni().GetReportsDirFirst() : kivoIni().GetButtonsDir();
  // The name becomes part of a path, so one with a slash or two dots, which could lead out of the
  // folder, is turned down.
  if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QStringLiteral(".."))) {
    showMessage(tr("The thumbnail needs a plain name and a folder to go into."));
    return;
  }
  const QString file = QDir(folder).filePath(name + (branded ? QStringLiteral(".ThumbNail") : QStringLiteral(".bmp")));
  if (!QDir().mkpath(folder) || !picture.save(file, "BMP")) {
    showMessage(tr("The picture \"%1\" could not be written.").arg(file));
    return;
  }
  showMessage(file + tr(" Saved"));
}

// --- the presenter the report service calls ---

namespace QRPrev_ {

QString prepareFailure(const report::PrepareResult &prepared, const QString &fileName) {
  switch (prepared.status) {
  case report::PrepareResult::Status::Failed:
    return tr("The report \"%1\" could not be prepared: %2").arg(fileName, prepared.error);
  case report::PrepareResult::Status::Cancelled: return tr("The report was cancelled.");
  case report::PrepareResult::Status::Empty: return tr("The report \"%1\" has nothing to print.").arg(fileName);
  case report::PrepareResult::Status::Done: break;
  }
  return {};
}

// The window a preview belongs to: the modal window in front (Report Selection, the Gallery), else
// the active one. A preview that is not the modal window's own is held behind it, and no click
// reaches it, until that window closes; the active window alone is no guide, as it is none just
// after a question closes.
QWidget *previewOwner() {
  if (QWidget *modal = QApplication::activeModalWidget()) {
    return modal;
  }
  return QApplication::activeWindow();
}

// Shows a preview in front of its owner, with the focus.
void showInFront(TQRStandardPreview *preview) {
  preview->showMaximized();
  preview->raise();
  preview->activateWindow();
}

// What the report service calls once installReportPreview has run. The two preview calls return
// only after the window has closed, or earlier with a message when there is nothing to show;
// printReport works without showing a preview.
class Presenter final : public report::ReportPresenter {
public:
  report::ReportServiceResult previewReport(const QString &fileName, const report::ReportDefinition &definition,
                                            const report::ReportDataContext &data,
                                            const report::PrepareOptions &options) override {
    report::ReportServiceResult result;
    auto shared = std::make_shared<PreviewReport>();
    shared->setup = definition.page;
    shared->prepared.title = definition.page.title;
    // The window deletes itself on closing, and the user may close it while pages are still being
    // prepared. The guarded pointer then becomes null, so it is tested after each step that lets
    // events run.
    QPointer<TQRStandardPreview> preview = new TQRStandardPreview(shared, previewOwner());
    preview->setAttribute(Qt::WA_DeleteOnClose);
    shownPreview = preview;
    // Shown before the preparation starts, so the pages appear as they are made.
    showInFront(preview);
    const report::PrepareResult prepared = prepareIntoPreview(preview, definition, data, options);
    if (prepared.status != report::PrepareResult::Status::Done) {
      result.message = prepareFailure(prepared, fileName);
      if (preview) {
        preview->close();
      }
      return result;
    }
    if (preview) {
      // Waits until the window is destroyed. The loop is entered only while the window still
      // exists; for one already gone the signal would not come and the wait would not end.
      QEventLoop loop;
      QObject::connect(preview.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
      loop.exec();
    }
    result.done = true;
    return result;
  }

  report::ReportServiceResult printReport(const QString &fileName, const report::ReportDefinition &definition,
                                          const report::ReportDataContext &data,
                                          const report::PrepareOptions &options) override {
    report::ReportServiceResult result;
    const report::PrepareResult prepared = report::prepareReport(definition, data, options);
    if (prepared.status != report::PrepareResult::Status::Done) {
      result.message = prepareFailure(prepared, fileName);
      return result;
    }
    auto shared = std::make_shared<PreviewReport>();
    shared->setup = definition.page;
    // This window is never shown. It serves to reuse the printer setup and printing code of the
    // preview.
    TQRStandardPreview printing(shared);
    // Needed first, since PrintSetupClick and PrintClick both refuse a report that is not
    // finished.
    printing.SetFinished(prepared.report);
    if (printing.PrintSetupClick()) {
      printing.PrintClick();
      result.done = true;
    } else {
      result.message = tr("Printing was cancelled.");
    }
    return result;
  }

  report::ReportServiceResult previewPreparedFile(const QString &preparedFileName) override {
    report::ReportServiceResult result;
    const report::PreparedFileRead read = report::readPreparedReportFile(preparedFileName);
    if (!read.ok) {
      result.message = read.error;
      return result;
    }
    auto shared = std::make_shared<PreviewReport>();
    QPointer<TQRStandardPreview> preview = new TQRStandardPreview(shared, previewOwner());
    preview->setAttribute(Qt::WA_DeleteOnClose);
    shownPreview = preview;
    // There is nothing to prepare, so the window gets its whole report before it is shown.
    preview->SetFinished(read.report);
    showInFront(preview);
    QEventLoop loop;
    QObject::connect(preview.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    result.done = true;
    return result;
  }
};

// Answers the prompt sent by PrintSetupClick with the system's print dialog. The printer made here
// only carries values in and out of the dialog; nothing is printed on it, as PrintClick makes its
// own.
Answer printSetupForm(const Prompt &p, QWidget *parent) {
  QPrinter printer(QPrinter::HighResolution);
  const QString name = p.fields.value(QStringLiteral("printer")).toString();
  if (!name.isEmpty()) {
    printer.setPrinterName(name);
  }
  printer.setOutputFileName(p.fields.value(QStringLiteral("outputFile")).toString());
  printer.setCopyCount(p.fields.value(QStringLiteral("copies"), 1).toInt());
  QPrintDialog dialog(&printer, parent);
  dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
                    QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  // The limits go in before the range: without them, setFromTo would derive limits from the range
  // itself, and the user could not choose beyond it.
  dialog.setMinMax(p.fields.value(QStringLiteral("minimum"), 1).toInt(),
                   p.fields.value(QStringLiteral("maximum"), 1).toInt());
  dialog.setFromTo(p.fields.value(QStringLiteral("first"), 1).toInt(),
                   p.fields.value(QStringLiteral("last"), 1).toInt());
  Answer a;
  a.button = dialog.exec() == QDialog::Accepted ? Ok : Cancel;
  // Page numbers count only when the user picked a page range. For other choices both ends are
  // sent as 0, which PrintSetupClick reads as the whole report.
  const bool range = printer.printRange() == QPrinter::PageRange;
  a.fields = {{QStringLiteral("first"), range ? printer.fromPage() : 0},
              {QStringLiteral("last"), range ? printer.toPage() : 0},
              {QStringLiteral("copies"), printer.copyCount()},
              {QStringLiteral("printer"), printer.printerName()},
              {QStringLiteral("outputFile"), printer.outputFileName()}};
  return a;
}

// A preparation's progress into a preview: told to the runner and to the caller's own sink,
// cancelled by either, and by the preview closing.
class PreviewProgress final : public ProgressSink {
public:
  PreviewProgress(ProgressSink &runner, const QPointer<TQRStandardPreview> &preview, ProgressSink *chained)
      : m_runner(runner), m_preview(preview), m_chained(chained) {}
  void report(qint64 done, qint64 total, const QString &text) override {
    m_runner.report(done, total, text);
    if (m_chained) {
      m_chained->report(done, total, text);
    }
  }
  void setText(const QString &text) override {
    m_runner.setText(text);
    if (m_chained) {
      m_chained->setText(text);
    }
  }
  bool cancelled() const override {
    // Closing the preview makes the guarded pointer null, which counts as a cancel, so the
    // preparation does not go on for a window that is gone.
    return !m_preview || m_runner.cancelled() || (m_chained && m_chained->cancelled());
  }

private:
  ProgressSink &m_runner;
  // A reference to the caller's guarded pointer, which must outlive this object. In
  // prepareIntoPreview it does, as the job ends before the function returns.
  const QPointer<TQRStandardPreview> &m_preview;
  ProgressSink *m_chained;
};

}  // namespace QRPrev_

// Prepares a report while its pages appear in the window. It works on a copy of the options and
// puts its own callbacks in front of the caller's, so both hear of each page. The window may be
// closed meanwhile, so the callbacks test the guarded pointer before using it.
report::PrepareResult prepareIntoPreview(TQRStandardPreview *window, const report::ReportDefinition &definition,
                                         const report::ReportDataContext &data, const report::PrepareOptions &options) {
  const QPointer<TQRStandardPreview> preview = window;
  report::PrepareOptions run = options;
  // The caller's callback is captured from the original options, because the one in the copy is
  // being replaced. It is still called after the window has closed.
  run.pagePrepared = [preview, chained = options.pagePrepared](int index, const report::PreparedPage &page) {
    if (preview) {
      preview->AddPage(index, page);
    }
    if (chained) {
      chained(index, page);
    }
  };
  run.pageSpilled = [preview, chained = options.pageSpilled](int index, const report::PreparedPage &stored) {
    if (preview) {
      preview->PageStored(index, stored);
    }
    if (chained) {
      chained(index, stored);
    }
  };
  // The preparation walks the report's datasets, which belong to this thread's data modules: it
  // runs here, the preview painting its pages and taking the user's page turns at each report.
  report::PrepareResult prepared;
  JobView view;
  view.show = [preview](const ProgressState::Snapshot &now) {
    if (preview) {
      preview->ProgressUpdate(int(now.done));
    }
  };
  runJobHere(view, [&](ProgressSink &progress) {
    // Lives only as long as this job. The options point at it, so they must not be used for
    // another preparation afterwards.
    QRPrev_::PreviewProgress watched(progress, preview, options.progress);
    run.progress = &watched;
    prepared = report::prepareReport(definition, data, run);
  });
  // A cancelled or failed run leaves the window with the pages it has and still unfinished, so
  // printing stays disabled.
  if (prepared.status == report::PrepareResult::Status::Done && preview) {
    // Reporting 100 clears the bar and its percentage.
    preview->ProgressUpdate(100);
    preview->SetFinished(prepared.report);
  }
  // The pages are the preview's now: a copy here would hold the last ones in memory.
  prepared.report.pages.clear();
  return prepared;
}

TQRStandardPreview *OpenReportPreview() { return QRPrev_::shownPreview.data(); }

// Steps to the next page and from the last back to the first: with 5 pages, 5 is followed by 1. An
// empty report stays as it is, since ShowPage does nothing without pages.
void FlipRollingPage(TQRStandardPreview &preview) {
  preview.ShowPage(preview.CurrentPage() >= preview.PageCount() ? 1 : preview.CurrentPage() + 1);
  preview.setWindowTitle(QRPrev_::tr("Rolling Picture Display"));
}

void installReportPreview() {
  // Static because the service is handed a pointer to it, so it has to exist beyond this call.
  static QRPrev_::Presenter presenter;
  report::setReportPresenter(&presenter);
  // The name must match the kind PrintSetupClick puts in its prompt, as that is how the form is
  // found.
  registerPromptForm(QStringLiteral("TQRPrintSetup"), &QRPrev_::printSetupForm);
  registerSelectReportResolutionForm();
  registerReportThumbnailForm();
  registerOpenReportWithForm();
  registerDateRangeSelectorForm();
}

}  // namespace kivo

#include "moc_QRPrev.cpp"
