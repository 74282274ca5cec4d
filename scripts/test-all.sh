#!/usr/bin/env bash
# Runs every test of the project on the given builds: linux, windows (mingw-w64 GCC, tests
# under Wine), windows-pdb (Clang with CodeView debug information in PDBs, tests under Wine), asan
# (AddressSanitizer with UndefinedBehaviorSanitizer; after its tests, each fuzz target over
# its seed corpus and then for FUZZ_SECONDS, 20 by default), tsan, multi (Ninja Multi-Config,
# one tree: every test in Release, then the suite's and the runner's own tests in Debug), and
# bazel (the suite built and tested in three shards by Bazel, scripts/bazel-test.sh). Without
# arguments it runs all of them, as CI does. Exits non-zero when any build or test fails.
#
# Each kind's build and tests are timed. With several kinds, the next kind's build runs
# while the current kind's tests run, at the lowest CPU priority (nice 19): the tests keep
# the processors as if they ran alone, and the build takes only the time they leave idle (a
# test run under Wine is mostly waiting). Its output is kept and shown when its kind's turn
# comes. Bazel builds and tests in one run, so its build is not started early.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
DEFAULT_KINDS=(linux windows windows-pdb asan tsan multi bazel)
if [ $# -gt 0 ]; then kinds=("$@"); else kinds=("${DEFAULT_KINDS[@]}"); fi

dir_of() {
    case "$1" in
        linux) echo build ;; windows) echo build-windows ;; windows-pdb) echo build-windows-pdb ;;
        asan) echo build-asan ;;
        tsan) echo build-tsan ;; multi) echo build-multi ;;
        *) return 1 ;;
    esac
}
for kind in "${kinds[@]}"; do
    if [ "$kind" != bazel ] && ! dir_of "$kind" >/dev/null; then
        echo "unknown build kind '$kind' (linux, windows, windows-pdb, asan, tsan, multi or bazel)" >&2
        exit 2
    fi
done

# What multi's second configuration (Debug) tests beside the suite's seven tests (label
# integration): the runner's own tests, the suite run whole, and CTest's view of the
# configuration. Each test program is a target of the same name.
multi_debug_programs="command_line_tests console_tests execution_tests failure_tests
    fixture_suite_e2e machine_reports_test machine_reports_e2e selection_test
    selection_listing_e2e settings_test text_tests suite_e2e_tests test_protocol_tests"
multi_debug_targets="primer_first_install primer_first_install_list_tests_1 primer_standin
    runner_fixture_suite junit_corpus hostile_tool $multi_debug_programs"
multi_debug_tests="^($(echo $multi_debug_programs | tr ' ' '|')|junit_corpus_read_back|ctest_discovery_(listing|fault|scratch_.*|multi_config_.*))\$"

# Builds what the tests of kind $1 need.
build_kind() {
    if [ "$1" = multi ]; then
        "$here/scripts/build.sh" multi --config Release &&
            "$here/scripts/build.sh" multi --config Debug $multi_debug_targets
    else
        "$here/scripts/build.sh" "$1"
    fi
}

# The ASan build's tests, then its fuzz targets; both run even when the first fails.
asan_tests() {
    local failed=0
    ctest --test-dir "$1" --output-on-failure -j2 || failed=1
    "$here/scripts/fuzz.sh" --build "$1" --seconds "${FUZZ_SECONDS:-20}" || failed=1
    return $failed
}

# The multi build's tests: all in Release, the second configuration's in Debug; both run
# even when the first fails.
multi_tests() {
    local failed=0
    ctest --test-dir "$1" -C Release --output-on-failure -j2 || failed=1
    ctest --test-dir "$1" -C Debug --output-on-failure -j2 -L integration || failed=1
    ctest --test-dir "$1" -C Debug --output-on-failure -j2 -R "$multi_debug_tests" || failed=1
    return $failed
}

