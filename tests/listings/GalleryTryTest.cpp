// The Gallery as a new user meets it: a few dozen listings with photos, narrowed by price and
// suburb, three ticked on the photo wall and "Print Reports" pressed: three report rows in tick
// order. With KIVO_SHOT_DIR set the grid and the wall are saved there as pictures.
#include "GalleryUserFolder.h"
#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "data/ListDataFixture.h"

#include "data/listings/GalleryDS.h"
#include "db/Table.h"
#include "imaging/IProcessing.h"
#include "listings/Gallery.h"
#include "listings/GalleryDelegate.h"
#include "listings/PriceSel.h"
#include "listings/selSuburbs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace kivo::test {
namespace GalleryTryTest {

// Keeps what was written to the tables for one listing, so that the test can work out the expected
// rows without asking the Gallery.
struct Generated {
  int code;
  QString suburb;
  QString status;
  double price;
  bool photo;
};

// Builds 36 listings by arithmetic on the loop index, so that suburb, status, price and photo vary
// in different rhythms and the result is the same on each run. The same values are kept in
// generated, from which the test derives what the filters should leave.
class GalleryTry : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    UserPermission()->LastTransfer = QDateTime(kToday.addDays(-1), QTime(9, 0));
    script = std::make_unique<ScriptedDialogs>();
    const QStringList suburbs{"Hamilton East", "Dinsdale", "Chartwell", "Flagstaff"};
    const QStringList statuses{"A", "A", "C", "A", "W", "A"};
    const QStringList colours{"#b0413e", "#3e7cb1", "#5a9e4b", "#d9a441", "#7d5ba6", "#4aa3a1"};
    for (int i = 0; i < 36; ++i) {
      const int code = i + 1;
      // As 7 and 36 share no factor, (i * 7) % 36 takes each value from 0 to 35 once, giving 36
      // different prices from 250000 to 687500 that do not follow the codes: i = 1 gives 337500
      // and i = 5 gives 687500. Every third listing has no photo.
      Generated g{code, suburbs[i % 4], statuses[i % 6], 250000.0 + 12500.0 * ((i * 7) % 36), i % 3 != 2};
      generated.append(g);
      const QString ref = QStringLiteral("G%1").arg(code, 4, 10, QLatin1Char('0'));
      // Properties are numbered from 1001 and vendors from 2001, so listing 5 points to property
      // 1005 and vendor 2005.
      addRow("PROPERTY", {{"Code", 1000 + code},
                          {"St_No", QString::number(10 + code)},
                          {"Street", QStringLiteral("Street %1").arg(QChar(u'A' + i % 9))},
                          {"Suburb", g.suburb}});
      addRow("CONTACT", {{"Code", 2000 + code}, {"Surname", QStringLiteral("Vendor %1").arg(code)}});
      addRow("LISTINGS", {{"Code", code},
                          {"Ref", ref},
                          {"Property", 1000 + code},
                          {"Vendor", 2000 + code},
                          {"Status", g.status},
                          {"ListType", "SOL"},
                          {"Category", "R"},
                          {"Bedrooms", 2 + i % 4},
                          {"CurrPrice", g.price},
                          {"HasPhoto", g.photo},
                          {"ListBy", "KH"}});
      if (g.photo) {
        QImage photo(320, 240, QImage::Format_RGB32);
        photo.fill(QColor(colours[i % colours.size()]));
        QPainter p(&photo);
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Sans"), 28));
        p.drawText(photo.rect(), Qt::AlignCenter, ref);
        p.end();
        // The photo has to be a real JPEG at the path the program itself works out for this
        // reference, because the wall test waits for it to be decoded.
        ASSERT_TRUE(photo.save(CheckForPic(ref, 1, npJpg), "JPG"));
      }
    }
    // The buyer the Gallery is opened for in the test, by code 900.
    addRow("CONTACT", {{"Code", 900}, {"Surname", "Buyer"}, {"Sper", "KH"}, {"Price", 400000}, {"Bedrooms", 3}});
  }
  void TearDown() override {
    FreeListingList();
    Free_dmGallery();
    delete SelectSuburbs;
    ListDataTest::TearDown();
  }

  // Does nothing unless the variable is set. The folder must exist already, since saving a picture
  // does not create it.
  static void shoot(QWidget *w, const char *name) {
    const QString dir = qEnvironmentVariable("KIVO_SHOT_DIR");
    if (!dir.isEmpty()) {
      EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + QLatin1String(name)));
    }
  }

  QList<Generated> generated;
  std::unique_ptr<ScriptedDialogs> script;
  // The grids' layout files go to this test's own user folder, never the machine's.
  GalleryUserFolder userData;
};

