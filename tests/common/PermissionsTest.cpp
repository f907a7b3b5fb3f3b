// TPermission: rights, the transfer-freshness rule on an injected clock, and the one instance.
#include "common/Permissions.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

using namespace kivo;

namespace {

// The hour defaults to noon, so rows that give only dates lie whole days apart, and a row with its
// own hour adds a known fraction of a day.
QDateTime at(int y, int m, int d, int h = 12, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

struct FreshnessCase {
  const char *name;
  QDateTime now;
  QDateTime lastTransfer;  // invalid: never
  // Checked apart from the day count because the two can disagree: 14 days and an hour is refused
  // while the count still reads 14.
  bool allowed;
  int days;
};

// googletest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const FreshnessCase &c, std::ostream *os) { *os << c.name; }

class GalleryAllowedTest : public ::testing::TestWithParam<FreshnessCase> {};

TEST_P(GalleryAllowedTest, FollowsTheLastTransfer) {
  const FreshnessCase &c = GetParam();
  // The clock captures the row's time by value, so the outcome does not depend on the day the test
  // runs.
  TPermission p([now = c.now] { return now; });
  p.LastTransfer = c.lastTransfer;
  EXPECT_EQ(p.GalleryAllowed(), c.allowed);
  EXPECT_EQ(p.DaysSinceTransfer(), c.days);
}

// Elapsed time decides, not the rounded count: 14 days pass, one hour more does not. The count
// rounds halves to even, so 14.5 gives 14 and 15.5 gives 16, while 14 days 14 h 24 min is 14.6 and
// gives 15. On 2 January 2026, in ISO week 1, 15 days are still allowed; 29 December 2025 belongs
// to the same week yet is refused, and 5 January is already in week 2.
INSTANTIATE_TEST_SUITE_P(
    Rule, GalleryAllowedTest,
    ::testing::Values(FreshnessCase{"NeverTransferred", at(2026, 6, 20), QDateTime(), true, 0},
                      FreshnessCase{"ExactlyFourteenDays", at(2026, 6, 20), at(2026, 6, 6), true, 14},
                      FreshnessCase{"FourteenDaysAndAnHour", at(2026, 6, 20, 13), at(2026, 6, 6), false, 14},
                      FreshnessCase{"FourteenAndAHalfRoundsToEven", at(2026, 6, 20, 12), at(2026, 6, 6, 0), false, 14},
                      FreshnessCase{"FifteenAndAHalfRoundsToEven", at(2026, 6, 21, 12), at(2026, 6, 6, 0), false, 16},
                      FreshnessCase{"FourteenPointSixRoundsUp", at(2026, 6, 20, 14, 24), at(2026, 6, 6, 0), false, 15},
                      FreshnessCase{"FifteenDaysInIsoWeekOne", at(2026, 1, 2), at(2025, 12, 18), true, 15},
                      FreshnessCase{"TwentyNinthDecemberInIsoWeekOne", at(2025, 12, 29), at(2025, 12, 14), false, 15},
                      FreshnessCase{"JanuaryAfterWeekOne", at(2026, 1, 5), at(2025, 12, 21), false, 15},
                      FreshnessCase{"DaylightSavingDoesNotShiftTheCount", at(2026, 4, 20), at(2026, 4, 1), false, 19}),
    [](const ::testing::TestParamInfo<FreshnessCase> &row) { return std::string(row.param.name); });

struct RightsCase {
  const char *name;
  // A bit mask: 1 opens listings, 2 opens contacts, and 3 = 1 | 2 opens both.
  quint8 rights;
  bool listings;
  bool contacts;
};

void PrintTo(const RightsCase &c, std::ostream *os) { *os << c.name; }

class RightsTest : public ::testing::TestWithParam<RightsCase> {};

TEST_P(RightsTest, BitsGiveTheRights) {
  TPermission p;
  p.Rights = GetParam().rights;
  EXPECT_EQ(p.CanModifyListings(), GetParam().listings);
  EXPECT_EQ(p.CanModifyContacts(), GetParam().contacts);
}

INSTANTIATE_TEST_SUITE_P(Bits, RightsTest,
                         ::testing::Values(RightsCase{"None", 0, false, false},
                                           RightsCase{"ListingsOnly", 1, true, false},
                                           RightsCase{"ContactsOnly", 2, false, true},
                                           RightsCase{"Both", 3, true, true}),
                         [](const ::testing::TestParamInfo<RightsCase> &row) { return std::string(row.param.name); });

class UserPermissionTest : public ::testing::Test {
protected:
  // Leaves no global object to the next test. It also runs after a test that has freed the object
  // itself, so a repeated FreeUserPermission has to be accepted.
  void TearDown() override { FreeUserPermission(); }
};

TEST_F(UserPermissionTest, NewObjectStartsEmptyButStampsChangeDates) {
  TPermission p;
  EXPECT_TRUE(p.SperCode.isEmpty());
  EXPECT_FALSE(p.ActingAsOffice);
  EXPECT_FALSE(p.OfficeInstall);
  EXPECT_FALSE(p.LastTransfer.isValid());
  EXPECT_EQ(p.Rights, 0);
  EXPECT_FALSE(p.ShowSQL);
  EXPECT_FALSE(p.Invoicing);
  EXPECT_TRUE(p.StampChangeDate);
}

TEST_F(UserPermissionTest, OneInstanceCreatedWithBothRightsAndFreed) {
  EXPECT_EQ(UserPermission(), nullptr);
  EXPECT_TRUE(ChangeDateStampingOn());  // no permission object: stamp

  TPermission &p = CreateUserPermission([] { return at(2026, 3, 1); });
  EXPECT_EQ(UserPermission(), &p);
  EXPECT_TRUE(p.CanModifyListings());
  EXPECT_TRUE(p.CanModifyContacts());
  EXPECT_EQ(p.now(), at(2026, 3, 1));

  p.StampChangeDate = false;  // a transfer keeps the read-in dates
  EXPECT_FALSE(ChangeDateStampingOn());
  p.StampChangeDate = true;
  EXPECT_TRUE(ChangeDateStampingOn());

  // From here on p refers to a freed object and must not be used; stamping falls back to the
  // answer for no object.
  FreeUserPermission();
  EXPECT_EQ(UserPermission(), nullptr);
  EXPECT_TRUE(ChangeDateStampingOn());
}

}  // namespace
