// The photo checks that bring LISTINGS.HasPhoto and the sales' and properties' Picture names in
// line with the files of the pictures folder, run before the Gallery narrows to rows with photos
// (the setting [Gallery] AutoUpdatePhotos, "1" by default) and from System Maintenance.
//
//   const TPhotoCheckResult sales = CheckSalesPhotos(step);     // first the sales...
//   const TPhotoCheckResult listings = CheckListingPhotos(step);  // ...then the listings
//
// A name counts as present when picture 1 of it exists in the pictures folder (".bmp" or ".jpg",
// any case); an empty name never does. A check that would judge every row by a folder it cannot
// see changes nothing and says why (`Refused`): the sales check needs a readable folder holding
// at least one picture, the listing check a readable folder. Rows are written one at a time through the plain tables
// (the listing rules do not run: only HasPhoto or Picture changes); the sales check writes a Picture only while
// the row still holds what it read, so a change made elsewhere meanwhile stays. `step` is called after each row with
// the status line of the row just done (empty when nothing changed); false stops the check.
#pragma once

#include "data/listings/PictureStore.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kivo {

struct TPhotoCheckResult {
  int Rows = 0;     // rows looked at
  int Updated = 0;  // rows written
  bool Cancelled = false;
  QStringList Messages;  // "<Ref> required updating", one per listing written
  bool Refused = false;  // nothing was looked at: the pictures folder cannot be trusted
  QString Reason;        // why, for the user
};

using PhotoCheckStep = std::function<bool(const QString &status)>;

// Each listing's HasPhoto becomes whether picture 1 of its Ref exists; rewritten when that differs
// or HasPhoto is empty.
TPhotoCheckResult CheckListingPhotos(const PhotoCheckStep &step = {});
TPhotoCheckResult CheckListingPhotos(TPictureStore &store, const PhotoCheckStep &step = {});

// Each sale's Picture names an existing picture: when it does not, it becomes the sale's Ref when
// that has one, else empty. Then the sale and its property share a present picture: a property
// without one takes the sale's, a sale without one takes the property's.
TPhotoCheckResult CheckSalesPhotos(const PhotoCheckStep &step = {});
TPhotoCheckResult CheckSalesPhotos(TPictureStore &store, const PhotoCheckStep &step = {});

// Whether the Gallery runs both checks before narrowing to rows with photos.
bool AutoUpdatePhotos();

}  // namespace kivo
