# shellcheck shell=bash
# Sourced by the tests that run a program in a real terminal: a tmux pane plays the
# terminal, with a server of its own whose socket is in the test's directory. The pane
# interprets cursor moves and titles, so its screen holds only the text and its colours.
#
# screen_of_command DIR SECONDS LINE: runs the shell command line LINE in a new pane and
# prints the pane's screen (colours as escape sequences, history included) up to a marker
# printed when LINE is over. Fails, printing the screen so far made visible, when LINE has
# not ended within SECONDS.
# end_terminal_panes DIR: ends the server and what runs in its panes; call it on exit.
screen_of_command() {
    local dir="$1" seconds="$2" line="$3" screen=""
    local deadline=$((SECONDS + seconds))
    # The pane stays open after the line so its screen can still be read.
    tmux -S "$dir/tmux.sock" new-session -d -x 160 -y 60 "$line; echo __done__; sleep 600"
    while ((SECONDS < deadline)); do
        screen="$(tmux -S "$dir/tmux.sock" capture-pane -p -e -S - -E -)"
        case "$screen" in *__done__*)
            printf '%s' "${screen%%__done__*}"
            return 0 ;;
        esac
        sleep 0.1
    done
    echo "the command did not end within $seconds seconds; screen so far:"
    printf '%s\n' "$screen" | cat -v
    return 1
}

end_terminal_panes() {
    tmux -S "$1/tmux.sock" kill-server 2>/dev/null || true
}
