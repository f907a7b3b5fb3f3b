// Listing Enquiry's display-free rules: reference kinds, status text, the vendor-view right, the
// tenant's TypeID, price phrases and the alternate search.
#include "data/listings/ListEnqLogic.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {
namespace list_enq_logic_test {

struct KindCase {
  const char *name;
  const char *ref;
  const char *listPrefix;
  const char *prospectPrefix;
  // 0 for the office's own list prefix, 1 for the prospect prefix and 2 when neither fits.
  int kind;
};

class ListingKindTest : public ::testing::TestWithParam<KindCase> {};

// The tables hold plain character pointers, which need no setting up before the tests are
// registered; the test turns them into QStrings.
TEST_P(ListingKindTest, GivesTheKindOfTheReference) {
  const KindCase &c = GetParam();
  EXPECT_EQ(ListingKindOf(QString::fromLatin1(c.ref), QString::fromLatin1(c.listPrefix),
                          QString::fromLatin1(c.prospectPrefix)),
            c.kind);
}

// The list prefix is tried first: "LZ001" starts with both "L" and "LZ" and is still kind 0,
// although the second fits more of it. Every string starts with an empty one, so an empty prefix
// has to be left out on purpose, or "L00123" would be a listing in an office with no prefix set.
// Upper and lower case are different letters here.
INSTANTIATE_TEST_SUITE_P(Refs, ListingKindTest,
                         ::testing::Values(KindCase{"ListPrefix", "L00123", "L", "Z", 0},
                                           KindCase{"ProspectPrefix", "Z00012", "L", "Z", 1},
                                           KindCase{"Foreign", "A00100", "L", "Z", 2},
                                           KindCase{"ListPrefixWinsOverLongerProspect", "LZ001", "L", "LZ", 0},
                                           KindCase{"CaseCounts", "l00123", "L", "Z", 2},
                                           KindCase{"EmptyListPrefixNeverMatches", "L00123", "", "Z", 2},
                                           KindCase{"EmptyListPrefixLeavesProspect", "Z001", "", "Z", 1},
                                           KindCase{"EmptyBothPrefixes", "Z001", "", "", 2},
                                           KindCase{"EmptyRef", "", "L", "Z", 2},
                                           KindCase{"LongPrefix", "HAM0012", "HAM", "PRO", 0}),
                         [](const ::testing::TestParamInfo<KindCase> &row) { return std::string(row.param.name); });

struct StatusCase {
  const char *name;
  const char *status;
  // Left empty when there is no sale price to show; the status then reads just "Sold".
  const char *soldPrice;
  const char *text;
};

class StatusTextTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTextTest, ShowsTheStatus) {
  const StatusCase &c = GetParam();
  EXPECT_EQ(ListingStatusText(QString::fromLatin1(c.status), QString::fromLatin1(c.soldPrice)),
            QString::fromLatin1(c.text));
}

// The status is compared as a whole, so "F" and "P" share one text but "FP" gives none. The price
// goes behind the dollar sign as it comes, without thousands separators. A status with no text of
// its own, such as "A", gives an empty string and not an error.
INSTANTIATE_TEST_SUITE_P(Statuses, StatusTextTest,
                         ::testing::Values(StatusCase{"UnderOffer", "C", "", "Under Offer"},
                                           StatusCase{"SoldWithoutSale", "S", "", "Sold"},
                                           StatusCase{"SoldWithPrice", "S", "450000", "Sold for $450000"},
                                           StatusCase{"Withdrawn", "W", "", "Withdrawn"},
                                           StatusCase{"Foreign", "F", "", "Foreign or Prospect"},
                                           StatusCase{"Prospect", "P", "", "Foreign or Prospect"},
                                           StatusCase{"BothLettersIsNoStatus", "FP", "", ""},
                                           StatusCase{"Empty", "", "", ""}, StatusCase{"Available", "A", "", ""},
                                           StatusCase{"LowerCaseSold", "s", "", ""}),
                         [](const ::testing::TestParamInfo<StatusCase> &row) { return std::string(row.param.name); });

// The second argument works the other way round from a usual flag: "0" has the lookup on and "1"
// turns it off.
TEST(ListEnqStatus, OnlyASoldStatusWithTheLookupOnLooksUpTheSale) {
  EXPECT_TRUE(StatusLooksUpSale(QStringLiteral("S"), QStringLiteral("0")));
  EXPECT_FALSE(StatusLooksUpSale(QStringLiteral("S"), QStringLiteral("1")));
  EXPECT_FALSE(StatusLooksUpSale(QStringLiteral("C"), QStringLiteral("0")));
}

