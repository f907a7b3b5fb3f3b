// The Gallery screen by its widgets' names: the grid shows the query's rows with their colours,
// a title click re-sorts, a selection dialog's OK re-queries, ticks survive a re-sort and reach
// "tmp" in tick order from the photo wall, the quick status buttons.
#include "CancelOnShow.h"
#include "GalleryUserFolder.h"
#include "ScriptedDialogs.h"
#include "WhenShown.h"

#include "data/ListDataFixture.h"

#include "data/core/KivoGlobalData.h"
#include "data/documents/RptDS.h"
#include "data/listings/GalleryDS.h"
#include "db/BDESupport.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Table.h"
#include "listings/Gallery.h"
#include "listings/GalleryDelegate.h"
#include "listings/PriceSel.h"
#include "listings/SalesHistory.h"
#include "ui/AdIns.h"
#include "ui/GridColumns.h"
#include "ui/ListingsAddNote.h"
#include "ui/MaintainGridColumns.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <tuple>

namespace kivo::test {
namespace GalleryScreenTest {

// Drives the real Gallery window over a small set of listings and compares what the grid, photo
// wall, toolbox and sales form show with the rows in the database. SetUp adds the rows, the first
// call of gallery() opens the window for contact 500, and the helpers then find widgets by object
// name and send them clicks and keys. A test that needs more rows or ini settings at opening must
// add them before that first call. Ticks are held as codes for each page, 0 for listings and 1 for
// sales, and expected dialogs must be scripted before the click that raises them.
class GalleryScreen : public ListDataTest {
protected:
  void SetUp() override {
    ListDataTest::SetUp();
    ASSERT_TRUE(userData.isValid());
    UserPermission()->LastTransfer = QDateTime(kToday.addDays(-2), QTime(9, 0));
    script = std::make_unique<ScriptedDialogs>();
    // Listings 1 to 6: prices 100000 apart, refs in the reverse order of prices.
    const char *statuses[] = {"A", "C", "A", "P", "A", "A"};
    // Code 2, for example, becomes ref A8 in Dinsdale at 200000 with 2 bedrooms and status C. Refs
    // fall while prices rise, so a sort by one can't be mistaken for a sort by the other.
    for (int code = 1; code <= 6; ++code) {
      addRow("PROPERTY", {{"Code", 100 + code},
                          {"Street", QStringLiteral("Street %1").arg(code)},
                          {"Suburb", code % 2 ? "Hamilton" : "Dinsdale"}});
      addRow("CONTACT", {{"Code", 200 + code}, {"Surname", QStringLiteral("Vendor %1").arg(code)}});
      addRow("LISTINGS", {{"Code", code},
                          {"Ref", QStringLiteral("A%1").arg(10 - code)},
                          {"Property", 100 + code},
                          {"Vendor", 200 + code},
                          {"Status", statuses[code - 1]},
                          {"ListType", "SOL"},
                          {"Bedrooms", code},
                          {"CurrPrice", 100000 * code},
                          {"ListBy", "KH"}});
    }
    // The "For" contact, one of KH's: a buyer at 300000 with 3 bedrooms.
    addRow("CONTACT", {{"Code", 500}, {"Surname", "Buyer"}, {"Sper", "KH"}, {"Price", 300000}, {"Bedrooms", 3}});
  }
  // The sales form goes first, then the Gallery, then the data module they read from, and the base
  // fixture last. The user folder is a member and outlives this method, so a layout written while
  // the Gallery is freed still lands there.
  void TearDown() override {
    FreeSalesHistory();
    FreeListingList();
    Free_dmGallery();
    ListDataTest::TearDown();
  }

  // Opens the Gallery on first use and hands back the same window afterwards. After
  // FreeListingList() the next call opens a new one, so widget pointers taken earlier must not be
  // kept across it.
  TListingList &gallery() {
    if (!ListingList()) {
      EXPECT_TRUE(ShowGallery(500));
    }
    return *ListingList();
  }
  template <class W = QWidget>
  W *child(const char *name) {
    W *w = gallery().findChild<W *>(QLatin1String(name));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one. The name in the message tells which widget was missing.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QTableView *grid() { return child<QTableView>("DBGrid1"); }
  // The listing codes down the grid.
  QList<int> gridCodes() {
    QList<int> out;
    for (int row = 0; row < grid()->model()->rowCount(); ++row)
      out << gallery().CodeOfRow(0, row);
    return out;
  }
  // Gives -1 for a listing the grid does not show, such as prospect 4 at opening, so callers pass
  // codes that are in view. The row has to be looked up again after a sort.
  int rowOfCode(int code) { return int(gridCodes().indexOf(code)); }
  // Finds the column by its exact title and not by position, so it still works when columns are
  // moved or removed.
  void clickTitle(const char *field) {
    auto *model = grid()->model();
    for (int c = 0; c < model->columnCount(); ++c)
      if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String(field)) {
        QHeaderView *header = grid()->horizontalHeader();
        // Two clicks in quick succession would be one double click.
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        // The section position is in viewport coordinates, so the click goes to the viewport and
        // allows for sideways scrolling. A section at 80 that is 60 wide is clicked at x = 110.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
        return;
      }
    ADD_FAILURE() << "no column " << field;
  }
  // Space toggles the tick of the current row, so a second call for the same code takes the tick
  // away. The grid needs the focus and a valid current cell first.
  void pressSpaceOn(int code) {
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(rowOfCode(code), 1));
    QTest::keyClick(grid(), Qt::Key_Space);
  }
  // The option a grid cell is painted with.
  QStyleOptionViewItem cellOption(int code) {
    auto *delegate = qobject_cast<TGalleryDelegate *>(grid()->itemDelegate());
    EXPECT_NE(delegate, nullptr);
    QStyleOptionViewItem option;
    option.initFrom(grid());
    // Clears the grid's own focus and selection flags. If State_Selected is set afterwards, the
    // delegate put it there because the row is ticked, not because the row is current.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
    option.palette = grid()->palette();
    delegate->initStyleOption(&option, grid()->model()->index(rowOfCode(code), 1));
    return option;
  }
  // Reads the work table back as pairs of TypeID and listing code. The GroupOrder index decides
  // the sequence, so the tests can compare order as well as content.
  static QList<std::pair<QString, int>> tmpRows() {
    db::Table tmp(QStringLiteral("tmp"));
    tmp.setDatabaseName(QStringLiteral("TMP"));
    tmp.setIndexName(QStringLiteral("GroupOrder"));
    tmp.open();
    QList<std::pair<QString, int>> out;
    // Listing is read as a floating point value and rounded, so a code held as 2.9999 would still
    // come back as 3.
    for (tmp.first(); !tmp.eof(); tmp.next())
      out.append({tmp.field(QStringLiteral("TypeID")).asString(),
                  int(std::llround(tmp.field(QStringLiteral("Listing")).asFloat()))});
    return out;
  }

