# The suite's seven tests, each a CTest test of its own, run against PRIMER_ZORBEL (a
# parent project's tool) or else the stand-in built here.
if(NOT TARGET primer_first_install)
  return()
endif()
if(PRIMER_ZORBEL)
  # A target of the parent, defined before or after this directory, or a path.
  set(tool "$<IF:$<TARGET_EXISTS:${PRIMER_ZORBEL}>,$<TARGET_FILE:${PRIMER_ZORBEL}>,${PRIMER_ZORBEL}>")
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set(tool "$<$<TARGET_EXISTS:${PRIMER_ZORBEL}>:Z:>${tool}")
  endif()
elseif(PRIMER_BUILD_STANDIN)
  native_program_path(tool primer_standin)
else()
  message(STATUS "primer_first_install: no CTest tests for the suite until PRIMER_ZORBEL names "
                 "the zorbel to test (or PRIMER_BUILD_STANDIN builds the stand-in)")
  return()
endif()

# The cross build lists the tests when CTest runs, so building it needs no Wine.
include(${PROJECT_SOURCE_DIR}/cmake/RunnerTests.cmake)
# Each run of the tool may take PRIMER_TOOL_TIMEOUT seconds, which the tests are registered
# with; CTest's limit for a test follows it, so the suite's own limit always ends a hanging
# tool first and the test fails with what the tool did: room for two runs
# (second_invocation_does_not_re_prompt runs the tool twice) and a minute for the rest.
set(PRIMER_TOOL_TIMEOUT 120 CACHE STRING
    "Seconds each run of the tool may take in the suite's CTest tests (0: no limit)")
if(NOT PRIMER_TOOL_TIMEOUT MATCHES "^[0-9]+$")
  message(FATAL_ERROR "PRIMER_TOOL_TIMEOUT is `${PRIMER_TOOL_TIMEOUT}`, should be a whole "
                      "number of seconds (0 for no limit)")
endif()
set(PRIMER_FIRST_INSTALL_TIMEOUT "" CACHE STRING
    "CTest time limit in seconds for each test of the suite (empty: twice PRIMER_TOOL_TIMEOUT and a minute)")
set(primer_suite_test_timeout "${PRIMER_FIRST_INSTALL_TIMEOUT}")
if(PRIMER_TOOL_TIMEOUT GREATER 0)
  math(EXPR two_runs "2 * ${PRIMER_TOOL_TIMEOUT}")
  if(primer_suite_test_timeout STREQUAL "")
    math(EXPR primer_suite_test_timeout "${two_runs} + 60")
  elseif(NOT primer_suite_test_timeout GREATER two_runs)
    message(WARNING "PRIMER_FIRST_INSTALL_TIMEOUT (${primer_suite_test_timeout} s) does not "
                    "exceed two runs of the tool (PRIMER_TOOL_TIMEOUT ${PRIMER_TOOL_TIMEOUT} s): "
                    "CTest may end a test before the suite reports why it failed")
  endif()
endif()
set(discovery POST_BUILD)
if(CMAKE_CROSSCOMPILING)
  set(discovery PRE_TEST)
endif()
runner_discover_tests(primer_first_install
  LABELS integration
  ENVIRONMENT "BUILD_EXE_zorbel=${tool}" "PRIMER_TOOL_TIMEOUT=${PRIMER_TOOL_TIMEOUT}"
  TIMEOUT "${primer_suite_test_timeout}"
  DISCOVERY_MODE ${discovery})
