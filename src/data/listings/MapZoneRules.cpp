// The map provider's page rules: settings, the filled fields and the map taken from the page.
#include "data/listings/MapZoneRules.h"

#include "common/IniFile.h"
#include "common/KivoINIFile.h"
#include "common/Permissions.h"
#include "common/Useful.h"
#include "imaging/IProcessing.h"
#include "imaging/JpegCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>

namespace kivo {

namespace mapzonerules {

const QString kMapsSection = QStringLiteral("Maps");
const QString kTmpFolder = QStringLiteral("maps/tmp/");

// A query or fragment is refused because the page path is appended to the host as text and would
// otherwise land inside it. A port or a leading path is allowed.
bool isWebHost(const QString &host) {
  const QUrl url(host, QUrl::StrictMode);
  return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
         !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

// The format is judged by content, not by extension, so an error page saved as ".jpg" fails. Only
// the format and a non-empty size are checked; the pixels are not requested.
bool decodes(const QString &file) {
  QImageReader reader(file);
  reader.setDecideFormatFromContent(true);
  return reader.canRead() && reader.size().isValid() && !reader.size().isEmpty();
}

}  // namespace mapzonerules

QString ReadMapSetting(const QString &key) {
  const QString own = kivoIni().readString(mapzonerules::kMapsSection, key);
  if (!own.isEmpty())
    return own;
  const QString defaults = DefaultsIniFileName();
  if (defaults.isEmpty())
    return QString();
  return IniFile(defaults).readString(mapzonerules::kMapsSection, key);
}

MapZoneSettings ReadMapZoneSettings() {
  MapZoneSettings s;
  // Trimmed first, since a blank after the last "/" would hide that slash from the loop.
  s.host = ReadMapSetting(QStringLiteral("MapZoneHost")).trimmed();
  while (s.host.endsWith(u'/'))
    s.host.chop(1);
  s.organisation = ReadMapSetting(QStringLiteral("MapZoneOrganisation")).trimmed();
  return s;
}

QString MapZoneGeocodePage(const MapZoneSettings &settings) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  // Both values are checked before being joined, so an empty setting also gives no page.
  if (!mapzonerules::isWebHost(settings.host) || !digits.match(settings.organisation).hasMatch())
    return QString();
  return settings.host + QStringLiteral("/manual2geocodesp?organisation=") + settings.organisation;
}

QString MapZoneStreetNumber(const QString &streetNumber) {
  return StripOutFromString(streetNumber, QStringLiteral("0123456789"));
}

// The order of the list decides, not the position in the name: "Park Avenue Street" is cut at "
// street" and gives "park avenue". The leading blank keeps "Broadway" whole, but nothing marks the
// end of a word, so " road" also matches the start of " roadhouse".
QString MapZoneStreetName(const QString &street) {
  static const char *const kWords[] = {" road",  " street", " place",   " avenue", " crescent",
                                       " drive", " lane",   " terrace", " grove"};
  QString name = street.toLower();
  for (const char *word : kWords) {
    const qsizetype at = name.indexOf(QLatin1String(word));
    if (at >= 0) {
      name.truncate(at);
      break;
    }
  }
  return name;
}

// Tests only that the folder text occurs; MapZoneImagePath can still refuse what follows it.
bool MapZoneBodyHasMap(const QString &body) { return body.contains(mapzonerules::kTmpFolder); }

QString MapZoneImagePath(const QString &body, QString *problem) {
  auto refuse = [problem](const QString &why) {
    if (problem)
      *problem = why;
    return QString();
  };
  const qsizetype at = body.indexOf(mapzonerules::kTmpFolder);
  if (at < 0)
    return refuse(QStringLiteral("The page shows no map."));
  // Whatever precedes the folder, such as a host in the page's link, is dropped here. Without a
  // closing quote the path runs to the end of the body and must pass the checks below as a whole.
  QString path = body.mid(at);
  const qsizetype quote = path.indexOf(u'"');
  if (quote >= 0)
    path.truncate(quote);
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._/-]+$"));
  const QString rest = path.mid(mapzonerules::kTmpFolder.size());
  // The pattern allows dots and slashes, so ".." and "//" need their own tests;
  // "maps/tmp/../x.png" would otherwise leave the folder. An empty rest or a final "/" names no
  // file.
  if (rest.isEmpty() || !plain.match(path).hasMatch() || path.contains(QLatin1String("..")) ||
      path.contains(QLatin1String("//")) || rest.endsWith(u'/'))
    return refuse(QStringLiteral("The page names its map in an unexpected way: ") + path.left(120));
  if (problem)
    problem->clear();
  return path;
}

