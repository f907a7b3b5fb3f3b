// The map provider's geocoding page without widgets: the settings naming the provider, the
// street number and name the page is filled with, the map image the page produced and how it is
// taken into the pictures folder.
//
// The page is somebody else's web site: the text found in it decides only which file under the
// provider's "maps/tmp/" folder is fetched, never the host, and that text must be a plain relative
// path. A map counts as taken only when its file arrived and decodes as a picture.
#pragma once

#include <QString>

#include <functional>

namespace kivo {

// A key of [Maps] in "kivo.ini", else the same key of the installation's defaults; the map
// services' hosts and keys live there rather than in the program.
QString ReadMapSetting(const QString &key);

// [Maps] MapZoneHost and MapZoneOrganisation of "kivo.ini", else of the installation's defaults.
struct MapZoneSettings {
  QString host;          // "https://..." without a trailing "/"
  QString organisation;  // the agency's number at the provider: digits only
};
MapZoneSettings ReadMapZoneSettings();

// The geocoding page: host + "/manual2geocodesp?organisation=" + organisation. Empty when the
// host is not an http or https address or the organisation is not all digits.
QString MapZoneGeocodePage(const MapZoneSettings &settings);

// The street number reduced to its digits ("12a" gives "12").
QString MapZoneStreetNumber(const QString &streetNumber);
// The street name lower-cased and cut at the first of " road", " street", " place", " avenue",
// " crescent", " drive", " lane", " terrace", " grove" (tried in that order) found anywhere in it.
QString MapZoneStreetName(const QString &street);

// The gauge shows for a progress report other than -1 and 0 (both mean finished).
inline bool MapZoneGaugeShown(int progress) { return progress != -1 && progress != 0; }

// The page's body offers a map.
bool MapZoneBodyHasMap(const QString &body);
// The map's path on the provider's host: "maps/tmp/" and the text after it up to the first
// double quote. Empty, with the reason in `problem`, when the body has no map or that text is not
// a plain relative path (letters, digits, "-", "_", ".", "/"; no "..", no "//").
QString MapZoneImagePath(const QString &body, QString *problem = nullptr);
// host + "/" + path.
QString MapZoneImageUrl(const MapZoneSettings &settings, const QString &path);
// The address names a PNG picture (".png" in any case).
bool MapZoneIsPng(const QString &imageUrl);

// Fetches one address into one file; true when the file was written. `message` gets the reason
// of a failure.
using MapZoneFetch = std::function<bool(const QString &source, const QString &target, QString *message)>;

// Takes the map at `imageUrl` into `target` (a ".jpg" file in the pictures folder). A PNG is
// fetched into a temporary file beside the target, converted to JPEG under the target's name and
// the temporary file removed; anything else is fetched to the target itself. True only when the
// target exists afterwards and decodes as a picture; on failure `message` says why and a target
// that does not decode is removed.
bool TakeMapZoneImage(const QString &imageUrl, const QString &target, const MapZoneFetch &fetch,
                      QString *message = nullptr);

// The file a map found through the provider is taken into: a new name in the pictures folder,
// "MAP" and a number ("MAP_" and a number on an office install), with ".jpg". Empty when there
// is no pictures folder or no free name.
QString NewMapZoneTarget();

}  // namespace kivo
