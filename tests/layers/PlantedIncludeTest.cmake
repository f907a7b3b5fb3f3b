# The layer check against small trees of its own: a tree that keeps the rule passes, and each
# planted include against it fails with the offending file named.
# cmake -DCHECKER=<CheckLayers.cmake> -DWORK=<scratch folder> [-DWIDGETS_DIR=...] -P PlantedIncludeTest.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")

# Writes a tree of "path=include,include" entries under WORK/<name>, runs the checker on it and
# returns its exit code and output.
function(check_tree name entries out_code out_text)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(entry IN LISTS entries)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 path)
    list(GET pair 1 includes)
    string(REPLACE "," ";" includes "${includes}")
    set(text "// planted\n")
    foreach(inc IN LISTS includes)
      string(APPEND text "#include ${inc}\n")
    endforeach()
    file(WRITE ${root}/${path} "${text}")
  endforeach()
  set(widgets "")
  if(WIDGETS_DIR)
    set(widgets -DWIDGETS_DIR=${WIDGETS_DIR})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} ${widgets} -P ${CHECKER}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${out_code} ${code} PARENT_SCOPE)
  set(${out_text} "${out}${err}" PARENT_SCOPE)
endfunction()

# A tree that keeps the rule: every layer including only earlier ones, subsystems through services.
set(good
    "src/db/Table.h=<QString>"
    "src/common/Dialogs.cpp=\"common/Dialogs.h\",\"db/Table.h\""
    "src/imaging/JpegCodec.cpp=\"imaging/JpegCodec.h\",\"common/Dialogs.h\",\"db/Table.h\""
    "src/archive/BackupFile.cpp=\"common/Dialogs.h\""
    "src/addressbook/VCard.cpp=\"common/Dialogs.h\""
    "src/speech/SpeechSynth.cpp=\"common/Dialogs.h\""
    "src/richtext/RtfReader.cpp=\"common/Dialogs.h\""
    "src/net/WebGetDownload.cpp=\"imaging/JpegCodec.h\",\"common/Dialogs.h\""
    "src/services/ContactScreens.h=\"common/Dialogs.h\""
    "src/data/listings/MediaDir.cpp=\"net/WebGetDownload.h\",\"archive/BackupFile.h\",\"data/core/DataSource.h\""
    "tests/imaging/JpegTest.cpp=\"common/SettingsEnv.h\",\"imaging/JpegCodec.h\""
    "src/data/documents/RptDS.cpp=\"data/documents/RptDS.h\",\"services/ContactScreens.h\",\"db/Table.h\""
    "src/ui/FldEnt.cpp=\"data/documents/RptDS.h\",\"ui_FldEnt.h\",<QDialog>"
    "src/listings/Enquiry.cpp=\"services/ContactScreens.h\",\"ui/FldEnt.h\",\"listings/Enquiry.h\""
    "src/shell/Main.cpp=\"listings/Enquiry.h\",\"documents/WordPr.h\""
    "tests/data/RptDSTest.cpp=\"ScriptedDialogs.h\",\"data/documents/RptDS.h\",\"DataFixture.h\""
    "tests/ui/FldEntTest.cpp=\"data/DataFixture.h\",\"ui/FldEnt.h\""
    "tests/support/TestEnv.cpp=\"common/Dialogs.h\"")
check_tree(good "${good}" code text)
if(NOT code EQUAL 0)
  list(APPEND failures "a tree that keeps the rule was refused:\n${text}")
endif()

# Each planted include: the file that must be named, and the tree's one bad entry.
set(cases
    "upward|src/data/listings/KivoStdListDataSet.cpp|src/data/listings/KivoStdListDataSet.cpp=\"data/documents/RptDS.h\",\"ui/DeleteListingForm.h\""
    "sibling|src/listings/Enquiry.cpp|src/listings/Enquiry.cpp=\"contacts/ContactEntry.h\""
    "services_to_data|src/services/DocumentServices.h|src/services/DocumentServices.h=\"data/documents/RptDS.h\""
    "relative|src/ui/Grid.cpp|src/ui/Grid.cpp=\"../shell/Main.h\""
    "test_upward|tests/ui/GridTest.cpp|tests/ui/GridTest.cpp=\"shell/MainMenuFixture.h\""
    "test_sibling|tests/documents/LetterTest.cpp|tests/documents/LetterTest.cpp=\"exchange/ReadIn.h\""
    "common_to_imaging|src/common/Useful.cpp|src/common/Useful.cpp=\"imaging/JpegCodec.h\""
    "common_to_archive|src/common/Global.cpp|src/common/Global.cpp=\"archive/BackupFile.h\""
    "common_to_addressbook|src/common/Global.cpp|src/common/Global.cpp=\"addressbook/VCard.h\""
    "common_to_speech|src/common/Global.cpp|src/common/Global.cpp=\"speech/SpeechSynth.h\""
    "common_to_richtext|src/common/Global.cpp|src/common/Global.cpp=\"richtext/RtfReader.h\""
    "imaging_to_net|src/imaging/Resample.cpp|src/imaging/Resample.cpp=\"net/WebGetDownload.h\""
    "archive_to_imaging|src/archive/BackupPaths.cpp|src/archive/BackupPaths.cpp=\"imaging/JpegCodec.h\""
    "net_to_services|src/net/Ftp.cpp|src/net/Ftp.cpp=\"services/ContactScreens.h\""
    "richtext_to_data|src/richtext/RtfWriter.cpp|src/richtext/RtfWriter.cpp=\"data/core/DataSource.h\""
    "test_imaging_to_data|tests/imaging/PictureTest.cpp|tests/imaging/PictureTest.cpp=\"data/listings/MediaDir.h\""
    "report_to_ui|src/report/ReportXml.cpp|src/report/ReportXml.cpp=\"report/ReportXml.h\",\"ui/FldEnt.h\"")
if(WIDGETS_DIR)
  list(APPEND cases "widget_in_data|src/data/listings/Listing.cpp|src/data/listings/Listing.cpp=<QDialog>"
       "widget_in_imaging|src/imaging/Quantize.cpp|src/imaging/Quantize.cpp=<QLabel>"
       "widget_in_richtext|src/richtext/RtfReader.cpp|src/richtext/RtfReader.cpp=<QTextEdit>"
       "widget_in_report|src/report/PreparedPages.cpp|src/report/PreparedPages.cpp=<QPainter>,<QWidget>")
endif()
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 name)
  list(GET parts 1 offender)
  list(GET parts 2 bad)
  check_tree(${name} "${good};${bad}" code text)
  if(code EQUAL 0)
    list(APPEND failures "${name}: the planted include in ${offender} passed")
  elseif(NOT text MATCHES "${offender}: includes")
    list(APPEND failures "${name}: refused without naming ${offender}:\n${text}")
  elseif(NOT text MATCHES "broken 1 time")
    list(APPEND failures "${name}: more than the planted include refused:\n${text}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" all)
  message(FATAL_ERROR "${all}")
endif()
list(LENGTH cases n)
message(STATUS "layer check: the good tree passes, ${n} planted includes fail naming their file")
