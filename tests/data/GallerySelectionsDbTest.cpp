// The Gallery's place choosers on a database: the suburbs and districts offered, the streets of
// chosen suburbs (values holding quotes and wildcards match only themselves), the streets of
// current listings, and saved areas.
#include "DataFixture.h"

#include "data/listings/GallerySelections.h"

#include <gtest/gtest.h>

using namespace kivo;

namespace GallerySelectionsDbTest {

class GalleryPlacesDb : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    property(1, "Queen St", "O'Neill's Bay", "North");
    property(2, "King St", "O'Neill's Bay", "North");
    property(3, "Bay Rd", "Epsom", "Central");
    property(4, "High St", "O%", "South");
    property(5, "", "Epsom", "Central");
    listing(10, 1, "A");
    listing(11, 3, "S");
  }
  static void property(int code, const char *street, const char *suburb, const char *district) {
    addRow("PROPERTY", {{"Code", code}, {"Street", street}, {"Suburb", suburb}, {"District", district}});
  }
  static void listing(int code, int property, const char *status) {
    addRow("LISTINGS", {{"Code", code}, {"Property", property}, {"Status", status}});
  }
};

TEST_F(GalleryPlacesDb, SuburbsOrDistrictsSortedOnce) {
  EXPECT_EQ(readSuburbChoices(false), (QStringList{"Epsom", "O%", "O'Neill's Bay"}));
  EXPECT_EQ(readSuburbChoices(true), (QStringList{"Central", "North", "South"}));
}

TEST_F(GalleryPlacesDb, StreetsOfTheChosenSuburbsMatchLiterally) {
  EXPECT_EQ(readStreets(streetsQuery({}, false, false)), (QStringList{"Bay Rd", "High St", "King St", "Queen St"}));
  EXPECT_EQ(readStreets(streetsQuery({"O'Neill's Bay"}, false, false)), (QStringList{"King St", "Queen St"}));
  // "%" is no wildcard: only the suburb that is named so.
  EXPECT_EQ(readStreets(streetsQuery({"O%"}, false, false)), QStringList{"High St"});
  EXPECT_EQ(readStreets(streetsQuery({"\"x\") or (1=1"}, false, false)), QStringList{});
  EXPECT_EQ(readStreets(streetsQuery({"Central", "South"}, true, false)), (QStringList{"Bay Rd", "High St"}));
}

TEST_F(GalleryPlacesDb, ListingsOnlyKeepsStreetsOfCurrentListings) {
  EXPECT_EQ(readStreets(streetsQuery({}, false, true)), QStringList{"Queen St"});
  EXPECT_EQ(readStreets(streetsQuery({"Epsom"}, false, true)), QStringList{});
  EXPECT_EQ(readStreets(streetsQuery({"North"}, true, true)), QStringList{"Queen St"});
}

// Places typed with blanks around them are offered once, by their text, and choosing that text
// finds every one of them.
TEST_F(GalleryPlacesDb, PlacesStoredWithBlanksAreOfferedOnceAndFoundByTheirText) {
  property(6, " Queen St", "Epsom ", " North");
  property(7, "Bay Rd ", " Epsom", "Central ");
  EXPECT_EQ(readSuburbChoices(false), (QStringList{"Epsom", "O%", "O'Neill's Bay"}));
  EXPECT_EQ(readSuburbChoices(true), (QStringList{"Central", "North", "South"}));
  EXPECT_EQ(readStreets(streetsQuery({}, false, false)), (QStringList{"Bay Rd", "High St", "King St", "Queen St"}));
  EXPECT_EQ(readStreets(streetsQuery({"Epsom"}, false, false)), (QStringList{"Bay Rd", "Queen St"}));
  EXPECT_EQ(readStreets(streetsQuery({" Epsom "}, false, false)), (QStringList{"Bay Rd", "Queen St"}));
  EXPECT_EQ(readStreets(streetsQuery({"North"}, true, false)), (QStringList{"King St", "Queen St"}));
}

TEST_F(GalleryPlacesDb, AreasAreSavedReplacedAndReadInOrder) {
  EXPECT_EQ(readAreaStreets("Harbour"), std::nullopt);
  saveArea("Harbour", {"Queen St", "King St", "Bay Rd"});
  EXPECT_EQ(readAreaStreets("Harbour"), (QStringList{"Queen St", "King St", "Bay Rd"}));
  saveArea("Harbour", {"High St"});
  saveArea("Avenues", {"A Ave"});
  EXPECT_EQ(readAreaStreets("Harbour"), QStringList{"High St"});
  EXPECT_EQ(readAreaNames(), (QStringList{"Avenues", "Harbour"}));
}

}  // namespace GallerySelectionsDbTest
