// A listing's map without widgets: where the flag sits on the map, the map drawn with the large
// flag (for reports), the web map addresses and the geocoding that places the listing in Google
// Earth through a KML file.
//
// The geocoder's reply comes from outside: it must hold four comma-separated values whose third
// and fourth are coordinates, else the lookup is an error and no KML is written. The service key
// is a setting, sent only in the request: never logged, never put on the clipboard.
#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class QMimeData;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kivo {

// --- The flag (positions in thousandths of the map's width and height) ---

struct FlagPosition {
  int posX = 0;
  int posY = 0;
};
// A drop at `drop` inside a map control of `mapSize`: x * 1000 div width, y * 1000 div height.
FlagPosition FlagPositionFromDrop(QPoint drop, QSize mapSize);
// The small flag's top left over a map at `mapRect` (its tip 5 pixels right of the flag's left
// edge and 5 pixels above its bottom edge).
QPoint SmallFlagTopLeft(const FlagPosition &position, const QRect &mapRect, int flagHeight);
// The small flag's top left after a drop at `drop` inside the map.
QPoint SmallFlagTopLeftAtDrop(QPoint drop, const QRect &mapRect, int flagHeight);
// The large flag's top left on a rendered map of `bitmapSize` (its tip 9 pixels in).
QPoint LargeFlagTopLeft(const FlagPosition &position, QSize bitmapSize, int flagHeight);

// The flag's drag data: only the kind below, so nothing else dropped on the map reads as the flag.
QMimeData *NewMapFlagMimeData();
// A drag the map takes: data of the flag's kind that, when the drag began in this program, began
// on `flag` (a drag from outside the program has no source). Files, text, pictures and another
// map's flag are refused.
bool IsMapFlagDrag(const QMimeData *data, const QObject *source, const QObject *flag);

// The map picture `mapName` (its ".bmp", else its ".jpg" in the pictures folder) with the large
// flag drawn in when a position is given. False, with a 4 x 4 picture, when there is no map file
// or it cannot be read.
bool RenderMapWithFlag(const QString &mapName, const std::optional<FlagPosition> &position, const QImage &largeFlag,
                       QImage &rendered);
// The rendered map written as a bitmap to `target` (empty: "LastMap.bmp" in the pictures folder).
// An existing target is deleted first; when that fails the user is warned ("Warning could not
// delete : " and the file) and the old file stays. Nothing is written when there is no map.
// True when a file was written.
bool SaveMapWithFlag(const QString &mapName, const std::optional<FlagPosition> &position, const QImage &largeFlag,
                     const QString &target = QString());

// --- Web map services ([Maps] in the settings) ---

struct MapServiceSettings {
  QString webMapHost;     // WebMapHost: the web map service (search and geocoding)
  QString publisherHost;  // MapPublisherHost: the "Useful Links" label's address, without "http://"
  QString postCodeHost;   // PostCodeHost: the postal service's site
  QString earthDownload;  // GoogleEarthDownload: where Google Earth can be had
  QString geocodeKey;     // GeocodeKey: the geocoding service's key
};
MapServiceSettings ReadMapServiceSettings();

// Form encoding of one query value: unreserved characters kept, a blank as "+", anything else
// percent-encoded from UTF-8.
QString FormEncodeQueryValue(const QString &value);
// The web map search: host + "/maps?f=q&hl=en&q=" + the address followed by " NZ", encoded.
QString WebMapSearchUrl(const MapServiceSettings &settings, const QString &address);
// The post-code finder page.
QString PostCodeFinderUrl(const MapServiceSettings &settings);
// The address text geocoded for Google Earth: the address followed by ", New Zealand".
QString GoogleEarthAddressText(const QString &address);
// host + "/maps/geo?q=" + encoded address + "&output=csv", then "&key=" + the encoded key when
// `withKey` (the address shown or copied is built without it).
QString GeocodeRequestUrl(const MapServiceSettings &settings, const QString &addressText, bool withKey);

struct GeocodeResult {
  QString latitude;   // as received (trimmed)
  QString longitude;  // as received (trimmed)
};
// Reads "status,accuracy,latitude,longitude". Nullopt, with the reason in `problem`, for fewer
// than four values or coordinates that are not numbers within range.
std::optional<GeocodeResult> ParseGeocodeReply(const QByteArray &reply, QString *problem = nullptr);

// The 18 lines of the placemark file (each ending in "\n"); Ref and address XML-escaped.
QString ListingKml(const QString &ref, const GeocodeResult &where, const QString &addressText);
// "Vendara.kml" in the user's temporary folder.
QString ListingKmlFileName();
// Writes the file whole; false when it cannot be written.
bool WriteListingKml(const QString &fileName, const QString &ref, const GeocodeResult &where,
                     const QString &addressText);

// --- The geocoding request (asynchronous, with a time-out and cancel) ---

class GeocodeLookup : public QObject {
  Q_OBJECT
public:
  explicit GeocodeLookup(QObject *parent = nullptr);
  ~GeocodeLookup() override;

  void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
  // Starts the request (a running one is cancelled first). Only http and https addresses.
  void start(const QString &requestUrl);
  void cancel();
  bool isRunning() const { return m_reply != nullptr; }

  // Runs start() and waits in a local event loop until it finishes; cancel() may be called
  // meanwhile (from a button). The result or nullopt with `problem`.
  std::optional<GeocodeResult> run(const QString &requestUrl, QString *problem);

Q_SIGNALS:
  // Exactly once per start: the coordinates, or nullopt and the reason.
  void finished(const std::optional<kivo::GeocodeResult> &result, const QString &problem);

private:
  void done(const std::optional<GeocodeResult> &result, const QString &problem);

  QNetworkAccessManager *m_net = nullptr;
  QNetworkReply *m_reply = nullptr;
  QTimer *m_timer = nullptr;
  int m_timeoutMs = 20000;
};

}  // namespace kivo
