// Test-run arguments from CTest ("--kivo-engine=postgres", "--kivo-data=<folder>") become the
// environment the test support reads; they are removed before Qt and GoogleTest see argv.
#pragma once

#include <cstdlib>
#include <cstring>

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
