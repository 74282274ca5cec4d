# A parent project with its own zorbel takes the suite in with add_subdirectory and sets
# PRIMER_ZORBEL: the suite's seven CTest tests run against the parent's tool, which notes
# each run and answers nothing, and the stand-in is not built. The parent is built from
# scratch with this build's compiler, unoptimised, since only what runs matters here.
# Extra variables: GENERATOR, MAKE_PROGRAM, C_COMPILER, CXX_COMPILER.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/common.cmake")
start_scratch()
set(build "${SCRATCH}/build")
run(configure "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/parent" -B "${build}"
    -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_BUILD_TYPE=" "-DPRIMER_SOURCE_DIR=${SOURCE_DIR}")
if(NOT configure_RESULT STREQUAL "0")
  fail("the parent project does not configure:\n${configure_OUTPUT}")
endif()
run(build "${CMAKE_COMMAND}" --build "${build}" --parallel 2)
if(NOT build_RESULT STREQUAL "0")
  fail("the parent project does not build:\n${build_OUTPUT}")
endif()

set(suite_bin "${build}/primer_first_install/bin")
if(NOT EXISTS "${suite_bin}/primer_first_install" OR EXISTS "${suite_bin}/zorbel")
  file(GLOB built RELATIVE "${suite_bin}" "${suite_bin}/*")
  fail("the parent's build should hold the suite and no stand-in; it has: ${built}")
endif()

run(tests "${CTEST}" --test-dir "${build}" --output-junit "${SCRATCH}/results.xml")
junit_results(results "${SCRATCH}/results.xml")
# Every test runs the tool at least once.
if(NOT EXISTS "${build}/zorbel-runs.txt")
  fail("the parent's zorbel never ran; the tests:\n${results}")
endif()
file(STRINGS "${build}/zorbel-runs.txt" runs)
list(LENGTH runs count)
set(commands ${runs})
list(REMOVE_DUPLICATES commands)
if(count LESS 7 OR NOT commands STREQUAL "hook-check")
  fail("the parent's zorbel should have run as `zorbel hook-check`, at least once per test; "
       "its runs: ${runs}")
endif()
expect_golden("parent_project.txt" "${results}")
remove_scratch()
