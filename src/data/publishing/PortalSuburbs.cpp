/*
 * Obtains a list of region and suburb pairs, keeps it in a cache file and searches it.
 * DownloadRegionList runs the chain: fetch to a scratch file, parse, save to the cache, then hand
 * over the list. Parsing, loading and downloading each collect into a local list first, so the
 * caller's list is unchanged when they return false. LoadPortalSuburbs reads back what
 * SavePortalSuburbs wrote, matching on the field names. TranslateToAllvaneSuburb stands apart from
 * the list and looks in a database table.
 */
#include "data/publishing/PortalSuburbs.h"

#include "common/KivoINIFile.h"
#include "db/DataPacket.h"
#include "db/Query.h"
#include "net/WebGetDownload.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace kivo {

namespace portalsuburbs {

// The order must match the values that SavePortalSuburbs puts into each row: region, then suburb.
QList<db::FieldDef> fields() {
  return {db::FieldDef{QStringLiteral("Region"), db::FieldType::Alpha, 64},
          db::FieldDef{QStringLiteral("Suburb"), db::FieldType::Alpha, 64}};
}

}  // namespace portalsuburbs

QString PortalSuburbsCacheName() {
  return kivoIni().GetUserSettingsDir() + QStringLiteral("AllvaneRegionsAndSuburbs.xml");
}

// A blank host gives a null URL, which DownloadRegionList refuses. A scheme in `host` is kept,
// otherwise http is put in front; a path or query given there is replaced.
QUrl RegionListUrl(const QString &host) {
  const QString h = host.trimmed();
  if (h.isEmpty())
    return QUrl();
  QUrl url(h.contains(QLatin1String("://")) ? h : QStringLiteral("http://") + h);
  url.setPath(QStringLiteral("/cgi-bin/regions.pl"));
  url.setQuery(QStringLiteral("c=nz"));
  return url;
}

// Goes by nesting depth, not by element names: 1 is the document element, 2 its first child, 3 a
// region with its "name" attribute, 4 a suburb's text. Later children at depth 2 are ignored.
bool ParseRegionList(const QByteArray &xml, QList<PortalSuburb> &list, QString *error) {
  QList<PortalSuburb> rows;
  QXmlStreamReader reader(xml);
  int depth = 0;
  bool regionsSeen = false;  // the first child of the document element is done
  bool inRegions = false;
  QString region;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      ++depth;
      if (depth == 2 && !regionsSeen) {
        inRegions = true;
      } else if (depth == 3 && inRegions) {
        region = reader.attributes().value(QLatin1String("name")).toString();
      } else if (depth == 4 && inRegions) {
        rows.append({region, reader.readElementText(QXmlStreamReader::IncludeChildElements).toUpper()});
        // readElementText() has already consumed the suburb's end tag, so the loop will not see
        // it. Without this step the depth would grow with each suburb and the end of the regions
        // would be missed.
        --depth;
      }
    } else if (reader.isEndElement()) {
      // Tested before the decrement, while depth is still that of the element being closed.
      if (depth == 2 && inRegions) {
        inRegions = false;
        regionsSeen = true;
      }
      --depth;
    }
  }
  // Broken XML fails even if rows were collected before the break. A regions element without
  // suburbs is accepted and gives an empty list.
  if (reader.hasError() || !regionsSeen) {
    if (error)
      *error = reader.hasError() ? QStringLiteral("The list of suburbs could not be read: %1").arg(reader.errorString())
                                 : QStringLiteral("The list of suburbs holds no regions");
    return false;
  }
  list = rows;
  return true;
}

bool SavePortalSuburbs(const QString &file, const QList<PortalSuburb> &list, QString *error) {
  db::DataPacket packet;
  packet.fields = portalsuburbs::fields();
  for (const PortalSuburb &row : list)
    packet.rows.push_back({row.region, row.suburb});
  // Exceptions from the writer end here and become false with their text.
  try {
    db::writeDataPacketFile(file, packet);
    return true;
  } catch (const std::exception &e) {
    if (error)
      *error = QString::fromUtf8(e.what());
    return false;
  }
}

