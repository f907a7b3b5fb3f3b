#include "listings/GalleryPhotos.h"

#include "listings/PhotoGetOptions.h"
#include "ui/webget.h"

namespace kivo {

TGetPhotosResult GetListingPhotosClick(T__dmGallery &gallery, const TGalleryTicks &ticks, QWidget *parent) {
  TGetPhotosHooks hooks;
  hooks.chooseSource = [parent](int &count) { return ShowPhotoGetOptions(count, parent); };
  hooks.download = [](const QStringList &sources, const QStringList &targets) {
    // Not started at once and without redirects: the user starts the list and closes the window.
    WebGetFiles(sources, targets, false, false);
  };
  return GetListingPhotos(gallery, ticks, hooks);
}

}  // namespace kivo
