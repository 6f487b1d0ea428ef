# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE). The
# archives hold what "cmake --install" installs; the Debian package holds
# the program and the files of the component "debian" instead of the plain
# manual page (see the install rules of CMakeLists.txt and
# cmake/debian.cmake).
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT CPACK_ESE1_DEBIAN_FILES)
    message(FATAL_ERROR "ese1: this build cannot make the Debian package (no gzip was found)")
  endif()
  # One package from two components of the same build: its folder, the
  # first item of the list cpack was given, twice.
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 ESE1_BUILD_DIR)
  set(CPACK_INSTALL_CMAKE_PROJECTS ${ESE1_BUILD_DIR} ese1 program / ${ESE1_BUILD_DIR} ese1 debian /)
  # Debian ships programs without their debugging symbols.
  set(CPACK_STRIP_FILES ON)
endif()
