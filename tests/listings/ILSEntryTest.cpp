// The internet listing entry offscreen by widget names: price boxes per pricing code, a new row's
// defaults from the listing it is for, cancel leaving no row, switching class keeping typed
// values, re-uploading one photo, deleting the record; and its lookups and the photos list.
#include "ScriptedDialogs.h"
#include "WhenShown.h"
#include "data/DataFixture.h"

#include "data/listings/ILSData.h"
#include "data/listings/ListingCategoryData.h"
#include "data/publishing/TradeMeSuburbs.h"
#include "listings/ILSEntry.h"
#include "listings/PhotosOnline.h"
#include "listings/RealENZSubdivisionLookup.h"
#include "listings/TrademeSuburbIDLookup.h"

#include "db/BDESupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace kivo;

namespace ilsentrytest {

// Sets up two listings whose categories lead to different portal classes: A1 has category U with
// class code 21, and A2 has category R with class code 31. The codes 11, 21 and 31 belong to
// listing classes 1, 2 and 3. No REALENZ_MAIN row is made here, so opening the entry for a listing
// starts a new record unless the test adds one first.
class ILSEntryTest : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    addRow("LISTINGS", {{"Code", 1}, {"Ref", "A1"}, {"Category", "U"}});
    addRow("LISTINGS", {{"Code", 2}, {"Ref", "A2"}, {"Category", "R"}});
    addRow("LISTINGCATEGORY", {{"ShortCode", "U"}, {"RealENZ_ListingType", 0}, {"RealENZ_ListingClassCode", 21}});
    addRow("LISTINGCATEGORY", {{"ShortCode", "R"}, {"RealENZ_ListingType", 3}, {"RealENZ_ListingClassCode", 31}});
    addRow("REALENZ_LISTINGCLASS", {{"Code", 11}, {"Description", "House"}, {"ListingClass", 1}});
    addRow("REALENZ_LISTINGCLASS", {{"Code", 21}, {"Description", "Office"}, {"ListingClass", 2}});
    addRow("REALENZ_LISTINGCLASS", {{"Code", 31}, {"Description", "Dairy farm"}, {"ListingClass", 3}});
    // The pricing codes are stored as text, which is why the tests look them up and compare them
    // as strings.
    for (int code = 0; code <= 7; ++code)
      addRow("REALENZ_PRICINGCODES",
             {{"PricingCode", QString::number(code)}, {"Description", QStringLiteral("Pricing %1").arg(code)}});
  }
  // The shared data modules are freed before the base fixture is torn down, so the next test opens
  // its own.
  void TearDown() override {
    FreeILSData();
    FreeListingCategoryData();
    ShellTest::TearDown();
  }
  // Adds a stored record, so that the form edits it instead of starting a new one. Type 1 opens
  // the residential frame and 3 stands for rural; class code, pricing code and features are left
  // unset.
  void addMain(const char *ref, int type) {
    addRow("REALENZ_MAIN", {{"Ref", ref}, {"ListingType", type}, {"PubAddrWeb", 0}, {"NewConstructionYN", "N"}});
  }
  // The photo number is also the minute of the upload time, so photo 2 is stamped 09:02 and n must
  // stay below 60.
  void addPhoto(const char *profile, const char *ref, int n) {
    addRow("PHOTOSONLINE", {{"ProfileName", profile},
                            {"ListingRef", ref},
                            {"PhotoNumber", n},
                            {"WhenUploaded", QDateTime(QDate(2024, 5, 1), QTime(9, n))}});
  }
  // Reads the value back from the table, not from the form, so a test sees what was really stored.
  // The column name has to be put into the SQL text because a parameter can't stand for a column;
  // the reference is bound. The result is null when there is no such row.
  static QVariant mainField(const char *ref, const QString &field) {
    return db::OpenQueryField(QStringLiteral("SELECT %1 FROM REALENZ_MAIN WHERE Ref = ?").arg(field), "KIVO", {ref});
  }
  // Finds a widget by type and object name and records a failure naming it when the form has none.
  template <class W>
  static W *child(QWidget *form, const QString &name) {
    W *w = form->findChild<W *>(name);
    EXPECT_TRUE(w) << name.toStdString();
    return w;
  }
  // Looks the code up in the items' data, not in their text, so "1" finds the entry that reads
  // "Pricing 1".
  static void choosePricing(QWidget *form, const QString &code) {
    auto *combo = child<QComboBox>(form, "cbPricing");
    combo->setCurrentIndex(combo->findData(code));
  }
};

