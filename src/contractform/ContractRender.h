// Drawing contract pages in millimetres, never scaled to fit: on the screen, into a PDF and onto the
// printer, where the printing offsets move every object and the scan of the printed form is left out.
//
//   ContractRenderOptions screen;                        // scan shown, overflowing text marked
//   const QImage image = RenderContractPageImage(form.pages[1], 96, screen);
//   WriteContractPdf(form, "contract.pdf", {}, &error);  // every page as printed
//   QPrinter printer(QPrinter::HighResolution);
//   PrintContractPage(form, 2, printer, 3.5, -2.0, &error);   // job "Contract Page 2"
#pragma once

#include "contractform/ContractForm.h"

#include <QImage>
#include <QList>
#include <QString>

class QPainter;
class QPrinter;
class QPagedPaintDevice;

namespace kivo {

struct ContractRenderOptions {
  bool printing = false;       // objects named "NO" hidden, the scan never drawn, no overflow marks
  bool showBackground = true;  // on the screen: the scan under the objects
  bool markOverflow = true;    // on the screen: text that does not fit its rectangle is marked red
  double offsetX = 0;          // millimetres added to every position: right
  double offsetY = 0;          // and down
  static ContractRenderOptions forPrinting(double x = 0, double y = 0) {
    ContractRenderOptions o;
    o.printing = true;
    o.showBackground = false;
    o.markOverflow = false;
    o.offsetX = x;
    o.offsetY = y;
    return o;
  }
};

// The print job's name for one page: "Contract Page " and the number.
QString ContractPrintJobName(int pageNumber);

// Whether the object's text needs more room than its rectangle gives.
bool ContractTextOverflows(const TWPFObject &object);

// Draws the page with its top-left corner at the painter's origin, `dotsPerMm` device pixels to the
// millimetre. The painter's device must report the same resolution (fonts are sized by it).
void RenderContractPage(QPainter &painter, const TWPFPage &page, double dotsPerMm,
                        const ContractRenderOptions &options);

// The page drawn on white at `dpi`.
QImage RenderContractPageImage(const TWPFPage &page, double dpi, const ContractRenderOptions &options);

// The pages (1-based numbers; empty: all) as printed, one PDF page each of the page's own size;
// written in one step. False with `error` when the pages are wrong or the file cannot be written.
bool WriteContractPdf(const TWPForm &form, const QString &fileName, const QList<int> &pageNumbers,
                      QString *error = nullptr,
                      const ContractRenderOptions &options = ContractRenderOptions::forPrinting());

// Prints one page (1-based) as its own job "Contract Page N" on the whole sheet, origin at the
// paper's corner, moved by the offsets in millimetres. False with `error` when the form has no such
// page or the printer cannot start.
bool PrintContractPage(const TWPForm &form, int pageNumber, QPrinter &printer, double offsetX, double offsetY,
                       QString *error = nullptr);

}  // namespace kivo
