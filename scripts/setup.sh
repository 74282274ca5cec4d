#!/usr/bin/env bash
# Installs what the build needs from Debian's packages, skipping what is already there.
set -euo pipefail
packages=(
    g++ cmake ninja-build                 # the Linux build
    g++-mingw-w64-x86-64-posix wine wine64   # the Windows build and the runner for its tests
    nlohmann-json3-dev libfmt-dev googletest
    libxml2-utils python3 tmux ncurses-base ncurses-term   # tools some tests use
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi
