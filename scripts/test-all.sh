#!/usr/bin/env bash
# Runs every test of the project on the given builds: linux, windows (under Wine),
# windows-pdb (Clang with PDBs, under Wine), asan
# (AddressSanitizer with UndefinedBehaviorSanitizer; after its tests, each fuzz target over
# its seed corpus and then for FUZZ_SECONDS, 20 by default), tsan, and bazel (the suite built
# and tested in three shards by Bazel, scripts/bazel-test.sh). Without arguments it runs all
# six, as CI does. Exits non-zero when any build or test fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
DEFAULT_KINDS=(linux windows windows-pdb asan tsan bazel)
if [ $# -gt 0 ]; then kinds=("$@"); else kinds=("${DEFAULT_KINDS[@]}"); fi
# The ASan build's tests, then its fuzz targets; both run even when the first fails.
asan_tests() {
    local failed=0
    ctest --test-dir "$1" --output-on-failure -j2 || failed=1
    "$here/scripts/fuzz.sh" --build "$1" --seconds "${FUZZ_SECONDS:-20}" || failed=1
    return $failed
}

status=0
for kind in "${kinds[@]}"; do
    if [ "$kind" = bazel ]; then
        echo "=== bazel build and tests ==="
        started=$SECONDS
        "$here/scripts/bazel-test.sh" || { echo "=== bazel build or tests FAILED ==="; status=1; }
        echo "=== bazel build and tests took $((SECONDS - started)) s ==="
        continue
    fi
    case "$kind" in
        linux) dir=build ;; windows) dir=build-windows ;; windows-pdb) dir=build-windows-pdb ;;
        asan) dir=build-asan ;; tsan) dir=build-tsan ;;
        *) echo "unknown build kind '$kind' (linux, windows, windows-pdb, asan, tsan or bazel)" >&2
           exit 2 ;;
    esac
    echo "=== $kind build ==="
    started=$SECONDS
    if ! "$here/scripts/build.sh" "$kind"; then
        echo "=== $kind build FAILED ==="; status=1; continue
    fi
    echo "=== $kind build took $((SECONDS - started)) s; $kind tests ==="
    started=$SECONDS
    if [ "$kind" = windows ] || [ "$kind" = windows-pdb ]; then
        # Wine's server and services start with the first program of a run; tests that start
        # while that is still going on can hang in the emulator. So they start here, once,
        # and the server stays up until the Windows tests are done.
        # (The first wineboot makes the prefix when it is missing; the server it started
        # must end before a persistent one can start.)
        export WINEPREFIX="$here/$dir/wineprefix"
        "$here/scripts/wine-run.sh" wineboot
        wineserver -w
        wineserver -p
        "$here/scripts/wine-run.sh" wineboot
        tests=("$here/scripts/ctest-under-wine.sh" "$here/$dir")
    elif [ "$kind" = asan ]; then
        tests=(asan_tests "$here/$dir")
    else
        tests=(ctest --test-dir "$here/$dir" --output-on-failure -j2)
    fi
    if ! "${tests[@]}"; then
        echo "=== $kind tests FAILED ==="; status=1
    fi
    if [ "$kind" = windows ] || [ "$kind" = windows-pdb ]; then
        # Ends the server kept up above, so the run leaves no processes behind.
        wineserver -k
        wineserver -w
        unset WINEPREFIX
    fi
    echo "=== $kind tests took $((SECONDS - started)) s ==="
done
exit $status
