// The page a rich-text document is laid out on: paper, margins, header and footer distances and
// orientation, in twips (1/1440 inch) as the files keep them.
#pragma once

#include <QPageLayout>
#include <QSizeF>

namespace kivo {

struct PageModel {
  // A file that names none of these gets the rich-text format's own defaults (US Letter).
  int paperWidth = 12240;
  int paperHeight = 15840;
  int marginLeft = 1800;
  int marginRight = 1800;
  int marginTop = 1440;
  int marginBottom = 1440;
  int headerDistance = 720;  // from the top edge of the paper to the header's top
  int footerDistance = 720;  // from the bottom edge of the paper to the footer's bottom
  bool landscape = false;    // the paper size is given as it lies
  bool titlePage = false;    // the first page has its own header and footer
  int defaultTab = 720;      // distance between the default tab stops

  bool operator==(const PageModel &) const = default;

  static constexpr double kTwipsPerPoint = 20.0;
  static double points(int twips) { return twips / kTwipsPerPoint; }

  // The paper and the area inside the margins, in points.
  QSizeF paperSize() const { return {points(paperWidth), points(paperHeight)}; }
  QSizeF textSize() const;
  // The same page for printing and PDF output.
  QPageLayout pageLayout() const;
};

}  // namespace kivo
