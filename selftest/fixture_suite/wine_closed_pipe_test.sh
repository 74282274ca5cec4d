#!/usr/bin/env bash
# The Windows build's fixture under Wine with its standard output a host pipe whose reader
# has gone, as when it is run from a POSIX shell: Wine reports such a pipe as "not
# connected" (Windows error 233), which must end the run like any broken pipe, with one
# error line and status 101.
# Usage: wine_closed_pipe_test.sh FIXTURE.exe WINE_RUNNER
set -euo pipefail
fixture="$1"
wine_run="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
failed=0

# check NAME READER WHAT ARGS...: runs the fixture into `READER`, which closes the pipe
# early, and expects status 101 and exactly the error line for WHAT.
check() {
    local name="$1" reader="$2" what="$3"
    shift 3
    { "$wine_run" "$fixture" "$@" 2>"$dir/stderr" && echo 0 >"$dir/status" ||
        echo $? >"$dir/status"; } | $reader >/dev/null
    local status stderr
    status="$(cat "$dir/status")"
    stderr="$(cat "$dir/stderr")"
    local line="^error: io error when $what tests: Os \{ code: (109|232|233), kind: BrokenPipe, message: \"[^\"]+\" \}$"
    if [ "$status" != 101 ] || ! [[ "$stderr" =~ $line ]]; then
        echo "$name: expected status 101 and one BrokenPipe error line"
        echo "  status: $status"
        echo "  stderr: $stderr"
        failed=1
    else
        echo "$name: status 101, $stderr"
    fi
}

# The slow test makes sure the reader is gone before the result line is written.
check "listing, reader gone at once" true listing --list
check "run, reader gone at once" true running slow::over_unit_critical --test-threads 1
check "run, reader gone after the first line" "head -n 2" running slow::over_unit_critical \
    --test-threads 1
exit $failed