# The Windows build's tests under Wine. Wine's server and services start with the first
# program of a run; tests that start while that is still going on can hang in the emulator.
# So they start here, once, and the server stays up until the tests are done. (The first
# wineboot makes the prefix when it is missing; the server it started must end before a
# persistent one can start.) The server is ended after, so the run leaves no processes.
wine_tests() {
    local failed=0
    export WINEPREFIX="$1/wineprefix"
    "$here/scripts/wine-run.sh" wineboot
    wineserver -w
    wineserver -p
    "$here/scripts/wine-run.sh" wineboot
    "$here/scripts/ctest-under-wine.sh" "$1" || failed=1
    wineserver -k
    wineserver -w
    unset WINEPREFIX
    return $failed
}

test_kind() {
    local dir="$here/$(dir_of "$1")"
    case "$1" in
        windows|windows-pdb) wine_tests "$dir" ;;
        asan) asan_tests "$dir" ;;
        multi) multi_tests "$dir" ;;
        *) ctest --test-dir "$dir" --output-on-failure -j2 ;;
    esac
}

# Runs a command and says how long it took: the time on the clock, and the processor time
# of everything it ran (a figure that depends little on what else the machine is doing).
timed() {
    local label="$1" status=0
    shift
    local TIMEFORMAT="=== $label took %0R s (processor time: %0U s user, %0S s system) ==="
    time "$@" || status=$?
    return $status
}

# The build started early, while the previous kind's tests ran: its kind, its process
# (setsid gives it a process group of its own, so all of it can be ended), and its log.
early_kind="" early_pid="" early_log=""
early_build_dir="$(mktemp -d "${TMPDIR:-/tmp}/primer-test-all.XXXXXX")"
end_early_build() {
    if [ -n "$early_pid" ]; then
        kill -- "-$early_pid" 2>/dev/null || true
        wait "$early_pid" 2>/dev/null || true
    fi
    rm -rf "$early_build_dir"
}
trap end_early_build EXIT
export -f build_kind timed
export here multi_debug_targets

# Starts the build of kind $1 at the lowest priority, beside the tests of kind $2.
start_early_build() {
    early_kind="$1"
    early_log="$early_build_dir/$1.log"
    setsid -w nice -n 19 bash -c 'set -euo pipefail; timed "$1 build, beside the $2 tests," build_kind "$1"' \
        build_kind "$1" "$2" >"$early_log" 2>&1 </dev/null &
    early_pid=$!
}

# Waits for the early build of kind $1 and shows its output, then how long the run waited
# for it; fails when the build failed.
finish_early_build() {
    local failed=0 waited_from=$SECONDS
    wait "$early_pid" || failed=1
    early_pid=""
    cat "$early_log"
    echo "=== the run waited $((SECONDS - waited_from)) s for the $1 build ==="
    return $failed
}

status=0
for i in "${!kinds[@]}"; do
    kind="${kinds[$i]}"
    next="${kinds[$((i + 1))]:-}"
    if [ "$kind" = bazel ]; then
        echo "=== bazel build and tests ==="
        timed "bazel build and tests" "$here/scripts/bazel-test.sh" ||
            { echo "=== bazel build or tests FAILED ==="; status=1; }
        continue
    fi
    echo "=== $kind build ==="
    if [ "$early_kind" = "$kind" ]; then
        early_kind=""
        build=(finish_early_build "$kind")
    else
        build=(timed "$kind build" build_kind "$kind")
    fi
    if ! "${build[@]}"; then
        echo "=== $kind build FAILED ==="; status=1; continue
    fi
    echo "=== $kind tests ==="
    if [ -n "$next" ] && [ "$next" != bazel ] && [ "$next" != "$kind" ]; then
        start_early_build "$next" "$kind"
    fi
    if ! timed "$kind tests" test_kind "$kind"; then
        echo "=== $kind tests FAILED ==="; status=1
    fi
done
exit $status