// Whole amounts have no decimals and others get two, so 450000.5 ends in ".50". The largest 32-bit
// number must come out in plain digits, not in exponent form. No dollar sign is added here.
TEST(ListEnqStatus, SalePricesAsWholeDollars) {
  EXPECT_EQ(SalePriceText(500000.0), QStringLiteral("500000"));
  EXPECT_EQ(SalePriceText(0.0), QStringLiteral("0"));
  EXPECT_EQ(SalePriceText(2147483647.0), QStringLiteral("2147483647"));
  EXPECT_EQ(SalePriceText(450000.5), QStringLiteral("450000.50"));
}

// The codes are matched exactly, and -1 means no picture, so check for it before using the result
// as an index.
TEST(ListEnqStatus, ListTypePictures) {
  EXPECT_EQ(ListTypeImageIndex(QStringLiteral("EX")), 0);
  EXPECT_EQ(ListTypeImageIndex(QStringLiteral("AUC")), 1);
  EXPECT_EQ(ListTypeImageIndex(QStringLiteral("TEN")), 2);
  EXPECT_EQ(ListTypeImageIndex(QStringLiteral("SOL")), -1);
  EXPECT_EQ(ListTypeImageIndex(QStringLiteral("ex")), -1);
}

// The complete text has to match, case included; the shorter "Sold" does not count.
TEST(ListEnqStatus, OnlyTheConfirmedSoldTextRecordsASale) {
  EXPECT_TRUE(IsSoldStatusText(QStringLiteral("Confirmed / SOLD")));
  EXPECT_FALSE(IsSoldStatusText(QStringLiteral("Sold")));
  EXPECT_FALSE(IsSoldStatusText(QStringLiteral("confirmed / sold")));
}

struct VendorViewCase {
  const char *name;
  // True for an office login, which may see the vendor of a listing that isn't its own.
  bool office;
  const char *listBy;
  const char *sper;
  bool allowed;
};

class VendorViewTest : public ::testing::TestWithParam<VendorViewCase> {};

TEST_P(VendorViewTest, DecidesWhoMayViewTheVendor) {
  const VendorViewCase &c = GetParam();
  EXPECT_EQ(VendorViewAllowed(c.office, QString::fromLatin1(c.listBy), QString::fromLatin1(c.sper)), c.allowed);
}

// The office needs just some agent on the listing: "KH" and "O" differ and the view is still
// allowed. A salesperson has to be that agent, letter for letter, so "kh" is not "KH". A listing
// without an agent is closed to both.
INSTANTIATE_TEST_SUITE_P(Rights, VendorViewTest,
                         ::testing::Values(VendorViewCase{"OfficeWithAgent", true, "KH", "O", true},
                                           VendorViewCase{"OfficeWithoutAgent", true, "", "O", false},
                                           VendorViewCase{"OwnListing", false, "KH", "KH", true},
                                           VendorViewCase{"AnotherSalespersonsListing", false, "JB", "KH", false},
                                           VendorViewCase{"SalespersonOnListingWithoutAgent", false, "", "KH", false},
                                           VendorViewCase{"CaseCounts", false, "kh", "KH", false}),
                         [](const ::testing::TestParamInfo<VendorViewCase> &row) {
                           return std::string(row.param.name);
                         });

struct TenantCase {
  const char *name;
  const char *typeId;
  const char *after;
};

class TenantTypeIdTest : public ::testing::TestWithParam<TenantCase> {};

TEST_P(TenantTypeIdTest, PutsTentInFrontUnlessThere) {
  EXPECT_EQ(TenantTypeId(QString::fromLatin1(GetParam().typeId)), QString::fromLatin1(GetParam().after));
}

// TENT is looked for anywhere in the text, not between commas, so "XTENTX" counts as having it and
// stays as it is. Otherwise "TENT," goes in front of whatever is there, which leaves a closing
// comma when the TypeID was empty. Because of the search, running the rule twice adds nothing the
// second time.
INSTANTIATE_TEST_SUITE_P(TypeIds, TenantTypeIdTest,
                         ::testing::Values(TenantCase{"Empty", "", "TENT,"}, TenantCase{"Buyer", "B", "TENT,B"},
                                           TenantCase{"AlreadyTenant", "B,TENT", "B,TENT"},
                                           TenantCase{"TentInsideAnother", "XTENTX", "XTENTX"},
                                           TenantCase{"LowerCaseIsNotTent", "tent", "TENT,tent"}),
                         [](const ::testing::TestParamInfo<TenantCase> &row) { return std::string(row.param.name); });

