#!/usr/bin/env bash
# Installs the Debian packages the build (and, with "test", the tests) need,
# when they are missing. Needs root for apt-get.
set -euo pipefail

packages=(g++ cmake make binutils python3)
if [ "${1:-}" = test ]; then
  packages+=(libgtest-dev dosbox xvfb xdotool x11-utils imagemagick tmux python3)
  packages+=(clang libclang-rt-14-dev llvm)  # the sanitizer build, the fuzzer, its coverage report
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
