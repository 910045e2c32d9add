#!/usr/bin/env bash
# Builds the native launcher and runs it in this terminal: ./run.sh [arguments]
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tamsvell >/dev/null
exec build/platform/host/tamsvell "$@"
