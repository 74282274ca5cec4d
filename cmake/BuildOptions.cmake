# Compiler and linker options, chosen per compiler and set on this project's own targets
# only: a parent project that takes the suite in keeps its own options, and the foreign code
# built here (libbacktrace, GoogleTest from its sources) keeps the ones it is written for.

if(NOT SANITIZER MATCHES "^(|address|thread)$")
  message(FATAL_ERROR "unknown SANITIZER '${SANITIZER}' (empty, address or thread)")
endif()
if(MSVC AND SANITIZER STREQUAL "thread")
  message(FATAL_ERROR "MSVC has no ThreadSanitizer")
endif()

# The debug information the programs carry decides how backtraces name their frames: DWARF
# through libbacktrace (third_party/libbacktrace), CodeView in a PDB through DbgHelp. MSVC
# writes CodeView; GCC and Clang write DWARF, and Clang for Windows CodeView when asked
# (cmake/clang-pdb-w64-x86_64.cmake does).
if(MSVC)
  set(primer_default_debug_format codeview)
else()
  set(primer_default_debug_format dwarf)
endif()
set(PRIMER_DEBUG_FORMAT ${primer_default_debug_format} CACHE STRING
    "Debug information format: dwarf or codeview")
if(NOT PRIMER_DEBUG_FORMAT MATCHES "^(dwarf|codeview)$")
  message(FATAL_ERROR "unknown PRIMER_DEBUG_FORMAT '${PRIMER_DEBUG_FORMAT}' (dwarf or codeview)")
endif()
if(PRIMER_DEBUG_FORMAT STREQUAL "codeview" AND NOT (WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES
                                                              "^(MSVC|Clang)$"))
  message(FATAL_ERROR "PRIMER_DEBUG_FORMAT=codeview needs MSVC or Clang targeting Windows")
endif()
if(MSVC AND NOT PRIMER_DEBUG_FORMAT STREQUAL "codeview")
  message(FATAL_ERROR "MSVC writes CodeView only: PRIMER_DEBUG_FORMAT must be codeview")
endif()

# The options of the project's own code: warnings (errors with WARNINGS_AS_ERRORS), no
# language extensions, and check locations relative to the project root rather than the
# absolute path of the checkout.
function(primer_own_options target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8 /EHsc /Zc:__cplusplus
                                             /Zc:preprocessor)
    if(WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE /WX)
    endif()
    # The C runtime's advice to use its own _s functions instead of the standard ones.
    target_compile_definitions(${target} PRIVATE _CRT_SECURE_NO_WARNINGS)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -pedantic-errors -Wshadow
                                             -Wnon-virtual-dtor
                                             "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
    if(WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
  if(WIN32)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                 _WIN32_WINNT=0x0A00)
  endif()
endfunction()

# The options every program and library built here shares, foreign code included.
function(primer_shared_options target)
  if(SANITIZER STREQUAL "address")
    if(MSVC)
      target_compile_options(${target} PRIVATE /fsanitize=address)
    else()
      target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                               -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
      target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
  elseif(SANITIZER STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fsanitize=thread)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  if(FUZZ)
    # Coverage feedback from everything the fuzz targets call, not only from the targets;
    # the fuzzing engine itself is linked into the targets alone (fuzz/CMakeLists.txt).
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(WIN32 AND NOT MSVC AND PRIMER_DEBUG_FORMAT STREQUAL "codeview")
    # CodeView, which the linker gathers into a PDB that DbgHelp reads.
    target_compile_options(${target} PRIVATE -g -gcodeview)
  elseif(WIN32 AND NOT MSVC)
    # DWARF 4 rather than GCC 12's default DWARF 5: libbacktrace, which names the frames of
    # failure backtraces, reads both, and Windows debugging tools such as Wine's DbgHelp
    # read only the older one.
    target_compile_options(${target} PRIVATE -gdwarf-4)
  endif()
  if(WIN32 AND NOT MSVC)
    # One self-contained executable per program: no runtime DLLs to ship beside it.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()

# The suite is one self-contained program: on Linux it needs the C library alone, so a copy
# runs on any machine with glibc, whichever C++ runtime that machine has (the Windows build
# links everything statically anyway). Not having to load the shared C++ runtime also saves
# about half a millisecond per start. Sanitizer builds keep the shared runtime their
# interceptors expect.
function(link_cxx_runtime_statically target)
  if(NOT WIN32 AND NOT MSVC AND SANITIZER STREQUAL "")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# Every target defined in `dir` and the directories below it.
function(_primer_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _primer_targets_below(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Sets the options on every compiled target of the project, called once all are defined.
# Targets from outside the project's tree or from third_party/libbacktrace are foreign.
function(primer_apply_build_options root)
  _primer_targets_below(${root} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    primer_shared_options(${target})
    get_target_property(source_dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX root "${source_dir}" NORMALIZE inside)
    cmake_path(APPEND root third_party libbacktrace OUTPUT_VARIABLE foreign_dir)
    cmake_path(IS_PREFIX foreign_dir "${source_dir}" NORMALIZE foreign)
    if(inside AND NOT foreign)
      primer_own_options(${target})
    endif()
  endforeach()
endfunction()

# Whether the project's programs carry debug information, which gives each frame of a
# failure backtrace its file and line: 1 or 0 for the configuration built (a generator
# expression with several configurations), read from the compiler options of its build
# type. The mingw-w64 builds always have it (every target gets -gdwarf-4 or -gcodeview above).
function(primer_debug_info_genex out)
  if(WIN32 AND NOT MSVC)
    set(${out} 1 PARENT_SCOPE)
    return()
  endif()
  if(MSVC)
    set(pattern " [-/](Zi|Z7|ZI) ")
  else()
    # -g, -g1 to -g3, -ggdb, -gdwarf, -gline-tables-only; not -g0.
    set(pattern " -g(|[1-3]|gdb[1-3]?|dwarf(-[2-5])?|line-tables-only) ")
  endif()
  set(configurations ${CMAKE_CONFIGURATION_TYPES})
  if(NOT CMAKE_CONFIGURATION_TYPES AND CMAKE_BUILD_TYPE)
    set(configurations "${CMAKE_BUILD_TYPE}")
  elseif(NOT CMAKE_CONFIGURATION_TYPES)
    set(configurations "none")  # no build type: CMAKE_CXX_FLAGS alone
  endif()
  set(found 0)
  set(with_debug_info)
  foreach(configuration IN LISTS configurations)
    string(TOUPPER "${configuration}" upper)
    # Every option between two spaces of its own, so that the pattern sees each whole.
    string(REPLACE " " "  " flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}} ")
    if(flags MATCHES "${pattern}" AND NOT flags MATCHES " -g0 ")
      set(found 1)
      list(APPEND with_debug_info "${configuration}")
    endif()
  endforeach()
  if(CMAKE_CONFIGURATION_TYPES AND found)
    string(REPLACE ";" "," with_debug_info "${with_debug_info}")
    set(${out} "$<IF:$<CONFIG:${with_debug_info}>,1,0>" PARENT_SCOPE)
  else()
    set(${out} ${found} PARENT_SCOPE)
  endif()
endfunction()
