#!/usr/bin/env bash
# Measures what the orphan sweep costs on a busy machine: the suite's wall time with many
# idle processes on the machine, once as it is and once with a lasting child of its own
# (started before it, in its process group, as a CI step's helper would be), which keeps
# the sweep from stopping at its first, cheap question. Alternates the two and prints the
# medians and their ratio; the aim is that the lasting child costs little.
#     bench/sweep_cost.sh        (IDLE, REPS in the environment change the run)
# Builds what it measures in build/ first (set BENCH_NO_BUILD=1 to skip).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
idle="${IDLE:-3000}"
reps="${REPS:-15}"
bin="$here/build/bin"

if [ -z "${BENCH_NO_BUILD:-}" ]; then
    "$here/scripts/build.sh" linux primer_first_install zorbel bench_measure >/dev/null
fi
for program in primer_first_install zorbel bench_measure; do
    if [ ! -x "$bin/$program" ]; then
        echo "error: $bin/$program is missing; build it or unset BENCH_NO_BUILD" >&2
        exit 1
    fi
done
export BUILD_EXE_zorbel="$bin/zorbel"

results="$(mktemp -d)"
sleepers=()
cleanup() {
    [ ${#sleepers[@]} -gt 0 ] && kill "${sleepers[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$results"
}
trap cleanup EXIT

for ((i = 0; i < idle; ++i)); do
    sleep 3600 </dev/null >/dev/null 2>&1 &
    sleepers+=("$!")
done

# The lasting child gets the measured run's own pid as its argument, so it can be ended
# once the run is over.
with_child='sleep 3600 </dev/null >/dev/null 2>&1 & echo $! >"$1"; shift; exec "$@"'
measure_plain() {
    "$bin/bench_measure" "$bin/primer_first_install" >>"$results/plain"
}
measure_with_child() {
    "$bin/bench_measure" sh -c "$with_child" sh "$results/child" "$bin/primer_first_install" \
        >>"$results/with_child"
    kill "$(cat "$results/child")" 2>/dev/null || true
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)," \
    "$(ls -d /proc/[0-9]* 2>/dev/null | wc -l) processes"
measure_plain
measure_with_child  # warm the caches, discard
rm -f "$results/plain" "$results/with_child"
for ((rep = 1; rep <= reps; ++rep)); do
    if ((rep % 2)); then
        measure_plain
        measure_with_child
    else
        measure_with_child
        measure_plain
    fi
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

median() {  # wall times of $results/$1
    cut -d' ' -f1 "$results/$1" | sort -n | mawk '{v[NR] = $1} END {
        print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
mawk -v plain="$(median plain)" -v child="$(median with_child)" -v idle="$idle" \
    -v reps="$reps" 'BEGIN {
    printf "medians of %d alternating runs, %d idle processes on the machine\n", reps, idle
    printf "  suite                     %8.1f ms\n", plain / 1e6
    printf "  suite with a lasting child %7.1f ms   ratio %.2f\n", child / 1e6, child / plain
}'
