# The unit tests of the Windows build, run through Wine by ctest (CMAKE_CROSSCOMPILING_EMULATOR,
# set by cmake/mingw-w64.cmake). GoogleTest is built from the sources Debian's libgtest-dev
# keeps in /usr/src/googletest. Included from tests/CMakeLists.txt when WIN32.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources (libgtest-dev)")
if(NOT EXISTS ${GOOGLETEST_SOURCE_DIR}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are not in ${GOOGLETEST_SOURCE_DIR}: install "
                      "libgtest-dev (scripts/setup windows) or set GOOGLETEST_SOURCE_DIR.")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR}/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL)

# The fake platform, over the tests' own small server (Winsock here), without HTTPS: OpenSSL is
# not in the Windows build.
find_package(ZLIB REQUIRED)
add_library(test_support STATIC
  support/fake_platform.cpp
  support/loopback_server.cpp
  support/temp_dir.cpp
)
target_include_directories(test_support PUBLIC .)
target_link_libraries(test_support PUBLIC coursesubs_core ws2_32 PRIVATE ZLIB::ZLIB)
target_compile_options(test_support PRIVATE -Wall -Wextra)

# The tests that run here. Left out, each with its reason:
#   Parts of files, under #ifndef _WIN32 there, the rest of each file running here:
#   - util/files_test's tests of a full disk, a folder that cannot be written, links and signals
#     (fork, rlimits, setuid, kill): POSIX only; the Windows ones beside them (a named pipe, stale
#     temporary files) run here; Ctrl-C has a test of its own below.
#   - A FIFO, or a link to /dev/zero, put where a file is read (platform/cards_test,
#     platform/settings_test, run/srt_phase_test): Windows keeps its pipes and devices out of
#     folders. The CA file, whose path is free, is a named pipe here instead.
#   - platform/track_list_test's memory test (ParseTrackListSlow): it measures a child's peak
#     memory through the process runner, which is POSIX (below).
#   - The cases of support/fake_platform_test that set no_proxy and NO_PROXY apart: Windows'
#     variable names ignore case, so there the two are one variable.
#   Whole files:
#   - support/process_test: the process runner is POSIX (posix_spawn, wait4, signals, a
#     pseudo-terminal). The e2e tests run from the Linux build instead, with coursesubs.exe under
#     Wine as the program under test (scripts/test-e2e-wine).
#   - catalogue/course_page_memory_test: each page's peak memory is measured in a child process
#     started through that runner; the same pages' outcomes and processor time are checked here.
add_executable(unit_tests
  util/console_test.cpp
  util/environment_test.cpp
  util/files_test.cpp
  util/json_util_test.cpp
  util/cpu_time_test.cpp
  util/text_test.cpp
  util/unicode_test.cpp
  util/utf16_test.cpp
  catalogue/course_page_test.cpp
  catalogue/parse_arena_test.cpp
  platform/cards_test.cpp
  platform/cookie_file_test.cpp
  platform/course_test.cpp
  platform/dotenv_test.cpp
  platform/endpoints_test.cpp
  platform/settings_test.cpp
  platform/subtitles_test.cpp
  platform/track_list_test.cpp
  platform/tried_test.cpp
  http/body_test.cpp
  http/charset_platforms_test.cpp
  run/web_archive_test.cpp
  http/charset_test.cpp
  http/cookie_jar_test.cpp
  http/cookies_test.cpp
  http/http_exchange_test.cpp
  http/http_session_test.cpp
  http/public_suffix_test.cpp
  http/query_test.cpp
  http/url_test.cpp
  run/command_line_test.cpp
  run/course_index_test.cpp
  run/lesson_phase_test.cpp
  run/output_names_test.cpp
  run/progress_test.cpp
  run/resume_test.cpp
  run/srt_phase_test.cpp
  run/startup_test.cpp
  run/transcript_phase_test.cpp
  support/fake_platform_test.cpp
  transcript/course_html_test.cpp
  transcript/course_markdown_test.cpp
  transcript/srt_reader_test.cpp
  transcript/transcript_test.cpp
)
target_link_libraries(unit_tests PRIVATE test_support GTest::gtest_main)
target_precompile_headers(unit_tests PRIVATE <gtest/gtest.h> <nlohmann/json.hpp> <filesystem> <string>
                          <vector>)
target_compile_options(unit_tests PRIVATE -Wall -Wextra ${COURSESUBS_TEST_CODE_OPTIONS})
set_target_properties(unit_tests PROPERTIES ${COURSESUBS_TEST_BINARY_PROPERTIES})
target_compile_definitions(unit_tests PRIVATE FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")

# Wine's own processes (services.exe and the rest) start with the first Windows program and keep
# its output open while they run: ctest would count that test running until the last test ended,
# one of its jobs lost for the whole run. So a server starts before the tests, its processes
# writing nowhere, and serves every test; it ends 60 s after the last (status 2: one runs already,
# and serves), as in scripts/test-e2e-wine. Should it fail, the tests run all the same.
find_program(WINESERVER_EXECUTABLE NAMES wineserver wineserver64)
set(wine_server_properties)
if(WINE_EXECUTABLE AND WINESERVER_EXECUTABLE)
  add_test(NAME WineServer.StartsBeforeTheTests
           COMMAND sh -c [=[exec </dev/null >/dev/null 2>&1
                            "$1" -p60 || [ $? -eq 2 ] || exit 0
                            WINEDEBUG=-all "$2" "$3" --gtest_list_tests; exit 0]=]
                   sh ${WINESERVER_EXECUTABLE} ${WINE_EXECUTABLE} $<TARGET_FILE:unit_tests>)
  set_tests_properties(WineServer.StartsBeforeTheTests PROPERTIES FIXTURES_SETUP wine_server)
  set(wine_server_properties FIXTURES_REQUIRED wine_server)
endif()

include(GoogleTest)
# Listing the tests runs the program through Wine at build time; PRE_TEST does it when ctest runs.
gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES ${wine_server_properties})

# Ctrl-C: the child presses it on its own console, which Wine gives it only in a pseudo-terminal.
add_executable(ctrl_c_child support/ctrl_c_child_main.cpp)
target_link_libraries(ctrl_c_child PRIVATE coursesubs_core)
add_dependencies(unit_tests ctrl_c_child)
find_program(SCRIPT_EXECUTABLE script)
if(WINE_EXECUTABLE AND SCRIPT_EXECUTABLE)
  add_test(NAME WindowsConsole.CtrlCRemovesTheTemporaryFile
           COMMAND ${CMAKE_COMMAND} -DWINE=${WINE_EXECUTABLE} -DCHILD=$<TARGET_FILE:ctrl_c_child>
                   -DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/ctrl_c -P
                   ${PROJECT_SOURCE_DIR}/cmake/windows_ctrl_c_check.cmake)
  add_test(NAME WindowsConsole.CtrlCInAWindowOfItsOwnWaitsForEnter
           COMMAND ${CMAKE_COMMAND} -DWINE=${WINE_EXECUTABLE} -DCHILD=$<TARGET_FILE:ctrl_c_child>
                   -DFOLDER=${CMAKE_CURRENT_BINARY_DIR}/ctrl_c_wait -DWAIT=ON -P
                   ${PROJECT_SOURCE_DIR}/cmake/windows_ctrl_c_check.cmake)
  if(wine_server_properties)
    set_tests_properties(WindowsConsole.CtrlCRemovesTheTemporaryFile
                         WindowsConsole.CtrlCInAWindowOfItsOwnWaitsForEnter
                         PROPERTIES ${wine_server_properties})
  endif()
endif()
