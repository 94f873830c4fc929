# The tests of the Windows build, run here under wine (CTest runs each through
# CMAKE_CROSSCOMPILING_EMULATOR; scripts/windows_test.sh runs the whole step).
#
# The unit tests of the layers seo5-cli uses, from the same files as on Linux. Left out
# on Windows, with the reason:
#   cipher_test, sha256_test      check against OpenSSL, which Debian has no mingw build of
#   files_test                    forks, and checks POSIX modes and fsync calls;
#                                 tests/windows/files_windows_test.cpp checks the Windows form
#   exe_header_test               ELF headers: the check is the Linux client's (upgrades)
#   console_*, batch_*, login_*, icon_*, skin_*, branding_*, account_update_test
#                                 layers of the desktop client, not built for Windows
# The C++ integration tests need the sandbox (SQLite, Linux-only here) or the test support's
# BSD sockets; the CLI's script tests cover the same paths with the real seo5-cli.exe.
# Tests whose peer is a python3 program skip themselves (no python3 under wine).
# The console's and the batches' layers serve the desktop client alone: not built here
# unless something asks for them.
set_target_properties(seo5_console seo5_batch PROPERTIES EXCLUDE_FROM_ALL ON)
if(NOT SEO5_BUILD_TESTS)
  return()
endif()
enable_testing()
include(GoogleTest)

set(SEO5_WINDOWS_UNIT_TESTS
  clicks_test crosscheck_test encode_test gateway_grid_test log_test pacing_test pattern_test
  proxy_list_test proxy_pool_test result_page_test shard_test status_test suggest_test
  text_escape_test text_test today_rank_test today_reader_test worker_test gbk_table_test)
list(TRANSFORM SEO5_WINDOWS_UNIT_TESTS PREPEND ${CMAKE_SOURCE_DIR}/tests/unit/)
list(TRANSFORM SEO5_WINDOWS_UNIT_TESTS APPEND .cpp)
file(GLOB SEO5_WINDOWS_ONLY_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/*_test.cpp)
add_executable(seo5-unit-tests ${SEO5_WINDOWS_UNIT_TESTS} ${SEO5_WINDOWS_ONLY_TESTS})
target_compile_options(seo5-unit-tests PRIVATE ${SEO5_WARNINGS})
target_include_directories(seo5-unit-tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(seo5-unit-tests PRIVATE ${SEO5_CORE_LAYERS} seo5_jobs GTest::gtest_main
  GTest::gmock)
# Each case a test of its own, listed by running the program under wine before the tests
# (some seconds; far longer while wine starts its services on a loaded machine).
gtest_discover_tests(seo5-unit-tests DISCOVERY_TIMEOUT 600 DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "SEO5_SOURCE_DIR=${CMAKE_SOURCE_DIR}" TIMEOUT 120)

# The CLI's script tests drive seo5-cli.exe under wine against the Linux sandbox on
# loopback: SEO5_LINUX_BUILD names a Linux build folder of this checkout that has built
# seo5-sandbox and seo5-write-file. cli_rerank_test's SIGINT reaches seo5-cli.exe as
# wine's Ctrl-C event, through the console control handler. Left out:
#   file_sync_test                watches the Linux program's system calls with strace
#   thread_safety_analysis_test   a build of its own with clang, nothing of Windows
set(SEO5_LINUX_BUILD "" CACHE PATH "Linux build folder whose seo5-sandbox the script tests use")
if(SEO5_LINUX_BUILD)
  if(NOT EXISTS ${SEO5_LINUX_BUILD}/seo5-sandbox)
    message(FATAL_ERROR "SEO5_LINUX_BUILD=${SEO5_LINUX_BUILD} has no seo5-sandbox")
  endif()
  set(SEO5_WINDOWS_SCRIPT_TESTS cli_options_test cli_proxies_test cli_rerank_shard_test
      cli_rerank_test cli_search_test cli_service_test cli_today_markup_test)
  foreach(name ${SEO5_WINDOWS_SCRIPT_TESTS})
    add_test(NAME script.${name} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/integration/${name}.sh)
    set_tests_properties(script.${name} PROPERTIES TIMEOUT 900 ENVIRONMENT
      "SEO5_CLI=${CMAKE_SOURCE_DIR}/tests/windows/wine_cli.sh;SEO5_CLI_EXE=$<TARGET_FILE:seo5-cli>;SEO5_SANDBOX=${SEO5_LINUX_BUILD}/seo5-sandbox;SEO5_WRITE_FILE=${SEO5_LINUX_BUILD}/seo5-write-file;SEO5_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endforeach()
endif()
