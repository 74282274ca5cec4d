#!/usr/bin/env bash
# The Windows build in a real console: Wine gives a program started in a terminal a console
# of its own, whose host turns text attributes into escape sequences and moves the cursor
# and sets the title around them. The case runs in a tmux pane, which plays the terminal:
# it interprets the cursor moves and the title, so its screen (`capture-pane -e`) holds only
# the text and its colours. That screen, up to the marker the pane prints when the case is
# over, is compared with the case's golden file after this normalising, all of it for
# values that change from run to run:
#   - "finished in 0.01s"            -> "finished in <time>"
#   - "thread 'NAME' (1234) panicked" -> "thread 'NAME' (<tid>) panicked"
# and, in a build whose compiler places checks elsewhere than GCC (PINNED_CHECK_POSITIONS=0),
# every "FILE.cpp:LINE:COLUMN" -> "FILE.cpp:<line>:<column>" on both sides.
#
# Cases (see the golden files in selftest/golden/wine_console/):
#   pretty_auto_console  --color auto on the console: colours, pretty report
#   terse_auto_console   the same, terse report
#   pretty_auto_pipe     --color auto with standard output a pipe: no colour, although
#                        TERM names a description
#   no_color_auto        NO_COLOR set: --color auto gives no colour
#   no_color_always      NO_COLOR set: --color always still colours
#   ctrl_c, ctrl_break   the suite, two tools hanging (deaf to the event themselves) and two
#                        homes in place, gets the event from its console: the tools end, the
#                        homes go, the suite ends with STATUS_CONTROL_C_EXIT
# The colour cases run the fixture suite and the event cases the suite, each through
# console_scene.exe, which reports the exit status and whether the console's modes and text
# attribute are what they were before the run.
#
# Usage: wine_console_test.sh CASE WINE_RUNNER SCENE.exe FIXTURE.exe SUITE.exe RECORD_TOOL.exe
set -euo pipefail
case_name="$1" wine_run="$2" scene="$3" fixture="$4" suite="$5" record_tool="$6"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
golden="$here/../golden/wine_console/$case_name.txt"
# shellcheck source=selftest/ci_scripts/golden.sh
source "$here/../ci_scripts/golden.sh"
# shellcheck source=selftest/support/terminal_pane.sh
source "$here/../support/terminal_pane.sh"

dir="$(mktemp -d)"
cleanup() {
    end_terminal_panes "$dir"
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir "$dir/temp" "$dir/records"

# A host path as Windows programs under Wine name it (drive Z: is the host's root).
windows_path() {
    local path="${1//\//\\}"
    printf 'Z:%s' "$path"
}

# The fixture's tests whose outcomes are ok, FAILED and ignored, in a fixed order.
fixture_run=("$fixture" --test-threads 1 outcome::passes outcome::fails_check ignored::)
# Wine's console, not a terminal description, must colour: no TERM for the Windows program.
clean_env=(env -u TERM -u TERMINFO -u TERMINFO_DIRS -u NO_COLOR -u MSYSCON)
events_env=(SCENE_TEMP="$(windows_path "$dir/temp")"
    EXIT_CLEANUP_RECORDS="$(windows_path "$dir/records")"
    BUILD_EXE_zorbel="$(windows_path "$record_tool")"
    EXIT_CLEANUP_TOOL=hang-through-console-events)
case "$case_name" in
    pretty_auto_console) command=("${clean_env[@]}" "$wine_run" "$scene" run "${fixture_run[@]}"
        --color auto) ;;
    terse_auto_console) command=("${clean_env[@]}" "$wine_run" "$scene" run "${fixture_run[@]}"
        --color auto --format terse) ;;
    # A terminal description at hand, so that output wrongly taken for a terminal's would
    # carry its colour sequences into the pipe.
    pretty_auto_pipe) command=("${clean_env[@]}" TERM=xterm "$wine_run"
        "${fixture_run[@]}" --color auto) ;;
    no_color_auto) command=("${clean_env[@]}" NO_COLOR=1 "$wine_run" "$scene" run
        "${fixture_run[@]}" --color auto) ;;
    no_color_always) command=("${clean_env[@]}" NO_COLOR=1 "$wine_run" "$scene" run
        "${fixture_run[@]}" --color always) ;;
    ctrl_c | ctrl_break) command=("${clean_env[@]}" "${events_env[@]}" "$wine_run" "$scene"
        "${case_name/_/-}" 1 "$suite" --test-threads 2) ;;
    *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
line="$(printf '%q ' "${command[@]}")"
[ "$case_name" = pretty_auto_pipe ] && line="$line | cat"

# console_scene.exe bounds its own waits to about two and a half minutes in all; the case
# gets three, well inside CTest's limit for the test, so this script always cleans up.
if ! screen="$(screen_of_command "$dir" 180 "$line")"; then
    printf '%s\n' "$screen"
    exit 1
fi

actual="$(printf '%s' "$screen" |
    sed -E -e 's/finished in [0-9]+\.[0-9]+s/finished in <time>/' \
        -e "s/^(thread '[^']*') \([0-9]+\) panicked/\1 (<tid>) panicked/")"
# What the case leaves behind on the host: the temporary directory must be empty.
shopt -s nullglob dotglob
leftovers=("$dir/temp"/*)
actual="$actual"$'\n'"host: entries left in the temporary directory: ${#leftovers[@]}"
# The golden files pin GCC's check positions; a build by another compiler (Clang places a
# check at the end of its macro) compares them masked, as the project's C++ tests do.
if [ "${PINNED_CHECK_POSITIONS:-1}" = 0 ]; then
    mask_positions() { sed -E 's/([A-Za-z0-9_.\\/-]+\.[ch]pp):[0-9]+:[0-9]+/\1:<line>:<column>/g'; }
    mask_positions <"$golden" >"$dir/golden-masked.txt"
    golden="$dir/golden-masked.txt"
    actual="$(printf '%s' "$actual" | mask_positions)"
fi
check_golden "$(printf '%s' "$actual" | cat -v)" "$golden"
