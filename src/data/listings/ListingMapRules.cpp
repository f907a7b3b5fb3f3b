// A listing's map: flag positions, the map rendered with the flag, web map addresses, geocoding.
#include "data/listings/ListingMapRules.h"

#include "common/Dialogs.h"
#include "common/KivoINIFile.h"
#include "data/listings/MapZoneRules.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QTimer>
#include <QUrl>

namespace kivo {

namespace listingmaprules {

// Cuts blanks and trailing slashes because the URL builders append paths that begin with "/". An
// empty setting stays empty, and GeocodeLookup::start then refuses the address for having no
// scheme.
QString hostOf(const QString &key) {
  QString host = ReadMapSetting(key).trimmed();
  while (host.endsWith(u'/'))
    host.chop(1);
  return host;
}

// The limit itself is allowed. "nan" and "inf" may parse as numbers, but fail the range
// comparisons.
bool coordinate(const QString &text, double limit) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok && value >= -limit && value <= limit;
}

}  // namespace listingmaprules

// Positions are thousandths of the map's size, so they hold at any display size: a drop at x 150
// on a map 400 wide gives 375. A side of zero length is skipped to avoid dividing by zero.
FlagPosition FlagPositionFromDrop(QPoint drop, QSize mapSize) {
  FlagPosition p;
  if (mapSize.width() > 0)
    p.posX = drop.x() * 1000 / mapSize.width();
  if (mapSize.height() > 0)
    p.posY = drop.y() * 1000 / mapSize.height();
  return p;
}

// The marked spot lies 5 pixels in from the flag's left edge and 5 up from its bottom. With posX
// 375, a map 400 wide and left 10, the flag's left is 150 + 10 - 5 = 155.
QPoint SmallFlagTopLeft(const FlagPosition &position, const QRect &mapRect, int flagHeight) {
  return {position.posX * mapRect.width() / 1000 + mapRect.left() - 5,
          position.posY * mapRect.height() / 1000 + mapRect.top() - flagHeight + 5};
}

// Works from the drop pixel itself, as going through thousandths can shift the flag: x 151 of 400
// becomes 377, which comes back as 150.
QPoint SmallFlagTopLeftAtDrop(QPoint drop, const QRect &mapRect, int flagHeight) {
  return {mapRect.left() + drop.x() - 5, mapRect.top() + drop.y() - flagHeight + 5};
}

// Same anchoring for the larger flag, 9 pixels in and up, in the bitmap's own coordinates, so
// there is no rectangle offset. posX 375 on a bitmap 1600 wide gives 600 - 9 = 591.
QPoint LargeFlagTopLeft(const FlagPosition &position, QSize bitmapSize, int flagHeight) {
  return {bitmapSize.width() * position.posX / 1000 - 9, bitmapSize.height() * position.posY / 1000 - flagHeight + 9};
}

namespace {
const QString kListingMapRulesFlagMime = QStringLiteral("application/x-kivo-map-flag");
}

QMimeData *NewMapFlagMimeData() {
  auto *data = new QMimeData;
  data->setData(kListingMapRulesFlagMime, QByteArray("flag"));
  return data;
}

// A drag from another application has no source object, so the format alone decides then; within
// this one it must be this very flag.
bool IsMapFlagDrag(const QMimeData *data, const QObject *source, const QObject *flag) {
  return data && data->hasFormat(kListingMapRulesFlagMime) && (!source || source == flag);
}

// Even on false, `rendered` holds a valid image, a small white one, so a caller can show it
// without checking.
bool RenderMapWithFlag(const QString &mapName, const std::optional<FlagPosition> &position, const QImage &largeFlag,
                       QImage &rendered) {
  const QString file = CheckForPic(mapName, 1, npNone);
  QImage map;
  if (!file.isEmpty()) {
    try {
      map = LoadPicture(file);
    } catch (const EImageError &) {
      // A picture that cannot be read is handled like a missing one.
      map = QImage();
    }
  }
  if (map.isNull()) {
    rendered = QImage(4, 4, QImage::Format_RGB32);
    rendered.fill(Qt::white);
    return false;
  }
  // QPainter cannot draw on palette images, so the map is converted before the flag goes on.
  rendered = map.convertToFormat(QImage::Format_RGB32);
  if (position) {
    QPainter painter(&rendered);
    painter.drawImage(LargeFlagTopLeft(*position, rendered.size(), largeFlag.height()), largeFlag);
  }
  return true;
}

