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
set(PRIMER_FIRST_INSTALL_TIMEOUT 300 CACHE STRING
    "CTest time limit in seconds for each test of the suite")
set(discovery POST_BUILD)
if(CMAKE_CROSSCOMPILING)
  set(discovery PRE_TEST)
endif()
runner_discover_tests(primer_first_install
  LABELS integration
  ENVIRONMENT "BUILD_EXE_zorbel=${tool}"
  TIMEOUT ${PRIMER_FIRST_INSTALL_TIMEOUT}
  DISCOVERY_MODE ${discovery})
