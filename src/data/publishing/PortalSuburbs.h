// The portal's list of regions and suburbs: downloaded over HTTP from the portal's agent server,
// kept in a cache file (the client datasets' XML data packet, fields Region and Suburb), and
// searched by the beginning of a suburb's name.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace kivo {

struct PortalSuburb {
  QString region;
  QString suburb;
  bool operator==(const PortalSuburb &) const = default;
};

// The cache file's name, kept in the user's data (the program folder is read-only here).
QString PortalSuburbsCacheName();
// The list's address on the host: "/cgi-bin/regions.pl?c=nz". A host may carry ":port"; empty
// host: an invalid URL.
QUrl RegionListUrl(const QString &host);

// The list from the server's answer: under the document element, its first child holds the
// regions; every child of a region is one suburb (its text, upper-cased) of that region (its
// "name" attribute). False with `error` when the text is not such a document.
bool ParseRegionList(const QByteArray &xml, QList<PortalSuburb> &list, QString *error = nullptr);

// The cache: written whole or not at all; reading a missing or damaged file is false with why.
bool SavePortalSuburbs(const QString &file, const QList<PortalSuburb> &list, QString *error = nullptr);
bool LoadPortalSuburbs(const QString &file, QList<PortalSuburb> &list, QString *error = nullptr);

// Rows whose suburb begins with the text, compared without regard to case and literally (a "%"
// or "_" typed is that character, not a wildcard); an empty text gives every row.
QList<PortalSuburb> SearchPortalSuburbs(const QList<PortalSuburb> &list, const QString &text);

// Fetches the list and, only when it arrived and parsed, replaces the cache file. On failure the
// cache is left alone and `error` says why. Runs a local event loop until the reply ends or
// `timeoutMs` passes.
bool DownloadRegionList(const QUrl &url, const QString &cacheFile, QList<PortalSuburb> &list, QString *error = nullptr,
                        int timeoutMs = 30000);

// The portal's names for an office suburb from SUBURBTRANSLATION (alias "KIVO"): when a row's
// Suburb equals the suburb without regard to case, suburb and region become its AllvaneSuburb
// and AllvaneRegion and the answer is true; otherwise both are left as they are. DbError when the
// table cannot be read.
bool TranslateToAllvaneSuburb(QString &suburb, QString &region);

}  // namespace kivo
