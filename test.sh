#!/usr/bin/env bash
# Builds everything and runs every test: unit tests on the model, the native
# build in tmux, and TAMSVELL.COM in DOSBox; then the unit and terminal tests
# again under the sanitizers, with a bounded fuzz run (build-asan/). Installs
# what it needs first.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)" "$@")
tests/sanitized.sh "$@"
