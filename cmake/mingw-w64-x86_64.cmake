# Cross-compiles for Windows x86-64 with the posix-thread mingw-w64 toolchain; the
# resulting programs run under Wine through CMake's cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
# Packages are looked for in the target's tree only: the host's are built for Linux.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# What Debian's mingw-w64 has no package of is taken from the host: the header-only
# libraries (nlohmann-json, fmt) and GoogleTest's sources, built for the target.
set(HOST_HEADER_ONLY_INCLUDE_DIR /usr/include CACHE PATH
    "Host directory with the header-only libraries nlohmann/ and fmt/ for the cross build")
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built for the target by the cross build")
