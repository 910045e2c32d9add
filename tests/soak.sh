#!/usr/bin/env bash
# Runs the DOS cases (labels dosbox and freedos) several times over with twice
# the usual parallelism, so that a case that leans on the host's timing shows
# up as a failure on a loaded machine. Builds first, in build/.
#   tests/soak.sh [RUNS]      3 runs unless told; JOBS as for ./test.sh
# Each run's failures are named; the last line gives the runs, the cases run,
# the failures and the time. The exit status is 1 when any case failed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "tests/soak.sh: \`$runs' is no number of runs" >&2
    exit 2
fi
if ! [[ ${JOBS:-1} =~ ^[1-9][0-9]*$ ]]; then
    echo "tests/soak.sh: JOBS is \`$JOBS'; it wants a number of jobs, such as JOBS=4" >&2
    exit 2
fi
jobs=$((2 * ${JOBS:-$(nproc)}))

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" >/dev/null

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
started=$SECONDS
cases=0
failures=0
for run in $(seq "$runs"); do
    log=$logs/run$run.log
    (cd build && ctest -j"$jobs" -L 'dosbox|freedos' --output-on-failure >"$log" 2>&1) || true
    ran=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log")
    failed=$(grep -cE '^[[:space:]]*[0-9]+ - .* \((Failed|Timeout)\)$' "$log" || true)
    if [ -z "$ran" ]; then
        echo "tests/soak.sh: run $run did not finish; its end:" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
    cases=$((cases + ran))
    failures=$((failures + failed))
    echo "run $run of $runs: $ran cases, $failed failed"
    grep -E '^[[:space:]]*[0-9]+ - .* \((Failed|Timeout)\)$' "$log" | sed 's/^[[:space:]]*/    /' || true
    if [ "$failed" -gt 0 ]; then
        cp "$log" "build/soak-run$run.log"
        echo "    (the run's output: build/soak-run$run.log)"
    fi
done
echo "soak: $runs runs of the DOS cases, $jobs at once: $cases cases, $failures failures, $((SECONDS - started)) s"
[ "$failures" -eq 0 ]
