#!/usr/bin/env bash
# Runs a Windows executable of the cross build under Wine with a project-local prefix.
# The first call on a fresh machine creates the prefix quietly, under a lock so that
# parallel test runs do not race to build it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$here/build-windows/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            if ! wineboot -i >"$WINEPREFIX.log" 2>&1; then
                echo "wine-run: could not create the Wine prefix $WINEPREFIX:" >&2
                cat "$WINEPREFIX.log" >&2
                exit 1
            fi
            wineserver -w
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