// The expected outcome for one pricing code: current is for the single price box, range for the
// minimum and maximum boxes together.
struct PricingCase {
  const char *code;
  bool current, range;
};
class ILSEntryPricing : public ILSEntryTest, public ::testing::WithParamInterface<PricingCase> {};

TEST_P(ILSEntryPricing, PricingCodeShowsItsPriceBoxes) {
  const PricingCase c = GetParam();
  // The results start as the opposite of what is expected, so the test also fails if the form
  // never opens and the callback never runs.
  bool current = !c.current, min = !c.range, max = !c.range;
  // Visibility must be read while the form is open, since isVisible() is false for the children of
  // a hidden window.
  test::whenShown<TfILSEntry>([&](TfILSEntry *f) {
    choosePricing(f, c.code);
    current = child<QLineEdit>(f, "ePriceCurrent")->isVisible();
    min = child<QLineEdit>(f, "ePriceMin")->isVisible();
    max = child<QLineEdit>(f, "ePriceMax")->isVisible();
    child<QPushButton>(f, "bbCancel")->click();
  });
  ShowILSEntry("A1");
  EXPECT_EQ(current, c.current);
  EXPECT_EQ(min, c.range);
  EXPECT_EQ(max, c.range);
}

// Code 1 asks for one price, codes 2 and 6 ask for a range, and codes 0 and 7 show no price box.
INSTANTIATE_TEST_SUITE_P(Codes, ILSEntryPricing,
                         ::testing::Values(PricingCase{"0", false, false}, PricingCase{"1", true, false},
                                           PricingCase{"2", false, true}, PricingCase{"6", false, true},
                                           PricingCase{"7", false, false}),
                         [](const auto &row) { return std::string("Code") + row.param.code; });

// A2 has no record yet, so the form starts one from the listing's category: R leads to type 3 and
// class code 31, which selects the rural frame. Both values are stored though the test never
// chooses them.
TEST_F(ILSEntryTest, NewRecordTakesTheCategoryOfTheGivenListingAndOkStoresIt) {
  QString info;
  bool rural = false, busRouteIsCheckBox = false;
  int ruralFields = 0;
  test::whenShown<TfILSEntry>([&](TfILSEntry *f) {
    info = child<QLabel>(f, "lInfo")->text();
    rural = child<QRadioButton>(f, "rbRural")->isChecked();
    QWidget *frame = f->findChild<QWidget *>("frRural");
    ASSERT_TRUE(frame);
    // Counts the entry fields at any depth in the rural frame, so a field lost from or added to
    // that frame changes the total of 35.
    ruralFields = int(frame->findChildren<QLineEdit *>().size() + frame->findChildren<QCheckBox *>().size());
    busRouteIsCheckBox = frame->findChild<QCheckBox *>("cbFeatures4") != nullptr;
    frame->findChild<QLineEdit *>("eFeatures21")->setText("Weatherboard");
    // The pricing code is chosen before the price is typed, because code 1 is what brings up the
    // current price box.
    choosePricing(f, "1");
    child<QLineEdit>(f, "ePriceCurrent")->setText("450000");
    child<QComboBox>(f, "cbSaleType")->setCurrentIndex(5);
    child<QPushButton>(f, "bbOK")->click();
  });
  ShowILSEntry("A2");
  EXPECT_EQ(info, QStringLiteral("New Record"));
  EXPECT_TRUE(rural);
  EXPECT_EQ(ruralFields, 35);
  EXPECT_TRUE(busRouteIsCheckBox);
  EXPECT_EQ(rows("REALENZ_MAIN"), 1);
  EXPECT_EQ(mainField("A2", "ListingType").toInt(), 3);
  EXPECT_EQ(mainField("A2", "ListingClassCode").toInt(), 31);
  EXPECT_EQ(mainField("A2", "Features21").toString(), QStringLiteral("Weatherboard"));
  // The test never touches this check box, so a new record stores N for an unticked box instead of
  // leaving the field empty.
  EXPECT_EQ(mainField("A2", "Features4").toString(), QStringLiteral("N"));
  EXPECT_EQ(mainField("A2", "PricingCode").toString(), QStringLiteral("1"));
  EXPECT_EQ(mainField("A2", "PriceCurrent").toDouble(), 450000.0);
  EXPECT_EQ(mainField("A2", "SaleType").toInt(), 5);
}

