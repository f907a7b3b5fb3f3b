// Test-run arguments from CTest ("--kivo-engine=postgres", "--kivo-data=<folder>") become the
// environment the test support reads; they are removed before Qt and GoogleTest see argv. The
// temporary folders of the tests go to memory.
#pragma once

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

inline void takeKivoTestArgs(int &argc, char **argv) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--kivo-engine=", 14) == 0)
      setenv("KIVO_TEST_ENGINE", argv[i] + 14, 1);
    else if (std::strncmp(argv[i], "--kivo-data=", 12) == 0)
      setenv("KIVO_TEST_DATA", argv[i] + 12, 1);
    else
      argv[out++] = argv[i];
  }
  argc = out;
  argv[argc] = nullptr;
}

// Temporary files (the SQLite databases, settings files, archives) on the memory file system when
// the machine has one and TMPDIR names no other place: every settings write, SQLite commit and
// restored file is synced to disk, which on a busy disk costs a test seconds and proves nothing.
inline void useMemoryTempFolder() {
  struct stat st {};
  if (!getenv("TMPDIR") && stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK | X_OK) == 0)
    setenv("TMPDIR", "/dev/shm", 0);
}

// No keyring for the tests: the session bus points at a socket that does not exist, as on a
// computer without a desktop session, so no test reads or writes the keyring of whoever runs it.
// A test of what a keyring holds installs a stand-in (setSettingsSecretStore).
inline void noSessionKeyring() { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kivo-test-no-bus", 1); }

// Per-user data (settings, layouts, work folders) and the data root (the removable-media folder,
// report folders and the other folders of drive C below it) in a folder of each test's own, never
// the machine's home: test processes run side by side, and the cases of one process one after
// another, and must neither share nor leave such files. A test that moves them itself
// (TempSettings) puts them back here.
class FreshUserData : public ::testing::EmptyTestEventListener {
public:
  FreshUserData() { renew(); }

private:
  void OnTestStart(const ::testing::TestInfo &) override { renew(); }
  void OnTestProgramEnd(const ::testing::UnitTest &) override { m_folder.reset(); }
  void renew() {
    m_folder.reset();  // the previous test's goes first
    m_folder = std::make_unique<QTemporaryDir>();
    if (m_folder->isValid()) {
      setenv("XDG_DATA_HOME", QFile::encodeName(m_folder->path()).constData(), 1);
      setenv("KIVO_DATA_ROOT", QFile::encodeName(m_folder->path() + QStringLiteral("/root")).constData(), 1);
    }
  }
  std::unique_ptr<QTemporaryDir> m_folder;
};

// A test may start this executable again (a worker of a concurrency test, picked by
// --gtest_filter): the shard CTest gave this process must not reach it, or the one case it asks
// for could fall to another shard and nothing would run. GoogleTest has chosen this shard's cases
// by the time the program starts.
class ShardForThisProcessOnly : public ::testing::EmptyTestEventListener {
  void OnTestProgramStart(const ::testing::UnitTest &) override {
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
  }
};