  // Looks the action up in the menu without popping it up, so a test can trigger it directly and
  // no open menu blocks the run.
  QAction *toolboxItem(const char *name) {
    QAction *a = gallery().ExtraOptionsMenu()->findChild<QAction *>(QLatin1String(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
  }

  // Made in SetUp and kept until the fixture itself is destroyed, so it is still in place while
  // TearDown frees the screens.
  std::unique_ptr<ScriptedDialogs> script;
  // The grids' layout files go to this test's own user folder, never the machine's.
  GalleryUserFolder userData;
};

TEST_F(GalleryScreen, GridShowsCurrentListingsByPriceWithTheCount) {
  gallery();
  // Statuses A and C only (listing 4 is a prospect), cheapest first.
  EXPECT_EQ(gridCodes(), (QList<int>{1, 2, 3, 5, 6}));
  // The caption counts ticked rows first and shown rows second: nothing ticked yet, and five of
  // the six listings in view.
  EXPECT_EQ(child<QTabWidget>("DisplayList")->tabText(0), QStringLiteral("Current Listings  0 / 5"));
  EXPECT_EQ(child<QComboBox>("SortOrder")->currentText(), QStringLiteral("CurrPrice Order"));
  EXPECT_TRUE(child<QAbstractButton>("sbQuickA")->isChecked());
  // The label names the contact the Gallery was opened for, code 500 with surname Buyer.
  EXPECT_EQ(child<QLabel>("DBText9")->text().contains(QLatin1String("Buyer")), true);
}

TEST_F(GalleryScreen, TitleClickResortsAndTicksSurvive) {
  gallery();
  // Ticked in the order 5 then 2, the reverse of the grid's order, so the later check can tell
  // tick order from row order.
  pressSpaceOn(5);
  pressSpaceOn(2);
  EXPECT_EQ(child<QTabWidget>("DisplayList")->tabText(0), QStringLiteral("Current Listings  2 / 5"));
  clickTitle("Ref");
  // Refs ascending are A4, A5, A7, A8 and A9, which belong to listings 6, 5, 3, 2 and 1.
  EXPECT_EQ(gridCodes(), (QList<int>{6, 5, 3, 2, 1}));
  EXPECT_EQ(child<QComboBox>("SortOrder")->currentText(), QStringLiteral("Ref Order"));
  // Listing 5 moved from row 3 to row 1, counted from 0, and kept its tick, so ticks must be tied
  // to codes and not to row numbers.
  EXPECT_EQ(gallery().Ticked(0), (QList<int>{5, 2}));
  EXPECT_TRUE(cellOption(5).state & QStyle::State_Selected);
  EXPECT_FALSE(cellOption(6).state & QStyle::State_Selected);
  // The price title sorts by the price, not its text.
  clickTitle("Price");
  EXPECT_EQ(gridCodes(), (QList<int>{1, 2, 3, 5, 6}));
  EXPECT_EQ(child<QComboBox>("SortOrder")->currentIndex(), 2);
  // Space again unticks.
  pressSpaceOn(5);
  EXPECT_EQ(gallery().Ticked(0), (QList<int>{2}));
}

TEST_F(GalleryScreen, PriceRainbowTintsRowsButNotTickedOnes) {
  gallery();
  EXPECT_EQ(cellOption(3).backgroundBrush.style(), Qt::NoBrush);  // no button down: no tint
  // The tint measures each listing against the contact's wishes, here a price of 300000 and 3
  // bedrooms. Listing 3 matches both exactly, which is why it carries the full colour in each
  // mode.
  child<QAbstractButton>("sbRainbowPrice")->click();
  EXPECT_EQ(cellOption(3).backgroundBrush.color(), QColor(255, 168, 168));  // the buyer's own price
  EXPECT_EQ(cellOption(1).backgroundBrush.style(), Qt::NoBrush);            // two thirds off
  // Beds replaces price: one button down at a time.
  child<QAbstractButton>("sbRainbowbeds")->click();
  EXPECT_FALSE(child<QAbstractButton>("sbRainbowPrice")->isChecked());
  // Listing 3 has the wanted 3 bedrooms and gets the strong blue; listing 2 is one bedroom short
  // and gets a paler one.
  EXPECT_EQ(cellOption(3).backgroundBrush.color(), QColor(200, 200, 255));
  EXPECT_EQ(cellOption(2).backgroundBrush.color(), QColor(232, 232, 255));
  // A ticked row is painted as selected, and that has to win over the tint, or ticks could not be
  // told apart while a rainbow button is down.
  pressSpaceOn(3);
  EXPECT_TRUE(cellOption(3).state & QStyle::State_Selected);
  EXPECT_NE(cellOption(3).backgroundBrush.color(), QColor(200, 200, 255));
}

TEST_F(GalleryScreen, PriceDialogOkRequeriesAndCancelDoesNot) {
  gallery();
  // The handler is registered before the click, because it has to be waiting when the dialog
  // opens.
  whenShown<TPriceSelect>([](TPriceSelect *d) {
    d->findChild<QLineEdit *>("LPriceFrom")->setText(QStringLiteral("250000"));
    d->findChild<QLineEdit *>("LPriceTo")->setText(QStringLiteral("550000"));
    d->findChild<QAbstractButton *>("OKBtn")->click();
  });
  child<QAbstractButton>("SelPrices")->click();
  // Listings 3, 4 and 5 lie between 250000 and 550000, but 4 is a prospect, so the price range
  // narrows the status selection and does not replace it.
  EXPECT_EQ(gridCodes(), (QList<int>{3, 5}));
  EXPECT_TRUE(child<QAbstractButton>("SelPrices")->isChecked());
  // Types a new lower limit and then cancels. Had the 1 been taken over, listings 1 and 2 would
  // have come back into the grid.
  whenShown<TPriceSelect>([](TPriceSelect *d) {
    d->findChild<QLineEdit *>("LPriceFrom")->setText(QStringLiteral("1"));
    d->reject();
  });
  child<QAbstractButton>("SelPrices")->click();
  EXPECT_EQ(gridCodes(), (QList<int>{3, 5}));
  // Reset brings every current listing back and releases the button.
  child<QAbstractButton>("ClearConstraints")->click();
  EXPECT_EQ(gridCodes(), (QList<int>{1, 2, 3, 5, 6}));
  EXPECT_FALSE(child<QAbstractButton>("SelPrices")->isChecked());
}

TEST_F(GalleryScreen, QuickStatusSelectsByStatus) {
  gallery();
  // Listing 4 is the one with status P. Choosing P has to release the A button, since the two
  // stand for different selections.
  child<QAbstractButton>("sbQuickP")->click();
  EXPECT_EQ(gridCodes(), (QList<int>{4}));
  EXPECT_TRUE(child<QAbstractButton>("sbQuickP")->isChecked());
  EXPECT_FALSE(child<QAbstractButton>("sbQuickA")->isChecked());
  // The A button brings back status C as well: listing 2 is under contract code C and still
  // belongs to the current listings.
  child<QAbstractButton>("sbQuickA")->click();
  EXPECT_EQ(gridCodes(), (QList<int>{1, 2, 3, 5, 6}));
}

TEST_F(GalleryScreen, HasRealEnzRecordTicksOnlyListingsWithAnInternetListingRow) {
  // Listing 1 is "A9", 5 is "A5", 4 ("A6") is a prospect the grid does not show.
  for (const char *ref : {"A9", "A5", "A6", "ZZ1"})
    addRow("REALENZ_MAIN", {{"Ref", ref}});
  gallery();
  // Listing 2 has ref A8 and no REALENZ_MAIN row. Ticking it first shows that the menu entry
  // replaces the earlier ticks and does not add to them.
  pressSpaceOn(2);
  ASSERT_EQ(gallery().Ticked(0), (QList<int>{2}));
  QMenu *menu = child<QToolButton>("SelectAll")->menu();
  ASSERT_NE(menu, nullptr);
  QAction *ils = nullptr;
  // The entry is picked by its visible text, so a change of wording in the menu has to be made
  // here too.
  for (QAction *a : menu->actions())
    if (a->text() == QLatin1String("Has RealENZ Record"))
      ils = a;
  ASSERT_NE(ils, nullptr);
  ASSERT_TRUE(ils->isEnabled());
  // Of the four refs added, A9 and A5 are in the grid, A6 belongs to the hidden prospect and ZZ1
  // to no listing, which leaves two ticks.
  ils->trigger();
  // Earlier ticks go; the ticks follow the grid's order.
  EXPECT_EQ(gallery().Ticked(0), (QList<int>{1, 5}));
  EXPECT_EQ(child<QTabWidget>("DisplayList")->tabText(0), QStringLiteral("Current Listings  2 / 5"));
}

TEST_F(GalleryScreen, TicksOnTheWallGoIntoTmpInTickOrder) {
  gallery();
  child<QAbstractButton>("ShowPictures")->click();
  auto *wall = child<QListView>("CurrPic");
  ASSERT_TRUE(wall->isVisibleTo(&gallery()));
  EXPECT_FALSE(grid()->isVisibleTo(&gallery()));
  // The order 6, 1, 3 matches neither the price order nor the ref order, so the result can come
  // from the clicks alone. The wall lists the same rows as the grid, which lets rowOfCode() serve
  // both.
  for (int code : {6, 1, 3}) {
    const QModelIndex index = wall->model()->index(rowOfCode(code), 0);
    QTest::mouseClick(wall->viewport(), Qt::LeftButton, {}, wall->visualRect(index).center());
  }
  EXPECT_EQ(gallery().Ticked(0), (QList<int>{6, 1, 3}));
  // The grid shows the same ticks.
  child<QAbstractButton>("ShowPictures")->click();
  EXPECT_TRUE(cellOption(1).state & QStyle::State_Selected);
  // The report chooser answers with this message, but the button must still fill tmp, which is
  // what the next check reads.
  script->expect(QStringLiteral("message"), QStringLiteral("ShowSelectReports is not available in this version yet."));
  child<QAbstractButton>("sbPrintReports")->click();
  EXPECT_EQ(tmpRows(), (QList<std::pair<QString, int>>{{"L", 6}, {"L", 1}, {"L", 3}}));
}

TEST_F(GalleryScreen, EntriesNotInThisVersionAreDisabledWithAHint) {
  gallery();
  // Publishing and the photo download are built: enabled, without the hint.
  EXPECT_TRUE(child<QAbstractButton>("sbHTML")->isEnabled());
  EXPECT_FALSE(child<QAbstractButton>("sbHTML")->toolTip().contains(QLatin1String("not available")));
  for (const char *name : {"miInternetPublish", "miGetPhotos"}) {
    QAction *built = gallery().ExtraOptionsMenu()->findChild<QAction *>(QLatin1String(name));
    ASSERT_NE(built, nullptr) << name;
    EXPECT_TRUE(built->isEnabled()) << name;
  }
  // Every entry still disabled says why (a hidden action reads as disabled too: it is not offered).
  for (QAction *a : gallery().ExtraOptionsMenu()->actions()) {
    // Hidden entries, separators and entries without an object name are skipped; what is left must
    // carry the hint in its tooltip.
    if (a->isVisible() && !a->isEnabled() && !a->isSeparator() && !a->objectName().isEmpty()) {
      EXPECT_TRUE(a->toolTip().contains(QLatin1String("not available"))) << a->objectName().toStdString();
    }
  }
  QAction *status = gallery().ExtraOptionsMenu()->findChild<QAction *>(QStringLiteral("miChangeStatus"));
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isEnabled());
}

TEST_F(GalleryScreen, SalesHistoryPagesDownInGalleryOrderAndTicks) {
  // Sales in the default period, cheapest first on the Gallery's sales page: 1, 3, 2.
  const std::pair<int, int> sold[] = {{1, 200000}, {2, 400000}, {3, 300000}};
  // Sale dates run back by one day per code, so by date or by code the order would be 1, 2, 3.
  // Only the price gives 1, 3, 2, which makes the paging below tell which order is followed.
  for (const auto &[code, price] : sold)
    addRow("SALES", {{"Code", code},
                     {"Ref", QStringLiteral("A%1").arg(10 - code)},
                     {"Property", 100 + code},
                     {"SaleDate", kToday.addDays(-code)},
                     {"SalePrice", price}});
  gallery();
  child<QTabWidget>("DisplayList")->setCurrentIndex(1);
  auto *sales = child<QTableView>("DBGrid2");
  ASSERT_EQ(sales->model()->rowCount(), 3);
  EXPECT_TRUE(child<QTabWidget>("DisplayList")->tabText(1).endsWith(QLatin1String("0 / 3")));
  sales->setFocus();
  sales->setCurrentIndex(sales->model()->index(0, 1));
  QTest::keyClick(sales, Qt::Key_Return);
  TSalesHistory *history = SalesHistory();
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(history->isVisible());
  // Qt delivers shortcuts to the active window, so the form is activated and waited for before the
  // paging keys are sent.
  QApplication::setActiveWindow(history);
  ASSERT_TRUE(QTest::qWaitForWindowActive(history));
  const auto price = [history] { return history->findChild<QLineEdit *>("dbeSalePrice")->text(); };
  // Reads the Gallery's own sales dataset and not the form, so the checks show that paging in the
  // form moves the Gallery's cursor.
  const auto code = [] { return dmGallery()->sales.field(QStringLiteral("Code")).asInteger(); };
  EXPECT_EQ(code(), 1);
  const QString first = price();
  QTest::keyClick(history, Qt::Key_PageDown);
  EXPECT_EQ(code(), 3);
  // The price field must change along with the cursor, here from 200000 to 300000; a form left on
  // the old sale would fail.
  EXPECT_NE(price(), first);
  QTest::keyClick(history, Qt::Key_PageDown);
  EXPECT_EQ(code(), 2);
  QTest::keyClick(history, Qt::Key_PageUp);
  EXPECT_EQ(code(), 3);
  // The past listing of the sale's Ref exists: the button is on.
  EXPECT_TRUE(history->findChild<QAbstractButton *>("sbShowListing")->isEnabled());
  // The Gallery tick from the form.
  EXPECT_FALSE(history->findChild<QAbstractButton *>("TickYes")->isVisibleTo(history));
  // TickNo and TickYes stand for the two states and swap places: clicking the one that shows turns
  // the tick round. The form is on sale 3 after Page Up, so 3 is the code that appears on page 1.
  history->findChild<QAbstractButton *>("TickNo")->click();
  EXPECT_EQ(gallery().Ticked(1), (QList<int>{3}));
  EXPECT_TRUE(history->findChild<QAbstractButton *>("TickYes")->isVisibleTo(history));
  history->findChild<QAbstractButton *>("TickYes")->click();
  EXPECT_TRUE(gallery().Ticked(1).isEmpty());
}

// Opened from the Gallery's sales page the form shows each sale's property as it moves, and offers
// no sale look-up: the sale shown follows the Gallery's list.
TEST_F(GalleryScreen, SalesHistoryShowsTheSalesPropertyAndNoLookup) {
  addRow("SALES",
         {{"Code", 1}, {"Ref", "A9"}, {"Property", 101}, {"SaleDate", kToday.addDays(-1)}, {"SalePrice", 200000}});
  addRow("SALES",
         {{"Code", 2}, {"Ref", "A8"}, {"Property", 102}, {"SaleDate", kToday.addDays(-2)}, {"SalePrice", 300000}});
  gallery();
  child<QTabWidget>("DisplayList")->setCurrentIndex(1);
  auto *sales = child<QTableView>("DBGrid2");
  ASSERT_EQ(sales->model()->rowCount(), 2);
  sales->setFocus();
  sales->setCurrentIndex(sales->model()->index(0, 1));
  QTest::keyClick(sales, Qt::Key_Return);
  TSalesHistory *history = SalesHistory();
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(history->isVisible());
  const auto shown = [history](const char *name) { return history->findChild<QLineEdit *>(name)->text(); };
  EXPECT_EQ(dmGallery()->sales.field(QStringLiteral("Code")).asInteger(), 1);
  EXPECT_EQ(shown("dbeStreet"), QStringLiteral("Street 1"));
  EXPECT_EQ(shown("dbeSuburb"), QStringLiteral("Hamilton"));
  // Next moves from the cheaper sale at 200000 to the one at 300000. The street and suburb must be
  // fetched again for property 102, or the form would keep showing Street 1 in Hamilton.
  history->findChild<QAction *>("aNextSale")->trigger();
  EXPECT_EQ(dmGallery()->sales.field(QStringLiteral("Code")).asInteger(), 2);
  EXPECT_EQ(shown("dbeStreet"), QStringLiteral("Street 2"));
  EXPECT_EQ(shown("dbeSuburb"), QStringLiteral("Dinsdale"));
  EXPECT_FALSE(history->findChild<QAbstractButton *>("sbLookupSale")->isEnabled());
}

TEST_F(GalleryScreen, DeleteListingsKeepsOwnWhenAskedAndRebuilds) {
  // Shares property 101 and vendor 201 with listing 1, so deleting it must leave both in place.
  // That is where the expected 0 Properties and 0 Vendors come from.
  addRow("LISTINGS", {{"Code", 7},
                      {"Ref", "B7"},
                      {"Property", 101},
                      {"Vendor", 201},
                      {"Status", "A"},
                      {"ListBy", "JB"},
                      {"CurrPrice", 700000}});
  gallery();
  pressSpaceOn(7);
  pressSpaceOn(2);
  // The answers are scripted before the action starts: yes to deleting, yes to keeping one's own.
  // With listings 7 and 2 ticked, just the one listed by JB may go.
  script->expect(QStringLiteral("message"), QStringLiteral("DELETE all selected Listings")).answer(kivo::Yes);
  script->expect(QStringLiteral("message"), QStringLiteral("keep your own Listings")).answer(kivo::Yes);
  script->expect(QStringLiteral("message"), QStringLiteral("1 Listings\n0 Properties\n0 Vendors"));
  QAction *del = gallery().ExtraOptionsMenu()->findChild<QAction *>(QStringLiteral("miDeleteListings"));
  ASSERT_NE(del, nullptr);
  del->trigger();
  // Listing 7 (JB's) went; listing 2 is KH's own and stays ticked.
  EXPECT_EQ(gridCodes(), (QList<int>{1, 2, 3, 5, 6}));
  EXPECT_EQ(gallery().Ticked(0), (QList<int>{2}));
}

TEST_F(GalleryScreen, NoteFromTheToolboxOnTickedListingsForTheContact) {
  gallery();
  pressSpaceOn(5);
  pressSpaceOn(2);
  ASSERT_TRUE(toolboxItem("miAddNote")->isEnabled());
  // Belongs to the first OK below, pressed while the note is still empty. The dialog must stay
  // open after it, as the same pointer is used to fill in the text.
  script->expect(QStringLiteral("message"), QStringLiteral("No Text has been entered for the note!"));
  whenShown<TfListingsAddNote>([](TfListingsAddNote *d) {
    d->findChild<QAbstractButton *>("bbOK")->click();  // refused: still open
    d->findChild<QLineEdit *>("eNote")->setText(QStringLiteral("Vendor away until May"));
    d->findChild<QCheckBox *>("cbCompleted")->setChecked(false);
    d->findChild<QAbstractButton *>("bbOK")->click();
  });
  toolboxItem("miAddNote")->trigger();
  // Counts all notes first and then those with the right contact, state and listings. Both giving
  // 2 means no stray note was written.
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("TypeID = 'N'")), 2);
  // Attached to the "For" contact, not completed, on listings 2 and 5 only.
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"),
                 QStringLiteral("TypeID = 'N' and Contact = 500 and Completed = 'N' and (Listing = 2 or Listing = 5)")),
            2);
}

