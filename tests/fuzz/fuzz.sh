#!/usr/bin/env bash
# A longer fuzz run on every core (JOBS=N: on N), its new inputs merged into the corpus in
# tests/fuzz/corpus (commit them when they are worth keeping):
#   tests/fuzz/fuzz.sh [MINUTES]    (default 30)
set -euo pipefail
cd "$(dirname "$0")/../.."
minutes=${1:-30}
tools/install-deps.sh test
if ! [[ ${JOBS:-1} =~ ^[1-9][0-9]*$ ]]; then
    echo "tests/fuzz/fuzz.sh: JOBS is \`$JOBS'; it wants a number of jobs, such as JOBS=4" >&2
    exit 2
fi
jobs=${JOBS:-$(nproc)}
JOBS=$jobs SANITIZED_BUILD_ONLY=1 tests/sanitized.sh
tests/fuzz/run.sh build-asan/tests/fuzz/fuzz_core $((minutes * 60)) "$jobs" tests/fuzz/corpus
