# The Windows build's tests of the removal core, run under wine on Linux.

# The tests of the core that hold on every host. RemovalRunTest.cpp and
# RunWorkersTest.cpp lean on POSIX throughout (links, modes, limits, FIFOs);
# WindowsHostTest.cpp runs the same kinds of case on Windows.
strakel_add_test_program(removal_tests PREFIX removal LIBRARIES strakel_removal DISCOVERY PROPERTIES TIMEOUT 60 SOURCES
  FormTextTest.cpp
  UserTextsTest.cpp
  BinaryFormTest.cpp
  FormReaderTest.cpp
  FormObjectsTest.cpp
  PropertyFilterTest.cpp
  WholeFormTest.cpp
  FormFileScanTest.cpp
)

# What only Windows has.
set(windows_test_properties TIMEOUT 60)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(prepared ${CMAKE_CURRENT_BINARY_DIR}/wine-folders)
  string(REPLACE "/" "\\" prepared_for_wine "Z:${prepared}")
  add_test(NAME windows.prepare_folders
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/prepare-wine-folders.sh ${prepared} ${CMAKE_CROSSCOMPILING_EMULATOR}
                   ${STRAKEL_WINE_PREFIX} ${STRAKEL_WINE_USER})
  set_tests_properties(windows.prepare_folders PROPERTIES FIXTURES_SETUP wine_folders)
  list(APPEND windows_test_properties FIXTURES_REQUIRED wine_folders
       ENVIRONMENT "STRAKEL_TEST_WINE_FOLDERS=${prepared_for_wine}")
endif()
# These bend the host through its fault seams (WindowsFaultSeams.h), so they
# link the core's test build.
strakel_add_test_program(windows_host_tests PREFIX windows SOURCES WindowsHostTest.cpp
                         LIBRARIES strakel_removal_seamed DISCOVERY PROPERTIES ${windows_test_properties})
# Names in many scripts under a double-byte code page too.
gtest_discover_tests(windows_host_tests TEST_PREFIX "windows.cp932." TEST_FILTER "WindowsNames.*"
                     PROPERTIES TIMEOUT 60 ENVIRONMENT "STRAKEL_WINE_LOCALE=ja_JP.UTF-8")

# Wine takes a program's ANSI code page from the locale it is started in.
strakel_add_test_program(windows_codepage_tests PREFIX windows.cp932 SOURCES WindowsCodePageTest.cpp
                         LIBRARIES strakel_removal
                         DISCOVERY PROPERTIES TIMEOUT 60 ENVIRONMENT "STRAKEL_WINE_LOCALE=ja_JP.UTF-8")
