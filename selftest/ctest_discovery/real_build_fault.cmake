# With the stand-in tool switched to a fault, CTest fails exactly the tests that fail
# when the suite runs whole, and its JUnit report has one test case per test with its own
# result. The build's own test list is read from a scratch test directory (see
# real_build_listing.cmake). Extra variables: INCLUDE_FILES, MODE (the fault), SUITE,
# EMULATOR, ZORBEL (the tool as the suite is told its path), CONFIG.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/common.cmake")
start_scratch_including("${INCLUDE_FILES}")
set(ENV{ZORBEL_STANDIN_FAULT} "${MODE}")

set(ENV{BUILD_EXE_zorbel} "${ZORBEL}")
run(whole ${EMULATOR} "${SUITE}")
unset(ENV{BUILD_EXE_zorbel})
string(REGEX MATCHALL "\ntest [^\n]* \\.\\.\\. FAILED" whole_failures "${whole_OUTPUT}")
set(failed_whole "")
foreach(line IN LISTS whole_failures)
  string(REGEX REPLACE "^\ntest (.*) \\.\\.\\. FAILED$" "\\1" name "${line}")
  list(APPEND failed_whole "${name}")
endforeach()
list(SORT failed_whole)
if(failed_whole STREQUAL "")
  fail("the whole suite failed no test in mode ${MODE}:\n${whole_OUTPUT}")
endif()

run(ctest "${CTEST}" --test-dir "${SCRATCH}" ${CTEST_CONFIG} --output-junit "${SCRATCH}/junit.xml")
if(ctest_RESULT STREQUAL "0")
  fail("ctest passed in mode ${MODE}:\n${ctest_OUTPUT}")
endif()
junit_results(results "${SCRATCH}/junit.xml")
string(REGEX MATCHALL "[^\n]*: fail" ctest_failures "${results}")
set(failed_ctest "")
foreach(line IN LISTS ctest_failures)
  string(REGEX REPLACE ": fail$" "" name "${line}")
  list(APPEND failed_ctest "${name}")
endforeach()
if(NOT failed_ctest STREQUAL failed_whole)
  fail("in mode ${MODE} the whole suite failed [${failed_whole}] but CTest failed "
       "[${failed_ctest}]:\n${results}\n${ctest_OUTPUT}")
endif()

expect_golden("fault-${MODE}.txt" "${results}")
remove_scratch()
