#!/usr/bin/env bash
# CI's run of several build kinds: each kind's build, then its tests, with the next kind's
# build started beside those tests at the lowest priority in a session of its own, and its
# output shown in order when its turn comes. A failed build fails the run and skips that
# kind's tests; a run that is ended leaves no build of it behind. test-all.sh runs in a
# scratch tree with stand-ins for setup.sh, build.sh and ctest, which say what they were
# asked and how they ran.
# Usage: test_all_pipeline_test.sh TEST_ALL_SCRIPT GOLDEN
set -euo pipefail
script="$1"
golden="$2"
source "$(dirname "${BASH_SOURCE[0]}")/golden.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/scripts" "$dir/bin"
cp "$script" "$dir/scripts/test-all.sh"
printf '#!/bin/sh\nexit 0\n' >"$dir/scripts/setup.sh"
cat >"$dir/scripts/build.sh" <<'STAND_IN'
#!/usr/bin/env bash
# How it runs: the lowest priority or not, and in the run's session or one of its own.
priority=normal
[ "$(nice)" = 19 ] && priority=lowest
session_of() { read -r -a stat <"/proc/$1/stat"; echo "${stat[5]}"; }
session=own
[ "$(session_of $$)" = "$(session_of "$RUN_PID")" ] && session="the run's"
echo "build.sh $* (priority $priority, session $session)"
echo $$ >"$STAND_IN_DIR/build-$1.pid"
seconds=0.3
[ "$1" != "${SLOW_BUILD:-}" ] || seconds=30
sleep "$seconds"
[ "$1" != "${FAILING_BUILD:-}" ] || { echo "build.sh $1: broken"; exit 1; }
STAND_IN
cat >"$dir/bin/ctest" <<'STAND_IN'
#!/usr/bin/env bash
echo "ctest ${*//$STAND_IN_DIR/DIR}"
sleep 0.3
STAND_IN
chmod +x "$dir/scripts/"*.sh "$dir/bin/ctest"
export STAND_IN_DIR="$dir"
export PATH="$dir/bin:$PATH"

# The run's output with its times, which vary, masked.
run_all() {
    local status=0
    RUN_PID=$$ "$dir/scripts/test-all.sh" "$@" >"$dir/out" 2>&1 || status=$?
    sed -E "s|$dir|DIR|g; s/took [0-9]+ s \\(processor time: [0-9]+ s user, [0-9]+ s system\\)/took N s/;
        s/waited [0-9]+ s/waited N s/" "$dir/out"
    echo "exit status: $status"
}
export RUN_PID=$$

actual="--- linux tsan multi"$'\n'"$(run_all linux tsan multi)"
actual+=$'\n'"--- linux tsan linux, the tsan build failing"$'\n'"$(FAILING_BUILD=tsan run_all linux tsan linux)"
actual+=$'\n'"--- an unknown kind"$'\n'"$(run_all linux nonsense)"

# Ended while the early build runs: that build ends too.
rm -f "$dir/build-tsan.pid"
SLOW_BUILD=tsan "$dir/scripts/test-all.sh" linux tsan >"$dir/out" 2>&1 &
run=$!
for _ in $(seq 100); do
    [ -s "$dir/build-tsan.pid" ] && break
    sleep 0.1
done
early_build="$(cat "$dir/build-tsan.pid" 2>/dev/null || echo none)"
kill -TERM "$run"
wait "$run" 2>/dev/null || true
left="no build left"
for _ in $(seq 50); do
    kill -0 "$early_build" 2>/dev/null || break
    sleep 0.1
done
if [ "$early_build" = none ]; then
    left="the tsan build never started"
elif kill -0 "$early_build" 2>/dev/null; then
    left="the tsan build still runs"
    kill -- "-$early_build" 2>/dev/null || true
fi
actual+=$'\n'"--- ended during the tsan build"$'\n'"$left"
check_golden "$actual" "$golden"
