# The compiler warnings of the project's own code, as a target to link:
#   target_link_libraries(TARGET PRIVATE strakel_warnings)
# Code the build takes from elsewhere (GoogleTest's sources in the Windows
# build) keeps its own flags. With STRAKEL_WERROR a warning fails the build:
# CI turns it on; a developer's build keeps it off, so that a newer
# compiler's new warnings do not stop `make test`.

option(STRAKEL_WERROR "Treat the compiler's warnings as errors" OFF)

add_library(strakel_warnings INTERFACE)
target_compile_options(strakel_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic $<$<BOOL:${STRAKEL_WERROR}>:-Werror>>)
