#!/usr/bin/env bash
# The Windows test driver reruns a failed test only for the emulator's own faults. A
# scratch CTest project stands in for the Windows build: tests that fail in each of the
# ways the driver tells apart, and one that fails once with Wine's start error.
# Usage: wine_rerun_test.sh DRIVER GOLDEN
set -euo pipefail
driver="$1"
golden="$2"
source "$(dirname "${BASH_SOURCE[0]}")/golden.sh"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/src" "$dir/build/bin"
touch "$dir/build/bin/zorbel.exe" "$dir/build/bin/suite_tests.exe"
cat >"$dir/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(scratch NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo fine")
add_test(NAME start_error_once COMMAND sh -c "if [ -e '$dir/started' ]; then echo fine; else touch '$dir/started'; echo 'Os { code: 1359, kind: Uncategorized }'; exit 1; fi")
add_test(NAME start_error_always COMMAND sh -c "echo 'Os { code: 1359, kind: Uncategorized }'; exit 1")
add_test(NAME real_failure COMMAND sh -c "echo 'assertion failed: code: 13590'; exit 1")
add_test(NAME own_program_faults COMMAND sh -c "echo 'wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001234 (thread 0024), starting debugger...'; echo '=>0 0x0000000140001234 in zorbel (+0x1234)'; exit 1")
add_test(NAME own_program_reports_own_fault COMMAND sh -c "echo \"thread 'x' (12) terminated: exception 0xc0000005 at 0x140001234 in zorbel.exe\"; exit 1")
add_test(NAME own_program_reports_library_fault COMMAND sh -c "echo \"thread 'x' (12) terminated: exception 0xc0000005 at 0x17002a1ba in ntdll.dll\"; exit 1")
add_test(NAME emulator_faults COMMAND sh -c "echo 'wine: Unhandled page fault on read access to 0000000000000000 at address 00006FFFFFF01234 (thread 0024), starting debugger...'; echo '=>0 0x00006ffffff01234 in ntdll (+0x1234)'; exit 1")
CMAKE
cmake -S "$dir/src" -B "$dir/build" >/dev/null
status=0
"$driver" "$dir/build" >"$dir/out" 2>&1 || status=$?
actual="$(grep '^===' "$dir/out"; echo "exit status: $status")"
if ! check_golden "$actual" "$golden"; then
    echo "driver output:"; cat "$dir/out"
    exit 1
fi
echo "reruns as expected"
