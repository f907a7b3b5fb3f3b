// The Gallery's "Get Listing Photos": the ticked listings' photos fetched from the chosen web site
// into the pictures folder.
//
//   TGetPhotosHooks hooks;   // the screens: site choice, download window, photo link-up
//   GetListingPhotos(*dmGallery(), ticks, hooks);
#pragma once

#include "data/listings/GalleryBatch.h"

#include <QStringList>

#include <functional>

namespace kivo {

class T__dmGallery;

struct TGetPhotosHooks {
  // The site's number (-1: cancelled) and the number of photos.
  std::function<int(int &count)> chooseSource;
  // The download window with the two lists (not started at once; the user starts and closes it).
  std::function<void(const QStringList &sources, const QStringList &targets)> download;
  // System Maintenance's "Check / Update Listing Photos". Empty: not in this version.
  std::function<void()> linkUpPhotos;
  // The domain of a site; empty: the setting.
  std::function<QString(int source)> domain;
};

struct TGetPhotosResult {
  int source = -1;
  QStringList sources;  // addresses, in tick order then photo order
  QStringList targets;  // the local files they go into
  QStringList refused;  // references that cannot name a picture file
  bool downloaded = false;
};

TGetPhotosResult GetListingPhotos(T__dmGallery &gallery, const TGalleryTicks &ticks, const TGetPhotosHooks &hooks);

}  // namespace kivo
