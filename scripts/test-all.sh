#!/usr/bin/env bash
# Runs every test of the project on the given builds: linux, windows (under Wine), asan
# (AddressSanitizer with UndefinedBehaviorSanitizer) and tsan. Without arguments it runs
# all four, as CI does. Exits non-zero when any build or test fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
DEFAULT_KINDS=(linux windows asan tsan)
if [ $# -gt 0 ]; then kinds=("$@"); else kinds=("${DEFAULT_KINDS[@]}"); fi
status=0
for kind in "${kinds[@]}"; do
    case "$kind" in
        linux) dir=build ;; windows) dir=build-windows ;; asan) dir=build-asan ;; tsan) dir=build-tsan ;;
        *) echo "unknown build kind '$kind' (linux, windows, asan or tsan)" >&2; exit 2 ;;
    esac
    echo "=== $kind build ==="
    started=$SECONDS
    if ! "$here/scripts/build.sh" "$kind"; then
        echo "=== $kind build FAILED ==="; status=1; continue
    fi
    echo "=== $kind build took $((SECONDS - started)) s; $kind tests ==="
    started=$SECONDS
    if [ "$kind" = windows ]; then
        tests=("$here/scripts/ctest-under-wine.sh" "$here/$dir")
    else
        tests=(ctest --test-dir "$here/$dir" --output-on-failure -j2)
    fi
    if ! "${tests[@]}"; then
        echo "=== $kind tests FAILED ==="; status=1
    fi
    echo "=== $kind tests took $((SECONDS - started)) s ==="
done
# Wine's server stays up for a few seconds after the last program; wait for it to end so
# the run leaves no processes behind.
if [ -d "$here/build-windows/wineprefix" ]; then
    WINEPREFIX="$here/build-windows/wineprefix" wineserver -w
fi
exit $status
