#!/usr/bin/env bash
# Checks what Bazel 4 does not about a sharded run of the suite, from the test's folder of
# bazel-testlogs (shard_K_of_N/ in it) and the names of every test the suite has:
#   - each shard's test.xml is one document that parses, and names its tests;
#   - across the shards every test ran exactly once, and nothing else ran;
#   - each shard touched its status file (test.shard) and removed its premature-exit file
#     (test.exited_prematurely).
# Prints one line per fault and exits 1 when there is any.
#   check-bazel-shards.sh TESTLOGS_DIR/primer_first_install NAMES_FILE
set -euo pipefail
logs="$1" names="$2"
faults=0
fault() { echo "bazel check: $*"; faults=1; }

shards=("$logs"/shard_*_of_*)
[ -d "${shards[0]}" ] || { echo "bazel check: no shard folders in $logs"; exit 1; }
ran="$(mktemp)"
trap 'rm -f "$ran"' EXIT
for shard in "${shards[@]}"; do
    name="$(basename "$shard")"
    [ -e "$shard/test.shard" ] || fault "$name did not touch its shard status file"
    [ -e "$shard/test.exited_prematurely" ] && fault "$name left its premature-exit file"
    if ! xmllint --noout "$shard/test.xml" 2>/dev/null; then
        fault "$name has no test.xml that parses"
        continue
    fi
    tests="$(xmllint --xpath '//testcase/@name' "$shard/test.xml" 2>/dev/null |
        sed -n 's/^ *name="\(.*\)"$/\1/p')" || true
    [ -z "$tests" ] || printf '%s\n' "$tests" >>"$ran"
done
twice="$(sort "$ran" | uniq -d)"
[ -z "$twice" ] || fault "ran more than once: $(echo $twice)"
missing="$(sort -u "$ran" | comm -13 - <(sort "$names"))"
extra="$(sort -u "$ran" | comm -23 - <(sort "$names"))"
[ -z "$missing" ] || fault "never ran: $(echo $missing)"
[ -z "$extra" ] || fault "ran tests the suite does not have: $(echo $extra)"
if [ "$faults" -eq 0 ]; then
    echo "bazel check: ${#shards[@]} shards ran $(wc -l <"$ran") tests, each once; every shard" \
        "wrote a JUnit file, touched its status file and removed its premature-exit file"
fi
exit "$faults"
