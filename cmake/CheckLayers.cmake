# The layer rule, checked over the source tree: cmake -DROOT=<tree> [-DWIDGETS_DIR=<QtWidgets
# headers>] -P CheckLayers.cmake. Fails naming every file that breaks it.
#
# A file under src/<folder>/ may include headers of its own folder and of earlier layers only:
#   db < common < imaging, archive, addressbook, speech, richtext < net < mail, services < data
#      < sync < report, ui, transfer, contractform, maintenance < contacts, listings, documents,
#      exchange < shell, kivoutil
# sync, transfer, contractform and maintenance have no widgets; transfer, contractform and
# maintenance stand with report and ui: they read the data modules' rules (media folders, sales
# fields, the read-in tables). sync comes just before them, so the synchronisation read-in in
# transfer merges the server's packets through the read-in tables.
# Folders of one rank are siblings and never include each other: subsystems meet only through
# src/services. A file under tests/<folder>/ may include what src/<folder>/ may, and tests/support
# (by its bare names); tests/datamodel and tests/keyringprobe count as common and tests/instanceprobe
# as shell. An include is read by its first folder ("ui/FldEnt.h" belongs to ui), whether that
# header lies under src/ or is a test fixture under tests/. Includes climbing out with ".." are
# refused: every include is rooted. With WIDGETS_DIR, files of the layers below report and ui may
# not include a Qt Widgets header either.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers: pass -DROOT=<source tree>")
endif()

set(rank_db 0)
set(rank_common 1)
set(rank_support 1)
set(rank_datamodel 1)
set(rank_keyringprobe 1)
set(rank_imaging 2)
set(rank_archive 2)
set(rank_addressbook 2)
set(rank_speech 2)
set(rank_richtext 2)
set(rank_spelling 2)
set(rank_net 3)
set(rank_mail 4)
set(rank_services 4)
set(rank_sync 5.5)
set(rank_data 5)
set(rank_maintenance 6)
set(rank_report 6)
set(rank_transfer 6)
set(rank_contractform 6)
set(rank_ui 6)
set(rank_contacts 7)
set(rank_listings 7)
set(rank_documents 7)
set(rank_exchange 7)
set(rank_shell 8)
set(rank_kivoutil 8)
set(rank_instanceprobe 8)
set(no_widgets db common imaging archive addressbook speech richtext net mail services data report)
list(APPEND no_widgets sync)
list(APPEND no_widgets transfer)
list(APPEND no_widgets contractform)
list(APPEND no_widgets maintenance)
list(APPEND no_widgets spelling)

# The folder a test folder stands for.
set(alias_datamodel common)
set(alias_instanceprobe shell)
set(alias_keyringprobe common)
set(alias_support common)

set(violations "")
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp)
list(SORT files)
foreach(file IN LISTS files)
  string(REPLACE "/" ";" parts "${file}")
  list(GET parts 0 top)
  list(GET parts 1 folder)
  if(NOT DEFINED rank_${folder})
    list(APPEND violations "${file}: lies in \"${top}/${folder}\", a folder of no layer")
    continue()
  endif()
  set(own ${folder})
  if(DEFINED alias_${folder})
    set(own ${alias_${folder}})
  endif()
  set(rank ${rank_${folder}})
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" header "${line}")
    if(header MATCHES "\\.\\./")
      list(APPEND violations "${file}: includes \"${header}\", which is not rooted at src/")
      continue()
    endif()
    if(line MATCHES "<" AND WIDGETS_DIR AND top STREQUAL "src")
      list(FIND no_widgets ${own} barred)
      if(barred GREATER -1 AND (EXISTS ${WIDGETS_DIR}/${header} OR header MATCHES "^QtWidgets/"))
        list(APPEND violations "${file}: includes the widget header <${header}> in layer ${own}")
      endif()
      continue()
    endif()
    if(NOT header MATCHES "^([A-Za-z_]+)/")
      continue()  # the file's own folder, tests/support, or a generated form header
    endif()
    set(target ${CMAKE_MATCH_1})
    if(NOT DEFINED rank_${target} OR target STREQUAL own OR target STREQUAL folder)
      continue()
    endif()
    if(rank_${target} GREATER_EQUAL rank)
      if(rank_${target} EQUAL rank)
        set(why "a sibling")
      else()
        set(why "a later layer")
      endif()
      list(APPEND violations "${file}: includes \"${header}\" of ${why} (${target}) from layer ${own}")
    endif()
  endforeach()
endforeach()

list(LENGTH files checked)
if(violations)
  list(LENGTH violations count)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Layer rule broken ${count} time(s) in ${checked} files:\n  ${text}")
endif()
message(STATUS "Layer rule kept by ${checked} files")
