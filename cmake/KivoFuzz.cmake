# Fuzz targets: a reader under libFuzzer with AddressSanitizer and UBSan. libFuzzer comes with
# clang (its runtime in libclang-rt-14-dev), so each fuzz target is a small project of its own
# (its CMakeLists.txt includes cmake/KivoFuzzProject.cmake), built with clang as an external
# project whatever compiles the rest. Its test, scripts/run-fuzz.sh, writes the seeds, replays
# them and the inputs earlier runs kept, then fuzzes for KIVO_FUZZ_SECONDS. Without a clang that
# links libFuzzer the tests are skipped, saying why.
include_guard(GLOBAL)
include(ExternalProject)

set(KIVO_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz test fuzzes, in seconds")
set(KIVO_FUZZ_JOBS 2 CACHE STRING "Parallel jobs of a fuzz target's build")
find_program(KIVO_FUZZ_CLANGXX NAMES clang++ clang++-14 DOC "clang++ with libFuzzer, for the fuzz targets")

# Can this clang link a fuzzer with both sanitizers? Its runtimes are a separate package. Asked
# once a configure; KIVO_FUZZ_SKIP is the reason the fuzz tests are skipped, empty when they run.
set(KIVO_FUZZ_SKIP "")
if(NOT KIVO_FUZZ_CLANGXX)
  set(KIVO_FUZZ_SKIP "no clang++ found (Debian package clang)")
else()
  set(_kivo_fuzz_probe ${CMAKE_BINARY_DIR}/fuzz-probe)
  file(WRITE ${_kivo_fuzz_probe}/probe.cpp
       "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n")
  execute_process(COMMAND ${KIVO_FUZZ_CLANGXX} -fsanitize=fuzzer,address,undefined probe.cpp -o probe
                  WORKING_DIRECTORY ${_kivo_fuzz_probe} RESULT_VARIABLE _kivo_fuzz_probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT _kivo_fuzz_probe_rc EQUAL 0)
    set(KIVO_FUZZ_SKIP
        "${KIVO_FUZZ_CLANGXX} cannot link libFuzzer with AddressSanitizer and UBSan (Debian package libclang-rt-14-dev)")
  endif()
endif()

# kivo_add_fuzz_target(<name>... [PROJECT <folder>])
# The project in <folder> (default: fuzz, beside the calling CMakeLists.txt) builds, for each
# <name>, <name>_fuzz, the instrumented reader, and <name>_seeds, which writes the seed corpus into
# the folder it is given. Adds the external project kivo_<first name>_fuzz and a test fuzz.<name>
# for each name. Readers that share much code share a project, so that code is compiled once.
function(kivo_add_fuzz_target)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PROJECT" "")
  set(names ${arg_UNPARSED_ARGUMENTS})
  list(GET names 0 name)
  if(NOT arg_PROJECT)
    set(arg_PROJECT fuzz)
  endif()
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${arg_PROJECT})
  if(KIVO_FUZZ_SKIP STREQUAL "")
    ExternalProject_Add(
      kivo_${name}_fuzz
      SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${arg_PROJECT}
      BINARY_DIR ${bin}
      CMAKE_ARGS -DCMAKE_CXX_COMPILER=${KIVO_FUZZ_CLANGXX} -DCMAKE_BUILD_TYPE=None
                 -DQt6_DIR=${Qt6_DIR}
                 -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM}
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${bin} -j ${KIVO_FUZZ_JOBS}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON)
  endif()
  foreach(each IN LISTS names)
    if(NOT KIVO_FUZZ_SKIP STREQUAL "")
      message(STATUS "fuzz.${each} will be skipped: ${KIVO_FUZZ_SKIP}")
    endif()
    add_test(NAME fuzz.${each} COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-fuzz.sh ${each} ${bin} ${KIVO_FUZZ_SECONDS}
                                       "${KIVO_FUZZ_SKIP}")
    set_tests_properties(fuzz.${each} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  endforeach()
endfunction()
