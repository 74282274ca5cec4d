# Registers each test of a test executable built on this project's runner as a CTest test
# of its own, so that `ctest -N` lists them, `ctest -R` picks them and `--output-junit`
# reports them one by one.
#
#   runner_discover_tests(<target>
#     [LABELS label...]                 labels of every test (`ctest -L`)
#     [ENVIRONMENT VAR=value...]        environment of every test
#     [TIMEOUT seconds]                 CTest's time limit for each test
#     [PROPERTIES name value...]        any further test properties
#     [EXTRA_ARGS arg...]               runner options added to every test's command line
#     [TEST_PREFIX text] [TEST_SUFFIX text]   CTest name = prefix + test name + suffix
#     [WORKING_DIRECTORY dir]           default: the current binary directory
#     [DISCOVERY_TIMEOUT seconds]       limit for listing the tests, default 300
#     [DISCOVERY_MODE POST_BUILD|PRE_TEST])
#
# The names come from running the executable with `--list`, either in the build, whenever
# the executable changed (POST_BUILD, the default unless RUNNER_DISCOVERY_MODE says
# otherwise; the target <target>_list_tests_<n> does it, in `all`), or when CTest reads its
# test list and the executable is newer than the last listing (PRE_TEST). Each test runs
# as `<executable> --exact EXTRA_ARGS -- <name>`, through the target's
# CROSSCOMPILING_EMULATOR when it has one (set from CMAKE_CROSSCOMPILING_EMULATOR), which
# lists the tests too. EXTRA_ARGS must keep a text report (pretty or terse): its summary
# line says how many tests ran. Settings may hold generator expressions
# (`BUILD_EXE_zorbel=$<TARGET_FILE:zorbel>`).
#
# A name that no longer selects a test (the executable changed, the list did not) fails
# instead of passing as a run of nothing; a test the runner reports as ignored is counted
# as skipped.

# The policies this file is written for, whatever the including project asks for.
cmake_policy(VERSION 3.25)

