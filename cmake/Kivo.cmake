# Shared build helpers: strict warnings, precompiled Qt headers, one library per folder.
include(GoogleTest)

function(kivo_strict target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
  if(KIVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KIVO_ASAN)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS_NOT_USED QT_USE_QSTRINGBUILDER
                                               QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# The Qt headers every layer uses; precompiled once per target (shared through ccache).
set(KIVO_PCH_HEADERS <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QDateTime>
                     <QtCore/QHash> <QtCore/QList> <QtCore/QObject> <QtCore/QFile> <QtCore/QDir>
                     <memory> <functional> <vector> <string>)

# kivo_add_library(name DEPS ...): a static library from every source below the current folder.
function(kivo_add_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  target_precompile_headers(${name} PRIVATE ${KIVO_PCH_HEADERS})
  kivo_strict(${name})
endfunction()

# kivo_add_test(name [GUI] [ENGINES] DEPS ...): one test executable from the sources of the folder.
# ENGINES registers every test twice, once per database engine, prefixed "sqlite." and "postgres.":
# only for tests that open a database. A subfolder with a CMakeLists.txt of its own is another test
# executable (e.g. the widget-only tests of a layer whose other tests need ENGINES): its sources
# are left out here.
function(kivo_add_test name)
  cmake_parse_arguments(A "GUI;ENGINES" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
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
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} kivo_testsupport GTest::gtest GTest::gmock)
  if(A_GUI)
    target_link_libraries(${name} PRIVATE kivo_testmain_gui)
  else()
    target_link_libraries(${name} PRIVATE kivo_testmain)
  endif()
  target_precompile_headers(${name} PRIVATE ${KIVO_PCH_HEADERS} <gtest/gtest.h>)
  kivo_strict(${name})
  # The engine and the data folder travel as arguments the test main turns into the environment:
  # gtest_discover_tests flattens list-valued ENVIRONMENT properties, dropping all but the first.
  set(data "--kivo-data=${CMAKE_CURRENT_SOURCE_DIR}/data")
  if(A_ENGINES)
    gtest_discover_tests(${name} TEST_PREFIX "sqlite." DISCOVERY_MODE PRE_TEST
                         EXTRA_ARGS ${data} --kivo-engine=sqlite PROPERTIES TIMEOUT 300)
    gtest_discover_tests(${name} TEST_PREFIX "postgres." DISCOVERY_MODE PRE_TEST
                         EXTRA_ARGS ${data} --kivo-engine=postgres PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST EXTRA_ARGS ${data} PROPERTIES TIMEOUT 300)
  endif()
endfunction()