// An existing target is removed before the map is rendered, so a false return can leave no file
// there. Delete and write failures are shown to the user; a missing pictures root or map returns
// false silently.
bool SaveMapWithFlag(const QString &mapName, const std::optional<FlagPosition> &position, const QImage &largeFlag,
                     const QString &target) {
  QString file = target;
  if (file.isEmpty()) {
    const QString root = PicturesRoot();
    if (root.isEmpty())
      return false;
    file = root + QStringLiteral("LastMap.bmp");
  }
  if (QFileInfo::exists(file)) {
    // Windows refuses to delete a read-only file, so write permission is added first.
    QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOwner);
    if (!QFile::remove(file)) {
      messageDlg(QStringLiteral("Warning could not delete : ") + file, MsgType::Warning, Ok);
      return false;
    }
  }
  QImage rendered;
  if (!RenderMapWithFlag(mapName, position, largeFlag, rendered))
    return false;
  try {
    SavePicture(rendered, file, SetJPGOpts());
  } catch (const EImageError &e) {
    messageDlg(QStringLiteral("Could not write ") + file + QStringLiteral(": ") + QString::fromUtf8(e.what()),
               MsgType::Warning, Ok);
    return false;
  }
  return true;
}

MapServiceSettings ReadMapServiceSettings() {
  MapServiceSettings s;
  s.webMapHost = listingmaprules::hostOf(QStringLiteral("WebMapHost"));
  s.publisherHost = listingmaprules::hostOf(QStringLiteral("MapPublisherHost"));
  s.postCodeHost = listingmaprules::hostOf(QStringLiteral("PostCodeHost"));
  s.earthDownload = ReadMapSetting(QStringLiteral("GoogleEarthDownload")).trimmed();
  s.geocodeKey = ReadMapSetting(QStringLiteral("GeocodeKey")).trimmed();
  return s;
}

// Spaces are left out of the percent encoding and then become "+". A real "+" is already "%2B" by
// then, so the two stay distinct: "12 A+B St" gives "12+A%2BB+St".
QString FormEncodeQueryValue(const QString &value) {
  QByteArray encoded = QUrl::toPercentEncoding(value, QByteArray(" "));
  encoded.replace(' ', '+');
  return QString::fromLatin1(encoded);
}

QString WebMapSearchUrl(const MapServiceSettings &settings, const QString &address) {
  return settings.webMapHost + QStringLiteral("/maps?f=q&hl=en&q=") +
         FormEncodeQueryValue(address + QStringLiteral(" NZ"));
}

QString PostCodeFinderUrl(const MapServiceSettings &settings) {
  return settings.postCodeHost + QStringLiteral("/Cultures/en-NZ/OnlineTools/PostCodeFinder/");
}

QString GoogleEarthAddressText(const QString &address) { return address + QStringLiteral(", New Zealand"); }

// The key is encoded like the address, so an "&" or "=" in it cannot break the query apart.
QString GeocodeRequestUrl(const MapServiceSettings &settings, const QString &addressText, bool withKey) {
  QString url = settings.webMapHost + QStringLiteral("/maps/geo?q=") + FormEncodeQueryValue(addressText) +
                QStringLiteral("&output=csv");
  if (withKey)
    url += QStringLiteral("&key=") + FormEncodeQueryValue(settings.geocodeKey);
  return url;
}

// Takes the third and fourth comma-separated fields as latitude and longitude:
// "200,8,-36.85,174.76" gives "-36.85" and "174.76". They stay text, so ListingKml writes them
// with the digits received. `problem` may be null; success clears it.
std::optional<GeocodeResult> ParseGeocodeReply(const QByteArray &reply, QString *problem) {
  auto refuse = [problem](const QString &why) -> std::optional<GeocodeResult> {
    if (problem)
      *problem = why;
    return std::nullopt;
  };
  const QString text = QString::fromUtf8(reply).trimmed();
  const QStringList values = text.split(u',');
  // Only the first 60 characters are quoted, since the answer could be a whole web page.
  if (values.size() < 4)
    return refuse(QStringLiteral("The map service did not find the address (it answered \"") + text.left(60) +
                  QStringLiteral("\")."));
  GeocodeResult r{values.at(2).trimmed(), values.at(3).trimmed()};
  // The differing limits also catch some swapped pairs: 174.76 is refused as a latitude.
  if (!listingmaprules::coordinate(r.latitude, 90) || !listingmaprules::coordinate(r.longitude, 180))
    return refuse(QStringLiteral("The map service's answer holds no coordinates."));
  if (problem)
    problem->clear();
  return r;
}

// Reference, coordinates and address are escaped, since a bare "&" or "<" would make the XML
// unreadable.
QString ListingKml(const QString &ref, const GeocodeResult &where, const QString &addressText) {
  const QString name = ref.toHtmlEscaped();
  const QStringList lines{
      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
      QStringLiteral("<kml xmlns=\"http://earth.google.com/kml/2.1\">"),
      QStringLiteral("<Document>"),
      QStringLiteral("\t<name>") + name + QStringLiteral("</name>"),
      QStringLiteral("\t<Placemark>"),
      QStringLiteral("    <LookAt>"),
      QStringLiteral("\t    <longitude>") + where.longitude.toHtmlEscaped() + QStringLiteral("</longitude>"),
      QStringLiteral("\t    <latitude>") + where.latitude.toHtmlEscaped() + QStringLiteral("</latitude>"),
      QStringLiteral("\t\t  <altitude>0</altitude>"),
      QStringLiteral("  \t  <range>1000</range>"),
      QStringLiteral("  \t  <tilt>0</tilt>"),
      QStringLiteral("  \t  <heading>0</heading>"),
      QStringLiteral("    </LookAt>"),
      QStringLiteral("\t\t<name>") + name + QStringLiteral("</name>"),
      QStringLiteral("\t\t<address>") + addressText.toHtmlEscaped() + QStringLiteral("</address>"),
      QStringLiteral("\t</Placemark>"),
      QStringLiteral("</Document>"),
      QStringLiteral("</kml>"),
  };
  return lines.join(u'\n') + u'\n';
}

