# Helpers of the CTest discovery tests, which run as CMake scripts on the host: CTest and
# the scratch projects are host programs even in the cross build.
#
# Every script gets SCRATCH (its own directory, emptied first and removed at the end),
# CTEST, SOURCE_DIR, BUILD_DIR, NATIVE_BUILD_DIR (the build directory as the built
# programs see it) and GOLDEN_DIR. The scripts that read a multi-config build's own tests
# get CONFIG too, the configuration under test, which their nested CTest runs are given
# (CTEST_CONFIG).

set(CTEST_CONFIG "")
if(CONFIG)
  set(CTEST_CONFIG -C "${CONFIG}")
endif()

function(remove_scratch)
  if(SCRATCH AND IS_DIRECTORY "${SCRATCH}")
    file(REMOVE_RECURSE "${SCRATCH}")
  endif()
endfunction()

function(fail)
  string(JOIN "" text ${ARGN})
  remove_scratch()
  message(FATAL_ERROR "${text}")
endfunction()

function(start_scratch)
  remove_scratch()
  file(MAKE_DIRECTORY "${SCRATCH}")
endfunction()

# A fresh scratch test directory that includes the build's test files (`files`), so a
# nested CTest reads the build's test list but writes its logs there, not over those of
# the run it belongs to.
function(start_scratch_including files)
  start_scratch()
  set(testfile "")
  foreach(file IN LISTS files)
    string(APPEND testfile "include([==[${file}]==])\n")
  endforeach()
  file(WRITE "${SCRATCH}/CTestTestfile.cmake" "${testfile}")
endfunction()

# A scratch project that registers the tests of the IMPORTED executable suite_program with
# runner_discover_tests (LABELS integration, BUILD_EXE_zorbel=ZORBEL, DISCOVERY_MODE),
# configured with GENERATOR and MAKE_PROGRAM from SCRATCH/project into SCRATCH/build.
# `before_project` is CMake code before its project(), `program` the code that says where
# suite_program is.
function(configure_scratch_project before_project program)
  file(MAKE_DIRECTORY "${SCRATCH}/project")
  file(WRITE "${SCRATCH}/project/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
${before_project}project(scratch LANGUAGES NONE)
enable_testing()
include([==[${SOURCE_DIR}/cmake/RunnerTests.cmake]==])
add_executable(suite_program IMPORTED)
${program}
runner_discover_tests(suite_program
  LABELS integration
  ENVIRONMENT [==[BUILD_EXE_zorbel=${ZORBEL}]==]
  TIMEOUT 120
  DISCOVERY_MODE ${DISCOVERY_MODE})
")
  run(configure "${CMAKE_COMMAND}" -S "${SCRATCH}/project" -B "${SCRATCH}/build"
      -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
  if(NOT configure_RESULT STREQUAL "0")
    fail("the scratch project does not configure:\n${configure_OUTPUT}")
  endif()
endfunction()

# Paths that differ from one checkout or build to the next, replaced by their role; the
# configuration's own directory of a multi-config build is <config>.
function(normalise out text)
  string(REPLACE "\r\n" "\n" text "${text}")
  if(CONFIG)
    string(REPLACE "${BUILD_DIR}/bin/${CONFIG}/" "${BUILD_DIR}/bin/<config>/" text "${text}")
    string(REPLACE "${NATIVE_BUILD_DIR}\\bin\\${CONFIG}\\" "${NATIVE_BUILD_DIR}\\bin\\<config>\\"
                   text "${text}")
  endif()
  foreach(pair "${SCRATCH}=<scratch>" "${NATIVE_BUILD_DIR}=<build>" "${BUILD_DIR}=<build>"
               "${SOURCE_DIR}=<source>")
    string(REGEX REPLACE "=<[a-z]+>$" "" path "${pair}")
    string(REGEX MATCH "<[a-z]+>$" role "${pair}")
    string(REPLACE "${path}" "${role}" text "${text}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Runs a command; sets <prefix>_OUTPUT (standard output and error, normalised) and
# <prefix>_RESULT.
function(run prefix)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE output
                  RESULT_VARIABLE result)
  normalise(output "${output}")
  set(${prefix}_OUTPUT "${output}" PARENT_SCOPE)
  set(${prefix}_RESULT "${result}" PARENT_SCOPE)
endfunction()

# `ctest -N` in a test directory, with CTEST_CONFIG and any further arguments: the names
# CTest would run, without the lines that depend on where it runs.
function(ctest_names out dir)
  run(listing "${CTEST}" --test-dir "${dir}" -N ${CTEST_CONFIG} ${ARGN})
  if(NOT listing_RESULT STREQUAL "0")
    fail("ctest -N failed (${listing_RESULT}):\n${listing_OUTPUT}")
  endif()
  string(REGEX REPLACE "(Internal ctest changing into directory|Test project)[^\n]*\n" ""
                       listing "${listing_OUTPUT}")
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

# One line per test case of a JUnit file written by `ctest --output-junit`: its name, its
# status and, for a failure or a skip, CTest's message.
function(junit_results out junit_file)
  file(READ "${junit_file}" xml)
  string(REGEX MATCHALL "<testcase name=\"[^\"]*\"[^>]*>[^<]*(<(failure|skipped) message=\"[^\"]*\")?"
         cases "${xml}")
  set(lines "")
  foreach(case IN LISTS cases)
    string(REGEX MATCH "name=\"([^\"]*)\"" ignore "${case}")
    set(name "${CMAKE_MATCH_1}")
    string(REGEX MATCH "status=\"([^\"]*)\"" ignore "${case}")
    set(line "${name}: ${CMAKE_MATCH_1}")
    if(case MATCHES "message=\"([^\"]+)\"$")
      string(APPEND line " (${CMAKE_MATCH_1})")
    endif()
    list(APPEND lines "${line}")
  endforeach()
  list(SORT lines)
  string(JOIN "\n" text ${lines})
  set(${out} "${text}\n" PARENT_SCOPE)
endfunction()

# Compares with the golden file, or writes it when UPDATE_GOLDEN is set and neither empty nor
# 0 (the same rule as selftest/support/golden.cpp).
function(expect_golden name actual)
  set(path "${GOLDEN_DIR}/${name}")
  if(DEFINED ENV{UPDATE_GOLDEN} AND NOT "$ENV{UPDATE_GOLDEN}" STREQUAL ""
     AND NOT "$ENV{UPDATE_GOLDEN}" STREQUAL "0")
    file(WRITE "${path}" "${actual}")
    return()
  endif()
  if(NOT EXISTS "${path}")
    fail("golden file ${name} is missing (run with UPDATE_GOLDEN=1 to create it); "
         "the output was:\n${actual}")
  endif()
  file(READ "${path}" expected)
  if(NOT expected STREQUAL actual)
    fail("output differs from golden file ${name}\n--- expected:\n${expected}\n"
         "--- actual:\n${actual}")
  endif()
endfunction()