// Text is typed before cancelling, so that the new record has a change to throw away. The
// commercial frame is there because A1's category leads to class code 21.
TEST_F(ILSEntryTest, CancelLeavesNoRow) {
  test::whenShown<TfILSEntry>([](TfILSEntry *f) {
    f->findChild<QWidget *>("frCommercial")->findChild<QLineEdit *>("eFeatures10")->setText("Tile");
    f->findChild<QPushButton *>("bbCancel")->click();
  });
  ShowILSEntry("A1");
  EXPECT_EQ(rows("REALENZ_MAIN"), 0);
  // The table must also be out of insert and edit mode, so that no half-made record is left
  // pending in the shared data module.
  EXPECT_EQ(CreateILSData().tMain.state(), db::DatasetState::Browse);
}

// Starts as residential, goes through rural and commercial, and returns. Features3 is typed in the
// first frame and Features30 in the rural one, so both have to outlive the frames they were typed
// in.
TEST_F(ILSEntryTest, SwitchingClassReplacesTheFrameAndKeepsTypedValues) {
  addMain("A1", 1);
  bool doNotUse = false, oldFrameGone = false;
  QString shownInRural;
  test::whenShown<TfILSEntry>([&](TfILSEntry *f) {
    f->findChild<QWidget *>("frResidential")->findChild<QLineEdit *>("eFeatures3")->setText("Brick");
    child<QRadioButton>(f, "rbRural")->setChecked(true);
    QWidget *rural = f->findChild<QWidget *>("frRural");
    ASSERT_TRUE(rural);
    // The rural frame has its own box for the same field, and it must already show the text typed
    // in the residential frame.
    shownInRural = rural->findChild<QLineEdit *>("eFeatures3")->text();
    rural->findChild<QLineEdit *>("eFeatures30")->setText("Open plan");
    child<QRadioButton>(f, "rbCommercial")->setChecked(true);
    // This label is looked for while the commercial frame is up.
    doNotUse = f->findChild<QLabel *>("lDoNotUse") != nullptr;
    child<QRadioButton>(f, "rbResidential")->setChecked(true);
    // A widget released with deleteLater() lives until its deferred delete is handled. Handling
    // those events here makes sure that a frame still found on the next line is really left over.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    oldFrameGone = f->findChildren<QWidget *>("frCommercial").isEmpty();
    child<QPushButton>(f, "bbOK")->click();
  });
  ShowILSEntry("A1");
  EXPECT_EQ(shownInRural, QStringLiteral("Brick"));
  EXPECT_TRUE(doNotUse);
  EXPECT_TRUE(oldFrameGone);
  // The stored type is the class selected last, not one passed through on the way.
  EXPECT_EQ(mainField("A1", "ListingType").toInt(), 1);
  EXPECT_EQ(mainField("A1", "Features3").toString(), QStringLiteral("Brick"));
  EXPECT_EQ(mainField("A1", "Features30").toString(), QStringLiteral("Open plan"));
}

