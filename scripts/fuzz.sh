#!/usr/bin/env bash
# Runs the fuzz targets: each one first over its seed corpus in fuzz/corpus/TARGET, then for
# the given time, two targets at a time (FUZZ_JOBS; each target is one process on one core),
# their reports shown in the targets' order. Whatever a run finds (a crash, a broken property, a
# leak, an input slower than a second) fails the script, which shows the input and the
# target's own report on it.
#
#   fuzz.sh [--build DIR] [--seconds N] [TARGET...]
#       DIR: the build with the targets: build-fuzz (default; scripts/build.sh fuzz, optimised,
#            for long runs) or build-asan (CI runs its targets after its tests)
#       N:   seconds per target after its seed corpus (default 20)
#       without targets, every one that has a seed corpus
#
# FUZZ_TIMEOUT (seconds, default 1) is how long one input may take before it counts as a
# finding; raise it only for runs beside other heavy work, where a starved process can miss
# a second without any input being slow (the slowest input's time is in each summary).
#
# Inputs a run finds new coverage with stay in DIR/fuzz-work/TARGET/corpus and are used again
# by the next run; the seed corpus in the repository is never written. What a run finds
# stays in DIR/fuzz-work/TARGET/findings/RUN (RUN: the run's start, then its process id),
# which later runs leave alone; a run that finds nothing leaves no folder there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-fuzz"
seconds=20
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$(cd "${2:?--build needs a directory}" && pwd)"; shift 2 ;;
        --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
        *) break ;;
    esac
done
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in "$here"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# The dictionary a target uses, when it has one.
dictionary_of() {
    case "$1" in
        json_report | junit_report) echo "$here/fuzz/dict/report_text.dict" ;;
        *) [ -f "$here/fuzz/dict/$1.dict" ] && echo "$here/fuzz/dict/$1.dict" ;;
    esac
    return 0
}

# The longest input a target is given: enough to reach the paths that depend on size (the
# 4 KiB and 16 KiB excerpts of output, a compiled description's extended part, long lines,
# many names), small enough that an input stays well within the second each may take.
max_len_of() {
    case "$1" in
        hook_output) echo 65536 ;;
        shown_output) echo 20480 ;;
        terminfo_file) echo 32768 ;;
        json_report | junit_report | shuffle | environment_snapshot) echo 16384 ;;
        *) echo 8192 ;;
    esac
}

# Shows what a failed run left: each input as bytes, then the target's report on it alone
# (standard output and error open this time, so a broken property says which).
show_findings() {
    local program="$1" findings="$2" input
    for input in "$findings"/*; do
        [ -f "$input" ] || continue
        echo "--- input $(basename "$input") ($(wc -c <"$input") bytes):"
        od -A x -t x1z -v "$input"
        echo "--- $(basename "$program") on it alone:"
        "$program" "-timeout=${FUZZ_TIMEOUT:-1}" "$input" 2>&1 | tail -n 60 || true
    done
}

# Stack traces with function names and lines. Clang 16's own symbolizer is not installed
# (and the one on PATH may be another version's), so the sanitizers ask binutils' addr2line.
symbolizer="external_symbolizer_path=$(command -v addr2line)"
export ASAN_OPTIONS="$symbolizer${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="$symbolizer:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

# One target: its seed corpus, then the timed run. Returns non-zero on any finding.
fuzz_target() {
    local target="$1"
    local program="$build/bin/fuzz_$target"
    local seeds="$here/fuzz/corpus/$target"
    if [ ! -x "$program" ] || [ ! -d "$seeds" ]; then
        echo "fuzz: no target '$target' in $build (scripts/build.sh fuzz builds them;" \
            "seeds in fuzz/corpus/$target)" >&2
        return 1
    fi
    local work="$build/fuzz-work/$target"
    local findings="$work/findings/$run"
    mkdir -p "$work/corpus" "$findings"
    # One second per input at most (FUZZ_TIMEOUT); the targets' own output is closed
    # (libFuzzer keeps its own), since some targets write help texts and warnings for every
    # input.
    local common=("-timeout=${FUZZ_TIMEOUT:-1}" -close_fd_mask=3 "-max_len=$(max_len_of "$target")"
        "-artifact_prefix=$findings/")
    local dictionary
    dictionary="$(dictionary_of "$target")"
    [ -n "$dictionary" ] && common+=("-dict=$dictionary")

    echo "=== fuzz_$target: seed corpus, then $seconds s ==="
    if ! "$program" "${common[@]}" -runs=0 "$seeds" >"$work/seeds.log" 2>&1; then
        tail -n 30 "$work/seeds.log"
        echo "=== fuzz_$target FAILED on its seed corpus ==="
        show_findings "$program" "$findings"
        return 1
    fi
    if ! "$program" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        "$work/corpus" "$seeds" >"$work/fuzz.log" 2>&1; then
        tail -n 30 "$work/fuzz.log"
        echo "=== fuzz_$target FAILED ==="
        show_findings "$program" "$findings"
        return 1
    fi
    find "$findings" -maxdepth 0 -empty -delete
    # The last status line: executions, coverage (edges and features) and corpus; then the
    # slowest input and the peak memory.
    grep -E '^#[0-9]+' "$work/fuzz.log" | tail -n 1
    local stats
    stats="$(grep -E '^stat::(slowest_unit_time_sec|peak_rss_mb)' "$work/fuzz.log" || true)"
    if [ -n "$stats" ]; then
        echo $stats
    fi
}

run="$(printf '%(%Y%m%d-%H%M%S)T' -1)-$$"
jobs="${FUZZ_JOBS:-2}"
reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
status=0
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
    batch=("${targets[@]:first:jobs}")
    pids=()
    for target in "${batch[@]}"; do
        fuzz_target "$target" >"$reports/$target.out" 2>"$reports/$target.err" &
        pids+=($!)
    done
    for i in "${!batch[@]}"; do
        wait "${pids[$i]}" || status=1
        cat "$reports/${batch[$i]}.out"
        cat "$reports/${batch[$i]}.err" >&2
    done
done
exit $status