TEST_F(GalleryScreen, BatchActionsRunUnderACancellableProcessingWindow) {
  gallery();
  // Listing 5 is ticked before 2, and the batch works in tick order, so a cancel after the first
  // step must leave the note on 5 and none on 2.
  pressSpaceOn(5);
  pressSpaceOn(2);
  whenShown<TfListingsAddNote>([](TfListingsAddNote *d) {
    d->findChild<QLineEdit *>("eNote")->setText(QStringLiteral("Keys at the office"));
    d->findChild<QAbstractButton *>("bbOK")->click();
  });
  {
    // Kept in its own block so that it is gone before the rows and windows are checked. Seen
    // collects the titles of the windows it cancelled, and one title means one progress window.
    kivo::test::CancelOnShow cancel;
    toolboxItem("miAddNote")->trigger();
    EXPECT_EQ(cancel.Seen, (QStringList{QStringLiteral("Processing Listings")}));
  }
  // Cancelled after the first ticked listing: only it has the note, and the window is gone.
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("TypeID = 'N' and Listing = 5")), 1);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("TypeID = 'N' and Listing = 2")), 0);
  // Goes through the top level windows by class name, so a progress window left open would be
  // found even though the test holds no pointer to it.
  for (QWidget *w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible() && w->inherits("kivo::TfPleaseWaitCancel")) << "the progress window always closes";
  }
}

