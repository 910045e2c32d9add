#!/usr/bin/env bash
# Builds the native launcher and runs it in this terminal: ./run.sh [arguments]
# JOBS=N: at most N compilers at once (one a core unless told).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
if ! [[ ${JOBS:-1} =~ ^[1-9][0-9]*$ ]]; then
    echo "./run.sh: JOBS is \`$JOBS'; it wants a number of jobs, such as JOBS=4" >&2
    exit 2
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" --target tamsvell >/dev/null
exec build/platform/host/tamsvell "$@"
