# Files Debian asks of every package: /usr/share/doc/<package>/copyright in the machine-readable
# format, and the changelog compressed like the manual page. They go into the component
# `debian`, which only the Debian package installs (see cpack_generators.cmake); a plain
# `cmake --install` leaves them out.

# The copyright file takes its notice and licence text from LICENSE, so the two cannot differ.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(Permission .*)$")
  message(FATAL_ERROR "LICENSE: expected a `Copyright (c) ...` line, a blank line and the "
                      "permission text")
endif()
set(copyright_notice ${CMAKE_MATCH_1})
# A field's continuation lines start with a space, and an empty line there is a lone full stop.
string(REGEX REPLACE "\n+$" "" expat_text "${CMAKE_MATCH_2}")
string(REPLACE "\n\n" "\n.\n" expat_text "${expat_text}")
string(REPLACE "\n" "\n " expat_text " ${expat_text}")
configure_file(doc/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright @ONLY)

# The changelog is written by hand; a package whose version has no entry yet would misstate its
# history, so the build stops until one is added.
file(STRINGS doc/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^${PROJECT_NAME} \\(([^)]*)\\) ")
  message(FATAL_ERROR "doc/changelog: the first line is not a changelog entry: ${changelog_top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "doc/changelog: the latest entry is for ${CMAKE_MATCH_1}, the project is "
                      "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()
configure_file(doc/changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog COPYONLY)
ambimod_gzip(${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright
              ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
