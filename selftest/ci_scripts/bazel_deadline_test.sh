#!/usr/bin/env bash
# The Bazel deadline check must pass a run whose hanging tool the suite ended in time, and
# name every fault of one it did not: Bazel's TIMEOUT (with its own test.xml, which has no
# testcase of the suite's, and its "-- Test timed out" note in test.log), a test that passed,
# a test.log without the suite's failures, a test.xml that does not parse. The test's folder
# is made here as Bazel 4 leaves it, with Bazel's summary line beside it.
# Usage: bazel_deadline_test.sh CHECK_SCRIPT GOLDEN
set -euo pipefail
script="$1"
golden="$2"
source "$(dirname "${BASH_SOURCE[0]}")/golden.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
label=//:hanging_tool_check

# run NAME VERDICT: Bazel's summary line and a test folder as the suite leaves it
run() {
    local name="$1" verdict="$2"
    mkdir -p "$dir/$name"
    printf '%s %s in 9.6s\n' "$label" "$verdict" >"$dir/$name/bazel.out"
    printf '%s\n' "zorbel hook-check did not finish within 2.25 s (a share of TEST_TIMEOUT=20," \
        "PRIMER_TOOL_TIMEOUT unset); it and every process it started were ended" \
        >"$dir/$name/test.log"
    printf '%s' '<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test"' \
        ' package="test" id="0" errors="0" failures="1" tests="1" skipped="0" >' \
        '<testcase classname="integration" name="alpha" time="2.3"><failure type="assert"/>' \
        '</testcase><system-out/><system-err/></testsuite></testsuites>' >"$dir/$name/test.xml"
}

output=""
check() {
    local name="$1" status=0
    output+="--- $name"$'\n'
    output+="$("$script" "$dir/$name/bazel.out" "$dir/$name" "$label" 2>&1)" || status=$?
    output+=$'\n'"exit status: $status"$'\n'
}

run sound "FAILED"
check sound

run timeout "TIMEOUT"
printf '%s\n' "-- Test timed out at 2026-12-18 10:00:00 UTC --" >"$dir/timeout/test.log"
printf '%s' '<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite' \
    ' name="hanging_tool_check" tests="1" failures="0" errors="1"><testcase' \
    ' name="hanging_tool_check" status="run"><error message="exited with error code 142"/>' \
    '</testcase></testsuite></testsuites>' >"$dir/timeout/test.xml"
check timeout

run passed "PASSED"
sed -i 's/failures="1"/failures="0"/; s|<failure type="assert"/>||' "$dir/passed/test.xml"
check passed

run silent "FAILED"
printf 'test result: FAILED\n' >"$dir/silent/test.log"
check silent

run unreadable "FAILED"
printf '<testsuites><testsuite package="test">' >"$dir/unreadable/test.xml"
check unreadable

output="${output//$dir/DIR}"
check_golden "${output%$'\n'}" "$golden"