// A commercial and a rural frame put Yes/No boxes on fields that hold a house's Style, Roof and
// Exterior Joinery. Passing through those classes leaves the texts alone; a box the user ticks
// still writes its answer.
TEST_F(ILSEntryTest, PassingThroughAnotherClassKeepsTheTextsBehindItsYesNoBoxes) {
  // The row is written directly because addMain() leaves the feature fields empty, and here they
  // must hold texts before the form opens.
  addRow("REALENZ_MAIN", {{"Ref", "A1"},
                          {"ListingType", 1},
                          {"PubAddrWeb", 0},
                          {"NewConstructionYN", "N"},
                          {"Features1", "Villa"},
                          {"Features2", "Iron"},
                          {"Features3", "Weatherboard"},
                          {"Features4", "Aluminium"}});
  QString styleShownAgain;
  test::whenShown<TfILSEntry>([&](TfILSEntry *f) {
    // Nothing is ticked on this first round trip, so merely showing "Villa" and the other texts
    // behind Yes/No boxes must not turn them into Y or N.
    child<QRadioButton>(f, "rbCommercial")->setChecked(true);
    child<QRadioButton>(f, "rbRural")->setChecked(true);
    child<QRadioButton>(f, "rbResidential")->setChecked(true);
    styleShownAgain = f->findChild<QWidget *>("frResidential")->findChild<QLineEdit *>("eFeatures1")->text();
    child<QRadioButton>(f, "rbCommercial")->setChecked(true);
    // Now a box is really ticked, so its field changes from "Iron" to Y, and that answer must last
    // through the switch back to residential before OK.
    f->findChild<QWidget *>("frCommercial")->findChild<QCheckBox *>("cbFeatures2")->setChecked(true);
    child<QRadioButton>(f, "rbResidential")->setChecked(true);
    child<QPushButton>(f, "bbOK")->click();
  });
  ShowILSEntry("A1");
  EXPECT_EQ(styleShownAgain, QStringLiteral("Villa"));
  EXPECT_EQ(mainField("A1", "Features1").toString(), QStringLiteral("Villa"));
  EXPECT_EQ(mainField("A1", "Features2").toString(), QStringLiteral("Y"));
  EXPECT_EQ(mainField("A1", "Features3").toString(), QStringLiteral("Weatherboard"));
  EXPECT_EQ(mainField("A1", "Features4").toString(), QStringLiteral("Aluminium"));
}

TEST_F(ILSEntryTest, ReUploadDeletesOnlyTheChosenPhotosRow) {
  addMain("A1", 2);
  addPhoto("REALENZ", "A1", 1);
  addPhoto("REALENZ", "A1", 2);
  addPhoto("REALENZ", "A1", 3);
  // Has the same listing and photo number as the row to be deleted and differs just in the
  // profile, so a delete that ignored the profile would remove this row too.
  addPhoto("NALVO", "A1", 2);
  test::ScriptedDialogs d;
  // The number in the question is that of the photo on the selected row, so the text also proves
  // that the right row was picked.
  d.expect("message", "This will cause photo 2 to be uploaded again, proceed?").answer(Yes);
  bool groupHidden = false;
  int before = 0, after = 0;
  test::whenShown<TfILSEntry>([&](TfILSEntry *f) {
    groupHidden = !child<QGroupBox>(f, "rgPhotoGroup")->isVisible();
    auto *grid = child<QTableView>(f, "grdPhotos");
    before = grid->model()->rowCount();
    // Rows count from 0, so row 1 is the second photo.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    child<QPushButton>(f, "bbReUpload")->click();
    after = grid->model()->rowCount();
    child<QPushButton>(f, "bbCancel")->click();
  });
  ShowILSEntry("A1");
  EXPECT_TRUE(groupHidden);
  // Three rows and not four: the grid leaves out the NALVO photo of the same listing.
  EXPECT_EQ(before, 3);
  EXPECT_EQ(after, 2);
  // Four photos were added and one is gone; the two counts that follow show which.
  EXPECT_EQ(rows("PHOTOSONLINE"), 3);
  EXPECT_EQ(
      db::CountRows("SELECT * FROM PHOTOSONLINE WHERE ProfileName = ? AND PhotoNumber = ?", "KIVO", {"REALENZ", 2}), 0);
  EXPECT_EQ(db::CountRows("SELECT * FROM PHOTOSONLINE WHERE ProfileName = ? AND PhotoNumber = ?", "KIVO", {"NALVO", 2}),
            1);
}

