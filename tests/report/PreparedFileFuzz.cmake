# fuzz.prepared_file: readPreparedReportFile under libFuzzer with AddressSanitizer and UBSan, built
# and run as fuzz.jpeg_header is (tests/common/fuzz/JpegHeaderFuzz.cmake): clang builds the project in
# fuzz/ as an external project; the test replays the seeds and kept inputs, then fuzzes for
# KIVO_FUZZ_SECONDS. Without a clang that links libFuzzer the test is skipped, saying why.
include(ExternalProject)

set(KIVO_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz test fuzzes, in seconds")
set(KIVO_FUZZ_JOBS 2 CACHE STRING "Parallel jobs of the fuzz target's build")
find_program(KIVO_FUZZ_CLANGXX NAMES clang++ clang++-14 DOC "clang++ with libFuzzer, for the fuzz targets")

set(_qrp_fuzz_skip "")
set(_qrp_fuzz_bin ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
if(NOT KIVO_FUZZ_CLANGXX)
  set(_qrp_fuzz_skip "no clang++ found (Debian package clang)")
else()
  # Can this clang link a fuzzer with both sanitizers? Its runtimes are a separate package.
  set(_qrp_probe_dir ${CMAKE_CURRENT_BINARY_DIR}/qrp-fuzz-probe)
  file(WRITE ${_qrp_probe_dir}/probe.cpp
       "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n")
  execute_process(COMMAND ${KIVO_FUZZ_CLANGXX} -fsanitize=fuzzer,address,undefined probe.cpp -o probe
                  WORKING_DIRECTORY ${_qrp_probe_dir} RESULT_VARIABLE _qrp_probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT _qrp_probe_rc EQUAL 0)
    set(_qrp_fuzz_skip
        "${KIVO_FUZZ_CLANGXX} cannot link libFuzzer with AddressSanitizer and UBSan (Debian package libclang-rt-14-dev)")
  endif()
endif()

if(_qrp_fuzz_skip STREQUAL "")
  ExternalProject_Add(
    kivo_prepared_file_fuzz
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz
    BINARY_DIR ${_qrp_fuzz_bin}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${KIVO_FUZZ_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DKIVO_SOURCE_DIR=${PROJECT_SOURCE_DIR} -DQt6_DIR=${Qt6_DIR}
               -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${_qrp_fuzz_bin} -j ${KIVO_FUZZ_JOBS}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
else()
  message(STATUS "fuzz.prepared_file will be skipped: ${_qrp_fuzz_skip}")
endif()

add_test(NAME fuzz.prepared_file COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run-prepared-file-fuzz.sh ${_qrp_fuzz_bin}
                                       ${KIVO_FUZZ_SECONDS} "${_qrp_fuzz_skip}")
set_tests_properties(fuzz.prepared_file PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