bool LoadPortalSuburbs(const QString &file, QList<PortalSuburb> &list, QString *error) {
  try {
    const db::DataPacket packet = db::readDataPacketFile(file);
    // Looked up by name, so the fields may stand in another order in the file.
    const int region = packet.fieldIndex(QStringLiteral("Region"));
    const int suburb = packet.fieldIndex(QStringLiteral("Suburb"));
    if (region < 0 || suburb < 0) {
      if (error)
        *error = QStringLiteral("%1 has no Region and Suburb fields").arg(file);
      return false;
    }
    QList<PortalSuburb> rows;
    // value() returns an empty variant past the end, so a short row gives empty text.
    for (const QVariantList &row : packet.rows)
      rows.append({row.value(region).toString(), row.value(suburb).toString()});
    list = rows;
    return true;
  } catch (const std::exception &e) {
    if (error)
      *error = QString::fromUtf8(e.what());
    return false;
  }
}

// Matches the beginning of the suburb only, in any case, and keeps the list's order. Empty text
// returns everything.
QList<PortalSuburb> SearchPortalSuburbs(const QList<PortalSuburb> &list, const QString &text) {
  if (text.isEmpty())
    return list;
  QList<PortalSuburb> found;
  for (const PortalSuburb &row : list)
    if (row.suburb.startsWith(text, Qt::CaseInsensitive))
      found.append(row);
  return found;
}

bool DownloadRegionList(const QUrl &url, const QString &cacheFile, QList<PortalSuburb> &list, QString *error,
                        int timeoutMs) {
  if (!url.isValid() || url.host().isEmpty()) {
    if (error)
      *error = QStringLiteral("The address of the portal's list of suburbs is not set");
    return false;
  }
  // Fetched into a scratch file through the shared downloader (http and https only, a reply
  // that fails or is empty writes nothing), then read whole: the list is small.
  QTemporaryDir scratch;
  const QString fetched = scratch.filePath(QStringLiteral("regions.html"));
  WebGetDownloader downloader;
  downloader.setTransferTimeout(timeoutMs);
  const WebGetResult got = downloader.run({url.toString()}, {fetched}).value(0);
  QFile file(fetched);
  // These locals are destroyed in reverse order, so the file is closed before the scratch folder
  // is removed.
  if (!scratch.isValid() || !got.ok || !file.open(QIODevice::ReadOnly)) {
    if (error)
      *error = QStringLiteral("The list of suburbs could not be downloaded: %1").arg(got.message);
    return false;
  }
  const QByteArray body = file.readAll();
  QList<PortalSuburb> rows;
  if (!ParseRegionList(body, rows, error))
    return false;
  // Saving comes before the hand-over: if the cache cannot be written the call fails, although the
  // rows were read. A reply that does not parse never reaches the cache.
  if (!SavePortalSuburbs(cacheFile, rows, error))
    return false;
  list = rows;
  return true;
}

// `suburb` is both the search key and a result. On false both arguments keep their values; if
// several rows match, the first one is used.
bool TranslateToAllvaneSuburb(QString &suburb, QString &region) {
  if (suburb.isEmpty())
    return false;
  db::Query q(QStringLiteral("KIVO"));
  q.setSql(
      QStringLiteral("SELECT AllvaneSuburb, AllvaneRegion FROM SUBURBTRANSLATION "
                     "WHERE UPPER(Suburb) = UPPER(:suburb) ORDER BY Suburb"));
  q.setParam(QStringLiteral("suburb"), suburb);
  q.open();
  if (q.eof())
    return false;
  suburb = q.field(QStringLiteral("AllvaneSuburb")).asString();
  region = q.field(QStringLiteral("AllvaneRegion")).asString();
  return true;
}

}  // namespace kivo
