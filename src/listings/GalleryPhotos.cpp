#include "listings/GalleryPhotos.h"

#include "db/BDESupport.h"
#include "imaging/IProcessing.h"
#include "listings/PhotoGetOptions.h"
#include "ui/JobRunner.h"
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
  // The check reads and writes through tables of its own.
  TPhotoCheckResult result;
  runJob(pleaseWaitView(QStringLiteral("Checking Listings Photos")),
         [&](ProgressSink &progress) { result = CheckListingPhotos(PhotoCheckProgress(progress, listings)); });
  return result;
}

PhotoCheckStep PhotoCheckProgress(ProgressSink &progress, qint64 rows) {
  return [&progress, rows, done = qint64(0)](const QString &status) mutable {
    progress.report(++done, rows, status.isEmpty() ? QString() : status);
    return !progress.cancelled();
  };
}

}  // namespace kivo
