# The project's GoogleTest programs. The Windows build brings its own
# GoogleTest, built from source (cmake/Windows.cmake); elsewhere it is
# Debian's.
if(NOT TARGET GTest::gtest)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# strakel_add_test_program(NAME PREFIX prefix SOURCES file...
#                          [LIBRARIES target...] [DISCOVERY argument...])
# A test program built from SOURCES with GoogleTest's main, linked to the
# tests' support library (tests/support, which it also has on its include
# path) and to LIBRARIES, with the project's warnings. LIBRARIES names the
# build of the core the program tests (strakel_removal or
# strakel_removal_seamed), or what brings it in. CTest gets each of its
# tests as PREFIX.Suite.Test; the DISCOVERY arguments go to
# gtest_discover_tests as they are (PROPERTIES ..., NO_PRETTY_VALUES, ...).
function(strakel_add_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "SOURCES;LIBRARIES;DISCOVERY")
  if(NOT arg_PREFIX OR NOT arg_SOURCES OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "strakel_add_test_program(${name}): PREFIX and SOURCES are required; unknown: "
                        "${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${arg_SOURCES})
  # The support library before the core, whose functions it calls.
  target_link_libraries(${name} PRIVATE strakel_test_support ${arg_LIBRARIES} GTest::gtest_main strakel_warnings)
  gtest_discover_tests(${name} TEST_PREFIX "${arg_PREFIX}." ${arg_DISCOVERY})
endfunction()
