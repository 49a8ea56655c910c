# Installs the build into a scratch prefix and compares the installed files
# with what the package must hold; checks that the desktop entry names the
# installed program and icon, and that the user guide is the README.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DSOURCE_DIR=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(expected
    bin/morvane-cli
    bin/morvane-panel
    bin/morvane-sim
    share/applications/morvane-panel.desktop
    share/doc/morvane-panel/README.md
    share/doc/morvane-panel/docs/calibration-window.png
    share/doc/morvane-panel/docs/trend-gap.png
    share/doc/morvane-panel/docs/trend-hour.png
    share/doc/morvane-panel/docs/trend-week.png
    share/icons/hicolor/scalable/apps/morvane-panel.svg)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files differ:\n  got:      ${installed}\n  expected: ${expected}")
endif()
# The installed panel runs, and answers --help without a display.
execute_process(COMMAND "${PREFIX}/bin/morvane-panel" --help
                RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE help)
if(NOT result EQUAL 0 OR NOT help MATCHES "--settings <file>" OR NOT help MATCHES "--port <port>")
  message(FATAL_ERROR "morvane-panel --help failed (${result}): ${help}")
endif()
# The installed command line runs and documents its commands.
execute_process(COMMAND "${PREFIX}/bin/morvane-cli" --help
                RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE help)
if(NOT result EQUAL 0 OR NOT help MATCHES "coef send FILE")
  message(FATAL_ERROR "morvane-cli --help failed (${result}): ${help}")
endif()
execute_process(COMMAND test -x "${PREFIX}/bin/morvane-sim" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "morvane-sim is not executable")
endif()
file(STRINGS "${PREFIX}/share/applications/morvane-panel.desktop" entry)
foreach(line "Type=Application" "Exec=morvane-panel" "Icon=morvane-panel" "Terminal=false")
  list(FIND entry "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
# The user guide the Help page names: the README, every picture it shows.
file(READ "${SOURCE_DIR}/README.md" source_guide)
file(READ "${PREFIX}/share/doc/morvane-panel/README.md" installed_guide)
if(NOT installed_guide STREQUAL source_guide)
  message(FATAL_ERROR "the installed user guide is not the README")
endif()
string(REGEX MATCHALL "\\(docs/[^)]+\\)" pictures "${source_guide}")
foreach(picture ${pictures})
  string(REGEX REPLACE "^\\((.*)\\)$" "\\1" picture "${picture}")
  if(NOT EXISTS "${PREFIX}/share/doc/morvane-panel/${picture}")
    message(FATAL_ERROR "the user guide shows ${picture}, which is not installed")
  endif()
endforeach()
