#!/usr/bin/env bash
# Configures and builds one kind of build, a preset of CMakePresets.json: linux (build/,
# GCC), windows (build-windows/, mingw-w64), windows-pdb (build-windows-pdb/, Clang for
# mingw-w64 with PDBs), asan (build-asan/, Clang with AddressSanitizer
# and UndefinedBehaviorSanitizer), tsan (build-tsan/, GCC with ThreadSanitizer),
# linux-clang (build-clang/) or fuzz (build-fuzz/, Clang's libFuzzer targets of fuzz/ and only
# what they call). Targets after the kind build only those (and what they need); without,
# everything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-linux}"
[ $# -gt 0 ] && shift
case "$kind" in
    linux|windows|windows-pdb|asan|tsan|linux-clang|fuzz) ;;
    *) echo "usage: $0 [linux|windows|windows-pdb|asan|tsan|linux-clang|fuzz] [TARGET...]" >&2; exit 2 ;;
esac
werror=OFF
[ -n "${CI:-}" ] && werror=ON
(cd "$here" && cmake --preset "$kind" -DWARNINGS_AS_ERRORS="${WARNINGS_AS_ERRORS:-$werror}" >/dev/null)
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
(cd "$here" && cmake --build --preset "$kind" "${targets[@]}")