// A null string and one of blanks alone both need a code. " T01" has one despite its leading blank
// and must keep it.
TEST(ListEnqTenant, BlankLinkCodesNeedANewCode) {
  EXPECT_TRUE(TenantNeedsLinkCode(QString()));
  EXPECT_TRUE(TenantNeedsLinkCode(QStringLiteral("     ")));
  EXPECT_FALSE(TenantNeedsLinkCode(QStringLiteral(" T01")));
}

struct FranchiseCase {
  const char *name;
  const char *franchise;
  bool capitals;
};

class PricePhrasesTest : public ::testing::TestWithParam<FranchiseCase> {};

TEST_P(PricePhrasesTest, CapitalsOnlyForTheOneFranchise) {
  const FranchiseCase &c = GetParam();
  const QStringList phrases = PriceCommentPhrases(QString::fromLatin1(c.franchise));
  // Stops here on a wrong count, because the reads by position below need the list to be this
  // long.
  ASSERT_EQ(phrases.size(), 25);
  EXPECT_EQ(phrases.first(), QStringLiteral("<$>"));
  EXPECT_EQ(phrases.at(9), c.capitals ? QStringLiteral("BY NEGOTIATION") : QStringLiteral("By Negotiation"));
  EXPECT_EQ(phrases.last(),
            c.capitals ? QStringLiteral("FOR SALE BY PRIVATE TREATY") : QStringLiteral("For Sale by Private Treaty"));
}

// Blanks are dropped inside the name as well as around it, and case is ignored, before the name is
// compared as a whole. A longer name that merely begins the same way gets the ordinary phrases, as
// does an empty one.
INSTANTIATE_TEST_SUITE_P(
    Franchises, PricePhrasesTest,
    ::testing::Values(FranchiseCase{"BlanksAndCaseIgnored", " Quor rel ", true},
                      FranchiseCase{"Plain", "quorrel", true}, FranchiseCase{"Upper", "QUORREL", true},
                      FranchiseCase{"Other", "Thornell", false}, FranchiseCase{"Longer", "Quorrel Realty", false},
                      FranchiseCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<FranchiseCase> &row) { return std::string(row.param.name); });

// The position of each phrase is part of the rule: a new one put in the middle shifts the later
// ones and fails the checks at 22 and 23.
TEST(ListEnqPrices, PhrasesInOrder) {
  const QStringList phrases = PriceCommentPhrases(QString());
  EXPECT_EQ(phrases.mid(0, 4), (QStringList{QStringLiteral("<$>"), QStringLiteral("<$> inc GST"),
                                            QStringLiteral("<$> excl GST"), QStringLiteral("<$> plus GST")}));
  EXPECT_EQ(phrases.at(22), QStringLiteral("Auction"));
  EXPECT_EQ(phrases.at(23), QStringLiteral("Tender"));
}

struct CategoryCase {
  const char *name;
  const char *category;
  bool shown;
};

class AlternateSearchTest : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(AlternateSearchTest, ShowsForRuralAndCommercialCodes) {
  EXPECT_EQ(ShowsAlternateSearch(QString::fromLatin1(GetParam().category)), GetParam().shown);
}

// Just the first letter decides, and it must be a capital: "UW" shows the search, while "RU" and
// "RC", with the letter further on, do not. An empty category is allowed and shows nothing.
INSTANTIATE_TEST_SUITE_P(Categories, AlternateSearchTest,
                         ::testing::Values(CategoryCase{"U", "UW", true}, CategoryCase{"C", "C", true},
                                           CategoryCase{"Residential", "R1", false},
                                           CategoryCase{"ContainsULater", "RU", false},
                                           CategoryCase{"ContainsCLater", "RC", false},
                                           CategoryCase{"Empty", "", false}, CategoryCase{"LowerCase", "u", false}),
                         [](const ::testing::TestParamInfo<CategoryCase> &row) { return std::string(row.param.name); });

// The address is optional, so an empty one passes. A blank inside it or a missing "@" fails.
TEST(ListEnqEmail, BlankOrWellFormedIsFine) {
  EXPECT_TRUE(VendorEmailLooksRight(QString()));
  EXPECT_TRUE(VendorEmailLooksRight(QStringLiteral("jones@example.co.nz")));
  EXPECT_FALSE(VendorEmailLooksRight(QStringLiteral("jones @example.co.nz")));
  EXPECT_FALSE(VendorEmailLooksRight(QStringLiteral("jones")));
}

}  // namespace list_enq_logic_test
}  // namespace
}  // namespace kivo
