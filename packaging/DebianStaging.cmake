# Run by CPack on the staged files before the Debian package is made, to
# leave them as Debian's own tools would.

set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Failed: ${ARGN}")
  endif()
endfunction()

# Programs without symbols and without the compiler's notes (as dh_strip).
file(GLOB programs ${staged}/bin/*)
foreach(program IN LISTS programs)
  run(strip --remove-section=.comment --remove-section=.note ${program})
endforeach()

# Manual pages and changelogs compressed, with no time stamp in the
# compressed file, so that builds are reproducible.
file(GLOB_RECURSE documents ${staged}/share/man/*.[1-9] ${staged}/share/doc/*/changelog)
foreach(document IN LISTS documents)
  run(gzip -9 -n -f ${document})
endforeach()
