// Printing rich-text documents page by page.
#include "richtext/RichPrint.h"

#include "richtext/BlockUnits.h"
#include "richtext/MergeFields.h"
#include "richtext/ParagraphBorders.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QImage>
#include <QPagedPaintDevice>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

namespace kivo {

namespace RichPrint_ {

// A copy of one part laid out `width` device pixels wide on the device, merge fields showing
// their values; in pages `height` pixels high when one is given. Laid out once: the size is
// set after every change, in one step (a width then a height would lay the whole text out
// twice).
std::unique_ptr<QTextDocument> laidOut(const QTextDocument &part, QPaintDevice *device, double width,
                                       double height = 0) {
  std::unique_ptr<QTextDocument> copy = cloneTextDocument(part);
  // The copy takes the part's page size (an editor's width): with it, each change below would
  // lay the text out anew. Without one nothing is laid out until the size is set at the end.
  copy->setPageSize(QSizeF());
  // Indents, spacing and tab stops in the device's own units (the copy holds points).
  setBlockUnits(*copy, blockUnitsFor(*device));
  copy->documentLayout()->setPaintDevice(device);
  copy->setDocumentMargin(0);
  // Fields print as text in their own format: what they show (their value once merged), with the
  // line breaks of a value kept.
  QHash<QString, QString> shown;
  for (QTextBlock b = copy->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (isMergeField(it.fragment().charFormat()))
        shown.insert(mergeFieldName(it.fragment().charFormat()),
                     mergeFieldDisplayText(it.fragment().charFormat(), insertPointsShown(&part)));
  replaceMergeFields(copy.get(), [&shown](const QString &name) { return std::optional<QString>(shown.value(name)); });
  if (height > 0)
    copy->setPageSize(QSizeF(width, height));
  else
    copy->setTextWidth(width);
  return copy;
}

void drawAt(QPainter &painter, QTextDocument &doc, const QPointF &at, const QRectF &clip, double devicePerPoint) {
  painter.save();
  painter.translate(at);
  doc.drawContents(&painter, clip);
  // Borders stand outside the text, in the margins beside it; only the page's top and bottom cut them.
  const QRectF beside =
      clip.isEmpty() ? QRectF() : QRectF(-at.x(), clip.top(), 2 * at.x() + clip.width(), clip.height());
  if (!beside.isEmpty())
    painter.setClipRect(beside);
  drawParagraphBorders(painter, doc, beside, devicePerPoint);
  painter.restore();
}

}  // namespace RichPrint_

RichPrintJob::RichPrintJob(QPagedPaintDevice &device) : m_device(device) {}

RichPrintJob::~RichPrintJob() { Finish(); }

bool RichPrintJob::Print(const RichDocument &doc) {
  if (m_failed)
    return false;
  // The paper is laid out from its corner: the margins are the document's, not the device's.
  QPageLayout layout = doc.page.pageLayout();
  layout.setMode(QPageLayout::FullPageMode);
  m_device.setPageLayout(layout);
  if (!m_started) {
    if (!m_painter.begin(&m_device)) {
      m_failed = true;
      return false;
    }
    m_started = true;
  } else if (!m_device.newPage()) {
    m_failed = true;
    return false;
  }
  const double scale = m_device.logicalDpiY() / 72.0;
  const double scaleX = m_device.logicalDpiX() / 72.0;
  const PageModel &page = doc.page;
  const double width = page.textSize().width() * scaleX;
  const double height = std::max(1.0, page.textSize().height() * scale);
  std::unique_ptr<QTextDocument> body = RichPrint_::laidOut(*doc.body(), &m_device, width, height);
  const int pages = std::max(1, body->pageCount());
  const QPointF origin(PageModel::points(page.marginLeft) * scaleX, PageModel::points(page.marginTop) * scale);
  for (int i = 0; i < pages; ++i) {
    if (i > 0 && !m_device.newPage()) {
      m_failed = true;
      return false;
    }
    const bool first = i == 0 && page.titlePage;
    const QTextDocument *header = first ? doc.firstPageHeader() : doc.header();
    const QTextDocument *footer = first ? doc.firstPageFooter() : doc.footer();
    if (header) {
      std::unique_ptr<QTextDocument> h = RichPrint_::laidOut(*header, &m_device, width);
      RichPrint_::drawAt(m_painter, *h, QPointF(origin.x(), PageModel::points(page.headerDistance) * scale), QRectF(),
                         scaleX);
    }
    if (footer) {
      std::unique_ptr<QTextDocument> f = RichPrint_::laidOut(*footer, &m_device, width);
      const double bottom = PageModel::points(page.paperHeight - page.footerDistance) * scale;
      RichPrint_::drawAt(m_painter, *f, QPointF(origin.x(), bottom - f->size().height()), QRectF(), scaleX);
    }
    const QRectF clip(0, i * height, width, height);
    RichPrint_::drawAt(m_painter, *body, origin - QPointF(0, clip.top()), clip, scaleX);
    ++m_pages;
  }
  return true;
}

bool RichPrintJob::Finish() {
  if (m_started && m_painter.isActive())
    m_painter.end();
  return !m_failed;
}

int RichPageCount(const RichDocument &doc) {
  // Laid out at 1200 dots an inch, as a printer would, so the screen and the paper agree.
  QImage device(1, 1, QImage::Format_Mono);
  device.setDotsPerMeterX(47244);
  device.setDotsPerMeterY(47244);
  const double scale = device.logicalDpiY() / 72.0;
  const double width = doc.page.textSize().width() * device.logicalDpiX() / 72.0;
  std::unique_ptr<QTextDocument> body =
      RichPrint_::laidOut(*doc.body(), &device, width, std::max(1.0, doc.page.textSize().height() * scale));
  return std::max(1, body->pageCount());
}

}  // namespace kivo
