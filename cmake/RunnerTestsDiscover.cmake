# The two halves of runner_discover_tests (RunnerTests.cmake): listing the tests of an
# executable into a names file, and registering the listed names with CTest. The
# variables RUNNER_* come from the settings file the configure step wrote.
#
# As a script (cmake -D RUNNER_SETTINGS=<file> -P RunnerTestsDiscover.cmake) it lists the
# tests; with -D RUNNER_ACTION=check it only says why the tests are not registered.

# The policies this file is written for, whatever CTest or the script runner defaults to.
cmake_policy(VERSION 3.25)

# The runner's summary line says how many tests ran. A name that selects nothing gives
# all zeros; one test reported as ignored gives a single ignored. Each "." stands for a
# ";", which a test property would take for a list separator.
set(_RUNNER_NOTHING_RAN "\\. 0 passed. 0 failed. 0 ignored. 0 measured. [0-9]+ filtered out")
set(_RUNNER_ONLY_IGNORED "\\. 0 passed. 0 failed. 1 ignored. 0 measured. [0-9]+ filtered out")

function(_runner_tests_bracket out value)
  set(equals "=")
  while("${value}]" MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${value}]${equals}]" PARENT_SCOPE)
endfunction()

# Runs `<executable> --list` and checks its whole output: entry lines "<name>: test" or
# "<name>: benchmark", an empty line, and the closing "<n> tests, <m> benchmarks", whose
# counts must match the entries. Writes the names file, or sets `out_error`.
function(runner_tests_list out_error)
  set(${out_error} "" PARENT_SCOPE)
  file(REMOVE "${RUNNER_NAMES_FILE}")
  set(command ${RUNNER_EXECUTOR} "${RUNNER_EXECUTABLE}" --list)
  string(JOIN " " shown ${command})
  execute_process(
    COMMAND ${command}
    WORKING_DIRECTORY "${RUNNER_WORKING_DIRECTORY}"
    TIMEOUT ${RUNNER_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result STREQUAL "0")
    set(${out_error} "`${shown}` failed (${result}):\n${listing}${errors}" PARENT_SCOPE)
    return()
  endif()
  # Under Wine the listing may come with Windows line ends.
  string(REPLACE "\r\n" "\n" rest "${listing}")

  set(code "")
  set(entries 0)
  set(after_entries FALSE)
  set(closing_total "")
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end EQUAL -1)
      set(${out_error} "`${shown}` printed an unfinished line:\n${listing}" PARENT_SCOPE)
      return()
    endif()
    string(SUBSTRING "${rest}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${rest}" ${end} -1 rest)
    if(NOT closing_total STREQUAL "")
      set(unexpected TRUE)
    elseif(NOT after_entries AND line MATCHES "^(.*): (test|benchmark)$")
      _runner_tests_bracket(name "${CMAKE_MATCH_1}")
      string(APPEND code "_runner_tests_add(${name})\n")
      math(EXPR entries "${entries} + 1")
      set(unexpected FALSE)
    elseif(NOT after_entries AND line STREQUAL "" AND entries GREATER 0)
      set(after_entries TRUE)
      set(unexpected FALSE)
    elseif(line MATCHES "^([0-9]+) tests?, ([0-9]+) benchmarks?$")
      math(EXPR closing_total "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")
      set(unexpected FALSE)
    else()
      set(unexpected TRUE)
    endif()
    if(unexpected)
      set(${out_error} "`${shown}` printed an unexpected line \"${line}\":\n${listing}"
          PARENT_SCOPE)
      return()
    endif()
  endwhile()
  if(NOT closing_total STREQUAL "${entries}")
    set(${out_error}
        "`${shown}` listed ${entries} entries but its closing line says otherwise:\n${listing}"
        PARENT_SCOPE)
    return()
  endif()
  file(WRITE "${RUNNER_NAMES_FILE}" "${code}")
endfunction()

function(_runner_tests_add name)
  set(test "${RUNNER_TEST_PREFIX}${name}${RUNNER_TEST_SUFFIX}")
  # `--` ends the options, so a name that begins with a hyphen is still a name.
  add_test("${test}" ${RUNNER_EXECUTOR} "${RUNNER_EXECUTABLE}" --exact ${RUNNER_EXTRA_ARGS}
           -- "${name}")
  set_tests_properties(
    "${test}"
    PROPERTIES WORKING_DIRECTORY "${RUNNER_WORKING_DIRECTORY}"
               FAIL_REGULAR_EXPRESSION "${_RUNNER_NOTHING_RAN}"
               SKIP_REGULAR_EXPRESSION "${_RUNNER_ONLY_IGNORED}")
  if(RUNNER_LABELS)
    set_tests_properties("${test}" PROPERTIES LABELS "${RUNNER_LABELS}")
  endif()
  if(RUNNER_ENVIRONMENT)
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT "${RUNNER_ENVIRONMENT}")
  endif()
  if(NOT RUNNER_TIMEOUT STREQUAL "")
    set_tests_properties("${test}" PROPERTIES TIMEOUT "${RUNNER_TIMEOUT}")
  endif()
  if(RUNNER_PROPERTIES)
    set_tests_properties("${test}" PROPERTIES ${RUNNER_PROPERTIES})
  endif()
endfunction()

# Called while CTest reads its test list. With `discover` (PRE_TEST) the tests are listed
# first when the executable is newer than the last listing.
function(runner_tests_register discover)
  if(NOT EXISTS "${RUNNER_EXECUTABLE}")
    add_test("${RUNNER_TARGET}_NOT_BUILT" "${RUNNER_TARGET}_NOT_BUILT")
    return()
  endif()
  if(discover AND (NOT EXISTS "${RUNNER_NAMES_FILE}" OR
                   NOT "${RUNNER_NAMES_FILE}" IS_NEWER_THAN "${RUNNER_EXECUTABLE}"))
    runner_tests_list(error)
    if(error)
      message(WARNING "The tests of ${RUNNER_TARGET} cannot be listed: ${error}")
    endif()
  endif()
  if(EXISTS "${RUNNER_NAMES_FILE}")
    include("${RUNNER_NAMES_FILE}")
  else()
    # A test that fails and says why, instead of a suite that silently vanished.
    add_test("${RUNNER_TARGET}_NOT_DISCOVERED" "${RUNNER_CMAKE}" -D "RUNNER_SETTINGS=${RUNNER_SETTINGS}"
             -D RUNNER_ACTION=check -P "${RUNNER_SCRIPT}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  include("${RUNNER_SETTINGS}")
  runner_tests_list(error)
  if(error)
    message(FATAL_ERROR "The tests of ${RUNNER_TARGET} cannot be listed: ${error}")
  endif()
  if(RUNNER_ACTION STREQUAL "check")
    message(FATAL_ERROR "The tests of ${RUNNER_TARGET} were not registered when CTest read "
                        "its test list; they can be listed now, so run CTest again.")
  endif()
endif()
