#!/usr/bin/env bash
# Installs from Debian's packages everything the project's scripts and tests call, then
# checks that each of those commands is there and comes from the package named for it.
#
#   setup.sh          everything: the Linux, Windows (Wine) and sanitizer builds and tests
#   setup.sh suite    only what building and running the suite against the stand-in needs
set -euo pipefail
profile="${1:-all}"

# Each command a script or test of the project calls, and the package whose file it
# resolves to (`dpkg -S "$(readlink -f "$(command -v CMD)")"`).
suite_commands=(
    "bash bash"
    "env coreutils"
    "dirname coreutils"
    "id coreutils"
    "dpkg-query dpkg"
    "apt-get apt"
    "grep grep"
    "readlink coreutils"
    "cmake cmake"
    "ninja ninja-build"
    "c++ g++-12"
    "cc gcc-12"
    "g++ g++-12"
    "gcc gcc-12"
)
test_commands=(
    "ctest cmake"
    "sh dash"
    "mkdir coreutils"
    "mktemp coreutils"
    "rm coreutils"
    "seq coreutils"
    "sleep coreutils"
    "cat coreutils"
    "ln coreutils"
    "chmod coreutils"
    "head coreutils"
    "cut coreutils"
    "sort coreutils"
    "nproc coreutils"
    "mawk mawk"
    "cp coreutils"
    "touch coreutils"
    "paste coreutils"
    "find findutils"
    "sed sed"
    "flock util-linux"
    "setsid util-linux"
    "nice coreutils"
    "tr coreutils"
    "unshare util-linux"
    "clang-16 clang-16"
    "clang++-16 clang-16"
    "x86_64-w64-mingw32-gcc-posix gcc-mingw-w64-x86-64-posix"
    "x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix"
    "x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64"
    "x86_64-w64-mingw32-objdump binutils-mingw-w64-x86-64"
    # The linker of the Clang build with PDBs (lld 14 rejects Clang 16's objects).
    "ld.lld-16 lld-16"
    "wine wine"
    "wineboot wine"
    "wineserver libwine"
    "tmux tmux"
    "xmllint libxml2-utils"
    # By path: the JUnit read-back test runs the Python CMake finds, and the package must be
    # there even when another python3 (pyenv, a virtualenv) comes first on PATH.
    "/usr/bin/python3 python3.11-minimal"
    "od coreutils"
    "wc coreutils"
    "tail coreutils"
    "basename coreutils"
    "addr2line binutils-x86-64-linux-gnu"
    "comm coreutils"
    "uniq coreutils"
    "bazel bazel-bootstrap"
)
# What setup installs. Beside the packages of the commands above: the libraries the build
# finds through CMake (GoogleTest's package brings its sources too, which the Windows build
# compiles), libxml2 (the fuzz build reads JUnit reports with it), ICU and ncurses (its
# oracles for Unicode properties and terminfo parameters), Clang's sanitizer and
# fuzzing runtimes, terminal descriptions the tests read, and the packages that put the
# compilers and Python under their usual names.
suite_packages=(
    bash coreutils dpkg apt grep cmake ninja-build g++ g++-12 gcc gcc-12
    nlohmann-json3-dev libfmt-dev libgtest-dev
)
test_packages=(
    dash util-linux findutils sed mawk
    clang-16 libclang-rt-16-dev lld-16 libxml2-dev libicu-dev libncurses-dev binutils-x86-64-linux-gnu
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 libwine
    tmux libxml2-utils python3 python3.11-minimal
    ncurses-base ncurses-term googletest
    bazel-bootstrap
)

case "$profile" in
    suite) commands=("${suite_commands[@]}"); packages=("${suite_packages[@]}") ;;
    all)
        commands=("${suite_commands[@]}" "${test_commands[@]}")
        packages=("${suite_packages[@]}" "${test_packages[@]}")
        ;;
    *) echo "usage: $0 [suite]" >&2; exit 2 ;;
esac
# Every command's package must be on the list, or the check below would ask for a package
# that setup never installs.
for row in "${commands[@]}"; do
    case " ${packages[*]} " in
        *" ${row#* } "*) ;;
        *) echo "setup: the package '${row#* }' of '${row%% *}' is not on the install list" >&2; exit 1 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
        --no-install-recommends "${missing[@]}" >/dev/null
fi

# The package that owns a file, also where the file sits under /usr on a merged-/usr
# system but the package lists it under /bin or /lib.
owner_of() {
    local file="$1" found
    for candidate in "$file" "${file#/usr}"; do
        if found="$(dpkg-query -S "$candidate" 2>/dev/null)"; then
            found="${found%%: *}"
            echo "${found%%:*}"
            return 0
        fi
    done
    return 1
}

failed=0
for row in "${commands[@]}"; do
    cmd="${row%% *}" package="${row#* }"
    if ! path="$(command -v "$cmd")"; then
        echo "setup: the command '$cmd' is missing; it comes from the Debian package '$package'" >&2
        failed=1
        continue
    fi
    resolved="$(readlink -f "$path")"
    owner="$(owner_of "$resolved")" || owner="no package"
    if [ "$owner" != "$package" ]; then
        echo "setup: the command '$cmd' is $resolved, from $owner; the project expects the" \
            "one from the Debian package '$package'" >&2
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "setup: stopped: install the packages named above" >&2
    exit 1
fi
