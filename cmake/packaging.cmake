# The manual page and the Debian package (`make package`, or `cpack -G DEB` in the build folder):
# /usr/bin/coursesubs and its manual page, with the runtime libraries as dependencies.

# The manual page carries the project's version and is installed gzipped, as Debian wants it.
configure_file(${PROJECT_SOURCE_DIR}/docs/coursesubs.1 ${PROJECT_BINARY_DIR}/coursesubs.1 @ONLY)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/coursesubs.1.gz
  COMMAND ${GZIP_EXECUTABLE} -9 -n -f -k ${PROJECT_BINARY_DIR}/coursesubs.1
  DEPENDS ${PROJECT_BINARY_DIR}/coursesubs.1
  COMMENT "Compressing the manual page")
add_custom_target(coursesubs_manpage ALL DEPENDS ${PROJECT_BINARY_DIR}/coursesubs.1.gz)
include(GNUInstallDirs)
install(FILES ${PROJECT_BINARY_DIR}/coursesubs.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME coursesubs)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT
    "coursesubs maintainers <maintainers@users.noreply.c-seed-b9e2792a.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "download the video subtitles of one Chaoxing course")
# CPack puts the summary first and indents these lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "coursesubs reads the lessons of one course of the Chaoxing course platform
(mooc1.chaoxing.com) from the course's saved study page, asks the platform for
each lesson's videos with the student's browser cookie, saves each video's
subtitle track list under subtitles/ and every track's text as SubRip files
under srt/. Run it in the course folder; see coursesubs(1).")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps (dpkg-dev) turns the libraries the binary links into versioned dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
