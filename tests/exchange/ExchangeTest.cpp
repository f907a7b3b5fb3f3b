// The synchronisation server "Default" at start-up, and the read-in and maintenance entry points
// that say they are not available yet (the Read in Data hub has tests of its own).
#include "TempSettings.h"

#include "common/KivoINIFile.h"
#include "common/Security.h"
#include "exchange/ExchangeInstall.h"
#include "exchange/ReadIn.h"
#include "services/ExchangeServices.h"
#include "sync/SynchroIniFile.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivo;

namespace {

class ExchangeTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    resetSynchroIni();
  }
  void TearDown() override { resetSynchroIni(); }
  kivo::test::TempSettings tmp;
};

TEST_F(ExchangeTest, DefaultServerFromSynchroIniWhenItHasOne) {
  SynchroIni().writeString("Default", "Host", "sync.office.example:8090");
  SynchroIni().writeString("Default", "ReferenceFilter", "RE");
  SynchroIni().writeString("Default", "Password", EncryptToHexString("SECRET"));
  SynchroIni().writeDate("Default", "LastTransfer", QDate(2024, 3, 1));
  SynchroIni().writeBool("Default", "ByDefaultReadinPhotos", false);
  kivoIni().writeString("SyncroServer", "Host", "old.example");

  const TSynchroServer s = LoadDefaultSynchroServer();
  EXPECT_EQ(s.Name, "Default");
  EXPECT_EQ(s.Host, "sync.office.example:8090");
  EXPECT_EQ(s.ReferenceFilter, "RE");
  EXPECT_EQ(s.Password, "SECRET");
  EXPECT_EQ(s.LastTransfer, QDate(2024, 3, 1));
  EXPECT_FALSE(s.ByDefaultReadinPhotos);
  EXPECT_TRUE(s.ByDefaultReadinListings);
  EXPECT_FALSE(s.ByDefaultReadinMedia);
}

TEST_F(ExchangeTest, WithoutADefaultServerTheOlderSettingsStandInWithTheDefaults) {
  kivoIni().writeString("SyncroServer", "Host", "old.example");
  kivoIni().writeString("SyncroServer", "Password", EncryptToHexString("PW"));
  const TSynchroServer s = LoadDefaultSynchroServer();
  EXPECT_EQ(s.Host, "old.example");
  EXPECT_EQ(s.Password, "PW");
  EXPECT_EQ(s.LastTransfer, QDate::currentDate().addDays(-20));
  EXPECT_TRUE(s.ByDefaultReadinMaps);
  EXPECT_FALSE(s.ByDefaultReadinActivity);
  // Reading writes nothing: the carry-over is the synchronisation client's.
  EXPECT_FALSE(SynchroIni().sectionExists("Default"));
}

// Installed, the table is the subsystem's own.
TEST(ExchangeInstall, InstallsTheSubsystemsTable) {
  kivo::exchange::install();
  EXPECT_NE(setExchangeServices(nullptr), nullptr);
}

}  // namespace
