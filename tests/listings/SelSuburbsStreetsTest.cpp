// The Gallery's suburb and street choosers by their widgets' names, on a database: suburbs or
// districts offered, streets emptied only when the suburbs change, the district flag kept on
// Cancel, an area of three streets, streets of listings only, and saving an area.
#include "WhenShown.h"
#include "data/DataFixture.h"

#include "listings/selStreets.h"
#include "listings/selSuburbs.h"

#include "db/Query.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::whenShown;

namespace SelSuburbsStreetsTest {

// Rows are read from top to bottom, so comparing the result also checks the order the list shows.
QStringList itemTexts(const QListWidget *list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    out << list->item(i)->text();
  return out;
}

// Picks rows as a user would: select in the source list, then press the include button. The texts
// are selected in the order given, and the first test expects that order in the destination:
// Remuera before Epsom, though the source lists Epsom first.
void choose(QWidget *d, const QStringList &texts) {
  QListWidget *src = d->findChild<QListWidget *>("SrcList");
  // Without this, a row left selected by the form would move across with the named ones.
  src->clearSelection();
  // Each text must match a row exactly, because first() may not be called on an empty result.
  for (const QString &t : texts)
    src->findItems(t, Qt::MatchExactly).first()->setSelected(true);
  d->findChild<QToolButton *>("IncludeBtn")->click();
}

class GalleryPlacesForms : public test::ShellTest {
protected:
  // Four streets lie in three suburbs and two districts. Queen St has a listing with status A and
  // Bay Rd one with status S; the listings-only test depends on that difference.
  void SetUp() override {
    ShellTest::SetUp();
    property(1, "Queen St", "Remuera", "North");
    property(2, "King St", "Remuera", "North");
    property(3, "Bay Rd", "Epsom", "Central");
    property(4, "High St", "Parnell", "Central");
    addRow("LISTINGS", {{"Code", 10}, {"Property", 1}, {"Status", "A"}});
    addRow("LISTINGS", {{"Code", 11}, {"Property", 3}, {"Status", "S"}});
  }
  // The forms stay alive between two Show calls, which is how a second call finds the earlier
  // choice. Deleting them here, while the base fixture is still up, gives the next test fresh
  // lists.
  void TearDown() override {
    delete SelectSuburbs;
    delete SelectStreets;
    ShellTest::TearDown();
  }
  static void property(int code, const char *street, const char *suburb, const char *district) {
    addRow("PROPERTY", {{"Code", code}, {"Street", street}, {"Suburb", suburb}, {"District", district}});
  }
  kivo::test::ScriptedDialogs dialogs;
  // Must be called before the Show function, which does not return until its form is closed. When
  // act leaves the form open, the form is rejected, so a test that presses neither OK nor Cancel
  // sees Show return false.
  template <class F>
  static void drive(const std::function<void(F *)> &act) {
    // act is captured by value because the callback runs after drive has returned. The locals that
    // the tests capture by reference last through the Show call.
    whenShown<F>([act](F *d) {
      act(d);
      if (d->isVisible())
        d->reject();
    });
  }
};

TEST_F(GalleryPlacesForms, SuburbsOfferedAndStreetsEmptiedOnlyWhenTheyChange) {
  QStringList suburbs, streets{"Queen St"};
  bool districts = false;
  QStringList offered;
  drive<TSelectSuburbs>([&](TSelectSuburbs *d) {
    offered = itemTexts(d->SrcList());
    choose(d, {"Remuera", "Epsom"});
    d->findChild<QPushButton *>("OKBtn")->click();
  });
  ASSERT_TRUE(ShowSelectSuburbs(suburbs, streets, districts));
  // Remuera has two properties but is offered once.
  EXPECT_EQ(offered, (QStringList{"Epsom", "Parnell", "Remuera"}));
  EXPECT_EQ(suburbs, (QStringList{"Remuera", "Epsom"}));
  EXPECT_TRUE(streets.isEmpty());

  // The lists are kept: OK again chooses the same suburbs in the same order and keeps the streets.
  streets = {"Queen St"};
  QStringList kept;
  // Nothing is chosen this time, so OK hands back the suburbs it was given, and with no change in
  // them the streets must survive.
  drive<TSelectSuburbs>([&](TSelectSuburbs *d) {
    kept = d->destinationTexts();
    d->findChild<QPushButton *>("OKBtn")->click();
  });
  ASSERT_TRUE(ShowSelectSuburbs(suburbs, streets, districts));
  EXPECT_EQ(kept, (QStringList{"Remuera", "Epsom"}));
  EXPECT_EQ(streets, QStringList{"Queen St"});
}

TEST_F(GalleryPlacesForms, CancelKeepsTheDistrictFlagAndOkTakesIt) {
  QStringList suburbs{"Remuera"}, streets{"Queen St"};
  bool districts = false;
  QStringList offered;
  drive<TSelectSuburbs>([&](TSelectSuburbs *d) {
    // Ticking the box refills the source list at once: three suburbs give way to two districts.
    d->findChild<QCheckBox *>("cbDistrict")->setChecked(true);
    offered = itemTexts(d->SrcList());
    d->findChild<QPushButton *>("CancelBtn")->click();
  });
  EXPECT_FALSE(ShowSelectSuburbs(suburbs, streets, districts));
  EXPECT_EQ(offered, (QStringList{"Central", "North"}));
  EXPECT_FALSE(districts);
  EXPECT_EQ(suburbs, QStringList{"Remuera"});
  EXPECT_EQ(streets, QStringList{"Queen St"});

  // Starts as true so that the false expected below can only come from the callback. The box must
  // reopen unticked, since the flag passed in is still false after the Cancel.
  bool boxOnReopen = true;
  drive<TSelectSuburbs>([&](TSelectSuburbs *d) {
    boxOnReopen = d->findChild<QCheckBox *>("cbDistrict")->isChecked();
    d->findChild<QCheckBox *>("cbDistrict")->setChecked(true);
    choose(d, {"Central"});
    d->findChild<QPushButton *>("OKBtn")->click();
  });
  ASSERT_TRUE(ShowSelectSuburbs(suburbs, streets, districts));
  EXPECT_FALSE(boxOnReopen);
  EXPECT_TRUE(districts);
  EXPECT_EQ(suburbs, QStringList{"Central"});
}

TEST_F(GalleryPlacesForms, AnAreaOfThreeStreetsAddsThemAndStays) {
  saveArea("Harbour", {"Queen St", "Bay Rd", "High St"});
  QStringList streets;
  QStringList source, chosen;
  // Starts as true, so the check fails if the callback never runs.
  bool selectAllShown = true;
  drive<TSelectStreets>([&](TSelectStreets *d) {
    selectAllShown = d->findChild<QToolButton *>("IncAllBtn")->isVisibleTo(d);
    // The leading space is part of the row's text, and choose needs the exact text.
    choose(d, {" Area: Harbour"});
    source = itemTexts(d->SrcList());
    chosen = d->destinationTexts();
    d->findChild<QPushButton *>("OKBtn")->click();
  });
  ASSERT_TRUE(ShowSelectStreets(streets, nullptr, false));
  EXPECT_FALSE(selectAllShown);
  EXPECT_EQ(chosen, (QStringList{"Queen St", "Bay Rd", "High St"}));
  // A chosen area puts its streets in the destination while its own row remains in the source, in
  // contrast to an ordinary move.
  EXPECT_TRUE(source.contains(" Area: Harbour"));
  EXPECT_EQ(streets, (QStringList{"Queen St", "Bay Rd", "High St"}));
}

TEST_F(GalleryPlacesForms, AnAreaRemovedMeanwhileIsDropped) {
  saveArea("Gone", {"Queen St"});
  QStringList streets, source;
  drive<TSelectStreets>([&](TSelectStreets *d) {
    // Runs once the form has filled its list, so the area is still offered but its streets can no
    // longer be found when it is chosen.
    db::Query::execSql("KIVO", "delete from areas");
    choose(d, {" Area: Gone"});
    source = itemTexts(d->SrcList());
  });
  EXPECT_FALSE(ShowSelectStreets(streets, nullptr, false));
  EXPECT_FALSE(source.contains(" Area: Gone"));
  EXPECT_TRUE(source.contains("Queen St"));
}

// High St is left out from the start because Parnell is not among the suburbs. Listings only then
// drops King St, which has no listing, and Bay Rd, whose listing has status S, so Queen St
// remains.
TEST_F(GalleryPlacesForms, StreetsOfTheSuburbsGivenAndOfListingsOnlyOnce) {
  const QStringList suburbs{"Remuera", "Epsom"};
  QStringList streets, first, listingsOnly, twice;
  QString subList;
  drive<TSelectStreets>([&](TSelectStreets *d) {
    first = itemTexts(d->SrcList());
    subList = d->findChild<QLabel *>("SubList")->text();
    d->findChild<QPushButton *>("btnListingsOnly")->click();
    listingsOnly = itemTexts(d->SrcList());
    // The query text is kept after the first press to show that a second press does not add the
    // condition again.
    const QString sql = d->query().sql;
    d->findChild<QPushButton *>("btnListingsOnly")->click();
    EXPECT_EQ(d->query().sql, sql);
    twice = itemTexts(d->SrcList());
  });
  EXPECT_FALSE(ShowSelectStreets(streets, &suburbs, false));
  EXPECT_EQ(first, (QStringList{"Bay Rd", "King St", "Queen St"}));
  EXPECT_EQ(subList, "\"Remuera\",\"Epsom\"");
  EXPECT_EQ(listingsOnly, QStringList{"Queen St"});
  EXPECT_EQ(twice, QStringList{"Queen St"});
}

TEST_F(GalleryPlacesForms, SaveAreaKeepsTheChosenStreetsUnderTheName) {
  dialogs.expect("input", "Enter Area name to save").answer(kivo::Ok, "West");
  QStringList streets;
  drive<TSelectStreets>([&](TSelectStreets *d) {
    choose(d, {"King St", "Bay Rd"});
    d->findChild<QPushButton *>("btnSaveArea")->click();
  });
  // The form is rejected after the save, so no streets are returned, yet the area stays: the
  // button stores it without waiting for OK.
  EXPECT_FALSE(ShowSelectStreets(streets, nullptr, false));
  const std::optional<QStringList> saved = readAreaStreets("West");
  // An empty optional would mean that no area has this name, which is a different case from an
  // area with no streets.
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->size(), 2);
  EXPECT_TRUE(saved->contains("King St"));
  EXPECT_TRUE(saved->contains("Bay Rd"));
}

}  // namespace SelSuburbsStreetsTest
