#!/usr/bin/env bash
# Measures the suite and the runner against their floors, alternating each program with its
# floor so that a change in the machine's load hits both alike, and prints medians, ratios
# and peak memory per passing test.
#     bench/run.sh            (REPS, N_SMALL, N_LARGE in the environment change the run)
# Builds what it measures in build/ first (set BENCH_NO_BUILD=1 to skip). Figures are only
# as good as the machine is calm: the load average is printed before and after.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
reps="${REPS:-15}"
n_small="${N_SMALL:-2000}"
n_large="${N_LARGE:-20000}"
bin="$here/build/bin"

if [ -z "${BENCH_NO_BUILD:-}" ]; then
    "$here/scripts/build.sh" linux primer_first_install zorbel bench_measure \
        bench_spawn_floor bench_runner_trivial bench_thread_floor >/dev/null
fi
for program in primer_first_install zorbel bench_measure bench_spawn_floor \
    bench_runner_trivial bench_thread_floor; do
    if [ ! -x "$bin/$program" ]; then
        echo "error: $bin/$program is missing; build it or unset BENCH_NO_BUILD" >&2
        exit 1
    fi
done
export BUILD_EXE_zorbel="$bin/zorbel"

# The last processor, for the measurements on one core.
core=$(($(nproc --all) - 1))
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

# Each measured program under a short key; its "ns KiB" lines collect in $results/KEY.
declare -A command=(
    [suite]="$bin/primer_first_install"
    [spawn_floor]="$bin/bench_spawn_floor $bin/zorbel"
    [spawn_thread_floor]="$bin/bench_spawn_floor --thread-per-test $bin/zorbel"
    [suite_one_core]="--cpu $core $bin/primer_first_install"
    [spawn_floor_one_core]="--cpu $core $bin/bench_spawn_floor $bin/zorbel"
    [runner_small]="$bin/bench_runner_trivial $n_small --test-threads=2"
    [thread_small]="$bin/bench_thread_floor $n_small"
    [runner_large]="$bin/bench_runner_trivial $n_large --test-threads=2"
    [thread_large]="$bin/bench_thread_floor $n_large"
)
groups=("suite spawn_floor spawn_thread_floor" "suite_one_core spawn_floor_one_core"
    "runner_small thread_small" "runner_large thread_large")

measure() {
    # shellcheck disable=SC2086  # the commands are word lists on purpose
    "$bin/bench_measure" ${command[$1]} >>"$results/$1"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
for key in "${!command[@]}"; do measure "$key"; done  # warm the caches, discard
rm -f "$results"/*
for ((rep = 1; rep <= reps; ++rep)); do
    for group in "${groups[@]}"; do
        read -r -a keys <<<"$group"
        # Each repetition starts the group one place further on, so no program always
        # follows the same other one.
        for ((i = 0; i < ${#keys[@]}; ++i)); do
            measure "${keys[(i + rep) % ${#keys[@]}]}"
        done
    done
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

median() {  # column $2 of $results/$1
    cut -d' ' -f"$2" "$results/$1" | sort -n | mawk '{v[NR] = $1} END {
        print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
for key in "${!command[@]}"; do
    declare "ns_$key=$(median "$key" 1)" "kib_$key=$(median "$key" 2)" "cpu_$key=$(median "$key" 3)"
done

# One table per kind of time: wall time is what a user waits for; processor time (the
# program's and its children's) is the steadier figure when other work shares the cores.
report_times() {  # $1: heading, $2: prefix of the medians (ns or cpu)
    local suite="${2}_suite" spawn="${2}_spawn_floor" threaded="${2}_spawn_thread_floor"
    local suite1="${2}_suite_one_core" spawn1="${2}_spawn_floor_one_core"
    local rs="${2}_runner_small"
    local ts="${2}_thread_small" rl="${2}_runner_large" tl="${2}_thread_large"
    mawk -v heading="$1" -v ns="$n_small" -v nl="$n_large" -v suite="${!suite}" \
        -v spawn="${!spawn}" -v threaded="${!threaded}" -v suite1="${!suite1}" \
        -v spawn1="${!spawn1}" -v rs="${!rs}" -v ts="${!ts}" -v rl="${!rl}" -v tl="${!tl}" '
    function ms(x) { return sprintf("%8.1f ms", x / 1e6) }
    BEGIN {
        printf "\n%s\n", heading
        printf "  suite (7 tests, 8 tool runs)  %s   spawn floor  %s   ratio %.2f\n",
            ms(suite), ms(spawn), suite / spawn
        printf "  suite                         %s   spawn floor, a thread per test %s   ratio %.2f\n",
            ms(suite), ms(threaded), suite / threaded
        printf "  suite on one core             %s   spawn floor on one core %s   ratio %.2f\n",
            ms(suite1), ms(spawn1), suite1 / spawn1
        printf "  runner, %6d trivial tests  %s   thread floor %s   ratio %.2f\n",
            ns, ms(rs), ms(ts), rs / ts
        printf "  runner, %6d trivial tests  %s   thread floor %s   ratio %.2f\n",
            nl, ms(rl), ms(tl), rl / tl
        printf "  per trivial test (slope)     %8.2f us      thread floor %8.2f us      ratio %.2f\n",
            (rl - rs) / (nl - ns) / 1e3, (tl - ts) / (nl - ns) / 1e3, (rl - rs) / (tl - ts)
    }'
}

echo
echo "medians of $reps alternating runs each"
report_times "wall time" ns
report_times "processor time (user + system, children included)" cpu
mawk -v ns="$n_small" -v nl="$n_large" -v ms="$kib_runner_small" -v ml="$kib_runner_large" \
    -v fs="$kib_thread_small" -v fl="$kib_thread_large" 'BEGIN {
    printf "\npeak resident memory\n"
    printf "  runner        %6d KiB at %d tests, %6d KiB at %d: %4.0f bytes per passing test\n",
        ms, ns, ml, nl, (ml - ms) * 1024 / (nl - ns)
    printf "  thread floor  %6d KiB at %d,       %6d KiB at %d: %4.0f bytes per thread\n",
        fs, ns, fl, nl, (fl - fs) * 1024 / (nl - ns)
}'
