// Test main for libraries without widgets: a core application object, then GoogleTest.
#include "TestArgs.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char **argv) {
  takeKivoTestArgs(argc, argv);
  useMemoryTempFolder();
  // Per-user data (settings, layouts, work folders) in a folder of this process's own, never the
  // machine's: test processes run side by side and must neither share nor leave such files.
  const QTemporaryDir userData;
  if (userData.isValid())
    setenv("XDG_DATA_HOME", QFile::encodeName(userData.path()).constData(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