// The name is fixed, so each listing's file replaces the one before.
QString ListingKmlFileName() { return kivoIni().GetUserTempDir() + QStringLiteral("Vendara.kml"); }

// Written as UTF-8 to match the XML declaration. A failure shows no message, so telling the user
// is left to the caller.
bool WriteListingKml(const QString &fileName, const QString &ref, const GeocodeResult &where,
                     const QString &addressText) {
  try {
    WriteFileAtomically(fileName, ListingKml(ref, where, addressText).toUtf8());
  } catch (const std::exception &) {
    return false;
  }
  return true;
}

GeocodeLookup::GeocodeLookup(QObject *parent)
    : QObject(parent), m_net(new QNetworkAccessManager(this)), m_timer(new QTimer(this)) {
  m_timer->setSingleShot(true);
  connect(m_timer, &QTimer::timeout, this, [this] {
    if (m_reply)
      done(std::nullopt, QStringLiteral("The map service did not answer in time."));
  });
}

// Disconnects before aborting, because abort() emits the reply's finished signal at once and would
// run the handler on an object being destroyed.
GeocodeLookup::~GeocodeLookup() {
  if (m_reply) {
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
  }
}

// Ends a request in flight, whether answered, failed, timed out or cancelled. The signal comes
// last, when timer and reply are already cleared, so a slot may call start() again.
void GeocodeLookup::done(const std::optional<GeocodeResult> &result, const QString &problem) {
  m_timer->stop();
  // m_reply is emptied before abort(), so nothing run from there sees a request still in flight.
  if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  Q_EMIT finished(result, problem);
}

// With nothing in flight this emits nothing.
void GeocodeLookup::cancel() {
  if (m_reply)
    done(std::nullopt, QStringLiteral("The map lookup was cancelled."));
}

// One lookup runs at a time: an earlier one is cancelled first, and its listeners hear finished
// with the cancel message.
void GeocodeLookup::start(const QString &requestUrl) {
  cancel();
  const QUrl url(requestUrl, QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
      url.host().isEmpty()) {
    // Queued, so a caller connecting after start() still hears it.
    QTimer::singleShot(0, this, [this] {
      Q_EMIT finished(std::nullopt, QStringLiteral("The map service's address is not set or not a web address."));
    });
    return;
  }
  QNetworkRequest request(url);
  // Redirects are followed, except from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  m_reply = m_net->get(request);
  connect(m_reply, &QNetworkReply::finished, this, [this] {
    QNetworkReply *reply = m_reply;
    if (!reply)
      return;
    if (reply->error() != QNetworkReply::NoError) {
      // The reply's own text names the host and path but not the query, which holds the key.
      QString why = QStringLiteral("The map service could not be reached: ") + reply->errorString();
      const QString query = reply->url().query(QUrl::FullyEncoded);
      // Replacing an empty string would insert dots between all the characters. Otherwise both the
      // encoded and decoded forms are masked, as the error text may hold either.
      if (!query.isEmpty()) {
        why.replace(query, QStringLiteral("..."));
        why.replace(reply->url().query(QUrl::FullyDecoded), QStringLiteral("..."));
      }
      done(std::nullopt, why);
      return;
    }
    // Reading is capped at 64 KB, ample for one line of fields.
    const QByteArray body = reply->read(64 * 1024);
    QString problem;
    const std::optional<GeocodeResult> result = ParseGeocodeReply(body, &problem);
    done(result, problem);
  });
  // A timeout of zero or less means waiting without limit.
  if (m_timeoutMs > 0)
    m_timer->start(m_timeoutMs);
}

// Waits in a nested event loop, so the rest of the program keeps handling events, user input
// included, and may call cancel() meanwhile.
std::optional<GeocodeResult> GeocodeLookup::run(const QString &requestUrl, QString *problem) {
  std::optional<GeocodeResult> out;
  QString why;
  QEventLoop loop;
  const QMetaObject::Connection c =
      connect(this, &GeocodeLookup::finished, &loop, [&](const std::optional<GeocodeResult> &r, const QString &p) {
        out = r;
        why = p;
        loop.quit();
      });
  // If this cancels an earlier lookup, that result arrives before exec(), where quit() has no
  // effect, and the new result overwrites it. A refused address must therefore report through the
  // queue, or the loop would never end.
  start(requestUrl);
  loop.exec();
  disconnect(c);
  if (problem)
    *problem = why;
  return out;
}

}  // namespace kivo

#include "moc_ListingMapRules.cpp"
