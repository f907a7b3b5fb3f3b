// A prepared page as a picture: the page drawn on white at a resolution, and the small picture
// the report catalogue's grid shows for a report (its first page scaled into 120 x 90 and padded
// to 4:3 on light grey), without any window.
//
//   const QImage page = renderPageImage(prepared.pages.first(), 50);
//   reportThumbnail(prepared.pages.first()).save(folder + picture + ".jpg", "JPG", 90);
#pragma once

#include "report/PreparedPages.h"

#include <QImage>

namespace kivo::report {

// The page drawn on white at `dotsPerInch` (antialiased), its size the page's at that resolution.
QImage renderPageImage(const PreparedPage &page, double dotsPerInch);

// The grid picture of a report whose first page is `page`: drawn at 96 dots per inch, scaled
// into 120 x 90 keeping its shape and padded to 4:3 with grey (#C0C0C0).
QImage reportThumbnail(const PreparedPage &page);

}  // namespace kivo::report
