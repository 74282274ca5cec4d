#!/usr/bin/env bash
# Runs the tests of the Windows build (under Wine) in build directory $1. A failed test is
# run again, up to three runs in all, only when its output carries the emulator's own
# signature: a process start that Wine failed with ERROR_INTERNAL_ERROR (1359), or a fault
# outside the project's own programs, as Wine or the program's own fault report names it.
# Every rerun is announced with its reason; any other failure fails at once. Exits non-zero when a test failed in the end.
set -euo pipefail
dir="$1"
max_runs=3
log="$dir/Testing/Temporary/LastTest.log"
failed_list="$dir/Testing/Temporary/LastTestsFailed.log"
# The project's programs, as Wine's debugger names modules: "zorbel|primer_first_install|..."
own_programs="$(find "$dir/bin" -maxdepth 1 -name '*.exe' -printf '%f\n' 2>/dev/null |
    sed 's/\.exe$//' | paste -sd '|')"

# The output of test number $1 in ctest's log $2.
test_output() {
    sed -n "/^$1\/[0-9]* Testing: /,/^<end of output>\$/p" "$2"
}

# Prints why the run of test number $1 logged in $2 failed in the emulator rather than in
# the project's code; fails when its output shows no such sign.
emulator_fault() {
    local output fault
    output="$(test_output "$1" "$2")"
    if grep -qE 'code: 1359\b' <<<"$output"; then
        echo "Wine failed to start a process (ERROR_INTERNAL_ERROR, 1359)"
        return 0
    fi
    # The project's programs name the module a fault they catch is in.
    if fault="$(grep -m1 -oE 'terminated: exception 0x[0-9a-f]+ at 0x[0-9a-f]+ in [^ ]+$' \
        <<<"$output")"; then
        local module="${fault##* in }"
        if ! grep -qxE "($own_programs)(\.exe)?" <<<"$module"; then
            echo "a fault inside a library of Wine's ($module): $fault"
            return 0
        fi
        return 1
    fi
    fault="$(grep -m1 -E '^wine: Unhandled ' <<<"$output")" || return 1
    # Wine's debugger names the module of the faulting frame; one of the project's own
    # programs there is a fault of the project, not of the emulator.
    if [ -n "$own_programs" ] && grep -qE "^=>0 .* in ($own_programs)\b" <<<"$output"; then
        return 1
    fi
    echo "Wine reported a fault outside the project's programs: $fault"
}

if ctest --test-dir "$dir" --output-on-failure -j2; then
    exit 0
fi

# Each rerun rewrites ctest's log; the first run's stays for the tests not yet looked at.
first_log="$log.first-run"
cp "$log" "$first_log"
mapfile -t failed < "$failed_list"
status=0
for entry in "${failed[@]}"; do
    number="${entry%%:*}" name="${entry#*:}"
    runs=1
    run_log="$first_log"
    while true; do
        if ! reason="$(emulator_fault "$number" "$run_log")"; then
            echo "=== $name failed (run $runs): not the emulator's fault, no rerun"
            status=1
            break
        fi
        if [ "$runs" -ge "$max_runs" ]; then
            echo "=== $name failed $runs runs, each with the emulator's fault: $reason"
            status=1
            break
        fi
        runs=$((runs + 1))
        echo "=== rerun $name (run $runs of $max_runs): $reason"
        if ctest --test-dir "$dir" --output-on-failure -I "$number,$number"; then
            echo "=== $name passed on run $runs"
            break
        fi
        run_log="$log"
    done
done
exit $status
