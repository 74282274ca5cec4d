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
    esac
    echo "=== $kind build ==="
    if ! "$here/scripts/build.sh" "$kind"; then
        echo "=== $kind build FAILED ==="; status=1; continue
    fi
    echo "=== $kind tests ==="
    # Wine now and then fails to start a process (an internal error from CreateProcessW);
    # a test of the Windows build that fails is run again, up to three runs in all, so a
    # real fault still fails every time while a fault of the emulator does not.
    repeat=()
    [ "$kind" = windows ] && repeat=(--repeat until-pass:3)
    if ! ctest --test-dir "$here/$dir" --output-on-failure -j2 "${repeat[@]}"; then
        echo "=== $kind tests FAILED ==="; status=1
    fi
done
# Wine leaves its server running for a few seconds after the last program; end it so the
# run leaves no processes behind.
command -v wineserver >/dev/null && WINEPREFIX="$here/build-windows/wineprefix" wineserver -k 2>/dev/null || true
exit $status
