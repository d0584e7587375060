# cpack includes this once for each package it makes, to choose the components the package
# holds. The Debian package holds the copyright file and changelog Debian asks for (component
# `debian`); its copyright file carries the licence text, so it leaves out LICENSE, which the
# tarball and the zip hold instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(components ambimod debian)
else()
  set(components ambimod licence)
endif()
# The default names the build directory and project, then ALL components, installed at the top.
list(SUBLIST CPACK_INSTALL_CMAKE_PROJECTS 0 2 build)
set(CPACK_INSTALL_CMAKE_PROJECTS "")
foreach(component IN LISTS components)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${build} ${component} /)
endforeach()
