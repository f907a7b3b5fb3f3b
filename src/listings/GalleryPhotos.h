// The Gallery's "Get Listing Photos" with its screens: the site choice, the download window and
// the listing photo check that links the arrived photos up.
//
//   GetListingPhotosClick(gallery, ListingList()->Ticks(), this);
#pragma once

#include "common/Progress.h"
#include "data/listings/GalleryPhotoCheck.h"
#include "data/listings/ListingPhotoDownload.h"

class QWidget;

namespace kivo {

// The screens of "Get Listing Photos": "Photo Get Options", the download window (the user starts
// and closes it) and, on "Link up Listings/Photos now?", RunListingPhotoCheck.
TGetPhotosHooks GalleryPhotoHooks(QWidget *parent);
TGetPhotosResult GetListingPhotosClick(T__dmGallery &gallery, const TGalleryTicks &ticks, QWidget *parent);

// "Check / Update Listing Photos": each listing's HasPhoto brought in line with its picture 1, on
// a worker thread under the please-wait window "Checking Listings Photos" (one step a listing, the
// Ref of each listing written shown, Cancel stops after the listing in hand).
TPhotoCheckResult RunListingPhotoCheck();

// A photo check's step over a job's progress: the rows done of `rows`, the status of a row written
// as the text, and whether to go on.
PhotoCheckStep PhotoCheckProgress(ProgressSink &progress, qint64 rows);

}  // namespace kivo
