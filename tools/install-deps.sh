#!/usr/bin/env bash
# Installs the Debian packages the build (and, with "test", the tests) need,
# when they are missing. apt-get runs as root: directly, or through sudo
# where sudo allows it without asking (sudo -n). Otherwise nothing is done
# and the one line to run as root is printed, for every package the tests
# need, so that one trip as root serves both ./run.sh and ./test.sh.
set -euo pipefail

build_packages=(g++ cmake make binutils python3)
# GoogleTest; DOSBox under Xvfb, driven by xdotool and captured by
# ImageMagick; tmux for the native build; FreeDOS under QEMU on an image
# made with mtools; zip for the DOS ZIP; man-db to render the manual page;
# Unicorn to run the DOS image's interrupt stubs.
test_packages=(libgtest-dev dosbox xvfb xdotool x11-utils imagemagick tmux
               qemu-system-x86 mtools zip man-db python3-unicorn)
test_packages+=(clang libclang-rt-14-dev llvm)  # the sanitizer build, the fuzzer, its coverage report
test_packages+=(clang-format-14)  # the format check: the format is version 14's

missing_of() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
    done
}
packages=("${build_packages[@]}")
[ "${1:-}" = test ] && packages+=("${test_packages[@]}")
mapfile -t missing < <(missing_of "${packages[@]}")
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    # sudo -n: a sudo that would ask for a password (or has no terminal to
    # ask on) refuses at once, and so does one that refuses this account.
    why=
    if ! command -v sudo >/dev/null; then
        why="there is no sudo"
    elif ! sudo -n true 2>/dev/null; then
        why="sudo does not allow it without a password"
    fi
    if [ -n "$why" ]; then
        mapfile -t all < <(missing_of "${build_packages[@]}" "${test_packages[@]}")
        # No single quote in it, so that su -c '...' takes it as it is.
        line="apt-get update && apt-get install -y --no-install-recommends ${all[*]}"
        {
            echo "tools/install-deps.sh: installing packages needs root, and $why;" \
                "run this as root, then this command again:"
            echo "run as root: $line"
            if [ "$why" = "there is no sudo" ]; then
                echo "(from this account: su -c '$line')"
            else
                echo "(from this account: su -c '$line'; or, where sudo asks for your password: sudo sh -c '$line')"
            fi
        } >&2
        exit 1
    fi
    as_root=(sudo -n)
fi

# apt's own output stays visible: a first install downloads a few hundred MB.
echo "installing Debian packages: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
