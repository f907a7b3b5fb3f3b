// The internet listing data module: a new row's defaults from its own listing's category, cancel
// leaving no row, the photos of one profile and listing, and the features' captions per class.
#include "DataFixture.h"

#include "data/listings/ILSData.h"
#include "data/listings/ListingCategoryData.h"

using namespace kivo;

namespace ilsdatatest {

// Drives the listing data module against a small seeded database and then reads the tables back.
// The fixture stores two listings whose category codes lead to different category rows, so a value
// taken from the wrong listing would show. A test gets the module from CreateILSData, opens a
// listing's row with StartEntry, and ends it with PostEntry or CancelEntry before counting what
// was stored. The parameterized suites further down call free functions for captions, field counts
// and pricing boxes, and use no database fixture.
class ILSDataTest : public test::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    addRow("LISTINGS", {{"Code", 1}, {"Ref", "A1"}, {"Category", "U"}});
    addRow("LISTINGS", {{"Code", 2}, {"Ref", "A2"}, {"Category", "R"}});
    // A RealENZ_ListingType of 0 counts as no stored type: the first test expects 2 for "U", while
    // class code 5 is taken as it stands. "R" has both values stored, so 3 and 8 come through
    // unchanged.
    addRow("LISTINGCATEGORY", {{"ShortCode", "U"}, {"RealENZ_ListingType", 0}, {"RealENZ_ListingClassCode", 5}});
    addRow("LISTINGCATEGORY", {{"ShortCode", "R"}, {"RealENZ_ListingType", 3}, {"RealENZ_ListingClassCode", 8}});
  }
  // Tests hold only a reference to the module, so it is freed here, which also happens after a
  // failed ASSERT. Both modules go before the base fixture is taken down.
  void TearDown() override {
    FreeILSData();
    FreeListingCategoryData();
    ShellTest::TearDown();
  }
  // The upload time is the same for every photo, so rows differ only by profile, listing and
  // number.
  void addPhoto(const char *profile, const char *ref, int n) {
    addRow("PHOTOSONLINE", {{"ProfileName", profile},
                            {"ListingRef", ref},
                            {"PhotoNumber", n},
                            {"WhenUploaded", QDateTime(QDate(2024, 5, 1), QTime(9, 0))}});
  }
};

TEST_F(ILSDataTest, NewRowTakesDefaultsAndTheCategoryOfTheListingItIsFor) {
  T__dmILS &ils = CreateILSData();
  // StartEntry returns false when it begins a new row and true when it opens a stored one, as the
  // second visit to A2 below shows.
  ASSERT_FALSE(ils.StartEntry("A1"));
  EXPECT_EQ(ils.tMain.state(), db::DatasetState::Insert);
  EXPECT_EQ(ils.tMain.field("Ref").asString(), QStringLiteral("A1"));
  EXPECT_EQ(ils.tMain.field("ListingType").asInteger(), 2);  // "U" without a stored type
  EXPECT_EQ(ils.tMain.field("ListingClassCode").asInteger(), 5);
  EXPECT_EQ(ils.tMain.field("PubAddrWeb").asInteger(), 0);
  EXPECT_EQ(ils.tMain.field("Bathrooms").asInteger(), 0);
  EXPECT_EQ(ils.tMain.field("NewConstructionYN").asString(), QStringLiteral("N"));
  // The filter follows ListingType, 2 here, and not the class code 5.
  EXPECT_EQ(ils.ListingClassFilter(), 2);

  ils.CancelEntry();
  EXPECT_EQ(rows("REALENZ_MAIN"), 0);

  // The same module object moves on to another listing, so 3 and 8 also prove that nothing is left
  // over from A1's 2 and 5.
  ASSERT_FALSE(ils.StartEntry("A2"));
  EXPECT_EQ(ils.tMain.field("ListingType").asInteger(), 3);
  EXPECT_EQ(ils.tMain.field("ListingClassCode").asInteger(), 8);
  // Gives the row a value that can be recognised when it is opened again.
  ils.tMain.field("PricingCode").setAsString("1");
  EXPECT_TRUE(ils.PostEntry());
  EXPECT_EQ(rows("REALENZ_MAIN"), 1);

  ASSERT_TRUE(ils.StartEntry("A2"));
  EXPECT_EQ(ils.tMain.state(), db::DatasetState::Edit);
  EXPECT_EQ(ils.tMain.field("PricingCode").asString(), QStringLiteral("1"));
  ils.CancelEntry();
}

