// Test-run arguments from CTest ("--kivo-engine=postgres", "--kivo-data=<folder>") become the
// environment the test support reads; they are removed before Qt and GoogleTest see argv. The
// temporary folders of the tests go to memory.
#pragma once

#include <cstdlib>
#include <cstring>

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
