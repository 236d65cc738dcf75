# The manual page and the Debian package (`make package`, or `cpack -G DEB` in the build folder):
# /usr/bin/coursesubs and its manual pages, with the runtime libraries as dependencies.

# Windows: a zip of coursesubs.exe with the guides and an example settings file, Chinese first;
# unpacked into the course folder, all of it stands at its top. The guides are HTML pages, made at
# build time from their Markdown by a host tool (tools/make_guide_page.cpp, over cmark-gfm), since
# Windows opens a page in the browser on a double click and has no program for Markdown; their
# links to each other point at the pages, links to files the zip lacks are left as text, and a
# link to a section the guide lacks fails the build.
if(WIN32)
  set(guide_pages)
  foreach(guide IN ITEMS zh-CN en)
    set(page ${PROJECT_BINARY_DIR}/guides/guide-${guide}.html)
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/guides
      COMMAND ${HOST_TOOLS_DIR}/make_guide_page ${guide} ${PROJECT_SOURCE_DIR}/docs/guide.${guide}.md
              ${page} guide.zh-CN.md=使用指南.html guide.en.md=guide-en.html
      DEPENDS host_tools ${HOST_TOOLS_DIR}/make_guide_page ${PROJECT_SOURCE_DIR}/docs/guide.${guide}.md
      COMMENT "Making the guide's page ${guide}")
    list(APPEND guide_pages ${page})
  endforeach()
  add_custom_target(coursesubs_guides ALL DEPENDS ${guide_pages})
  install(FILES ${PROJECT_BINARY_DIR}/guides/guide-zh-CN.html RENAME 使用指南.html DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/guides/guide-en.html RENAME guide-en.html DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/env.example RENAME env.example.txt DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/transcript-page.png DESTINATION .)  # shown in the guides
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME coursesubs)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME coursesubs-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

# The manual pages, English and Chinese, carry the project's version and are installed gzipped,
# as Debian wants them: man1/coursesubs.1.gz and zh_CN/man1/coursesubs.1.gz.
include(GNUInstallDirs)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(COURSESUBS_MANPAGES)
foreach(language IN ITEMS "" zh_CN)
  if(language STREQUAL "")
    set(source ${PROJECT_SOURCE_DIR}/docs/coursesubs.1)
    set(page ${PROJECT_BINARY_DIR}/coursesubs.1)
    set(destination ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    set(source ${PROJECT_SOURCE_DIR}/docs/coursesubs.${language}.1)
    set(page ${PROJECT_BINARY_DIR}/man/${language}/coursesubs.1)
    set(destination ${CMAKE_INSTALL_MANDIR}/${language}/man1)
  endif()
  configure_file(${source} ${page} @ONLY)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${GZIP_EXECUTABLE} -9 -n -f -k ${page}
    DEPENDS ${page}
    COMMENT "Compressing the manual page ${language}")
  install(FILES ${page}.gz DESTINATION ${destination})
  list(APPEND COURSESUBS_MANPAGES ${page}.gz)
endforeach()
add_custom_target(coursesubs_manpage ALL DEPENDS ${COURSESUBS_MANPAGES})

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
