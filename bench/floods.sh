#!/usr/bin/env bash
# Measures the suite against the stand-in's floods at the output limit: per shape and report
# format, wall time, peak memory, output printed and report size (bench/floods_posix.cpp).
#     bench/floods.sh [SHAPE[:FORMAT]...]      (SUITE=path measures another build's suite)
# Builds what it measures in build/ first (set BENCH_NO_BUILD=1 to skip). Figures are only
# as good as the machine is calm: the load average is printed before and after.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$here/build/bin"
if [ -z "${BENCH_NO_BUILD:-}" ]; then
    "$here/scripts/build.sh" linux primer_first_install primer_standin bench_floods >/dev/null
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
"$bin/bench_floods" "${SUITE:-$bin/primer_first_install}" "$bin/zorbel" "$@"
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
