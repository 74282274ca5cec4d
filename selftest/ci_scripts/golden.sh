# Sourced by the CI scripts' tests: compares a whole output with its golden file, or
# refreshes the file under the refresh rule every golden follows (UPDATE_GOLDEN set and
# neither empty nor 0).
# check_golden ACTUAL GOLDEN: returns 0 when they agree or the file was refreshed; otherwise
# shows both and returns 1.
check_golden() {
    local actual="$1" golden="$2"
    if [ -n "${UPDATE_GOLDEN:-}" ] && [ "${UPDATE_GOLDEN}" != 0 ]; then
        printf '%s\n' "$actual" >"$golden"
        echo "golden refreshed"
        return 0
    fi
    if [ "$actual" != "$(cat "$golden")" ]; then
        echo "expected:"; cat "$golden"; echo "actual:"; echo "$actual"
        return 1
    fi
}
