/*
 * Routes each picture date question to the hook given to Reset or, without one, to a gallery
 * module made on demand.
 */
#include "listings/ExportPhotoOnline.h"

#include "data/listings/GalleryDS.h"

namespace kivo {

TExportPhotoOnline::TExportPhotoOnline() = default;
TExportPhotoOnline::~TExportPhotoOnline() = default;

void TExportPhotoOnline::Reset(const QString &profileName, Hook hook) {
  profileName_ = profileName;
  hook_ = std::move(hook);
}

QDateTime TExportPhotoOnline::Since(const QString &ref, int n) {
  if (hook_)
    return hook_(ref, n);
  // Kept for later calls, since Reset leaves it in place.
  if (!own_)
    own_ = std::make_unique<T__dmGallery>();
  return own_->PhotoOnlineSince(profileName_, ref, n);
}

}  // namespace kivo
