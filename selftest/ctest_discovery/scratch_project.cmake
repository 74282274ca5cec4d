# runner_discover_tests used by a project of its own, as another project would use it, in
# one discovery mode (DISCOVERY_MODE). The project registers a copy of the suite; then an
# older program whose tests have other names is put in its place, as when a program is
# restored with its timestamp: the names left in the list must fail, not pass as runs of
# nothing. Once the list is renewed it holds the new program's names, punctuation and
# spaces included, and a test the runner ignores counts as skipped.
# Extra variables: DISCOVERY_MODE, GENERATOR, MAKE_PROGRAM, SUITE, FIXTURE_PROGRAM,
# EMULATOR, ZORBEL.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/common.cmake")
start_scratch()
get_filename_component(suffix "${SUITE}" LAST_EXT)
set(program "${SCRATCH}/bin/suite_program${suffix}")
file(MAKE_DIRECTORY "${SCRATCH}/bin")
file(COPY_FILE "${SUITE}" "${program}")
configure_scratch_project("" "set_target_properties(suite_program PROPERTIES
  IMPORTED_LOCATION [==[${program}]==]
  CROSSCOMPILING_EMULATOR [==[${EMULATOR}]==])")
set(build "${SCRATCH}/build")

# The list is renewed by the build (POST_BUILD) or by CTest itself (PRE_TEST).
function(renew_list)
  if(DISCOVERY_MODE STREQUAL "POST_BUILD")
    run(build "${CMAKE_COMMAND}" --build "${build}")
    if(NOT build_RESULT STREQUAL "0")
      fail("the scratch project does not build:\n${build_OUTPUT}")
    endif()
  endif()
endfunction()

renew_list()
ctest_names(suite_names "${build}")

# An older program in place of the suite: copying keeps its timestamp.
file(COPY "${FIXTURE_PROGRAM}" DESTINATION "${SCRATCH}/older")
get_filename_component(fixture_name "${FIXTURE_PROGRAM}" NAME)
file(RENAME "${SCRATCH}/older/${fixture_name}" "${program}")
run(stale "${CTEST}" --test-dir "${build}" --output-junit "${SCRATCH}/stale.xml"
    -R "^sentinel_present_no_emit$")
junit_results(stale "${SCRATCH}/stale.xml")

file(TOUCH "${program}")
renew_list()
ctest_names(fixture_names "${build}")
run(fixture "${CTEST}" --test-dir "${build}" --output-junit "${SCRATCH}/fixture.xml"
    -R "^(ignored::with_message|outcome::fails_check|docs/guide.md - runs_example \\(line 10\\))$")
junit_results(fixture "${SCRATCH}/fixture.xml")

string(CONCAT report "--- the suite's tests\n${suite_names}"
       "--- the same names run against another program\n${stale}"
       "--- the other program's tests\n${fixture_names}" "--- some of them run\n${fixture}")
expect_golden("scratch-project.txt" "${report}")
remove_scratch()
