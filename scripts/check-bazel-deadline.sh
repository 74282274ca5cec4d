#!/usr/bin/env bash
# Checks a Bazel run of a test whose tool hangs: the suite's own limits must end every run
# of the tool before Bazel's deadline, so the test is FAILED (not TIMEOUT), its test.log has
# the suite's "did not finish within" failures, and its test.xml is the suite's own JUnit
# report (Bazel writes one of its own, with no testcase of the suite's, when the suite did
# not), naming failed tests.
# Prints one line per fault and exits 1 when there is any.
#   check-bazel-deadline.sh BAZEL_OUTPUT TESTLOGS_DIR/TARGET LABEL
set -euo pipefail
output="$1" logs="$2" label="$3"
faults=0
fault() { echo "bazel deadline check: $*"; faults=1; }

if grep -q "^$label  *TIMEOUT" "$output"; then
    fault "$label timed out: Bazel ended it before the suite reported"
elif ! grep -q "^$label  *FAILED" "$output"; then
    fault "$label did not fail: $(grep "^$label " "$output" || echo "no result line")"
fi
if [ ! -f "$logs/test.log" ]; then
    fault "no test.log"
else
    grep -q "did not finish within" "$logs/test.log" ||
        fault "test.log has no \"did not finish within\" failure"
    grep -q -- "-- Test timed out" "$logs/test.log" && fault "test.log says the test timed out"
fi
if ! xmllint --noout "$logs/test.xml" 2>/dev/null; then
    fault "no test.xml that parses"
else
    failed="$(xmllint --xpath \
        'count(//testsuite[@package="test"]/testcase[failure])' "$logs/test.xml" 2>/dev/null)" ||
        failed=0
    [ "$failed" -gt 0 ] || fault "test.xml is not the suite's own, naming failed tests"
fi
[ "$faults" -eq 0 ] &&
    echo "bazel deadline check: $label failed within Bazel's deadline with $failed failed tests" \
        "in the suite's own test.xml"
exit "$faults"
