#!/usr/bin/env bash
# Builds and tests the suite with Bazel, as a Bazel workspace would: Debian's
# bazel-bootstrap (Bazel 4), offline, `bazel test //:primer_first_install` in its three
# shards against the stand-in zorbel, then checks what Bazel 4 does not enforce
# (scripts/check-bazel-shards.sh), that a small test whose tool hangs fails within Bazel's
# deadline with the suite's own report (scripts/check-bazel-deadline.sh), and last, that a
# workspace taking the suite in as README shows loads and analyses its test offline. Bazel's
# output root, its caches and its home are in a temporary directory removed at the end, with
# the Bazel servers stopped: the run leaves nothing behind and reads nothing from the user's
# home.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/primer-bazel.XXXXXX")"
bazel_cmd=(env HOME="$scratch/home" bazel --output_user_root="$scratch/root"
    --max_idle_secs=300)
consumer="$scratch/consumer"
finish() {
    for workspace in "$here" "$consumer"; do
        [ -d "$workspace" ] && (cd "$workspace" && "${bazel_cmd[@]}" shutdown) >/dev/null 2>&1 || true
    done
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
# A workspace of its own that takes the suite in, as README shows it, with a tool of its
# own: loading and analysis only, where a repository it fails to declare would be fetched
# (offline: "Unknown host"). The compile is the one above, in another place.
mkdir -p "$consumer/third_party"
ln -s "$here" "$consumer/third_party/primer_first_install"
cat >"$consumer/WORKSPACE" <<'WORKSPACE'
local_repository(name = "primer_first_install", path = "third_party/primer_first_install")

load("@primer_first_install//bazel:dependencies.bzl", "primer_first_install_dependencies")

primer_first_install_dependencies(path = "third_party/primer_first_install")
WORKSPACE
cat >"$consumer/BUILD.bazel" <<'BUILD'
load("@primer_first_install//bazel:defs.bzl", "primer_first_install_test")

cc_binary(name = "zorbel", srcs = ["zorbel.cc"])

primer_first_install_test(name = "primer_first_install", zorbel = ":zorbel", size = "small")
BUILD
echo 'int main() { return 1; }' >"$consumer/zorbel.cc"
(cd "$consumer" && "${bazel_cmd[@]}" build --nobuild //:primer_first_install \
    --symlink_prefix=/ --nosandbox_debug --color=no --curses=no)
echo "bazel-test: a workspace taking the suite in analyses its test offline"
