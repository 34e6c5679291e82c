# The Debian package of the Linux build: `make package`, or `cpack -G DEB`
# in the build folder.

set(STRAKEL_PACKAGE_MAINTAINER "The Strakel developers <strakel@example.org>"
  CACHE STRING "Maintainer field of the Debian package")

set(strakel_docdir ${CMAKE_INSTALL_DATADIR}/doc/strakel)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog
  DESTINATION ${strakel_docdir})
configure_file(${CMAKE_CURRENT_LIST_DIR}/strakel.1 ${CMAKE_BINARY_DIR}/man/strakel.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/man/strakel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME strakel)
set(CPACK_PACKAGE_VENDOR "The Strakel developers")
set(CPACK_PACKAGE_CONTACT ${STRAKEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "remove designer noise from Delphi text form files
Strakel removes named property lines from Delphi form files in text
representation (*.DFM), with the continuation lines of multi-line values.
Each changed file is first kept as a .BAK copy, then rewritten with CR LF
line ends.
.
The package holds the window program strakel (Qt 6) and strakel-cli, the
same removal for scripts, hooks and continuous integration.")
# The libraries from what the programs link (Qt's X11 platform plugin,
# loaded at run time, comes with libqt6gui6), and the window's font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation | fonts-liberation2")
# Stripped programs, compressed manual pages and changelog.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianStaging.cmake)

include(CPack)

# The version that project() gives, as the manual pages and the README's
# examples name it.
add_test(NAME version.agrees
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DREADME=${PROJECT_SOURCE_DIR}/README.md
          "-DPAGES=${CMAKE_BINARY_DIR}/man/strakel.1$<SEMICOLON>${CMAKE_BINARY_DIR}/man/strakel-cli.1"
          -P ${PROJECT_SOURCE_DIR}/cmake/CheckVersion.cmake)

# The package made, unpacked and run. Not for the sanitizer build, whose
# programs are no program to ship.
if(NOT STRAKEL_SANITIZE)
  add_test(NAME package.deb COMMAND ${CMAKE_CURRENT_LIST_DIR}/test-package ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
endif()
