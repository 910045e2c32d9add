#!/usr/bin/env bash
# A longer fuzz run on every core, its new inputs merged into the corpus in tests/fuzz/corpus
# (commit them when they are worth keeping):
#   tests/fuzz/fuzz.sh [MINUTES]    (default 30)
set -euo pipefail
cd "$(dirname "$0")/../.."
minutes=${1:-30}
tools/install-deps.sh test
SANITIZED_BUILD_ONLY=1 tests/sanitized.sh
tests/fuzz/run.sh build-asan/tests/fuzz/fuzz_core $((minutes * 60)) "$(nproc)" tests/fuzz/corpus
