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
    share/bash-completion/completions/morvane-cli
    share/doc/morvane-panel/README.md
    share/doc/morvane-panel/docs/calibration-window.png
    share/doc/morvane-panel/docs/trend-gap.png
    share/doc/morvane-panel/docs/trend-hour.png
    share/doc/morvane-panel/docs/trend-week.png
    share/icons/hicolor/scalable/apps/morvane-panel.svg)
# The manual page is there when help2man made it.
if(MAN_PAGE)
  list(APPEND expected share/man/man1/morvane-cli.1.gz)
  list(SORT expected)
endif()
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
# The manual page is the command line's help, each command in it.
if(MAN_PAGE)
  execute_process(COMMAND gzip -dc "${PREFIX}/share/man/man1/morvane-cli.1.gz"
                  RESULT_VARIABLE result OUTPUT_VARIABLE page)
  if(NOT result EQUAL 0 OR NOT page MATCHES "^\\.\\\\\"" OR NOT page MATCHES "coef send FILE"
     OR NOT page MATCHES "memory read SLOT")
    message(FATAL_ERROR "the installed manual page is not morvane-cli's help (${result})")
  endif()
endif()
# The bash completion completes the commands and their words.
execute_process(
  COMMAND bash -c "source \"$0\" && COMP_WORDS=(morvane-cli me) COMP_CWORD=1 && _morvane_cli \
&& echo \"\${COMPREPLY[*]}\" && COMP_WORDS=(morvane-cli --port /dev/x set units '') COMP_CWORD=5 \
&& _morvane_cli && echo \"\${COMPREPLY[*]}\""
          "${PREFIX}/share/bash-completion/completions/morvane-cli"
  RESULT_VARIABLE result OUTPUT_VARIABLE completed ERROR_VARIABLE completed)
if(NOT result EQUAL 0 OR NOT completed STREQUAL "measure memory\nohms mv C K F\n")
  message(FATAL_ERROR "the bash completion completes wrongly (${result}): ${completed}")
endif()
