// The portal's region and suburb list: parsing, the cache file, the literal search, and the
// download from a loopback HTTP server (a failed download keeps the list and the cache).
#include "data/publishing/PortalSuburbs.h"

#include "TinyHttpServer.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivo;

namespace portalsuburbstest {

// The parse tests and the download test share this input. It mixes "Kelburn" and "te aro" to
// exercise the upper-casing, and puts a region under a second child, "other", that must not reach
// the list.
const QByteArray kRegionList = R"(<?xml version="1.0"?>
<regionlist>
  <regions>
    <region name="Wellington"><suburb>Kelburn</suburb><suburb>te aro</suburb></region>
    <region name="Horowhenua"><suburb>Levin</suburb></region>
  </regions>
  <other><region name="Ignored"><suburb>Nowhere</suburb></region></other>
</regionlist>)";

// What kRegionList must parse to: one entry per suburb in document order, with the region name as
// written and the suburb in upper case, so "te aro" becomes "TE ARO".
const QList<PortalSuburb> kParsed = {{"Wellington", "KELBURN"}, {"Wellington", "TE ARO"}, {"Horowhenua", "LEVIN"}};

TEST(PortalSuburbsTest, ParsesRegionsOfTheFirstChildWithUpperCasedSuburbs) {
  QList<PortalSuburb> list;
  ASSERT_TRUE(ParseRegionList(kRegionList, list));
  EXPECT_EQ(list, kParsed);
  QString error;
  // The open tags are never closed, so parsing fails. The list still holds the three entries from
  // the first call, which lets the last check notice a list that was cleared early.
  EXPECT_FALSE(ParseRegionList("<html><body>Oops", list, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(list, kParsed);  // untouched on failure
}

TEST(PortalSuburbsTest, CacheRoundTrip) {
  QTemporaryDir dir;
  const QString file = dir.filePath("AllvaneRegionsAndSuburbs.xml");
  ASSERT_TRUE(SavePortalSuburbs(file, kParsed));
  QList<PortalSuburb> back;
  ASSERT_TRUE(LoadPortalSuburbs(file, back));
  EXPECT_EQ(back, kParsed);
  QString error;
  EXPECT_FALSE(LoadPortalSuburbs(dir.filePath("missing.xml"), back, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(PortalSuburbsTest, SearchIsLiteralAndCaseBlind) {
  QList<PortalSuburb> list = kParsed;
  list.append(PortalSuburb{"Odd", "100% PURE"});
  EXPECT_EQ(SearchPortalSuburbs(list, "ke"), (QList<PortalSuburb>{{"Wellington", "KELBURN"}}));
  // "100% PURE" contains a percent sign but does not begin with one, so the empty result shows
  // that matching starts at the front of the suburb.
  EXPECT_EQ(SearchPortalSuburbs(list, "%"), QList<PortalSuburb>{});
  EXPECT_EQ(SearchPortalSuburbs(list, "100%"), (QList<PortalSuburb>{{"Odd", "100% PURE"}}));
  // Read as a one-character wildcard, the underscore would find KELBURN, TE ARO and LEVIN.
  EXPECT_EQ(SearchPortalSuburbs(list, "_E"), QList<PortalSuburb>{});
  // An empty search text matches the whole list: three parsed entries plus the one added above.
  EXPECT_EQ(SearchPortalSuburbs(list, "").size(), 4);
}

TEST(PortalSuburbsTest, UrlFromHostSetting) {
  EXPECT_EQ(RegionListUrl("agents.example.test").toString(),
            QStringLiteral("http://agents.example.test/cgi-bin/regions.pl?c=nz"));
  EXPECT_EQ(RegionListUrl("127.0.0.1:8080").toString(),
            QStringLiteral("http://127.0.0.1:8080/cgi-bin/regions.pl?c=nz"));
  EXPECT_FALSE(RegionListUrl("").isValid());
}

TEST(PortalSuburbsTest, DownloadReplacesCacheAndFailedDownloadKeepsIt) {
  test::TinyHttpServer server;
  // The route key includes the query, so it has to equal the path and query that RegionListUrl
  // builds.
  server.routes["/cgi-bin/regions.pl?c=nz"] = {200, kRegionList, {}};
  // RegionListUrl adds the scheme itself, so only host and port are kept here.
  const QString host = server.url("").mid(QStringLiteral("http://").size());
  QTemporaryDir dir;
  const QString cache = dir.filePath("cache.xml");

  QList<PortalSuburb> list;
  QString error;
  ASSERT_TRUE(DownloadRegionList(RegionListUrl(host), cache, list, &error)) << error.toStdString();
  EXPECT_EQ(list, kParsed);
  QList<PortalSuburb> cached;
  ASSERT_TRUE(LoadPortalSuburbs(cache, cached));
  EXPECT_EQ(cached, kParsed);
  QFile before(cache);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  // Raw bytes are compared later, so a rewrite of the cache with the same suburbs but another
  // layout would also be noticed.
  const QByteArray cacheBytes = before.readAll();
  before.close();

  // The server now answers 404, then garbage: list and cache stay, and the error says why.
  server.routes.clear();
  EXPECT_FALSE(DownloadRegionList(RegionListUrl(host), cache, list, &error));
  EXPECT_TRUE(error.contains("could not be downloaded")) << error.toStdString();
  // The status is 200, so this time the transfer works and the parse fails. The body must
  // therefore be parsed before the cache is replaced.
  server.routes["/cgi-bin/regions.pl?c=nz"] = {200, "<html>maintenance", {}};
  EXPECT_FALSE(DownloadRegionList(RegionListUrl(host), cache, list, &error));
  EXPECT_EQ(list, kParsed);
  QFile after(cache);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), cacheBytes);
  // Three download calls make three requests: a failure is not retried, and reading the cache asks
  // the server for nothing.
  EXPECT_EQ(server.requests, 3);
}

}  // namespace portalsuburbstest
