#!/usr/bin/env bash
# Installs the Debian packages the build (and, with "test", the tests) need,
# when they are missing. apt-get runs as root: directly, or through sudo; with
# neither, the one line to run as root is printed and nothing else is done.
set -euo pipefail

packages=(g++ cmake make binutils python3)
if [ "${1:-}" = test ]; then
  # GoogleTest; DOSBox under Xvfb, driven by xdotool and captured by
  # ImageMagick; tmux for the native build; FreeDOS under QEMU on an image
  # made with mtools; zip for the DOS ZIP; man-db to render the manual page.
  packages+=(libgtest-dev dosbox xvfb xdotool x11-utils imagemagick tmux
             qemu-system-x86 mtools zip man-db)
  packages+=(clang libclang-rt-14-dev llvm)  # the sanitizer build, the fuzzer, its coverage report
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

install=(apt-get install -y --no-install-recommends "${missing[@]}")
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "run as root: apt-get update && ${install[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi

# apt's own output stays visible: a first install downloads a few hundred MB.
echo "installing Debian packages: ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}"
