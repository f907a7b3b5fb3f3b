# Shared build helpers: strict warnings, one precompiled header per family of targets, unity
# builds, one library per folder, one test executable per library.
#
# What a cold build costs is mostly headers parsed again and inline code generated again in every
# translation unit. So:
# - every library is compiled in batches of sources (unity build);
# - one precompiled header per family of targets, built once and reused by every target of the
#   family: "core" (libraries without widgets), "widgets" (libraries, programs and benchmarks that
#   link Qt Widgets) and "test" (test executables and their support library). A family is picked
#   from what a target links, so a new library needs nothing but kivo_add_library;
# - test code is compiled without optimisation and with line tables only (-O0 -g1): it runs once
#   per build, while the libraries it calls keep the build type's flags;
# - mold or lld links when the compiler can use one.
# Unity batches and precompiled headers hide a missing #include: -DKIVO_UNITY=OFF -DKIVO_PCH=OFF
# builds every source on its own includes.
include(GoogleTest)
include(CheckLinkerFlag)

option(KIVO_UNITY "Compile libraries and test executables in batches of sources (unity build)" ON)
option(KIVO_PCH "Precompile the common Qt, standard and GoogleTest headers once per family of targets" ON)
set(KIVO_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per unity batch of a library")
# Test sources spend most of their compile time instantiating the same GoogleTest, Qt and standard
# templates, once per batch: sixteen to a batch compiles a test folder in about two thirds of the
# time eight took, at some 1.5 GB per compiler. Their file-scope helpers are named apart for it.
option(KIVO_TEST_UNITY "Compile test executables in batches of sources too" ON)
set(KIVO_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch of a test executable")
set(KIVO_TEST_FLAGS -O0 -g1 CACHE STRING "Compile options of test code, after the build type's")
# How much debug information the build type's -g asks for: "full", or "lines" (-g1: line tables
# and function names, so backtraces and sanitizer reports still name file and line). Describing
# every variable of optimised code costs a quarter of a library's compile time; `make test` asks
# for lines.
set(KIVO_DEBUG_INFO full CACHE STRING "Debug information of the build type's -g: full or lines")
set_property(CACHE KIVO_DEBUG_INFO PROPERTY STRINGS full lines)
if(KIVO_DEBUG_INFO STREQUAL "lines")
  foreach(config DEBUG RELWITHDEBINFO)
    foreach(lang C CXX)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
elseif(NOT KIVO_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "KIVO_DEBUG_INFO is full or lines, not ${KIVO_DEBUG_INFO}")
endif()
# `make test` only compiles the benchmarks, so they never rot: without optimisation it costs a
# fraction. `make bench` builds them as the programs are built, to be measured.
option(KIVO_BENCH_OPTIMIZE "Compile the benchmarks with the build type's optimisation" ON)
set(KIVO_BENCH_COMPILE_ONLY_FLAGS -O0 -g0)

# A precompiled header serves only targets compiled with the same flags, and GCC refuses one built
# with -fPIC in an executable built with -fPIE (Qt asks for position independent code, and CMake
# gives executables -fPIE). -fPIC code links into a position independent executable just as well,
# so executables are compiled with -fPIC too and one header serves libraries and programs alike.
set(CMAKE_CXX_COMPILE_OPTIONS_PIE ${CMAKE_CXX_COMPILE_OPTIONS_PIC})
set(CMAKE_C_COMPILE_OPTIONS_PIE ${CMAKE_C_COMPILE_OPTIONS_PIC})

# The faster linker, when there is one (CMAKE_LINKER_TYPE needs CMake 3.29).
if(NOT DEFINED KIVO_LINKER)
  set(KIVO_LINKER "")
  foreach(linker mold lld)
    check_linker_flag(CXX -fuse-ld=${linker} KIVO_HAVE_LD_${linker})
    if(KIVO_HAVE_LD_${linker})
      set(KIVO_LINKER ${linker})
      break()
    endif()
  endforeach()
  set(KIVO_LINKER "${KIVO_LINKER}" CACHE STRING "Linker passed as -fuse-ld= (empty: the compiler's default)")
endif()
if(KIVO_LINKER)
  add_link_options(-fuse-ld=${KIVO_LINKER})
endif()

# The headers of each family. Only what most sources of the family include: a larger header costs
# every translation unit that loads it.
set(KIVO_PCH_core
    <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QDateTime> <QtCore/QHash> <QtCore/QMap>
    <QtCore/QSet> <QtCore/QList> <QtCore/QObject> <QtCore/QPointer> <QtCore/QFile> <QtCore/QFileInfo>
    <QtCore/QDir> <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QTemporaryDir> <QtCore/QTimer>
    <QtCore/QRegularExpression> <QtCore/QDebug> <QtSql/QSqlDatabase> <QtSql/QSqlQuery> <QtSql/QSqlError>
    <QtSql/QSqlRecord> <memory> <functional> <vector> <string> <optional> <algorithm> <stdexcept>)
set(KIVO_PCH_widgets
    ${KIVO_PCH_core} <QtGui/QAction> <QtGui/QKeyEvent> <QtGui/QImage> <QtWidgets/QWidget> <QtWidgets/QApplication>
    <QtWidgets/QDialog> <QtWidgets/QPushButton> <QtWidgets/QToolButton> <QtWidgets/QLineEdit> <QtWidgets/QLabel>
    <QtWidgets/QComboBox> <QtWidgets/QCheckBox> <QtWidgets/QTableView> <QtWidgets/QMainWindow>)
# GCC takes a precompiled header only where every macro defined when it was built is defined too:
# QT_WIDGETS_LIB would shut out the tests of libraries without widgets, so no widget headers here.
set(KIVO_PCH_test ${KIVO_PCH_core} <gtest/gtest.h>)
# Benchmarks compiled only to be checked (KIVO_BENCH_OPTIMIZE off): the widgets headers, built
# without optimisation as they are (a precompiled header serves only its own optimisation level).
set(KIVO_PCH_bench ${KIVO_PCH_widgets})
set(KIVO_PCH_LIBS_core Qt6::Core Qt6::Sql)
set(KIVO_PCH_LIBS_widgets Qt6::Core Qt6::Sql Qt6::Gui Qt6::Widgets)
set(KIVO_PCH_LIBS_test Qt6::Core Qt6::Sql GTest::gtest)
set(KIVO_PCH_LIBS_bench ${KIVO_PCH_LIBS_widgets})

# The warnings and definitions every target of ours is compiled with. Identical for every target
# but the family options below, so that a family's precompiled header fits each of its targets.
function(_kivo_common_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
  if(KIVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # `make test-asan`: every report of UBSan ends the process as AddressSanitizer's do. GCC's
  # -Warray-bounds looks at the paths the bounds checks add and warns of indexes they rule out
  # (false positives that would stop a KIVO_WERROR build): here the checks run for real.
  if(KIVO_ASAN)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                             -fno-omit-frame-pointer -Wno-array-bounds)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS_NOT_USED QT_USE_QSTRINGBUILDER
                                               QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
  # GCC warns about a class that uses an anonymous-namespace type unless the class is in the main
  # file; in a unity build no source is the main file.
  if(KIVO_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(_kivo_family_flags target family)
  if(family STREQUAL "test")
    target_compile_options(${target} PRIVATE ${KIVO_TEST_FLAGS})
  elseif(family STREQUAL "bench")
    target_compile_options(${target} PRIVATE ${KIVO_BENCH_COMPILE_ONLY_FLAGS})
  endif()
endfunction()

# The family of a target, from what it links: GoogleTest makes it a test, Qt Widgets (directly or
# through a library of ours) a widgets target, anything else core.
function(_kivo_family target out)
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_property(widget_targets GLOBAL PROPERTY KIVO_WIDGET_TARGETS)
  set(family core)
  foreach(lib IN LISTS libs)
    if(lib MATCHES "^GTest::")
      set(${out} test PARENT_SCOPE)
      return()
    endif()
    if(lib STREQUAL "Qt6::Widgets" OR lib IN_LIST widget_targets)
      set(family widgets)
    endif()
  endforeach()
  set(${out} ${family} PARENT_SCOPE)
endfunction()

# The target that owns a family's precompiled header: one empty source, the family's flags.
function(_kivo_pch_owner family)
  set(owner kivo_pch_${family})
  if(TARGET ${owner})
    return()
  endif()
  set(src ${PROJECT_BINARY_DIR}/kivo_pch/${family}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// Owner of the precompiled headers of the ${family} family.\n")
  add_library(${owner} STATIC ${src})
  set_target_properties(${owner} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${owner} PRIVATE ${KIVO_PCH_LIBS_${family}})
  _kivo_common_flags(${owner})
  _kivo_family_flags(${owner} ${family})
  target_precompile_headers(${owner} PRIVATE ${KIVO_PCH_${family}})
endfunction()

# kivo_strict(target [BENCH]): our warnings, the flags of the target's family and its precompiled
# header. Call it after target_link_libraries (the family comes from what the target links;
# BENCH marks a benchmark, compiled as the "bench" family when KIVO_BENCH_OPTIMIZE is off).
function(kivo_strict target)
  _kivo_common_flags(${target})
  _kivo_family(${target} family)
  if("BENCH" IN_LIST ARGN AND NOT KIVO_BENCH_OPTIMIZE)
    set(family bench)
  endif()
  _kivo_family_flags(${target} ${family})
  if(family STREQUAL "widgets")
    set_property(GLOBAL APPEND PROPERTY KIVO_WIDGET_TARGETS ${target})
  endif()
  if(KIVO_PCH)
    _kivo_pch_owner(${family})
    target_precompile_headers(${target} REUSE_FROM kivo_pch_${family})
    # moc's output compiles in the sources that include it, so the target's moc unit is all but
    # empty: loading the precompiled header (200 MB) would be nearly all its cost.
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(bindir ${target} BINARY_DIR)
    if(automoc)
      set_source_files_properties(${bindir}/${target}_autogen/mocs_compilation.cpp
                                  TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endif()
endfunction()

function(_kivo_unity target batch enabled)
  if(KIVO_UNITY AND enabled)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# The files of the current folder and its subfolders matching the patterns, less those of a
# subfolder with a CMakeLists.txt of its own: a target of its own (a layer's on-demand module, a
# second test executable), never part of this folder's.
function(_kivo_folder_sources out)
  set(globs "")
  foreach(pattern IN LISTS ARGN)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  endforeach()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${globs})
  file(GLOB_RECURSE sublists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sublist IN LISTS sublists)
    get_filename_component(subdir ${sublist} DIRECTORY)
    string(LENGTH "${subdir}/" prefix_length)
    foreach(src IN LISTS srcs)
      string(SUBSTRING "${src}" 0 ${prefix_length} head)
      if(head STREQUAL "${subdir}/")
        list(REMOVE_ITEM srcs ${src})
      endif()
    endforeach()
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# kivo_add_library(name DEPS ...): a static library from every source below the current folder but
# those of a subfolder with a CMakeLists.txt of its own (a module the layer loads on demand).
function(kivo_add_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  _kivo_folder_sources(srcs *.cpp *.h *.ui *.qrc)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  kivo_strict(${name})
  _kivo_unity(${name} ${KIVO_UNITY_BATCH_SIZE} ON)
endfunction()

# How CTest runs a test executable: in shards, each a process that runs a share of its cases
# (GoogleTest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX), named "<exe>.<shard>" and prefixed
# "sqlite." or "postgres." for ENGINES. A process per case would start Qt and load the executable
# thousands of times over, which costs more than most cases; in a shard the test support gives
# every case what a process of its own gave it (fresh databases, schema and per-user folder,
# the table descriptions put back). A failing shard shows its whole output: "[  FAILED  ]" names
# each failed case and "[ RUN      ]" the one a crash cut short. KIVO_TEST_PER_CASE registers
# every case as a CTest test of its own instead, to pick cases with `ctest -R`.
option(KIVO_TEST_PER_CASE "Register every test case as a CTest test of its own (a process each)" OFF)
set(KIVO_TEST_SHARD_CASES 25 CACHE STRING "About how many TEST/TEST_F/TEST_P definitions one test shard runs")

# The number of shards for the sources: one per KIVO_TEST_SHARD_CASES test definitions.
function(_kivo_test_shards out)
  set(count 0)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "\\.cpp$")
      file(STRINGS ${src} defs REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
      list(LENGTH defs n)
      math(EXPR count "${count} + ${n}")
    endif()
  endforeach()
  math(EXPR shards "(${count} + ${KIVO_TEST_SHARD_CASES} - 1) / ${KIVO_TEST_SHARD_CASES}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  set(${out} ${shards} PARENT_SCOPE)
endfunction()

# Registers the shards of a test executable; the arguments after `prefix shards` go to every run.
function(_kivo_add_shards name prefix shards)
  foreach(index RANGE 1 ${shards})
    math(EXPR zero_based "${index} - 1")
    set(test ${prefix}${name}.${index})
    add_test(NAME ${test} COMMAND ${name} ${ARGN})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${zero_based}"
                                            TIMEOUT 900 LABELS "${name}")
    if(prefix STREQUAL "postgres.")
      set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED kivo_test_schemas)
    endif()
    set(asan_options "${KIVO_TEST_ASAN_OPTIONS}")
    # On PostgreSQL Qt's driver loads the server's client libraries, whose thread-local blocks GCC
    # 12's leak checker follows through __tls_get_addr: now and then it records one at a bogus
    # address and its tracer dies there at the end, after every test has passed ("Tracer caught
    # signal 11"). It does not follow those blocks in any PostgreSQL run.
    if(prefix STREQUAL "postgres." AND NOT asan_options MATCHES "intercept_tls_get_addr")
      string(JOIN ":" asan_options ${asan_options} "intercept_tls_get_addr=0")
    endif()
    if(KIVO_ASAN AND asan_options)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::${asan_options}")
    endif()
  endforeach()
endfunction()

# Registers a test executable with CTest, in shards or a case at a time (KIVO_TEST_PER_CASE); the
# arguments after `prefix shards` go to every run.
function(_kivo_register_test name prefix shards)
  if(KIVO_TEST_PER_CASE)
    set(fixture "")
    if(prefix STREQUAL "postgres.")
      set(fixture FIXTURES_REQUIRED kivo_test_schemas)
    endif()
    gtest_discover_tests(${name} TEST_PREFIX "${prefix}" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 EXTRA_ARGS ${ARGN}
                         PROPERTIES TIMEOUT 300 ${fixture})
  else()
    _kivo_add_shards(${name} "${prefix}" ${shards} ${ARGN})
  endif()
endfunction()

# kivo_add_test(name [GUI] [ENGINES] [ASAN_OPTIONS options] DEPS ...): one test executable from
# the sources of the folder. ENGINES runs every test twice, once per database engine, prefixed
# "sqlite." and "postgres.": only for tests that open a database. ASAN_OPTIONS are added to the
# sanitizer run's options for this executable alone (KIVO_ASAN builds), for what a system library
# it drives does that the sanitizer cannot be told of by a suppression; say why beside it. A subfolder with a CMakeLists.txt of its own is another test
# executable (e.g. the widget-only tests of a layer whose other tests need ENGINES): its sources
# are left out here.
function(kivo_add_test name)
  cmake_parse_arguments(A "GUI;ENGINES" "ASAN_OPTIONS" "DEPS" ${ARGN})
  set(KIVO_TEST_ASAN_OPTIONS "${A_ASAN_OPTIONS}")
  _kivo_folder_sources(srcs *.cpp *.h *.ui)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} kivo_testsupport GTest::gtest GTest::gmock)
  if(A_GUI)
    target_link_libraries(${name} PRIVATE kivo_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE kivo_testmain)
  endif()
  kivo_strict(${name})
  _kivo_unity(${name} ${KIVO_TEST_UNITY_BATCH_SIZE} ${KIVO_TEST_UNITY})
  # The engine and the data folder travel as arguments the test main turns into the environment:
  # gtest_discover_tests flattens list-valued ENVIRONMENT properties, dropping all but the first.
  set(data "--kivo-data=${CMAKE_CURRENT_SOURCE_DIR}/data")
  _kivo_test_shards(shards ${srcs})
  if(A_ENGINES)
    _kivo_register_test(${name} "sqlite." ${shards} ${data} --kivo-engine=sqlite)
    _kivo_register_test(${name} "postgres." ${shards} ${data} --kivo-engine=postgres)
  else()
    _kivo_register_test(${name} "" ${shards} ${data})
  endif()
endfunction()

# moc for every AUTOMOC target, through cmake/kivo-moc.sh.in (our include folders only: a tenth of
# the time, the same output). Called once the targets exist; KIVO_MOC_OWN_HEADERS=OFF gives
# AUTOMOC Qt's moc as it is.
option(KIVO_MOC_OWN_HEADERS "Run moc with this project's include folders only" ON)
function(kivo_moc_own_headers)
  if(NOT KIVO_MOC_OWN_HEADERS)
    return()
  endif()
  get_target_property(KIVO_QT_MOC Qt6::moc LOCATION)
  set(wrapper ${PROJECT_BINARY_DIR}/kivo-moc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kivo-moc.sh.in ${wrapper} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(automoc ${target} AUTOMOC)
      if(automoc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
      endif()
    endforeach()
  endwhile()
endfunction()