TEST_F(GalleryScreen, InsertionFromTheToolboxNamesListingsWithoutAnAdvert) {
  addRow("ADPAPER", {{"Code", "HN"}, {"Paper", "Herald"}, {"Description", "Weekend"}});
  addRow("ADTEXT", {{"Code", 1}, {"Listing", 5}, {"AdNo", 3}, {"AdPaper", "HN"}});
  // The paper table is shared global data, so it is refreshed to pick up the row just added before
  // the dialog offers HN as a paper.
  dmKivoGlobal()->tAdPaper.refresh();
  gallery();
  pressSpaceOn(5);
  pressSpaceOn(2);
  // Used twice below, and the dialog handler is registered anew for each run, because each run
  // shows the dialog again.
  const auto insert = [this] {
    whenShown<TAddAdIns>([](TAddAdIns *d) {
      d->findChild<QComboBox *>("cbPaperCode")->setCurrentText(QStringLiteral("HN"));
      d->findChild<QLineEdit *>("FCost")->setText(QStringLiteral("80"));
      d->findChild<QAbstractButton *>("bbOK")->click();
    });
    toolboxItem("miAdIns")->trigger();
  };
  script->expect(QStringLiteral("message"), QStringLiteral("A8 has no advert for HN"));
  insert();
  // Listing 5 takes over AdNo 3 from its HN advert. Listing 2 has none and is named in the
  // message, yet it still gets an insertion row of its own.
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"),
                 QStringLiteral("TypeID = 'A' and Listing = 5 and AdNumber = 3 and PaperCode = 'HN'")),
            1);
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("TypeID = 'A' and Listing = 2")), 1);
  // The same insertion again adds nothing and names no listing.
  insert();
  EXPECT_EQ(rows(QStringLiteral("ACTIVITY"), QStringLiteral("TypeID = 'A'")), 2);
}

