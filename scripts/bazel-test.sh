#!/usr/bin/env bash
# Builds and tests the suite with Bazel, as a Bazel workspace would: Debian's
# bazel-bootstrap (Bazel 4), offline, `bazel test //:primer_first_install` in its three
# shards against the stand-in zorbel, then checks what Bazel 4 does not enforce
# (scripts/check-bazel-shards.sh), and that a small test whose tool hangs fails within
# Bazel's deadline with the suite's own report (scripts/check-bazel-deadline.sh). Bazel's
# output root, its caches and its home are in a temporary directory removed at the end,
# with the Bazel server stopped: the run leaves nothing behind and reads nothing from the
# user's home.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/primer-bazel.XXXXXX")"
bazel_cmd=(env HOME="$scratch/home" bazel --output_user_root="$scratch/root"
    --max_idle_secs=300)
finish() {
    (cd "$here" && "${bazel_cmd[@]}" shutdown) >/dev/null 2>&1 || true
    # Bazel makes its outputs read-only.
    chmod -R u+w "$scratch" 2>/dev/null || true
    rm -rf "$scratch"
}
trap finish EXIT
mkdir -p "$scratch/home"
cd "$here"
jobs="$(nproc)"
[ "$jobs" -le 2 ] || jobs=2
"${bazel_cmd[@]}" test //:primer_first_install \
    --symlink_prefix=/ --nosandbox_debug --jobs="$jobs" --local_cpu_resources="$jobs" \
    --color=no --curses=no --show_progress_rate_limit=30 --test_output=errors
testlogs="$("${bazel_cmd[@]}" info bazel-testlogs 2>/dev/null)"
bin="$("${bazel_cmd[@]}" info bazel-bin 2>/dev/null)"
"$bin/primer_first_install" --list | sed -n 's/: test$//p' >"$scratch/names"
"$here/scripts/check-bazel-shards.sh" "$testlogs/primer_first_install" "$scratch/names"

# A small test whose tool hangs fails within Bazel's deadline: a short one here (Bazel gives
# it in TEST_TIMEOUT), so the check takes seconds. Bazel's status is then 3 (tests failed).
status=0
"${bazel_cmd[@]}" test //:hanging_tool_check --test_timeout=20 \
    --symlink_prefix=/ --nosandbox_debug --jobs="$jobs" --local_cpu_resources="$jobs" \
    --color=no --curses=no --show_progress_rate_limit=30 --test_output=summary \
    >"$scratch/hanging.out" 2>&1 || status=$?
[ "$status" -eq 3 ] || { cat "$scratch/hanging.out"; echo "bazel deadline check: status $status"; exit 1; }
"$here/scripts/check-bazel-deadline.sh" "$scratch/hanging.out" "$testlogs/hanging_tool_check" \
    //:hanging_tool_check