QString MapZoneImageUrl(const MapZoneSettings &settings, const QString &path) { return settings.host + u'/' + path; }

bool MapZoneIsPng(const QString &imageUrl) { return imageUrl.toLower().endsWith(QLatin1String(".png")); }

// `fetch` must hold a function, as it is called without a test. Its own reason is passed on when
// it gives one, otherwise a general message is used.
bool TakeMapZoneImage(const QString &imageUrl, const QString &target, const MapZoneFetch &fetch, QString *message) {
  QString why;
  auto fail = [&](const QString &text) {
    if (message)
      *message = text;
    return false;
  };
  if (!MapZoneIsPng(imageUrl)) {
    if (!fetch(imageUrl, target, &why))
      return fail(why.isEmpty() ? QStringLiteral("The map could not be downloaded.") : why);
    // A finished download may still be something else, so a file that is not a picture is deleted
    // before the failure is reported.
    if (!mapzonerules::decodes(target)) {
      QFile::remove(target);
      return fail(QStringLiteral("The downloaded map is not a picture."));
    }
    return true;
  }
  // The PNG goes to a private temporary name beside the target: never a file the user has, and
  // never left behind.
  const QFileInfo info(target);
  QString pngFile;
  {
    // Opening the file reserves a unique name. Automatic removal is off because the object goes
    // away at the end of this block, closing the file before `fetch` writes to it by name.
    QTemporaryFile tmp(info.absolutePath() + QStringLiteral("/mapzone-XXXXXX.png"));
    tmp.setAutoRemove(false);
    if (!tmp.open())
      return fail(QStringLiteral("Could not write in ") + info.absolutePath());
    pngFile = tmp.fileName();
  }
  // The destructor deletes the file on each way out from here, whether by success, an early return
  // or an exception. It comes after the open, so a failed open leaves it nothing to delete.
  struct RemoveLater {
    QString file;
    ~RemoveLater() { QFile::remove(file); }
  } removeLater{pngFile};
  if (!fetch(imageUrl, pngFile, &why))
    return fail(why.isEmpty() ? QStringLiteral("The map could not be downloaded.") : why);
  // Loading can fail by a null picture or by an exception; both end in a message and false.
  try {
    const QImage picture = LoadPicture(pngFile);
    if (picture.isNull())
      return fail(QStringLiteral("The downloaded map is not a picture."));
    // JPEG stores no transparency, so the picture is brought to a format without an alpha channel
    // first.
    SavePicture(picture.convertToFormat(QImage::Format_RGB32), target, SetJPGOpts());
  } catch (const std::exception &e) {
    return fail(QStringLiteral("The downloaded map is not a picture: ") + QString::fromUtf8(e.what()));
  }
  // Success rests on reading the saved file back; `fail` returns false, so it sets the message and
  // the result together.
  return mapzonerules::decodes(target) || fail(QStringLiteral("The map could not be saved as ") + target);
}

QString NewMapZoneTarget() {
  const TPermission *perm = UserPermission();
  // With no user permission record the plain "MAP" prefix is used.
  const QString name = NewPictureName(perm && perm->OfficeInstall ? QStringLiteral("MAP_") : QStringLiteral("MAP"));
  const QString root = PicturesRoot();
  if (name.isEmpty() || root.isEmpty())
    return QString();
  // No separator is added, so the root has to end in "/".
  return root + name + QStringLiteral(".jpg");
}

}  // namespace kivo
