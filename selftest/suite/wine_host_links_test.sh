#!/usr/bin/env bash
# A home removed by the Windows build under Wine, with links of the host's in it that lead
# to a directory out of the home, at the top and deeper down. Wine shows such a link as a
# reparse point only in a directory's listing, and follows it when it is opened; the
# removal must still never descend through one. What they point to stays, whole; the rest
# of the home goes. (A link of the host's to a file Wine shows as a plain file, and
# deleting it deletes its target: nothing a Windows program sees tells it apart.)
# Usage: wine_host_links_test.sh WINE_RUNNER REMOVAL_PROBE.exe
set -euo pipefail
wine_run="$1"
probe="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home/sub/deeper" "$dir/outside/inner"
echo keep >"$dir/outside/file"
echo keep >"$dir/outside/inner/file"
echo x >"$dir/home/plain"
echo x >"$dir/home/sub/deeper/plain"
ln -s "$dir/outside" "$dir/home/link"
ln -s "$dir/outside" "$dir/home/sub/deeper/link"

"$wine_run" "$probe" "Z:${dir//\//\\}\\home" || true

status=0
expected_outside=$'outside\noutside/file\noutside/inner\noutside/inner/file'
actual_outside="$(cd "$dir" && find outside | sort)"
if [ "$actual_outside" != "$expected_outside" ] ||
    [ "$(cat "$dir/outside/file" "$dir/outside/inner/file")" != $'keep\nkeep' ]; then
    echo "FAIL: what the links point to was changed; left outside the home:"
    (cd "$dir" && find outside | sort)
    status=1
fi
# Wine cannot delete a link to a directory of the host (its removal follows it), so those
# may stay; nothing else of the home may.
if remains="$(cd "$dir" && find home ! -type l ! -type d | sort)" && [ -n "$remains" ]; then
    echo "FAIL: the removal left files in the home:"
    echo "$remains"
    status=1
fi
exit "$status"
