// The eleven web sites listing photos are fetched from, and the download lists for the Gallery's
// "Get Listing Photos".
//
//   const QList<int> offered = OfferedPhotoSources(franchise);     // the dialog's sites
//   PhotoSourceContext ctx = PhotoSourceContextFromSettings();
//   QList<PhotoDownload> list = PhotoDownloadsFor(9, "00123", 5, ctx);
//   // http://<site 9's domain>/list_img/123/123_01.jpg  ->  <pictures>/00123.jpg, ...
//
// Each site's domain is a setting ([Gallery] PhotoSiteDomain0 .. PhotoSiteDomain10); a domain may
// carry its own "https://" and a ":port". The paths after the domain are the sites' own.
// A reference goes into a path percent-encoded and must be a plain picture name: one holding "/"
// or another character a file name cannot take gets no entries.
#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace kivo {

inline constexpr int kPhotoSourceCount = 11;

// The domain of site `source` (0 to 10): the setting, else the site's own default.
QString PhotoSourceDomain(int source);

// The sites offered to an office of the franchise (SYSTEM Franchise), in the dialog's order:
// every site when the franchise is empty; otherwise 0, 3, 4, the franchise's own (1 Brackley,
// 2 Thornell), 5, then 6 Ostwick, 7 Merrow, 9 Pennard, 10 Tessaly. Names in any case.
QList<int> OfferedPhotoSources(const QString &franchise);

struct PhotoSourceContext {
  QString picturesRoot;                                // with a trailing "/"
  QString halventFolder;                               // [Gallery] HalventPhotoGet
  QString recoAgency;                                  // [Gallery] RECOPhotoGet
  QString propertyStuffId;                             // [Gallery] PropertyStuffPhotoGet
  QString realEnzSubLocation = QStringLiteral("ILS");  // [Gallery] RealENZSubLocationPhotoGet
  bool customPhotos = false;                           // site 2: "_custom" pictures
  // Site 5: the listing's portal number (its RealENZNumber, else its Ref); empty when the listing
  // is not found or has neither.
  std::function<QString(const QString &ref)> portalNumber;
  // The domain of a site; empty: PhotoSourceDomain.
  std::function<QString(int source)> domain;
};

// The context from the settings (the portal number is the caller's).
PhotoSourceContext PhotoSourceContextFromSettings();

struct PhotoDownload {
  QString url;
  QString target;
  bool operator==(const PhotoDownload &) const = default;
};

// Site 2's folder for a reference: the leading letters, "/" and the two characters after them
// when more than four follow; else the letters and "/other". KT12345 -> KT/12, KT123 -> KT/other.
QString DecomposeKPXRef(const QString &ref);

// The downloads of one listing's photos 1 to `count` (site 6: three at most), in number order. The
// folders of the targets are created. No entries for a reference that is not a plain picture name.
QList<PhotoDownload> PhotoDownloadsFor(int source, const QString &ref, int count, const PhotoSourceContext &context);

}  // namespace kivo
