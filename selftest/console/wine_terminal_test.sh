#!/usr/bin/env bash
# The Windows build's colours in a real terminal. Wine gives a program started in a
# terminal a console and shows the console's text attributes as escape sequences, which
# tmux keeps in its screen: the console kind of the colour output, seen from outside.
# Usage: wine_terminal_test.sh PROBE.exe WINE_RUNNER
set -euo pipefail
probe="$1"
wine_run="$2"
dir="$(mktemp -d)"
socket="$dir/tmux.sock"
cleanup() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

tmux -S "$socket" new-session -d -x 120 -y 20 \
    "'$wine_run' '$probe'; echo __done__; sleep 600"
screen=""
for _ in $(seq 1 1200); do
    screen="$(tmux -S "$socket" capture-pane -p -e)"
    case "$screen" in *__done__*) break ;; esac
    sleep 0.1
done

# Each word in its colour; bright red (red with the intensity bit) shows as 91.
expected=$'terminal: yes\n\e[31mw1\e[32mw2\e[33mw3\e[36mw6\e[91mw9\n\e[39m'
actual="${screen%%__done__*}"
if [ "$actual" != "$expected" ]; then
    echo "expected:"; printf '%s' "$expected" | cat -v; echo
    echo "actual:"; printf '%s' "$screen" | cat -v; echo
    exit 1
fi
echo "colours shown as expected"
