// Test main for libraries without widgets: a core application object, then GoogleTest.
#include "TestArgs.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char **argv) {
  takeKivoTestArgs(argc, argv);
  useMemoryTempFolder();
  noSessionKeyring();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUserData);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ShardForThisProcessOnly);
  return RUN_ALL_TESTS();
}