TEST_F(GalleryScreen, ModifiedColumnsComeBackAtTheNextStart) {
  gallery();
  const QString file = GridLayoutFile(QLatin1String(gridGalleryListings));
  // Checked before anything is changed: the layout must point into the test's folder, and no
  // earlier layout may exist there, or the starting columns would not be the defaults.
  ASSERT_TRUE(file.startsWith(userData.path()));
  ASSERT_FALSE(QFile::exists(file));
  EXPECT_EQ(grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Ref"));
  script->expect(QStringLiteral("message"), QStringLiteral("Delete node")).answer(kivo::Yes);
  // The first top level node stands for the Ref column. Deleting it raises the scripted question,
  // and once OK is pressed Address moves up to be the first column.
  whenShown<TfMaintainGridColumns>([](TfMaintainGridColumns *d) {
    auto *tree = d->findChild<QTreeWidget *>("tv1");
    tree->setCurrentItem(tree->topLevelItem(0));
    d->findChild<QAbstractButton *>("bbDeleteNode")->click();
    d->findChild<QAbstractButton *>("bbOK")->click();
  });
  toolboxItem("miModifyColumns")->trigger();
  EXPECT_EQ(grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Address"));
  // Ticks and codes still follow the rows: the columns behind them are not the grid's.
  pressSpaceOn(3);
  EXPECT_EQ(gallery().Ticked(0), (QList<int>{3}));
  // Written when the Gallery goes, read when it comes again.
  FreeListingList();
  ASSERT_TRUE(QFile::exists(file));
  // grid() finds no Gallery here and opens a new one, so the heading seen now comes from the saved
  // file and not from the old window.
  EXPECT_EQ(grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Address"));
  EXPECT_EQ(gridCodes(), (QList<int>{1, 2, 3, 5, 6}));
}

TEST_F(GalleryScreen, PictureColumnMarksRowsWithAPhoto) {
  // Set before the Gallery is opened, so that the delegate has its PictureMark function by the
  // time the test asks for it.
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("ImagesCollumn"), QStringLiteral("1"));
  addPicture(QStringLiteral("A9.jpg"));  // listing 1
  addPicture(QStringLiteral("A7.bmp"));  // listing 3
  gallery();
  auto *delegate = qobject_cast<TGalleryDelegate *>(grid()->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  ASSERT_TRUE(delegate->PictureMark);
  // A9.jpg gives the mark v and A7.bmp the mark ^, while listing 2 has no picture and gets an
  // empty mark. The function takes a grid row, not a code.
  EXPECT_EQ(delegate->PictureMark(rowOfCode(1)).Text, QStringLiteral("v"));
  EXPECT_EQ(delegate->PictureMark(rowOfCode(3)).Text, QStringLiteral("^"));
  EXPECT_EQ(delegate->PictureMark(rowOfCode(2)), TGalleryPictureMark{});
  EXPECT_FALSE(grid()->grab().isNull());  // painted with the marks
}

TEST_F(GalleryScreen, RefColumnShowsTheReferenceBesideThePhotoMark) {
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("ImagesCollumn"), QStringLiteral("1"));
  addPicture(QStringLiteral("A9.jpg"));  // listing 1
  gallery();
  grid()->resize(600, 300);
  auto *delegate = qobject_cast<TGalleryDelegate *>(grid()->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  const QModelIndex ref = grid()->model()->index(rowOfCode(1), 0);
  ASSERT_EQ(ref.data().toString().trimmed(), QStringLiteral("A9"));
  // The cell painted alone: ink right of the mark's strip is the reference's.
  const auto inkRightOf = [&](int left) {
    QStyleOptionViewItem option;
    option.initFrom(grid());
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
    option.rect = QRect(0, 0, 120, 22);
    QImage image(120, 22, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the painter before the image is read, as Qt wants painting finished
      // before its pixels are used.
      QPainter painter(&image);
      delegate->paint(&painter, option, ref);
    }
    // The bottom right corner is taken as background, far from the mark and the text at the left.
    // Each pixel of another colour counts as ink.
    const QRgb background = image.pixel(119, 21);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = left; x < image.width(); ++x)
        ink += image.pixel(x, y) != background;
    return ink;
  };
  // Counting starts at x = 20, past the mark, so ink found there means the text was drawn and not
  // covered or pushed out by it.
  EXPECT_GT(inkRightOf(20), 10) << "the reference is drawn beside the mark";
}

TEST_F(GalleryScreen, MouseTicksByTheRowIndicatorOrCtrlClickAndTheIndicatorShowsTheTick) {
  gallery().show();
  QHeaderView *ticks = grid()->verticalHeader();
  ASSERT_EQ(ticks->objectName(), QStringLiteral("DBGrid1Ticks"));
  const int row = rowOfCode(2);
  // The middle of listing 2's row in the vertical header, which serves as the tick column. The
  // point is used again at the end and stays right because nothing re-sorts in between.
  const QPoint onIndicator(ticks->width() / 2, ticks->sectionViewportPosition(row) + ticks->sectionSize(row) / 2);
  // Taken before the click, as the later comparison needs a picture of the indicator without its
  // tick.
  const QImage before = ticks->grab().toImage();
  QTest::mouseClick(ticks->viewport(), Qt::LeftButton, {}, onIndicator);
  EXPECT_EQ(gallery().Ticks().Listings, QList<int>{2});
  EXPECT_NE(ticks->grab().toImage(), before) << "the indicator shows the tick";
  // Ctrl+click on a row ticks it; a plain click only moves there.
  const QRect cell = grid()->visualRect(grid()->model()->index(rowOfCode(3), 1));
  // Waits out the double click time, otherwise Qt could join this press with the one before it.
  QTest::qWait(QApplication::doubleClickInterval() + 20);
  QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
  EXPECT_EQ(gallery().Ticks().Listings, (QList<int>{2, 3}));
  const QRect other = grid()->visualRect(grid()->model()->index(rowOfCode(1), 1));
  QTest::qWait(QApplication::doubleClickInterval() + 20);
  // Without Ctrl the click may change the current row but not the ticks, so the list must still
  // read 2, 3.
  QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, other.center());
  EXPECT_EQ(gallery().Ticks().Listings, (QList<int>{2, 3}));
  // The indicator again unticks.
  QTest::qWait(QApplication::doubleClickInterval() + 20);
  QTest::mouseClick(ticks->viewport(), Qt::LeftButton, {}, onIndicator);
  EXPECT_EQ(gallery().Ticks().Listings, QList<int>{3});
  EXPECT_EQ(child<QTabWidget>("DisplayList")->tabText(0), QStringLiteral("Current Listings  1 / 5"));
}

TEST_F(GalleryScreen, PicturesOnlyChecksThePhotosFirstUnlessSwitchedOff) {
  addPicture(QStringLiteral("A7.jpg"));  // listing 3; no listing has HasPhoto set yet
  // With the check switched off HasPhoto stays unset, so the first click finds nothing although
  // A7.jpg is in the folder.
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("AutoUpdatePhotos"), QStringLiteral("0"));
  gallery();
  child<QAbstractButton>("SelPicsOnly")->click();
  EXPECT_TRUE(gridCodes().isEmpty());
  // Lets the button up again, so that the third click presses it anew. The Gallery stays open
  // throughout, which shows that the ini value is read at the click and not just at opening.
  child<QAbstractButton>("SelPicsOnly")->click();
  kivoIni().writeString(QStringLiteral("Gallery"), QStringLiteral("AutoUpdatePhotos"), QStringLiteral("1"));
  child<QAbstractButton>("SelPicsOnly")->click();
  EXPECT_EQ(gridCodes(), (QList<int>{3}));
  // Every listing's HasPhoto is now set; only listing 3's is true.
  EXPECT_EQ(db::OpenQueryField(QStringLiteral("select count(*) from LISTINGS where HasPhoto = ?"),
                               QStringLiteral("KIVO"), {false})
                .toInt(),
            5);
}

