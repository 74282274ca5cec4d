#!/usr/bin/env bash
# The Windows build's colours in a real terminal. Wine gives a program started in a
# terminal a console and shows the console's text attributes as escape sequences, which
# tmux keeps in its screen: the console kind of the colour output, seen from outside.
# Usage: wine_terminal_test.sh PROBE.exe WINE_RUNNER
set -euo pipefail
probe="$1"
wine_run="$2"
dir="$(mktemp -d)"
# shellcheck source=selftest/support/terminal_pane.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/terminal_pane.sh"
cleanup() {
    end_terminal_panes "$dir"
    rm -rf "$dir"
}
trap cleanup EXIT

if ! screen="$(screen_of_command "$dir" 120 "'$wine_run' '$probe'")"; then
    printf '%s\n' "$screen"
    exit 1
fi

# Each word in its colour; bright red (red with the intensity bit) shows as 91.
expected=$'terminal: yes\n\e[31mw1\e[32mw2\e[33mw3\e[36mw6\e[91mw9\n\e[39m'
actual="$screen"
if [ "$actual" != "$expected" ]; then
    echo "expected:"; printf '%s' "$expected" | cat -v; echo
    echo "actual:"; printf '%s' "$screen" | cat -v; echo
    exit 1
fi
echo "colours shown as expected"