TEST_F(ILSEntryTest, TheFranchiseSendingToBothPortalsChoosesThePhotoGroup) {
  // Must be stored before the form opens. Without this setting the photo group stays hidden, as
  // the re-upload test checks.
  setSystemField("Franchise", "Zerrin");
  addMain("A1", 1);
  addPhoto("REALENZ", "A1", 1);
  addPhoto("REALENZ", "A1", 2);
  addPhoto("NALVO", "A1", 4);
  int nalvoRows = 0;
  bool shown = false;
  test::whenShown<TfILSEntry>([&](TfILSEntry *f) {
    shown = child<QGroupBox>(f, "rgPhotoGroup")->isVisible();
    child<QRadioButton>(f, "rbNalvo")->setChecked(true);
    // REALENZ has two photos and NALVO one, so the row count alone tells whose photos the grid
    // shows after the switch.
    nalvoRows = child<QTableView>(f, "grdPhotos")->model()->rowCount();
    child<QPushButton>(f, "bbCancel")->click();
  });
  ShowILSEntry("A1");
  EXPECT_TRUE(shown);
  EXPECT_EQ(nalvoRows, 1);
}

TEST_F(ILSEntryTest, DeleteRemovesTheRecordAndCloses) {
  addMain("A1", 1);
  addMain("A2", 3);
  test::ScriptedDialogs d;
  d.expect("message", "Delete this RealENZ record?").answer(Yes);
  // No other button is pressed: the confirmed delete has to close the form itself.
  test::whenShown<TfILSEntry>([](TfILSEntry *f) { f->findChild<QPushButton *>("bbDelete")->click(); });
  ShowILSEntry("A1");
  EXPECT_EQ(rows("REALENZ_MAIN"), 1);
  // A null reference means that A1 has no row, so the one row left is A2's.
  EXPECT_TRUE(mainField("A1", "Ref").isNull());
}

// A new office has none of the portal's lookup lists, yet a record of it holds codes (read in, or
// chosen before a list was replaced): each shows as stored and OK keeps it.
class ILSEntryNewOffice : public test::ShellTest {
protected:
  // This fixture is not built on ILSEntryTest, whose SetUp fills the lookup tables that must stay
  // empty here, so the freeing of the data modules is repeated.
  void TearDown() override {
    FreeILSData();
    FreeListingCategoryData();
    ShellTest::TearDown();
  }
};

TEST_F(ILSEntryNewOffice, CodesNoListHoldsShowAsStoredAndOkKeepsThem) {
  addRow("LISTINGS", {{"Code", 1}, {"Ref", "A1"}, {"Category", "R"}});
  addRow("REALENZ_MAIN", {{"Ref", "A1"},
                          {"ListingType", 3},
                          {"ListingClassCode", 31},
                          {"PricingCode", "3"},
                          {"NoOfStories", 2},
                          {"PubAddrWeb", 0},
                          {"NewConstructionYN", "N"}});
  QStringList shown;
  test::whenShown<TfILSEntry>([&](TfILSEntry *f) {
    // With no list entry to match, each box falls back to the stored code itself: pricing code 3,
    // 2 storeys and class code 31, in this order.
    for (const char *name : {"cbPricing", "cbLevels", "cbListingType"}) {
      auto *list = f->findChild<QComboBox *>(QLatin1String(name));
      ASSERT_TRUE(list) << name;
      shown << list->currentText();
    }
    // A different field is changed so that OK has something to store; the codes must come through
    // that save unchanged.
    f->findChild<QLineEdit *>(QStringLiteral("ePriceMin"))->setText(QStringLiteral("400000"));
    f->findChild<QPushButton *>(QStringLiteral("bbOK"))->click();
  });
  ShowILSEntry("A1");
  EXPECT_EQ(shown, (QStringList{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("31")}));
  auto field = [](const char *name) {
    return db::OpenQueryField(QStringLiteral("SELECT %1 FROM REALENZ_MAIN WHERE Ref = ?").arg(QLatin1String(name)),
                              "KIVO", {"A1"});
  };
  EXPECT_EQ(field("PricingCode").toString(), QStringLiteral("3"));
  EXPECT_EQ(field("NoOfStories").toInt(), 2);
  EXPECT_EQ(field("ListingClassCode").toInt(), 31);
  EXPECT_EQ(field("ListingType").toInt(), 3);
  EXPECT_EQ(field("PriceMin").toDouble(), 400000.0);
}

