// The portal's suburb picker, offscreen: the cache, a first download from a loopback server, the
// literal search, a double click choosing, and a failed refresh keeping list and cache.
#include "GalleryUserFolder.h"
#include "ScriptedDialogs.h"
#include "TinyHttpServer.h"
#include "WhenShown.h"
#include "data/DataFixture.h"

#include "listings/AllvaneSuburbs.h"
#include "listings/ListingsInstall.h"
#include "services/ListingScreens.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace kivo;

namespace allvanesuburbstest {

// Runs the suburb picker against a loopback server and a cache file in a temporary directory. The
// form is built on a cache path and a host; it downloads when the cache is missing and otherwise
// reads what SavePortalSuburbs stored there, and the server's request count tells the two apart.
// The last test reaches the picker through the installed listing table, with the cache path taken
// from a substituted user folder.
const QByteArray kList = R"(<list><regions>
<region name="Wellington"><s>Kelburn</s><s>Karori</s></region>
<region name="Horowhenua"><s>Levin</s></region>
</regions></list>)";

class AllvaneSuburbsTest : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    server.routes["/cgi-bin/regions.pl?c=nz"] = {200, kList, {}};
    host = server.url("").mid(QStringLiteral("http://").size());
    cache = dir.filePath("AllvaneRegionsAndSuburbs.xml");
  }
  QTemporaryDir dir;
  test::TinyHttpServer server;
  QString host, cache;
};

TEST_F(AllvaneSuburbsTest, FirstUseDownloadsThenSearchAndDoubleClickChoose) {
  test::ScriptedDialogs d;
  // Queued before the form is built, because the constructor itself asks when the cache file is
  // missing.
  d.expect("message", "first download the list of Suburbs").answer(Ok);
  TfAllvaneSuburbs form(nullptr, cache, host);
  EXPECT_EQ(form.List().size(), 3);
  EXPECT_TRUE(QFile::exists(cache));
  EXPECT_EQ(server.requests, 1);

  auto *search = form.findChild<QLineEdit *>("eSearch");
  auto *grid = form.findChild<QTableView *>("DBGrid1");
  ASSERT_TRUE(search && grid);
  form.show();
  QTest::keyClicks(search, "ka");
  EXPECT_EQ(search->text(), QStringLiteral("KA"));  // upper-case entry
  // Of KELBURN, KARORI and LEVIN only KARORI contains KA.
  EXPECT_EQ(form.VisibleRows(), 1);
  EXPECT_EQ(form.Current(), (PortalSuburb{"Wellington", "KARORI"}));
  search->clear();
  // In SQL LIKE a percent sign would match every row; no rows means it was searched for as plain
  // text.
  QTest::keyClicks(search, "%");
  EXPECT_EQ(form.VisibleRows(), 0);

  QString region, suburb;
  search->clear();
  QTest::keyClicks(search, "LE");
  test::whenShown<TfAllvaneSuburbs>([](TfAllvaneSuburbs *f) {
    // Row 2 is the third suburb of the full list. The typed LE would leave LEVIN alone at row 0,
    // so this click needs SelectSuburb to show the whole list again.
    auto *g = f->findChild<QTableView *>("DBGrid1");
    Q_EMIT g->doubleClicked(g->model()->index(2, 1));
  });
  ASSERT_TRUE(form.SelectSuburb(region, suburb));
  EXPECT_EQ(region, QStringLiteral("Horowhenua"));
  EXPECT_EQ(suburb, QStringLiteral("LEVIN"));
}

TEST_F(AllvaneSuburbsTest, CachedListNeedsNoDownloadAndAFailedRefreshKeepsIt) {
  // A suburb the server does not offer, so the list itself shows where it came from.
  ASSERT_TRUE(SavePortalSuburbs(cache, {{"Otago", "DUNEDIN"}}));
  QFile before(cache);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray bytes = before.readAll();
  before.close();

  test::ScriptedDialogs d;
  TfAllvaneSuburbs form(nullptr, cache, host);
  EXPECT_EQ(server.requests, 0);
  EXPECT_EQ(form.List(), (QList<PortalSuburb>{{"Otago", "DUNEDIN"}}));

  server.routes.clear();  // 404 from now on
  d.expect("message", "could not be downloaded").answer(Ok);
  EXPECT_FALSE(form.bbGetListClick());
  EXPECT_EQ(form.List(), (QList<PortalSuburb>{{"Otago", "DUNEDIN"}}));
  QFile after(cache);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  // Comparing bytes also catches a cache that was truncated or rewritten by the failed refresh.
  EXPECT_EQ(after.readAll(), bytes);
}

// The advert page asks for the portal's suburb through the listing table: the installed table
// opens the picker on the user's cached list and hands back the chosen row.
TEST_F(AllvaneSuburbsTest, TheInstalledListingTableOpensThePicker) {
  test::GalleryUserFolder user;
  ASSERT_TRUE(user.isValid());
  const QString userCache = PortalSuburbsCacheName();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(userCache).absolutePath()));
  // Stops the test before the save if the cache path lies outside the substituted folder.
  ASSERT_TRUE(userCache.startsWith(user.path()));
  ASSERT_TRUE(SavePortalSuburbs(userCache, {{"Otago", "DUNEDIN"}, {"Wellington", "KELBURN"}}));
  test::ScriptedDialogs d;
  listings::install();
  // Runs on an early ASSERT return too, so the installed table does not stay in place for later
  // tests.
  const auto restore = qScopeGuard([] { setListingScreens(nullptr); });
  test::whenShown<TfAllvaneSuburbs>([](TfAllvaneSuburbs *f) {
    auto *g = f->findChild<QTableView *>("DBGrid1");
    g->setCurrentIndex(g->model()->index(1, 1));
    Q_EMIT g->doubleClicked(g->currentIndex());
  });
  QString suburb, region;
  // Suburb comes first here but region comes first in SelectSuburb; both are QString, so the
  // compiler would not notice a swap.
  ASSERT_TRUE(listingScreens().SelectAllvaneSuburb(suburb, region));
  EXPECT_EQ(region, QStringLiteral("Wellington"));
  EXPECT_EQ(suburb, QStringLiteral("KELBURN"));
  EXPECT_EQ(server.requests, 0);
}

}  // namespace allvanesuburbstest
