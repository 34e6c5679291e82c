# The Windows installer, strakel-VERSION-x64.msi at the top of the Windows
# build: built with every build from the programs, and installed, run and
# uninstalled under wine by the test windows.installer.round_trip. It needs
# wixl and msibuild (Debian's wixl and msitools), which a Windows host does
# not have; there the installer is not built.

if(NOT CMAKE_HOST_UNIX)
  return()
endif()
find_program(STRAKEL_WIXL wixl REQUIRED)
find_program(STRAKEL_MSIBUILD msibuild REQUIRED)

set(STRAKEL_MSI ${CMAKE_BINARY_DIR}/strakel-${PROJECT_VERSION}-x64.msi)
set(installer_files $<TARGET_FILE:strakel> $<TARGET_FILE:strakel-cli> ${PROJECT_SOURCE_DIR}/README.md
    ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/source/ui/win32/strakel.ico)
add_custom_command(OUTPUT ${STRAKEL_MSI}
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/make-msi ${CMAKE_CURRENT_LIST_DIR}/strakel.wxs ${PROJECT_VERSION} ${STRAKEL_MSI}
          ${installer_files}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make-msi ${CMAKE_CURRENT_LIST_DIR}/strakel.wxs ${installer_files}
  COMMENT "Building the installer strakel-${PROJECT_VERSION}-x64.msi"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${STRAKEL_MSI})
add_dependencies(installer strakel strakel-cli)

if(CMAKE_CROSSCOMPILING_EMULATOR)
  # The test's own program that follows the Start menu entry.
  add_executable(strakel_shortcut_probe ${CMAKE_CURRENT_LIST_DIR}/ShortcutProbe.cpp)
  target_include_directories(strakel_shortcut_probe PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_options(strakel_shortcut_probe PRIVATE -municode)
  target_link_libraries(strakel_shortcut_probe PRIVATE ole32 uuid strakel_warnings)
  set_target_properties(strakel_shortcut_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/windows)

  add_test(NAME windows.installer.round_trip
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/test-msi ${CMAKE_CROSSCOMPILING_EMULATOR} ${CMAKE_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}/packaging/windows/round-trip
                   ${STRAKEL_WINE_USER})
  set_tests_properties(windows.installer.round_trip PROPERTIES TIMEOUT 300)
endif()
