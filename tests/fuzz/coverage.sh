#!/usr/bin/env bash
# The core's line and branch coverage from the corpus in tests/fuzz/corpus (and any further
# corpus folders given), in build-coverage/: a summary here, the annotated
# sources in build-coverage/coverage/index.html.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-deps.sh test
build=build-coverage
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAMSVELL_FUZZ=ON -DTAMSVELL_COVERAGE=ON >/dev/null
cmake --build "$build" --target fuzz_core -j"$(nproc)"
binary=$build/tests/fuzz/fuzz_core
rm -f "$build"/*.profraw
LLVM_PROFILE_FILE="$PWD/$build/run-%p.profraw" "$binary" -runs=0 tests/fuzz/corpus "$@" 2>"$build/coverage-run.log"
llvm-profdata merge -sparse "$build"/*.profraw -o "$build/core.profdata"
sources=(launcher console)
llvm-cov show "$binary" -instr-profile="$build/core.profdata" -format=html -show-branches=count \
    -output-dir="$build/coverage" "${sources[@]}"
llvm-cov report "$binary" -instr-profile="$build/core.profdata" "${sources[@]}"