TEST_F(GalleryTry, NarrowTickThreeOnTheWallAndPrint) {
  ASSERT_TRUE(ShowGallery(900));
  TListingList &g = *ListingList();
  g.resize(1180, 760);
  // The callback is registered before the click that opens the dialog; it fills in the dialog and
  // closes it with OK.
  whenShown<TPriceSelect>([](TPriceSelect *d) {
    d->findChild<QLineEdit *>("LPriceFrom")->setText(QStringLiteral("300000"));
    d->findChild<QLineEdit *>("LPriceTo")->setText(QStringLiteral("600000"));
    d->findChild<QPushButton *>("OKBtn")->click();
  });
  g.findChild<QAbstractButton *>("SelPrices")->click();
  whenShown<TSelectSuburbs>([](TSelectSuburbs *d) {
    QListWidget *src = d->findChild<QListWidget *>("SrcList");
    // Clears any selection present at the start, so that IncludeBtn moves just the two suburbs
    // picked here.
    src->clearSelection();
    src->findItems(QStringLiteral("Dinsdale"), Qt::MatchExactly).first()->setSelected(true);
    src->findItems(QStringLiteral("Chartwell"), Qt::MatchExactly).first()->setSelected(true);
    d->findChild<QToolButton *>("IncludeBtn")->click();
    d->findChild<QPushButton *>("OKBtn")->click();
  });
  g.findChild<QAbstractButton *>("SelSuburbs")->click();

  // The rows the generator says match, by price.
  QList<Generated> expected;
  // Ten listings pass. Status W drops two that fit by suburb and price, such as code 23 in
  // Chartwell at 375000, and both price limits are inclusive.
  for (const Generated &x : generated)
    if ((x.suburb == QLatin1String("Dinsdale") || x.suburb == QLatin1String("Chartwell")) &&
        (x.status == QLatin1String("A") || x.status == QLatin1String("C")) && x.price >= 300000 && x.price <= 600000)
      expected.append(x);
  // The grid is expected in price order. No two prices are equal, so there is just one right
  // order.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Generated &a, const Generated &b) { return a.price < b.price; });
  // The ticks below use wanted[4], so at least five rows are needed.
  ASSERT_GE(expected.size(), 5);
  auto *grid = g.findChild<QTableView *>("DBGrid1");
  QList<int> shown, wanted;
  for (int row = 0; row < grid->model()->rowCount(); ++row)
    shown << g.CodeOfRow(0, row);
  for (const Generated &x : expected)
    wanted << x.code;
  EXPECT_EQ(shown, wanted);

  g.findChild<QAbstractButton *>("sbRainbowPrice")->click();
  QTest::qWait(50);
  shoot(&g, "i16-screen-grid.png");

  g.findChild<QAbstractButton *>("ShowPictures")->click();
  auto *wall = g.findChild<QListView *>("CurrPic");
  auto *panels = qobject_cast<TGalleryWallDelegate *>(wall->itemDelegate());
  ASSERT_NE(panels, nullptr);
  // The repaint makes the visible panels ask for their photos; the decoded count may rise later,
  // so the next line keeps the event loop running until it does.
  wall->viewport()->repaint();
  QTRY_VERIFY(panels->decodedCount() > 0);
  QTest::qWait(50);
  // Taken after a further short wait, so that decodes still under way are less likely to be
  // mistaken for new ones after the second repaint.
  const int decoded = panels->decodedCount();
  // Painting again decodes nothing again.
  wall->viewport()->repaint();
  QApplication::processEvents();
  EXPECT_EQ(panels->decodedCount(), decoded);

  // By price the codes begin 7, 2, 18, 3, 34, so the ticks are made in the order 3, 7, 34. The
  // wall's own order would be 7, 3, 34, which lets the checks tell tick order from display order.
  const QList<int> ticks{wanted[3], wanted[0], wanted[4]};
  for (int code : ticks) {
    // The wall lists the same rows in the same order as the grid, so a code's place in wanted is
    // also its row on the wall.
    const int row = int(wanted.indexOf(code));
    QTest::mouseClick(wall->viewport(), Qt::LeftButton, {}, wall->visualRect(wall->model()->index(row, 0)).center());
  }
  EXPECT_EQ(g.Ticked(0), ticks);
  QTest::qWait(50);
  shoot(&g, "i16-screen-wall.png");

  // The expected message must be scripted before the click. The report rows are checked afterwards
  // in the temporary table, whatever the message says.
  script->expect(QStringLiteral("message"), QStringLiteral("ShowSelectReports is not available in this version yet."));
  g.findChild<QAbstractButton *>("sbPrintReports")->click();
  db::Table tmp(QStringLiteral("tmp"));
  tmp.setDatabaseName(QStringLiteral("TMP"));
  // Reading along this index is what gives the rows their report order.
  tmp.setIndexName(QStringLiteral("GroupOrder"));
  tmp.open();
  QList<int> rows;
  // The listing code is read as a floating-point number and rounded, so that it compares exactly
  // with the integer codes.
  for (tmp.first(); !tmp.eof(); tmp.next())
    rows << int(std::llround(tmp.field(QStringLiteral("Listing")).asFloat()));
  EXPECT_EQ(rows, ticks);
}

}  // namespace GalleryTryTest
}  // namespace kivo::test
