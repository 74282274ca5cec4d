#!/usr/bin/env bash
# The fuzz script must fail CI on any finding, and show it. Stand-ins for the fuzz programs,
# in a scratch build directory, behave as libFuzzer does on a finding: they write the input
# under -artifact_prefix and exit non-zero. One finds nothing, one fails on its seed corpus,
# one finds an input in its timed run; a name without a program is an error too.
# Usage: fuzz_gate_test.sh FUZZ_SCRIPT GOLDEN
set -euo pipefail
script="$1"
golden="$2"
source "$(dirname "${BASH_SOURCE[0]}")/golden.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/bin"
cat >"$dir/bin/stand_in" <<'STAND_IN'
#!/usr/bin/env bash
target="$(basename "$0")"
prefix="" timed=no inputs=()
for argument in "$@"; do
    case "$argument" in
        -artifact_prefix=*) prefix="${argument#-artifact_prefix=}" ;;
        -max_total_time=*) timed=yes ;;
        -*) ;;
        *) inputs+=("$argument") ;;
    esac
done
if [ -z "$prefix" ]; then
    # Run on one input, as the script does to show what went wrong.
    echo "$target: property broken by $(basename "${inputs[0]}")"
    exit 1
fi
case "$target:$timed" in
    fuzz_settings:no)
        printf 'seed\000input' >"${prefix}crash-seed"
        echo "==1== ERROR: AddressSanitizer: heap-buffer-overflow"
        exit 1 ;;
    fuzz_terminfo_params:yes)
        printf '%%p1%%4096d' >"${prefix}timeout-found"
        echo "==1== ERROR: libFuzzer: timeout after 1 seconds"
        exit 70 ;;
esac
[ "$timed" = yes ] && echo "#42	DONE   cov: 7 ft: 9 corp: 3/12b lim: 4 exec/s: 42 rss: 30Mb"
exit 0
STAND_IN
chmod +x "$dir/bin/stand_in"
for target in shuffle settings terminfo_params; do
    ln -s stand_in "$dir/bin/fuzz_$target"
done

# Each case on its own, so that every exit status shows.
actual=""
for target in shuffle settings terminfo_params no_such_target; do
    status=0
    "$script" --build "$dir" --seconds 1 "$target" >"$dir/out" 2>&1 || status=$?
    actual+="$(sed "s|$dir|BUILD|g" "$dir/out"; echo "exit status: $status")"$'\n'
done
actual="${actual%$'\n'}"

# A finding outlives the next run of its target (each run keeps its own folder of them),
# and a run that finds nothing leaves no folder.
"$script" --build "$dir" --seconds 1 settings >/dev/null 2>&1 || true
kept=("$dir"/fuzz-work/settings/findings/*/crash-seed)
if [ "${#kept[@]}" -ne 2 ] || [ ! -f "${kept[0]}" ] || [ ! -f "${kept[1]}" ]; then
    echo "expected the findings of both runs of settings, found: ${kept[*]}" >&2
    exit 1
fi
if [ -n "$(find "$dir/fuzz-work/shuffle/findings" -mindepth 1)" ]; then
    echo "a run that found nothing left: $(find "$dir/fuzz-work/shuffle/findings" -mindepth 1)" >&2
    exit 1
fi
check_golden "$actual" "$golden"
