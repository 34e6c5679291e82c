# The Windows build's tests of the removal core, run under wine on Linux.

# The tests of the core that hold on every host. RemovalRunTest.cpp and
# ReadAheadTest.cpp lean on POSIX throughout (links, modes, limits, FIFOs);
# WindowsHostTest.cpp runs the same kinds of case on Windows.
add_executable(removal_tests
  FormTextTest.cpp
  BinaryFormTest.cpp
  FormReaderTest.cpp
  PropertyFilterTest.cpp
  WholeFormTest.cpp
  FormFileScanTest.cpp
)
target_link_libraries(removal_tests PRIVATE strakel_removal GTest::gtest_main)
target_include_directories(removal_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
gtest_discover_tests(removal_tests TEST_PREFIX "removal." PROPERTIES TIMEOUT 60)

# What only Windows has.
add_executable(windows_host_tests WindowsHostTest.cpp)
target_link_libraries(windows_host_tests PRIVATE strakel_removal GTest::gtest_main)
target_include_directories(windows_host_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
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
gtest_discover_tests(windows_host_tests TEST_PREFIX "windows." PROPERTIES ${windows_test_properties})

# Wine takes a program's ANSI code page from the locale it is started in.
add_executable(windows_codepage_tests WindowsCodePageTest.cpp)
target_link_libraries(windows_codepage_tests PRIVATE strakel_removal GTest::gtest_main)
target_include_directories(windows_codepage_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
gtest_discover_tests(windows_codepage_tests TEST_PREFIX "windows.cp932."
                     PROPERTIES TIMEOUT 60 ENVIRONMENT "STRAKEL_WINE_LOCALE=ja_JP.UTF-8")
