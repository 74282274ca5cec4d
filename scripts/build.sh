#!/usr/bin/env bash
# Configures and builds one kind of build, a preset of CMakePresets.json: linux (build/,
# GCC), windows (build-windows/, mingw-w64), windows-pdb (build-windows-pdb/, Clang with
# CodeView debug information in PDBs, for Windows), asan (build-asan/, Clang with AddressSanitizer
# and UndefinedBehaviorSanitizer), tsan (build-tsan/, GCC with ThreadSanitizer),
# linux-clang (build-clang/), fuzz (build-fuzz/, Clang's libFuzzer targets of fuzz/ and only
# what they call) or multi (build-multi/, GCC with Ninja Multi-Config: Release and Debug in
# one tree). Targets after the kind build only those (and what they need); without,
# everything.
#
#   build.sh KIND [--config CONFIG] [TARGET...]
#
# A multi-config kind (multi) builds each of its configurations, or the one --config names.
# msvc is refused: it needs Visual Studio, which runs on Windows only.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-linux}"
[ $# -gt 0 ] && shift
usage="usage: $0 [linux|windows|windows-pdb|asan|tsan|linux-clang|fuzz|multi] [--config CONFIG] [TARGET...]"
case "$kind" in
    linux|windows|windows-pdb|asan|tsan|linux-clang|fuzz) configs=("") ;;
    multi) configs=(Release Debug) ;;
    msvc)
        echo "$0: the msvc preset is not built here: it uses Visual Studio 2022 (MSVC), which" \
            "runs on Windows only. On Windows: cmake --preset msvc, then" \
            "cmake --build --preset msvc" >&2
        exit 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
esac
if [ "${1:-}" = --config ]; then
    if [ -z "${configs[0]}" ] || [ -z "${2:-}" ]; then
        echo "$0: --config needs a configuration, and a multi-config kind (multi)" >&2
        echo "$usage" >&2
        exit 2
    fi
    configs=("$2")
    shift 2
fi
werror=OFF
[ -n "${CI:-}" ] && werror=ON
(cd "$here" && cmake --preset "$kind" -DWARNINGS_AS_ERRORS="${WARNINGS_AS_ERRORS:-$werror}" >/dev/null)
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
for config in "${configs[@]}"; do
    config_args=()
    [ -n "$config" ] && config_args=(--config "$config")
    (cd "$here" && cmake --build --preset "$kind" "${config_args[@]}" "${targets[@]}")
done
