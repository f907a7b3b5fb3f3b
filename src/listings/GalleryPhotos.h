// The Gallery's "Get Listing Photos" with its screens: the site choice and the download window.
//
//   GetListingPhotosClick(gallery, ListingList()->Ticks(), this);
#pragma once

#include "data/ListingPhotoDownload.h"

class QWidget;

namespace kivo {

TGetPhotosResult GetListingPhotosClick(T__dmGallery &gallery, const TGalleryTicks &ticks, QWidget *parent);

}  // namespace kivo
