# runner_discover_tests in a project of its own made with a multi-config generator (as Visual
# Studio and Xcode are), in one discovery mode (DISCOVERY_MODE). The project's program is
# another one in each configuration: the suite in Debug, the fixture program in Release, and
# none built in RelWithDebInfo. `ctest -C` with a configuration lists and runs that
# configuration's tests, whatever the case of its name; a configuration not built, or none
# given, runs nothing of the others.
# Extra variables: DISCOVERY_MODE, GENERATOR, MAKE_PROGRAM, SUITE, FIXTURE_PROGRAM,
# EMULATOR, ZORBEL.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/common.cmake")
start_scratch()
get_filename_component(suffix "${SUITE}" LAST_EXT)
foreach(config_and_program "Debug=${SUITE}" "Release=${FIXTURE_PROGRAM}")
  string(REGEX MATCH "^[A-Za-z]+" config "${config_and_program}")
  string(REGEX REPLACE "^[A-Za-z]+=" "" program "${config_and_program}")
  file(MAKE_DIRECTORY "${SCRATCH}/bin/${config}")
  file(COPY_FILE "${program}" "${SCRATCH}/bin/${config}/suite_program${suffix}")
endforeach()

configure_scratch_project("set(CMAKE_CONFIGURATION_TYPES Debug Release RelWithDebInfo)\n" "
set(programs [==[${SCRATCH}/bin]==])
foreach(config Debug Release RelWithDebInfo)
  string(TOUPPER \${config} upper)
  set_target_properties(suite_program PROPERTIES
    IMPORTED_LOCATION_\${upper} \"\${programs}/\${config}/suite_program${suffix}\")
endforeach()
set_target_properties(suite_program PROPERTIES CROSSCOMPILING_EMULATOR [==[${EMULATOR}]==])")
set(build "${SCRATCH}/build")

# The lists are made by the build of each configuration (POST_BUILD) or by CTest (PRE_TEST).
if(DISCOVERY_MODE STREQUAL "POST_BUILD")
  foreach(config Debug Release)
    run(build "${CMAKE_COMMAND}" --build "${build}" --config ${config})
    if(NOT build_RESULT STREQUAL "0")
      fail("the scratch project does not build in ${config}:\n${build_OUTPUT}")
    endif()
  endforeach()
endif()

set(report "")
foreach(config Debug release RelWithDebInfo "")
  if(config)
    set(args -C ${config})
  else()
    set(args "")
  endif()
  string(JOIN " " shown ctest -N ${args})
  ctest_names(names "${build}" ${args})
  string(APPEND report "--- ${shown}\n${names}")
endforeach()

# One test of each configuration's program, selected by the same expression, then every
# test without a configuration: each runs only where its configuration is given.
set(selected "^(sentinel_present_no_emit|outcome::fails_check|ignored::with_message)$")
foreach(config Debug Release "")
  if(config)
    set(args -C ${config} -R "${selected}")
    set(shown "ctest -C ${config} -R ...")
  else()
    set(args "")
    set(shown "ctest")
  endif()
  run(results "${CTEST}" --test-dir "${build}" ${args} --output-junit "${SCRATCH}/results.xml")
  junit_results(results "${SCRATCH}/results.xml")
  string(APPEND report "--- ${shown}\n${results}")
endforeach()

expect_golden("multi-config-project.txt" "${report}")
remove_scratch()
