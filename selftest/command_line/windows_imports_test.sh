#!/usr/bin/env bash
# The Windows programs load no SHELL32, USER32 nor GDI32: a console process with USER32 in
# it is not sent logoff and shutdown events, so its handler for them would never run. Reads
# each program's import table with the cross toolchain's objdump; a table that cannot be
# read fails the test, as does one that names none of the system's libraries.
# Usage: windows_imports_test.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump="$1"
shift
status=0
for program in "$@"; do
    if ! dump="$("$objdump" -p "$program")"; then
        echo "FAIL: $objdump could not read $program"
        status=1
        continue
    fi
    libraries="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")"
    if ! grep -qix 'kernel32\.dll' <<<"$libraries"; then
        echo "FAIL: no import table with KERNEL32.dll found in $program"
        status=1
        continue
    fi
    if forbidden="$(grep -iE '^(shell32|user32|gdi32)\.dll$' <<<"$libraries")"; then
        echo "FAIL: $program imports" $forbidden
        status=1
        continue
    fi
    echo "ok: $(basename "$program") imports" $libraries
done
exit "$status"