set(_RUNNER_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RunnerTestsDiscover.cmake")

# A regular expression that matches `name` whatever the case of its letters, as CTest
# matches the configuration given with -C against those of a multi-config build.
function(_runner_tests_any_case out name)
  set(pattern "")
  string(LENGTH "${name}" length)
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(i RANGE ${last})
      string(SUBSTRING "${name}" ${i} 1 char)
      string(TOUPPER "${char}" upper)
      string(TOLOWER "${char}" lower)
      if(NOT upper STREQUAL lower)
        string(APPEND pattern "[${upper}${lower}]")
      elseif(char MATCHES "[0-9_]")
        string(APPEND pattern "${char}")
      else()
        string(APPEND pattern "[${char}]")  # a literal, whatever it means in a pattern
      endif()
    endforeach()
  endif()
  set(${out} "^(${pattern})$" PARENT_SCOPE)
endfunction()

# `set(RUNNER_<key> ...)` with each value in a bracket argument, so the generated file
# reads back exactly what was given: backslashes, spaces, quotes and brackets included.
function(_runner_tests_setting out key)
  set(text "set(RUNNER_${key}")
  foreach(value IN LISTS ARGN)
    set(equals "=")
    while("${value}]" MATCHES "]${equals}]")
      string(APPEND equals "=")
    endwhile()
    string(APPEND text " [${equals}[${value}]${equals}]")
  endforeach()
  set(${out} "${${out}}${text})\n" PARENT_SCOPE)
endfunction()

function(runner_discover_tests target)
  cmake_parse_arguments(
    PARSE_ARGV 1 arg ""
    "TIMEOUT;TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;DISCOVERY_MODE"
    "LABELS;ENVIRONMENT;PROPERTIES;EXTRA_ARGS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "runner_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "runner_discover_tests: ${target} is not a target")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    # Generous: the first program started under Wine may have to create its prefix first.
    set(arg_DISCOVERY_TIMEOUT 300)
  endif()
  if(NOT arg_DISCOVERY_MODE)
    set(arg_DISCOVERY_MODE "${RUNNER_DISCOVERY_MODE}")
  endif()
  if(NOT arg_DISCOVERY_MODE)
    set(arg_DISCOVERY_MODE POST_BUILD)
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR "runner_discover_tests: unknown DISCOVERY_MODE ${arg_DISCOVERY_MODE}")
  endif()

  # A target may be registered more than once (with other options); each set has its files.
  get_property(count TARGET ${target} PROPERTY RUNNER_DISCOVERED_TEST_SETS)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY RUNNER_DISCOVERED_TEST_SETS ${count})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}[${count}]")
  # A multi-config generator (Visual Studio, Xcode, Ninja Multi-Config) builds each
  # configuration on its own, the executable in a directory of its own: the settings and the
  # listed names are kept per configuration, and CTest takes those of the one named by -C.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(config_part "-$<CONFIG>")
  else()
    set(config_part "")
  endif()
  set(names_file "${base}_names${config_part}.cmake")
  set(settings_file "${base}_settings${config_part}.cmake")

  # Discovery only records the names; the include file registers them with the settings
  # of the last configure, so changing a setting needs no new listing.
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  set(settings "")
  _runner_tests_setting(settings TARGET "${target}")
  _runner_tests_setting(settings EXECUTABLE "$<TARGET_FILE:${target}>")
  _runner_tests_setting(settings EXECUTOR ${emulator})
  _runner_tests_setting(settings CMAKE "${CMAKE_COMMAND}")
  _runner_tests_setting(settings SCRIPT "${_RUNNER_TESTS_SCRIPT}")
  _runner_tests_setting(settings NAMES_FILE "${names_file}")
  _runner_tests_setting(settings DISCOVERY_TIMEOUT "${arg_DISCOVERY_TIMEOUT}")
  foreach(key TIMEOUT TEST_PREFIX TEST_SUFFIX WORKING_DIRECTORY)
    _runner_tests_setting(settings ${key} "${arg_${key}}")
  endforeach()
  foreach(key LABELS ENVIRONMENT PROPERTIES EXTRA_ARGS)
    _runner_tests_setting(settings ${key} ${arg_${key}})
  endforeach()
  file(GENERATE OUTPUT "${settings_file}" CONTENT "${settings}")

  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    # A command of its own rather than a post-build step of the target, so the target may
    # come from another directory; it runs again whenever the executable changes.
    add_custom_command(
      OUTPUT "${names_file}"
      COMMAND "${CMAKE_COMMAND}" -D "RUNNER_SETTINGS=${settings_file}" -P "${_RUNNER_TESTS_SCRIPT}"
      DEPENDS ${target} "${settings_file}" "${_RUNNER_TESTS_SCRIPT}"
      COMMENT "Listing the tests of ${target}"
      VERBATIM)
    add_custom_target(${target}_list_tests_${count} ALL DEPENDS "${names_file}")
    set(mode_flag FALSE)
  else()
    set(mode_flag TRUE)
  endif()
  set(register
      "include(\"\${RUNNER_SETTINGS}\")\n"
      "include([==[${_RUNNER_TESTS_SCRIPT}]==])\n"
      "runner_tests_register(${mode_flag})\n")
  if(multi_config)
    # The settings of the configuration CTest was given; without one (or with one the build
    # does not have), a test that CTest reports as not available in that configuration.
    set(include_code "")
    set(keyword "if")
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
      _runner_tests_any_case(pattern "${config}")
      string(REPLACE "$<CONFIG>" "${config}" config_settings "${settings_file}")
      string(APPEND include_code
             "${keyword}(CTEST_CONFIGURATION_TYPE MATCHES [==[${pattern}]==])\n"
             "  set(RUNNER_SETTINGS [==[${config_settings}]==])\n")
      set(keyword "elseif")
    endforeach()
    string(APPEND include_code
           "else()\n"
           "  set(RUNNER_SETTINGS \"\")\n"
           "  add_test([==[${target}_NOT_AVAILABLE]==] NOT_AVAILABLE)\n"
           "endif()\n"
           "if(RUNNER_SETTINGS)\n")
    foreach(line IN LISTS register)
      string(APPEND include_code "  ${line}")
    endforeach()
    string(APPEND include_code "endif()\n")
  else()
    string(CONCAT include_code "set(RUNNER_SETTINGS [==[${settings_file}]==])\n" ${register})
  endif()
  file(WRITE "${base}_include.cmake" "${include_code}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
