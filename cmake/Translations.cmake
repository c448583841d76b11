# The program's translations: Russian is the source language of every text; the English
# catalogue resources/translations/lumitone_en.ts is kept in the repository, compiled by the
# build (lrelease) and put in the resources as ":/i18n/lumitone_en.qm".
#
# `cmake --build <build> --target lumitone_lupdate` brings the catalogue up to date with the
# sources (new texts come in unfinished, removed ones go); the test suite runs the same
# command on a copy and fails when the catalogue is stale or a text has no finished English.
#
# Qt's LinguistTools CMake package ships in Debian with Designer's development files; the
# tools themselves (qt6-l10n-tools) are all the build needs, so they are called directly.

get_target_property(_lumitone_moc Qt6::moc IMPORTED_LOCATION)
if(NOT _lumitone_moc)
  get_target_property(_lumitone_moc Qt6::moc LOCATION)
endif()
get_filename_component(_lumitone_qt_bins "${_lumitone_moc}" DIRECTORY)
find_program(LUMITONE_LUPDATE NAMES lupdate-qt6 lupdate HINTS ${_lumitone_qt_bins} /usr/lib/qt6/bin
             NO_DEFAULT_PATH)
find_program(LUMITONE_LRELEASE NAMES lrelease-qt6 lrelease HINTS ${_lumitone_qt_bins}
             /usr/lib/qt6/bin NO_DEFAULT_PATH)
if(NOT LUMITONE_LUPDATE OR NOT LUMITONE_LRELEASE)
  message(FATAL_ERROR "Qt 6's lupdate and lrelease are missing (Debian: qt6-l10n-tools)")
endif()

set(LUMITONE_TS_FILE ${CMAKE_SOURCE_DIR}/resources/translations/lumitone_en.ts)
# The folders whose sources and forms hold the program's texts (lumitone-render speaks English
# and is not translated). Locations are left out, so that moving code does not make the
# catalogue stale.
set(LUMITONE_LUPDATE_ARGS
    app platform sound kit engine resources
    -I . -extensions cpp,h,ui -locations none -no-obsolete -no-ui-lines
    -source-language ru_RU -target-language en_US -silent)

add_custom_target(lumitone_lupdate
                  COMMAND ${LUMITONE_LUPDATE} ${LUMITONE_LUPDATE_ARGS} -ts ${LUMITONE_TS_FILE}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  COMMENT "Updating ${LUMITONE_TS_FILE}" VERBATIM)
