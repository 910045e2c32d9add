#!/usr/bin/env bash
# The model's tests and the native build under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, in build-asan/), with the fuzzer's
# bounded run. Every report goes to build-asan/sanitizer-reports/, and any
# report there fails the run, also one from a process whose status nobody
# looked at. Arguments go to ctest; SANITIZED_BUILD_ONLY=1 only builds.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-asan
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAMSVELL_SANITIZE=ON -DTAMSVELL_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
[ -n "${SANITIZED_BUILD_ONLY:-}" ] && exit 0

reports=$PWD/$build/sanitizer-reports
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS=log_path=$reports/asan:detect_leaks=1
export UBSAN_OPTIONS=log_path=$reports/ubsan:print_stacktrace=1
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
if compgen -G "$reports/*" >/dev/null; then
    echo "sanitizer reports:" >&2
    cat "$reports"/* >&2
    exit 1
fi
exit "$status"
