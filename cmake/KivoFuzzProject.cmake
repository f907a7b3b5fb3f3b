# The start of a fuzz target's project (kivo_add_fuzz_target in KivoFuzz.cmake builds it with
# clang): C++20, Qt Core and Gui, `kivo_src` for the sources under test, and kivo_fuzzer() for the
# instrumented executable. Only the reader and what it calls are compiled, so the build stays
# small.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui)

get_filename_component(KIVO_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(kivo_src ${KIVO_SOURCE_DIR}/src)

# kivo_fuzzer(<target> <sources>...): the executable libFuzzer drives, under AddressSanitizer and
# UBSan, with the sources and the tests' helpers to include from.
function(kivo_fuzzer target)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${kivo_src} ${KIVO_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${sanitizers} -O1 -gline-tables-only -Wall -Wextra)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer ${sanitizers})
endfunction()

# kivo_fuzzed_library(<target> <sources>...): a static library of code several fuzzers of one
# project call, compiled once with the same sanitizers and with coverage for libFuzzer to follow
# (it is linked into the fuzzers, which bring libFuzzer itself).
function(kivo_fuzzed_library target)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${kivo_src} ${KIVO_SOURCE_DIR}/tests)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link ${sanitizers} -O1 -gline-tables-only -Wall
                                           -Wextra)
endfunction()

# kivo_fuzz_seeds(<target> <sources>...): the seed writer, neither instrumented nor optimised (the
# project is built with no build type: the fuzzer carries its own -O1 and line tables).
function(kivo_fuzz_seeds target)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${kivo_src} ${KIVO_SOURCE_DIR}/tests)
endfunction()
