# The Debian package, made by "cpack -G DEB" from the same install rules as
# the other packages: ese1_<version>_<architecture>.deb, installing into
# /usr. Its own files are the component "debian", which a plain
# "cmake --install" leaves out: the manual page compressed as Debian wants
# (gzip -9n: no name or time stamp in it), the copyright file and the
# changelog. lintian finds nothing in it to override.

# The version is the project's. The changelog's newest entry must be for
# it: a new version needs an entry of its own.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog ESE1_CHANGELOG_FIRST LIMIT_COUNT 1)
if(NOT ESE1_CHANGELOG_FIRST MATCHES "^ese1 \\(([^)]*)\\)" OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "ese1: packaging/debian/changelog begins with \"${ESE1_CHANGELOG_FIRST}\": "
                      "its first entry must be for version ${PROJECT_VERSION}")
endif()

find_program(ESE1_GZIP gzip)
if(NOT ESE1_GZIP)
  message(STATUS "ese1: no gzip found: cpack -G DEB cannot make the Debian package")
  return()
endif()

set(ESE1_DEBIAN_DIR ${CMAKE_BINARY_DIR}/debian)
# The project makes its own package, a native one: its changelog is
# changelog.gz (changelog.Debian.gz is for a package of someone else's
# program, beside that program's own changelog).
add_custom_command(
  OUTPUT ${ESE1_DEBIAN_DIR}/ese1.1.gz ${ESE1_DEBIAN_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ESE1_DEBIAN_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/ese1.1 ${ESE1_DEBIAN_DIR}/ese1.1
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${ESE1_DEBIAN_DIR}/changelog
  COMMAND ${ESE1_GZIP} -9nf ${ESE1_DEBIAN_DIR}/ese1.1 ${ESE1_DEBIAN_DIR}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/man/ese1.1 ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the manual page and the changelog for the Debian package"
  VERBATIM)
add_custom_target(debian_files ALL DEPENDS ${ESE1_DEBIAN_DIR}/ese1.1.gz ${ESE1_DEBIAN_DIR}/changelog.gz)

install(FILES ${ESE1_DEBIAN_DIR}/ese1.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${ESE1_DEBIAN_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
# Read by cmake/cpack_project.cmake: the Debian package can be made.
set(CPACK_ESE1_DEBIAN_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: what dpkg-shlibdeps finds the program linked to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The project has no mail address of its own; a name in the reserved
# top-level domain .invalid can reach no one by mistake.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ese1 project <ese1@ese1.invalid>")
# The first line, the synopsis, is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
ese1 is an interactive console program that keeps a list of airline
tickets in memory for the length of one run. A one-key menu adds a
ticket, lists every ticket newest first, deletes the newest one, or
leaves. Every field of a ticket is typed through an entry that refuses
bad input and asks again. The screen texts are in Italian. Input can
be scripted from a pipe or a file.]=])
