# The project's GoogleTest programs. The Windows build brings its own
# GoogleTest, built from source (cmake/Windows.cmake); elsewhere it is
# Debian's.
if(NOT TARGET GTest::gtest)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# strakel_add_test_program(NAME PREFIX prefix SOURCES file...
#                          [LIBRARIES target...] [DISCOVERY argument...])
# A test program built from SOURCES with GoogleTest's main, linked to
# LIBRARIES, with tests/support on its include path and the project's
# warnings. CTest gets each of its tests as PREFIX.Suite.Test; the DISCOVERY
# arguments go to gtest_discover_tests as they are (PROPERTIES ...,
# NO_PRETTY_VALUES, ...).
function(strakel_add_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "SOURCES;LIBRARIES;DISCOVERY")
  if(NOT arg_PREFIX OR NOT arg_SOURCES OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "strakel_add_test_program(${name}): PREFIX and SOURCES are required; unknown: "
                        "${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main strakel_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  gtest_discover_tests(${name} TEST_PREFIX "${arg_PREFIX}." ${arg_DISCOVERY})
endfunction()
