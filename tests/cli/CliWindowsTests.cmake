# The Windows build's tests of strakel-cli.exe, run under wine on Linux.

strakel_add_test_program(strakel_cli_windows_tests PREFIX windows.cli SOURCES CliWindowsTest.cpp ProgramManifestTest.cpp
                         LIBRARIES strakel_removal DISCOVERY PROPERTIES TIMEOUT 60)
# Names under a double-byte code page too: wine takes a program's ANSI code
# page from the locale it is started in.
gtest_discover_tests(strakel_cli_windows_tests TEST_PREFIX "windows.cli.cp932." TEST_FILTER "CliOnWindowsCodePage932.*"
                     PROPERTIES TIMEOUT 60 ENVIRONMENT "STRAKEL_WINE_LOCALE=ja_JP.UTF-8")
# The programs' paths as the Windows side sees them: under wine, drive Z: is
# the root of the Linux file system.
set(cli_path ${CMAKE_BINARY_DIR}/strakel-cli.exe)
set(window_path ${CMAKE_BINARY_DIR}/strakel.exe)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  string(REPLACE "/" "\\\\" cli_path "Z:${cli_path}")
  string(REPLACE "/" "\\\\" window_path "Z:${window_path}")
endif()
target_compile_definitions(strakel_cli_windows_tests PRIVATE STRAKEL_CLI_PATH="${cli_path}"
                           STRAKEL_WINDOW_PATH="${window_path}")
add_dependencies(strakel_cli_windows_tests strakel-cli strakel)

# The console cases: under wine, a program has a console only on a terminal,
# so these run strakel-cli.exe on a pseudo-terminal from the Linux side. A
# console on a terminal leaves wine's session unfit for the window's tests
# (they miss their clicks and keys afterwards), so these have a wine prefix
# of their own, which they take turns to use.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  foreach(console_case progress interrupt paths)
    add_test(NAME windows.cli.console.${console_case}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wine-console-test.sh ${console_case} ${CMAKE_CROSSCOMPILING_EMULATOR}
                     $<TARGET_FILE:strakel-cli> ${CMAKE_CURRENT_BINARY_DIR}/console-${console_case} ${STRAKEL_WINE_USER})
    set_tests_properties(windows.cli.console.${console_case} PROPERTIES
                         TIMEOUT 120 ENVIRONMENT "STRAKEL_WINE_OWN_PREFIX=console;STRAKEL_WINE_DISPLAY=" RESOURCE_LOCK wine_console)
  endforeach()
endif()