TEST_F(ILSEntryTest, SubdivisionLookupFindsOrdersAndReturnsTheNumber) {
  addRow("REALENZ_SUBDIVISIONS",
         {{"DistrictNumber", 2}, {"District", "Wellington"}, {"Subdivision", "Kelburn"}, {"SubdivisionNumber", 44}});
  addRow("REALENZ_SUBDIVISIONS",
         {{"DistrictNumber", 1}, {"District", "Auckland"}, {"Subdivision", "Karaka"}, {"SubdivisionNumber", 12}});
  addRow("REALENZ_SUBDIVISIONS",
         {{"DistrictNumber", 3}, {"District", "Otago"}, {"Subdivision", "Andersons Bay"}, {"SubdivisionNumber", 70}});
  TfRealENZSubdivisionLookup form;
  auto *grid = form.findChild<QTableView *>("DBGrid1");
  auto *lookup = form.findChild<QLineEdit *>("eLookup");
  // Column 3 holds the subdivision, and the form starts in that order: Andersons Bay, Karaka,
  // Kelburn.
  EXPECT_EQ(grid->model()->index(0, 3).data().toString(), QStringLiteral("Andersons Bay"));
  test::whenShown<TfRealENZSubdivisionLookup>([&](TfRealENZSubdivisionLookup *f) {
    // The odd capitals show that letter case is ignored. The second letter matters, since "k"
    // alone would also fit Karaka; "ke" leads to Kelburn, number 44.
    QTest::keyClicks(lookup, "kE");
    f->findChild<QPushButton *>("bbOK")->click();
  });
  EXPECT_EQ(form.Lookup(), 44);

  // Emits the header's signal in place of a mouse click. Ordered by district, Auckland comes
  // before Otago and Wellington, so Karaka moves to the top.
  Q_EMIT grid->horizontalHeader()->sectionClicked(1);  // District
  EXPECT_EQ(form.OrderField(), QStringLiteral("District"));
  EXPECT_EQ(grid->model()->index(0, 3).data().toString(), QStringLiteral("Karaka"));
  test::whenShown<TfRealENZSubdivisionLookup>(
      [](TfRealENZSubdivisionLookup *f) { f->findChild<QPushButton *>("bbCancel")->click(); });
  // Cancelling returns -1, so a caller can tell it from a chosen number.
  EXPECT_EQ(form.Lookup(), -1);
}

TEST_F(ILSEntryTest, PhotosOnlineListsEveryProfileOfTheListingAndDeletes) {
  addPhoto("REALENZ", "A1", 1);
  addPhoto("TRADEME", "A1", 1);
  addPhoto("GLOBE", "A1", 2);
  addPhoto("REALENZ", "A2", 1);
  TfPhotosOnline form;
  int listed = 0;
  test::whenShown<TfPhotosOnline>([&](TfPhotosOnline *f) {
    auto *grid = f->findChild<QTableView *>("DBGrid1");
    listed = grid->model()->rowCount();
    // Moves the form's own dataset to the TRADEME row, as the delete button acts on the current
    // record.
    ASSERT_TRUE(f->Photos().locate("ProfileName", "TRADEME"));
    f->findChild<QPushButton *>("bbDelete")->click();
    f->findChild<QPushButton *>("bbClose")->click();
  });
  form.ShowForListing("A1");
  // The three photos of A1 are listed whatever their profile, while the photo of A2 is left out.
  EXPECT_EQ(listed, 3);
  // The dataset is closed again once the form has been closed.
  EXPECT_FALSE(form.Photos().isActive());
  EXPECT_EQ(rows("PHOTOSONLINE"), 3);
  EXPECT_EQ(db::CountRows("SELECT * FROM PHOTOSONLINE WHERE ProfileName = ?", "KIVO", {"TRADEME"}), 0);
}

