// The page model's derived sizes.
#include "richtext/PageModel.h"

#include <QMarginsF>
#include <QPageSize>

#include <algorithm>

namespace kivo {

QSizeF PageModel::textSize() const {
  return {std::max(0.0, points(paperWidth - marginLeft - marginRight)),
          std::max(0.0, points(paperHeight - marginTop - marginBottom))};
}

QPageLayout PageModel::pageLayout() const {
  // QPageLayout keeps the paper portrait and turns it; a landscape file gives the turned size.
  QSizeF size = paperSize();
  if (landscape && size.width() > size.height())
    size.transpose();
  const QPageSize pageSize(size, QPageSize::Point, QString(), QPageSize::FuzzyOrientationMatch);
  const QMarginsF margins(points(marginLeft), points(marginTop), points(marginRight), points(marginBottom));
  return QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins, QPageLayout::Point);
}

}  // namespace kivo
