#include "listings/GalleryPhotos.h"

#include "db/BDESupport.h"
#include "imaging/IProcessing.h"
#include "listings/PhotoGetOptions.h"
#include "ui/PleaseWaitCancel.h"
#include "ui/webget.h"

namespace kivo {

TGetPhotosHooks GalleryPhotoHooks(QWidget *parent) {
  TGetPhotosHooks hooks;
  hooks.chooseSource = [parent](int &count) { return ShowPhotoGetOptions(count, parent); };
  hooks.download = [](const QStringList &sources, const QStringList &targets) {
    // Not started at once and without redirects: the user starts the list and closes the window.
    // A picture present as a bitmap gives way to the new JPEG.
    for (const WebGetResult &result : WebGetFiles(sources, targets, false, false))
      if (result.ok)
        DropPictureReplacedBy(result.target);
  };
  hooks.linkUpPhotos = [] { RunListingPhotoCheck(); };
  return hooks;
}

TGetPhotosResult GetListingPhotosClick(T__dmGallery &gallery, const TGalleryTicks &ticks, QWidget *parent) {
  return GetListingPhotos(gallery, ticks, GalleryPhotoHooks(parent));
}

TPhotoCheckResult RunListingPhotoCheck() {
  const int listings =
      db::OpenQueryField(QStringLiteral("select count(*) from LISTINGS"), QStringLiteral("KIVO")).toInt();
  PleaseWaitCancelInitialise(QStringLiteral("Checking Listings Photos"), listings);
  try {
    const TPhotoCheckResult result = CheckListingPhotos([](const QString &status) {
      if (!status.isEmpty())
        fPleaseWaitCancel->SetStatus(status);
      PleaseWaitCancelStep();
      return !fPleaseWaitCancel->Cancelled();
    });
    PleaseWaitCancelFinalise();
    return result;
  } catch (...) {
    PleaseWaitCancelFinalise();
    throw;
  }
}

}  // namespace kivo