class TradeMeSuburbLookupTest : public test::ShellTest {
protected:
  // Takes raw bytes, not a QString, so that a test decides the file's encoding itself. The file
  // object is destroyed on return, which flushes and closes the file before the caller reads it.
  QString write(const QByteArray &bytes) {
    const QString path = dir.filePath("TradeMeSuburbs.csv");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(TradeMeSuburbLookupTest, OfficeListIsReadSearchedAndChosenByDoubleClick) {
  // Besides plain rows the list has a quoted name containing a comma, a line with too few columns,
  // and a name whose first letter is the single byte D6, which is not valid UTF-8 in that place.
  const QString file = write(
      "Region_ID,Region_Name,District_ID,District_Name,Suburb_ID,Suburb_Name\r\n"
      "15,Wellington,47,Wellington,1801,Kelburn\r\n"
      "15,Wellington,47,Wellington,1802,\"Mount Victoria, Upper\"\r\n"
      "2,Auckland,7,Auckland City,77,Herne Bay\r\n"
      "broken line\r\n"
      "9,Otago,71,Dunedin,1900,\xd6tepoti\r\n");
  db::MemDataset list;
  QString error;
  // Starts at -1, so the 1 checked below must have been written by the loader.
  int skipped = -1;
  ASSERT_TRUE(LoadTradeMeSuburbs(file, list, error, &skipped));
  // The heading line is neither a record nor a skipped line: five lines follow it, four are read
  // and the broken one is counted.
  EXPECT_EQ(list.recordCount(), 4);
  EXPECT_EQ(skipped, 1);
  ASSERT_TRUE(list.locate("Suburb_ID", 1802));
  EXPECT_EQ(list.field("Suburb_Name").asString(), QStringLiteral("Mount Victoria, Upper"));
  ASSERT_TRUE(list.locate("Suburb_ID", 1900));
  // The byte D6 is the Latin-1 code for the same letter that UTF-8 writes as C3 96, so the two
  // names must compare equal.
  EXPECT_EQ(list.field("Suburb_Name").asString(), QString::fromUtf8("\xc3\x96tepoti"));

  TfTrademeSuburbIDLookup form(nullptr, file);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Select a TradeMe Suburb (or nearest match)"));
  test::whenShown<TfTrademeSuburbIDLookup>([](TfTrademeSuburbIDLookup *f) {
    // Of the four suburbs just Herne Bay contains "her", and the lower-case search finds it
    // despite the capital.
    QTest::keyClicks(f->findChild<QLineEdit *>("edSearch"), "her");
    auto *grid = f->findChild<QTableView *>("DBGrid1");
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // A double click chooses the row and closes the form without an OK button. The result is the
    // suburb's number 77, not its district's number 7.
    Q_EMIT grid->doubleClicked(grid->model()->index(0, 0));
  });
  EXPECT_EQ(form.SelectSuburbID(), 77);
}

// No callback waits for the form, so SelectSuburbID() has to return 0 by itself, without opening a
// window that nobody would close.
TEST_F(TradeMeSuburbLookupTest, MissingListSaysItIsNotInstalledAndChoosesNothing) {
  test::ScriptedDialogs d;
  // Scripted before the form is made, so the message is expected whether it comes while the form
  // loads its list or later.
  d.expect("message", "The list of TradeMe suburbs is not installed");
  TfTrademeSuburbIDLookup form(nullptr, dir.filePath("none.csv"));
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(form.SelectSuburbID(), 0);
}

}  // namespace ilsentrytest
