# The suite's tests as CTest sees them in this build: `ctest -N` lists the seven names,
# and each test carries its command, label, environment, time limit and the expressions
# that turn a run of nothing into a failure and an ignored test into a skip.
#
# The build's own test list is read from a scratch test directory that includes it, so
# the nested CTest writes its logs there and not over those of the run it belongs to.
# Extra variables: INCLUDE_FILES (the build's test include files), SYSTEM, TIMEOUT, CONFIG.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/common.cmake")
start_scratch_including("${INCLUDE_FILES}")

ctest_names(names "${SCRATCH}")

# Paths are normalised in the text made from the JSON, where they are no longer escaped.
execute_process(COMMAND "${CTEST}" --test-dir "${SCRATCH}" -N --show-only=json-v1 ${CTEST_CONFIG}
                OUTPUT_VARIABLE json ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result STREQUAL "0")
  fail("ctest --show-only failed (${result}):\n${json}${errors}")
endif()

# One line per property, arrays written as [a, b].
function(json_text out json)
  string(JSON type TYPE "${json}" ${ARGN})
  if(type STREQUAL "ARRAY")
    string(JSON count LENGTH "${json}" ${ARGN})
    set(items "")
    if(count GREATER 0)
      math(EXPR last "${count} - 1")
      foreach(i RANGE ${last})
        string(JSON item GET "${json}" ${ARGN} ${i})
        list(APPEND items "${item}")
      endforeach()
    endif()
    string(JOIN ", " text ${items})
    set(text "[${text}]")
  else()
    string(JSON text GET "${json}" ${ARGN})
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(described "")
string(JSON count LENGTH "${json}" tests)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${json}" tests ${i} name)
  json_text(command "${json}" tests ${i} command)
  string(APPEND described "\n${name}\n  command: ${command}\n")
  string(JSON properties LENGTH "${json}" tests ${i} properties)
  math(EXPR last_property "${properties} - 1")
  foreach(p RANGE ${last_property})
    string(JSON property GET "${json}" tests ${i} properties ${p} name)
    json_text(value "${json}" tests ${i} properties ${p} value)
    # The time limit is a setting of the build; its default is shown as its name.
    if(property STREQUAL "TIMEOUT" AND value MATCHES "^${TIMEOUT}(\\.0*)?$")
      set(value "<PRIMER_FIRST_INSTALL_TIMEOUT>")
    endif()
    string(APPEND described "  ${property}: ${value}\n")
  endforeach()
endforeach()

normalise(described "${described}")
# The paths of a multi-config build are its configuration's own.
if(CONFIG)
  set(golden "listing-${SYSTEM}-multi-config.txt")
else()
  set(golden "listing-${SYSTEM}.txt")
endif()
expect_golden("${golden}" "${names}${described}")
remove_scratch()