// A long list (more current listings than the Gallery reads at open): the grid and the photo wall
// show its first rows and the whole count without the rest being read; scrolled to its end the
// grid shows every row in the order of the statement read whole, and "Select All" ticks them all.
TEST_F(GalleryScreen, ALongListShowsItsCountAndFirstRowsAndTheRestWhenNeeded) {
  constexpr int kMore = 600;
  // Fills the three tables in single statements. For i = 1 that is property 1001 in Road 1, owner
  // 2001 and listing 101 with ref B1001 at 160000, clear of the fixture's own codes. There are
  // just 30 different prices, so 20 of these listings share each one and the order among equal
  // prices is put to the test too.
  for (const auto &[table, columns, values] :
       {std::tuple{"PROPERTY", "Code, Street, Suburb", "1000 + i, 'Road ' || (i % 17), 'Hamilton'"},
        std::tuple{"CONTACT", "Code, Surname", "2000 + i, 'Owner ' || i"},
        std::tuple{"LISTINGS", "Code, Ref, Property, Vendor, Status, ListType, CurrPrice, ListBy",
                   "100 + i, 'B' || (1000 + i), 1000 + i, 2000 + i, 'A', 'SOL', 150000 + (i % 30) * 10000, 'KH'"}})
    db::Query::execSql(QStringLiteral("KIVO"),
                       QStringLiteral("INSERT INTO %1 (%2) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM n WHERE i < :count) SELECT %3 FROM n")
                           .arg(QLatin1String(table), QLatin1String(columns), QLatin1String(values)),
                       {{QStringLiteral("count"), kMore}});
  // The fixture adds five current listings to the 600, as prospect 4 is not counted, which makes
  // 605.
  const int total = 5 + kMore;
  gallery();
  QApplication::processEvents();
  T__dmGallery &galleryModule = gallery().dm();
  // SQLite reads the rest at idle all the same (its open statement would hold a read snapshot)
  // unless the first rows were read apart (their statement ended).
  const bool waits =
      db::engineOf(QStringLiteral("KIVO")) != db::Engine::SQLite || galleryModule.ListingsStatement().FirstRowsApart;
  EXPECT_EQ(galleryModule.ListingsQuery.hasPendingRows(), waits);
  // The model gives the whole count even while rows are still pending, so the scroll bar and the
  // caption are right from the start.
  EXPECT_EQ(grid()->model()->rowCount(), total);
  EXPECT_EQ(child<QTabWidget>("DisplayList")->tabText(0), QStringLiteral("Current Listings  0 / %1").arg(total));
  child<QAbstractButton>("ShowPictures")->click();
  QApplication::processEvents();
  EXPECT_EQ(child<QListView>("CurrPic")->model()->rowCount(), total);
  child<QAbstractButton>("ShowPictures")->click();
  // Asked again after a visit to the photo wall: showing the wall and coming back must not have
  // pulled in the rest.
  EXPECT_EQ(galleryModule.ListingsQuery.hasPendingRows(), waits);

  QList<int> whole;
  {
    db::Query q(QStringLiteral("KIVO"));
    // Runs the Gallery's own statement in a separate query and reads it to the end. This gives the
    // order to compare with and leaves the Gallery's query as it was.
    galleryModule.ListingsStatement().ApplyTo(q);
    q.open();
    for (q.first(); !q.eof(); q.next())
      whole << int(std::llround(q.field(QStringLiteral("code")).asFloat()));
  }
  ASSERT_EQ(whole.size(), total);
  // Going to the end makes the grid need its last rows, which forces the pending ones to be read.
  grid()->scrollToBottom();
  QApplication::processEvents();
  EXPECT_EQ(gallery().CodeOfRow(0, total - 1), whole.last());
  // Compares all 605 codes in sequence, so a row lost, doubled or swapped where the first rows
  // meet the rest would show.
  EXPECT_EQ(gridCodes(), whole);
  child<QToolButton>("SelectAll")->click();
  EXPECT_EQ(gallery().Ticked(0), whole);
  // Both numbers in the caption come from the one argument, because arg() replaces every %1,
  // giving 605 / 605.
  EXPECT_EQ(child<QTabWidget>("DisplayList")->tabText(0), QStringLiteral("Current Listings  %1 / %1").arg(total));
}

}  // namespace GalleryScreenTest
}  // namespace kivo::test
