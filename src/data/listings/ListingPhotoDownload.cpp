/*
 * Asks which web site to use, turns the ticked listings into two parallel lists of addresses and
 * local files, and passes these to the download hook. Screens come in through hooks, and a missing
 * site chooser counts as a cancel. Settings a site depends on are checked before any listing is
 * read, so an incomplete setup ends early with a message. For site 5 the address builder calls
 * back into the gallery's Listings table to find each listing's number.
 */
#include "data/listings/ListingPhotoDownload.h"

#include "common/Dialogs.h"
#include "data/listings/GalleryDS.h"
#include "data/listings/ListingPhotoSources.h"
#include "imaging/IProcessing.h"

#include "db/DbError.h"

namespace kivo {

namespace ListingPhotoDownload {

// Site 5's number of a listing: its RealENZNumber, else its Ref; empty when not found.
QString portalNumber(T__dmGallery &g, const QString &ref) {
  try {
    if (!g.Listings.isActive())
      g.Listings.open();
    if (!g.Listings.locate(QStringLiteral("Ref"), ref))
      return QString();
    // A null or zero number counts as not entered, and the Ref is used instead.
    const db::Field number = g.Listings.field(QStringLiteral("RealENZNumber"));
    if (!number.isNull() && number.asInteger() != 0)
      return number.asString();
    return g.Listings.field(QStringLiteral("Ref")).asString().trimmed();
  } catch (const db::DbError &) {
    return QString();
  }
}

}  // namespace ListingPhotoDownload

TGetPhotosResult GetListingPhotos(T__dmGallery &g, const TGalleryTicks &ticks, const TGetPhotosHooks &hooks) {
  TGetPhotosResult result;
  if (ticks.Listings.isEmpty()) {
    showMessage(QStringLiteral("You need to select atleast one listing"));
    return result;
  }
  // The chooser receives this by reference and may change it; 5 is the starting value.
  int count = 5;
  const int source = hooks.chooseSource ? hooks.chooseSource(count) : -1;
  if (source < 0 || source >= kPhotoSourceCount)
    return result;
  result.source = source;

  PhotoSourceContext context = PhotoSourceContextFromSettings();
  context.domain = hooks.domain;
  const auto unset = [](const char *key) {
    showMessage(QLatin1String(key) + QStringLiteral(" is not Set in IniSettings in System Maintence under Web"));
  };
  // The comma operator shows the message and then returns the result, which already holds the
  // chosen source but has empty lists.
  if (source == 0 && context.halventFolder.isEmpty())
    return unset("HalventPhotoGet"), result;
  if (source == 3 && context.recoAgency.isEmpty())
    return unset("RECOPhotoGet"), result;
  if (source == 4 && context.propertyStuffId.isEmpty())
    return unset("PropertyStuffPhotoGet"), result;
  if (source == 5) {
    const QString domain = hooks.domain ? hooks.domain(5) : PhotoSourceDomain(5);
    messageDlg(QStringLiteral("Reminder\nTo download photos from ") + domain +
                   QStringLiteral(" you need to specify the RealENZ internet listing number in Listing Enquiry"),
               MsgType::Information, Ok);
    // The lambda refers to the gallery by reference, which holds because the context lives no
    // longer than this call.
    context.portalNumber = [&g](const QString &ref) { return ListingPhotoDownload::portalNumber(g, ref); };
  }
  if (source == 2)
    context.customPhotos = confirm(QStringLiteral("Get Custom Photos (these may be larger and better quality)"));

  QStringList refs;
  TGalleryWalk walk;
  walk.Code = QStringLiteral("GETFIELD");
  walk.Parameter = QStringLiteral("REF");
  walk.Values = &refs;
  // Only the listing ticks are passed on; the walk puts the references into `refs` through
  // walk.Values.
  ProcessSelectedRows(g, TGalleryTicks{ticks.Listings, {}}, walk);

  for (const QString &raw : refs) {
    const QString ref = raw.trimmed();
    if (ref.isEmpty())
      continue;
    // The reference becomes part of a local file name, so an unsuitable one is set aside and the
    // other listings continue.
    if (!IsSafePictureName(ref)) {
      result.refused << ref;
      continue;
    }
    for (const PhotoDownload &d : PhotoDownloadsFor(source, ref, count, context)) {
      result.sources << d.url;
      result.targets << d.target;
    }
  }
  if (!result.refused.isEmpty())
    showMessage(QStringLiteral("These references cannot name a picture file, so their photos were not fetched:\n") +
                result.refused.join(u'\n'));
  if (hooks.download && !result.sources.isEmpty()) {
    hooks.download(result.sources, result.targets);
    // This records that the hook was called, not that the files arrived.
    result.downloaded = true;
  }
  // The question comes even when nothing was downloaded, for instance when all references were
  // refused.
  if (confirm(QStringLiteral("Link up Listings/Photos now?"))) {
    if (hooks.linkUpPhotos)
      hooks.linkUpPhotos();
    else
      showMessage(QStringLiteral("Check / Update Listing Photos is not available in this version yet."));
  }
  return result;
}

}  // namespace kivo
