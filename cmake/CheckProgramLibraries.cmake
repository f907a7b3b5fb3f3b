# The libraries of single features are loaded when the feature is first used, through modules
# (db/ModuleLoader.h): the program's start loads none of them, nor what they bring with them.
# Fails naming each such library the program still needs at start.
# Usage: cmake -DPROGRAM=<kivo program> [-DKEEP=<library>,...] -P CheckProgramLibraries.cmake
set(on_demand
    # libcurl (mail over SMTP, publishing over FTP) and its transports
    libcurl libssh2 librtmp libnghttp2 libpsl
    # libpq (PostgreSQL's row writers) and what it shares with libcurl: GnuTLS, LDAP and SASL
    libpq libgnutls libldap liblber libsasl2
    # QtCharts (report charts) and the OpenGL widgets it brings
    libQt6Charts libQt6OpenGLWidgets
    # libxlsxwriter (the XLSX export)
    libxlsxwriter
    # libzip (archives: prepared reports, publishing, transfers) and the cryptography it brings
    libzip libcrypto
    # GMime (mail messages) and the cryptography it brings
    libgmime libgpgme libassuan
    # pxlib (the transfers' Paradox tables) and the structured-file library it brings
    libpx libgsf
    # libmdb (the Access reader)
    libmdb
    # GObject and GIO, which only GMime and libgsf brought
    libgobject libgio)
# What a program needs for its own work is not a single feature there (KivoUtil's backups are zips).
if(DEFINED KEEP)
  string(REPLACE "," ";" keep "${KEEP}")
  list(REMOVE_ITEM on_demand ${keep})
endif()
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd could not read ${PROGRAM}")
endif()
set(found "")
foreach(library IN LISTS on_demand)
  if(loaded MATCHES "(^|[\n\t ])${library}[-.][^\n]*")
    string(STRIP "${CMAKE_MATCH_0}" line)
    list(APPEND found "${line}")
  endif()
endforeach()
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "The program loads at start what only single features need:\n  ${lines}")
endif()
message(STATUS "The program's start loads no library of a single feature")
