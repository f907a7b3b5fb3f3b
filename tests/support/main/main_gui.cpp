// Test main for widget code: an offscreen application object, then GoogleTest.
#include "TestArgs.h"

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char **argv) {
  takeKivoTestArgs(argc, argv);
  useMemoryTempFolder();
  noSessionKeyring();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUserData);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ShardForThisProcessOnly);
  return RUN_ALL_TESTS();
}
