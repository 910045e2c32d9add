#!/usr/bin/env bash
# Runs the fuzzer for a bounded time on a working copy of the corpus in tests/fuzz/corpus:
#   run.sh FUZZ_CORE SECONDS [JOBS [MERGE_INTO]]
# Fails when it found an input that breaks a promise (kept as crash-* in the
# working directory) or when any sanitizer spoke. MERGE_INTO receives the
# inputs that add coverage.
set -euo pipefail
binary=$1 seconds=$2 jobs=${3:-1} merge_into=${4:-}
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
work=$(dirname "$binary")/fuzz-work
rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
cp "$seeds"/* "$work/corpus/" 2>/dev/null || true

options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1
         -artifact_prefix="$work/artifacts/")
[ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
status=0
"$binary" "${options[@]}" "$work/corpus" 2>"$work/log" || status=$?
grep -E '^(stat::|#[0-9]+:? )' "$work/log" | tail -n 6 || true
if [ "$status" -ne 0 ] || ls "$work/artifacts"/* >/dev/null 2>&1; then
    tail -n 120 "$work/log"
    echo "fuzzer: an input broke a promise; reproduce with: $binary $work/artifacts/<file>" >&2
    exit 1
fi
if [ -n "$merge_into" ]; then
    "$binary" -merge=1 "$merge_into" "$work/corpus" 2>>"$work/log"
    echo "corpus: $(ls "$merge_into" | wc -l) inputs in $merge_into"
fi
