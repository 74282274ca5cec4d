# A parent project with its own zorbel takes the suite in with add_subdirectory and sets
# PRIMER_ZORBEL: the suite's seven CTest tests run against the parent's tool, which notes
# each run and answers nothing, and the stand-in is not built. The parent is built from
# scratch with this build's compiler, unoptimised, since only what runs matters here.
# With a multi-config generator the parent builds one configuration: `ctest -C` with it runs
# the seven tests, with another configuration or none it runs nothing of the one built.
# Extra variables: GENERATOR, MULTI_CONFIG, MAKE_PROGRAM, C_COMPILER, CXX_COMPILER.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/common.cmake")
start_scratch()
set(build "${SCRATCH}/build")
if(MULTI_CONFIG)
  set(built Debug)
  set(unoptimised "-DCMAKE_C_FLAGS_DEBUG=" "-DCMAKE_CXX_FLAGS_DEBUG=")
  set(config_args --config ${built})
  set(ctest_config -C ${built})
  set(suite_bin "${build}/primer_first_install/bin/${built}")
else()
  set(unoptimised "-DCMAKE_BUILD_TYPE=")
  set(config_args "")
  set(ctest_config "")
  set(suite_bin "${build}/primer_first_install/bin")
endif()
run(configure "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/parent" -B "${build}"
    -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    ${unoptimised} "-DPRIMER_SOURCE_DIR=${SOURCE_DIR}")
if(NOT configure_RESULT STREQUAL "0")
  fail("the parent project does not configure:\n${configure_OUTPUT}")
endif()
run(build "${CMAKE_COMMAND}" --build "${build}" ${config_args} --parallel 2)
if(NOT build_RESULT STREQUAL "0")
  fail("the parent project does not build:\n${build_OUTPUT}")
endif()

if(NOT EXISTS "${suite_bin}/primer_first_install" OR EXISTS "${suite_bin}/zorbel")
  file(GLOB built RELATIVE "${suite_bin}" "${suite_bin}/*")
  fail("the parent's build should hold the suite and no stand-in; it has: ${built}")
endif()

run(tests "${CTEST}" --test-dir "${build}" ${ctest_config} --output-junit "${SCRATCH}/results.xml")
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

if(MULTI_CONFIG)
  # Release is not built, and CTest without -C cannot know which configuration to run:
  # either fails, and neither runs the parent's zorbel.
  set(report "")
  foreach(case "Release" "")
    if(case)
      set(args -C ${case})
      string(APPEND report "--- ctest -C ${case}\n")
    else()
      set(args "")
      string(APPEND report "--- ctest without -C\n")
    endif()
    run(other "${CTEST}" --test-dir "${build}" ${args} --output-junit "${SCRATCH}/other.xml")
    if(other_RESULT STREQUAL "0")
      fail("`ctest ${args}` passed in a parent whose ${built} configuration alone is built:\n"
           "${other_OUTPUT}")
    endif()
    junit_results(other "${SCRATCH}/other.xml")
    string(APPEND report "${other}")
  endforeach()
  file(STRINGS "${build}/zorbel-runs.txt" runs_after)
  if(NOT runs_after STREQUAL runs)
    fail("the parent's zorbel ran without its configuration being tested: ${runs_after}")
  endif()
  expect_golden("parent_project-other-configurations.txt" "${report}")
endif()
remove_scratch()
