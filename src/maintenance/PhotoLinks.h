// Photo links brought in line after pictures were restored from a photo transfer.
//
//   TPicturesFolder store;
//   const TLinkResult done = LinkRestoredPhotos(restoredFiles, store);
//
// For each restored file its base name (no folder, either separator, no extension) is taken as a
// reference: a listing with that Ref gets HasPhoto = whether its picture 1 exists, and its
// property a present picture; a sale with that Ref gets a present picture and shares it with its
// property. Names longer than LISTINGS.Ref are passed over. References match without regard to
// case (archives keep their names in lower case).
#pragma once

#include "data/listings/PictureStore.h"

#include <QString>
#include <QStringList>

namespace kivo {

struct TLinkResult {
  int Names = 0;     // distinct base names looked at
  int Listings = 0;  // listings written
  int Sales = 0;     // sales written
  int Properties = 0;
};

// "c:\pics1\pic2\AB12.jpg" and "/pics/pic2/AB12.jpg" give "AB12".
QString PictureBaseName(const QString &path);

TLinkResult LinkRestoredPhotos(const QStringList &files, TPictureStore &store);

}  // namespace kivo
