# The libraries the project builds with, found through CMake's package discovery (Debian's
# packages, vcpkg and MSYS2 all ship the config files). A missing one stops the configuration
# with what to install.
#
# A cross build whose target has no package of the header-only libraries takes their headers
# from the host: HOST_HEADER_ONLY_INCLUDE_DIR (the mingw-w64 toolchain file sets it) is a
# directory with nlohmann/ and fmt/ in it. Only those two folders are put on the include path,
# through links in the build directory, so the host's other headers stay out of the build.
#
# Defines primer_third_party: the JSON reader and fmt, with fmt's compiled core linked in
# statically.

function(primer_missing_package what debian vcpkg msys2)
  message(FATAL_ERROR "${what} was not found. Install it (Debian: ${debian}; vcpkg: ${vcpkg}; "
                      "MSYS2: ${msys2}) or point CMAKE_PREFIX_PATH at its CMake package.")
endfunction()

# Links `dir`/`name` into the build's own include directory of host headers; true in `found`
# when the folder is there.
function(primer_host_headers name found)
  set(${found} FALSE PARENT_SCOPE)
  if(NOT CMAKE_CROSSCOMPILING OR NOT HOST_HEADER_ONLY_INCLUDE_DIR)
    return()
  endif()
  if(NOT IS_DIRECTORY "${HOST_HEADER_ONLY_INCLUDE_DIR}/${name}")
    return()
  endif()
  set(links "${PROJECT_BINARY_DIR}/host_headers")
  file(MAKE_DIRECTORY "${links}")
  file(CREATE_LINK "${HOST_HEADER_ONLY_INCLUDE_DIR}/${name}" "${links}/${name}" SYMBOLIC)
  set(${found} TRUE PARENT_SCOPE)
endfunction()

add_library(primer_third_party INTERFACE)

find_package(nlohmann_json 3.10 CONFIG QUIET)
if(TARGET nlohmann_json::nlohmann_json)
  target_link_libraries(primer_third_party INTERFACE nlohmann_json::nlohmann_json)
else()
  primer_host_headers(nlohmann json_headers)
  if(NOT json_headers)
    primer_missing_package("nlohmann-json (nlohmann_json)" nlohmann-json3-dev nlohmann-json
                           mingw-w64-x86_64-nlohmann-json)
  endif()
  target_include_directories(primer_third_party SYSTEM INTERFACE
                             "${PROJECT_BINARY_DIR}/host_headers")
endif()

# fmt: a static library of the package is linked as it is. Where the package has only a
# shared one (Debian's), its compiled half is built here from the headers (fmt_core.cpp
# follows fmt 9's format.cc), which also spares every file that formats from compiling the
# whole core; with another version the headers are used on their own (FMT_HEADER_ONLY).
find_package(fmt 9 CONFIG QUIET)
set(fmt_headers "")
if(TARGET fmt::fmt)
  get_target_property(fmt_type fmt::fmt TYPE)
  if(fmt_type STREQUAL "STATIC_LIBRARY")
    target_link_libraries(primer_third_party INTERFACE fmt::fmt)
  else()
    get_target_property(fmt_headers fmt::fmt INTERFACE_INCLUDE_DIRECTORIES)
  endif()
else()
  primer_host_headers(fmt fmt_found)
  if(NOT fmt_found)
    primer_missing_package("fmt" libfmt-dev fmt mingw-w64-x86_64-fmt)
  endif()
  set(fmt_headers "${PROJECT_BINARY_DIR}/host_headers")
  file(STRINGS "${fmt_headers}/fmt/core.h" fmt_version_line REGEX "^#define FMT_VERSION [0-9]+")
  string(REGEX REPLACE "[^0-9]" "" fmt_number "${fmt_version_line}")
  math(EXPR fmt_major "${fmt_number} / 10000")
  set(fmt_VERSION_MAJOR ${fmt_major})
endif()
if(fmt_headers)
  if(fmt_VERSION_MAJOR EQUAL 9)
    add_library(primer_fmt_core STATIC ${PROJECT_SOURCE_DIR}/third_party/fmt_core.cpp)
    target_include_directories(primer_fmt_core SYSTEM PUBLIC ${fmt_headers})
    target_link_libraries(primer_third_party INTERFACE primer_fmt_core)
  else()
    target_include_directories(primer_third_party SYSTEM INTERFACE ${fmt_headers})
    target_compile_definitions(primer_third_party INTERFACE FMT_HEADER_ONLY=1)
  endif()
endif()

# GoogleTest, for the project's own tests only. A cross build without a package of it for
# its target builds it from GTEST_SOURCE_DIR (the mingw-w64 toolchain file sets it).
function(primer_find_googletest)
  if(TARGET GTest::gtest AND TARGET GTest::gtest_main)
    return()
  endif()
  find_package(GTest CONFIG QUIET)
  if(TARGET GTest::gtest AND TARGET GTest::gtest_main)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING AND GTEST_SOURCE_DIR AND EXISTS "${GTEST_SOURCE_DIR}/CMakeLists.txt")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    return()
  endif()
  primer_missing_package("GoogleTest (GTest)" libgtest-dev gtest mingw-w64-x86_64-gtest)
endfunction()
