#!/usr/bin/env bash
# The Bazel check must pass a sound sharded run and name every fault of a broken one. The
# shard folders are made here as Bazel 4 leaves them: a sound run of three shards, then
# runs with one fault each (a test in two shards, a test in none, a JUnit file that does not
# parse, a shard that never touched its status file, one that left its premature-exit file,
# a test the suite does not have).
# Usage: bazel_shards_test.sh CHECK_SCRIPT GOLDEN
set -euo pipefail
script="$1"
golden="$2"
source "$(dirname "${BASH_SOURCE[0]}")/golden.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
printf '%s\n' alpha beta gamma delta >"$dir/names"

# shard K with the named tests, passing
shard() {
    local run="$1" k="$2"
    shift 2
    local folder="$dir/$run/shard_${k}_of_3"
    mkdir -p "$folder"
    : >"$folder/test.shard"
    {
        printf '<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test">'
        for test in "$@"; do
            printf '<testcase classname="integration" name="%s" time="0.1"/>' "$test"
        done
        printf '</testsuite></testsuites>\n'
    } >"$folder/test.xml"
}
sound() {
    shard "$1" 1 alpha delta
    shard "$1" 2 beta
    shard "$1" 3 gamma
}

output=""
check() {
    local run="$1" status=0
    output+="--- $run"$'\n'
    output+="$("$script" "$dir/$run" "$dir/names" 2>&1)" || status=$?
    output+=$'\n'"exit status: $status"$'\n'
}

sound sound
check sound

sound twice
shard twice 2 beta alpha
check twice

sound missing
shard missing 3
check missing

sound unreadable
printf '<testsuites><testcase name="gamma">' >"$dir/unreadable/shard_3_of_3/test.xml"
check unreadable

sound untouched
rm "$dir/untouched/shard_2_of_3/test.shard"
check untouched

sound premature
: >"$dir/premature/shard_1_of_3/test.exited_prematurely"
check premature

sound unknown
shard unknown 3 gamma epsilon
check unknown

mkdir -p "$dir/empty"
check empty

output="${output//$dir/DIR}"
check_golden "${output%$'\n'}" "$golden"