TEST_F(ILSDataTest, PhotosListOneProfileAndListingAndDeletingOneKeepsTheOthers) {
  addPhoto("REALENZ", "A1", 1);
  addPhoto("REALENZ", "A1", 2);
  addPhoto("NALVO", "A1", 1);
  addPhoto("REALENZ", "A2", 1);
  T__dmILS &ils = CreateILSData();
  ils.StartEntry("A1");
  // The photos of REALENZ are listed before any SetPhotoProfile call: 2 rows for A1, where NALVO
  // would give 1.
  EXPECT_EQ(ils.qPhotosOnline.recordCount(), 2);
  ils.SetPhotoProfile("NALVO");
  EXPECT_EQ(ils.qPhotosOnline.recordCount(), 1);
  ils.SetPhotoProfile("REALENZ");
  // deleteRecord acts on the current row, so the test stops if photo 2 was not found.
  ASSERT_TRUE(ils.qPhotosOnline.locate("PhotoNumber", 2));
  ASSERT_TRUE(ils.qPhotosOnline.deleteRecord());
  ils.CancelEntry();
  // Cancelling the listing's entry does not bring the photo back: 3 of the 4 remain.
  EXPECT_EQ(rows("PHOTOSONLINE"), 3);
  db::Table t("PHOTOSONLINE");
  t.open();
  // The count alone would not tell which photo went, so each remaining row is checked.
  for (t.first(); !t.eof(); t.next())
    EXPECT_FALSE(t.field("ListingRef").asString() == "A1" && t.field("ProfileName").asString() == "REALENZ" &&
                 t.field("PhotoNumber").asInteger() == 2);
}

TEST_F(ILSDataTest, SubdivisionNameFollowsTheRow) {
  addRow("REALENZ_SUBDIVISIONS", {{"SubdivisionNumber", 44}, {"Subdivision", "Kelburn"}});
  T__dmILS &ils = CreateILSData();
  ils.StartEntry("A1");
  // The new row has no subdivision number yet, so the name is empty although a subdivision is
  // stored.
  EXPECT_TRUE(ils.SubDivisionName().isEmpty());
  ils.tMain.field("SubDivisionNumber").setAsInteger(44);
  ils.ReopenSubDivision();
  EXPECT_EQ(ils.SubDivisionName(), QStringLiteral("Kelburn"));
  ils.CancelEntry();
}

// Headings are numbered from 1 within a type, and an empty caption means the type has no such
// heading.
struct CaptionCase {
  const char *name;
  int type, n;
  const char *caption;
  bool yesNo;
};
class IlsFrameCaptions : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(IlsFrameCaptions, HeadingTableOrTheFieldsOwnCaption) {
  const CaptionCase &c = GetParam();
  // QString's == treats null and empty as equal, so an expected "" accepts either.
  EXPECT_EQ(IlsFrameCaption(c.type, c.n), QString::fromUtf8(c.caption));
  EXPECT_EQ(IlsFrameIsYesNo(c.type, c.n), c.yesNo);
}

// The cases sit on the edges: the first and last heading of a type, one past the end (17 and 18
// for type 1), and both sides of the switch between caption sources (9 and 10 for type 2, 20 and
// 21 for type 3).
INSTANTIATE_TEST_SUITE_P(Cases, IlsFrameCaptions,
                         ::testing::Values(CaptionCase{"ResidentialFirst", 1, 1, "Style", false},
                                           CaptionCase{"ResidentialLast", 1, 17, "Water/Sewer", false},
                                           CaptionCase{"ResidentialBeyond", 1, 18, "", false},
                                           CaptionCase{"CommercialGst", 2, 1, "Including GST?", true},
                                           CaptionCase{"CommercialSav", 2, 2, "Including SAV?", true},
                                           CaptionCase{"CommercialOwnLast", 2, 9, "Support Info", false},
                                           CaptionCase{"CommercialHeadingFirst", 2, 10, "Roof", false},
                                           CaptionCase{"CommercialLast", 2, 26, "Supporting Info", false},
                                           CaptionCase{"RuralBusRoute", 3, 4, "Bus Route", true},
                                           CaptionCase{"RuralOwnLast", 3, 20, "Roof", false},
                                           CaptionCase{"RuralHeadingFirst", 3, 21, "Exterior Cladding", false},
                                           CaptionCase{"RuralLast", 3, 35, "Water/Sewer", false},
                                           CaptionCase{"UnknownType", 4, 1, "", false}),
                         [](const auto &row) { return std::string(row.param.name); });

// The counts equal the highest heading numbers that still have a caption in the cases above.
TEST(IlsFrameCounts, OneFieldPerHeadingOfTheClass) {
  EXPECT_EQ(IlsFrameFieldCount(1), 17);
  EXPECT_EQ(IlsFrameFieldCount(2), 26);
  EXPECT_EQ(IlsFrameFieldCount(3), 35);
}

struct PricingCase {
  const char *name, *code;
  bool current, range;
};
class IlsPricingBoxes : public ::testing::TestWithParam<PricingCase> {};

TEST_P(IlsPricingBoxes, CodeOneShowsCurrentTwoToSixTheRange) {
  EXPECT_EQ(IlsPricingShowsCurrent(GetParam().code), GetParam().current);
  EXPECT_EQ(IlsPricingShowsRange(GetParam().code), GetParam().range);
}

// "0" and "7" lie just outside the codes that show a box, and an empty code shows neither.
INSTANTIATE_TEST_SUITE_P(Cases, IlsPricingBoxes,
                         ::testing::Values(PricingCase{"Zero", "0", false, false}, PricingCase{"One", "1", true, false},
                                           PricingCase{"Two", "2", false, true}, PricingCase{"Six", "6", false, true},
                                           PricingCase{"Seven", "7", false, false},
                                           PricingCase{"Empty", "", false, false}),
                         [](const auto &row) { return std::string(row.param.name); });

}  // namespace ilsdatatest
