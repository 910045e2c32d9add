#!/usr/bin/env bash
# The model's tests and the native build under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, in build-asan/), with the fuzzer's
# bounded run. Every report goes to build-asan/sanitizer-reports/, and any
# report there fails the run, also one from a process whose status nobody
# looked at.
#   tests/sanitized.sh [CTEST ARGUMENTS]
# Arguments go to ctest; where they select none of this build's tests, a
# line says so and nothing runs. SANITIZED_BUILD_ONLY=1 only builds;
# FUZZ_SECONDS (default 30) is the fuzz run's length; JOBS the compilers
# and tests at once (default: one a core), SANITIZED_JOBS the tests alone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
if ! [[ ${JOBS:-1} =~ ^[1-9][0-9]*$ ]]; then
    echo "tests/sanitized.sh: JOBS is \`$JOBS'; it wants a number of jobs, such as JOBS=4" >&2
    exit 2
fi
jobs=${JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAMSVELL_SANITIZE=ON -DTAMSVELL_FUZZ=ON -DFUZZ_SECONDS="${FUZZ_SECONDS:-30}" >/dev/null
cmake --build "$build" -j"$jobs"
[ -n "${SANITIZED_BUILD_ONLY:-}" ] && exit 0

# ctest says "No tests were found!!!" for a label only the main build has.
selected=$(cd "$build" && ctest -N "$@" | sed -n 's/^Total Tests: //p')
if [ "${selected:-0}" -eq 0 ]; then
    echo "sanitizer build: no test here matches \`$*\` (labels here:" \
        "$(cd "$build" && ctest --print-labels | sed -n 's/^  //p' | tr '\n' ' ')and the unlabelled unit tests)"
    [ -n "${SANITIZED_NONE_FILE:-}" ] && touch "$SANITIZED_NONE_FILE"
    exit 0
fi

reports=$PWD/$build/sanitizer-reports
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS=log_path=$reports/asan:detect_leaks=1
export UBSAN_OPTIONS=log_path=$reports/ubsan:print_stacktrace=1
status=0
(cd "$build" && ctest --output-on-failure -j"${SANITIZED_JOBS:-$jobs}" "$@") || status=$?
if compgen -G "$reports/*" >/dev/null; then
    echo "sanitizer reports:" >&2
    cat "$reports"/* >&2
    exit 1
fi
exit "$status"
