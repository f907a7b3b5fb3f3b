// Printing rich-text documents page by page onto a printer or PDF writer: the document's own paper
// and margins, the body flowing over as many pages as it needs, the header and footer on each
// (the first page's own when the document has them). Several documents make one job, each
// starting on a new page; the screen's page view counts pages the same way.
//
//   QPdfWriter pdf(file);                 // or a QPrinter
//   RichPrintJob job(pdf);
//   job.Print(letter1); job.Print(letter2);
//   job.Finish();
#pragma once

#include "richtext/RichDocument.h"

#include <QPainter>

class QPagedPaintDevice;

namespace kivo {

class RichPrintJob {
public:
  explicit RichPrintJob(QPagedPaintDevice &device);
  ~RichPrintJob();
  RichPrintJob(const RichPrintJob &) = delete;
  RichPrintJob &operator=(const RichPrintJob &) = delete;
  // Prints one document from a new page (after the first); false when the device failed.
  bool Print(const RichDocument &doc);
  // Ends the job; false when any page failed.
  bool Finish();
  int Pages() const { return m_pages; }

private:
  QPagedPaintDevice &m_device;
  QPainter m_painter;
  bool m_started = false;
  bool m_failed = false;
  int m_pages = 0;
};

// The number of pages the document's body fills on its paper.
int RichPageCount(const RichDocument &doc);

}  // namespace kivo
