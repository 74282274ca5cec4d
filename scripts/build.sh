#!/usr/bin/env bash
# Configures and builds one kind of build: linux (build/), windows (build-windows/),
# asan (build-asan/, AddressSanitizer with UndefinedBehaviorSanitizer), tsan (build-tsan/)
# or fuzz (build-fuzz/: Clang's libFuzzer targets of fuzz/ and only what they call).
# Targets after the kind build only those (and what they need); without, everything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-linux}"
[ $# -gt 0 ] && shift
extra=()
case "$kind" in
    linux)   dir=build ;;
    windows) dir=build-windows; extra=(-DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake") ;;
    asan)    dir=build-asan; extra=(-DSANITIZER=address -DCMAKE_BUILD_TYPE=Debug) ;;
    # Optimised enough for the sanitizer to run at a useful speed, and quicker to compile
    # than the release optimisation level.
    tsan)    dir=build-tsan; extra=(-DSANITIZER=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo
                 "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG"
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG") ;;
    # Optimised a little, as fuzzing runs the code millions of times; assertions stay on.
    fuzz)    dir=build-fuzz; extra=(-DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
                 -DSANITIZER=address -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
                 "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g") ;;
    *) echo "usage: $0 [linux|windows|asan|tsan|fuzz] [TARGET...]" >&2; exit 2 ;;
esac
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S "$here" -B "$here/$dir" -G Ninja -DWARNINGS_AS_ERRORS="${WARNINGS_AS_ERRORS:-$werror}" \
    "${extra[@]}" >/dev/null
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --build "$here/$dir" "${targets[@]}"
