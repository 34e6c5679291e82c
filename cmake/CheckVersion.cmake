# Checks that every place that names the program's version names the one
# of project(): the manual pages as the build made them, the README's
# examples, and in a Windows build the version resource and the manifest
# inside the program.
#   cmake -DVERSION=1.1.0 [-DPAGES=a.1;b.1] [-DREADME=README.md]
#         [-DPROGRAM=strakel.exe -DRC=windres] -P CheckVersion.cmake
cmake_minimum_required(VERSION 3.25)

set(failures)

function(expect_each what text pattern)
  string(REGEX MATCHALL "${pattern}" found "${text}")
  if(NOT found)
    set(failures "${failures}\n  ${what}: no version found (${pattern})" PARENT_SCOPE)
    return()
  endif()
  foreach(match IN LISTS found)
    string(REGEX REPLACE "${pattern}" "\\1" named "${match}")
    if(NOT "${named}" STREQUAL "${VERSION}")
      string(APPEND failures "\n  ${what}: \"${match}\" is not ${VERSION}")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

foreach(page IN LISTS PAGES)
  file(READ "${page}" text)
  get_filename_component(name "${page}" NAME_WE)
  # .TH NAME SECTION DATE "name VERSION" ...
  expect_each("${page}, its title line" "${text}" "\\.TH [^\n]*\"${name} ([^\"]*)\"")
  if(text MATCHES "rev: v")
    expect_each("${page}, its pre-commit example" "${text}" "rev: v([^\n ]*)")
  endif()
endforeach()

if(README)
  file(READ "${README}" text)
  expect_each("${README}, the package's name" "${text}" "strakel_([^_]*)_amd64\\.deb")
  expect_each("${README}, the pre-commit example" "${text}" "rev: v([^\n ]*)")
endif()

if(PROGRAM)
  execute_process(COMMAND "${RC}" -J coff -i "${PROGRAM}" -O rc
                  OUTPUT_VARIABLE resources RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot read the resources of ${PROGRAM}: ${error}")
  endif()
  string(REGEX MATCHALL "[0-9]+" parts "${VERSION}")
  list(APPEND parts 0 0 0)
  list(SUBLIST parts 0 4 parts)
  list(JOIN parts ", " commas)
  list(JOIN parts "." dotted)
  set(numbers "([0-9]+, [0-9]+, [0-9]+, [0-9]+)")
  foreach(field FILEVERSION PRODUCTVERSION)
    string(REGEX MATCH "${field} ${numbers}" found "${resources}")
    if(NOT CMAKE_MATCH_1 STREQUAL commas)
      set(failures "${failures}\n  ${PROGRAM}: ${field} is \"${CMAKE_MATCH_1}\", not ${commas}")
    endif()
  endforeach()
  expect_each("${PROGRAM}, the version texts" "${resources}" "VALUE \"[A-Za-z]+Version\", \"([^\"]*)\"")
  string(REGEX MATCH "name=\"\"Strakel\"\" version=\"\"([^\"]*)\"\"" found "${resources}")
  if(NOT CMAKE_MATCH_1 STREQUAL dotted)
    set(failures "${failures}\n  ${PROGRAM}: the manifest's version is \"${CMAKE_MATCH_1}\", not ${dotted}")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "The version is not ${VERSION} everywhere:${failures}")
endif()
