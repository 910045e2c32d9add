#!/usr/bin/env bash
# Builds everything and runs every test, in two halves side by side: the main
# suite in build/ (unit tests on the model, the native build in tmux,
# TAMSVELL.COM in DOSBox and on FreeDOS, the set-up, the distribution) and,
# with tests/sanitized.sh, the unit and terminal tests again under the
# sanitizers with a bounded fuzz run (build-asan/). Installs what it needs
# first.
#   ./test.sh [CTEST ARGUMENTS]    for example -L terminal, -R Banner
#   JOBS=4 ./test.sh               at most 4 compilers or tests at once in
#                                  all (unless told, each half runs one a
#                                  core)
# The arguments go to both halves; a half with no test they select says so.
# Each line is marked with its half, and a line after every 10 s of quiet
# says what is still running.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
if ! [[ ${JOBS:-1} =~ ^[1-9][0-9]*$ ]]; then
    echo "./test.sh: JOBS is \`$JOBS'; it wants a number of jobs, such as JOBS=4" >&2
    exit 2
fi
# Unless told, each half takes one job a core (the sanitizer half's tests a
# third of that: they are short, and the DOS cases keep time). JOBS=N is the
# machine's share for both together: a third for the sanitizer half, the rest
# for the main suite; with one job the halves run one after the other.
if [ -n "${JOBS:-}" ]; then
    asan_jobs=$((JOBS / 3)); [ "$asan_jobs" -ge 1 ] || asan_jobs=1
    main_jobs=$((JOBS - asan_jobs)); [ "$main_jobs" -ge 1 ] || main_jobs=1
    asan_test_jobs=$asan_jobs
    one_after_the_other=$((JOBS == 1))
else
    main_jobs=$(nproc) asan_jobs=$(nproc) asan_test_jobs=$((($(nproc) + 2) / 3))
    one_after_the_other=0
fi

state=$(mktemp -d)
halves=()
stop_halves() {
    local pid
    for pid in "${halves[@]}"; do
        kill -TERM -- "-$pid" 2>/dev/null || true
    done
    rm -rf "$state"
}
trap stop_halves EXIT
stopped() {
    echo "./test.sh: stopped; both halves are ended" >&2
    exit "$1"
}
trap 'stopped 130' INT
trap 'stopped 143' TERM
trap 'stopped 129' HUP

main_half() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$main_jobs"
    local selected
    selected=$(cd build && ctest -N "$@" | sed -n 's/^Total Tests: //p')
    if [ "${selected:-0}" -eq 0 ]; then
        echo "main build: no test here matches \`$*\` (labels here:" \
            "$(cd build && ctest --print-labels | sed -n 's/^  //p' | tr '\n' ' ')and the unlabelled unit tests)"
        touch "$state/main.none"
        return 0
    fi
    local start=$SECONDS
    # JOBS reaches the tests that run several sessions of their own (the
    # stack's use) as this half's share.
    (cd build && JOBS=$main_jobs ctest --output-on-failure -j"$main_jobs" "$@")
    echo $((SECONDS - start)) > "$state/main.ctest"
}

# What is still at work, for the line after a quiet spell; a half is testing
# from its ctest's first line on.
testing=" "
still_running() {
    local running=() half fuzz_log=build-asan/tests/fuzz/fuzz-work/log
    for half in main asan; do
        [ -e "$state/$half.done" ] && continue
        if [[ $testing == *" $half "* ]]; then running+=("$half (testing)")
        elif [ "$half" = asan ] && [ "$one_after_the_other" -eq 1 ]; then running+=("asan (after main)")
        else running+=("$half (building)"); fi
    done
    local line="[test.sh] $((SECONDS - started)) s, still running: $(IFS=,; echo "${running[*]}" | sed 's/,/, /g')"
    if [[ $testing == *" asan "* ]] && [ ! -e "$state/asan.done" ] &&
        [ -n "$(find "$fuzz_log" -newermt '15 seconds ago' 2>/dev/null)" ]; then
        line+="; the fuzzer at $(grep -E '^#[0-9]+' "$fuzz_log" | tail -n 1 | tr -s ' \t' ' ' | sed 's/ \(lim\|rss\|L\|MS\): .*//')"
    fi
    echo "$line"
}

# Passes the halves' lines on whole, and speaks up when they are quiet.
relay() {
    local line= part
    while :; do
        if IFS= read -r -t 10 part; then
            line+=$part
            case $line in
                "["*"] Test project "*) testing+="$(expr "$line" : '\[\([a-z]*\)\]') " ;;
                "["*"] "*"% tests passed, "*" tests failed out of "*)
                    printf '%s\n' "$line" | sed -n 's/.* \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' |
                        awk '{ print $2 - $1, $1 }' >>"$state/counts" ;;
            esac
            printf '%s\n' "$line"
            line=
        elif [ $? -gt 128 ]; then
            line+=$part
            still_running
        else
            [ -z "$line$part" ] || printf '%s\n' "$line$part"
            return 0
        fi
    done
}

started=$SECONDS
mkfifo "$state/lines"
relay <"$state/lines" &
relay_pid=$!
exec 3>"$state/lines"

# Each half in a process group of its own, so that stopping it stops every
# test it runs.
set -m
( set -o pipefail
  main_half "$@" 2>&1 </dev/null | sed -u 's/^/[main] /'
  status=$?; touch "$state/main.done"; exit $status ) >&3 &
halves+=($!)
( set -o pipefail
  [ "$one_after_the_other" -eq 0 ] || while [ ! -e "$state/main.done" ]; do sleep 1; done
  JOBS=$asan_jobs SANITIZED_JOBS=$asan_test_jobs SANITIZED_NONE_FILE=$state/asan.none \
      tests/sanitized.sh "$@" 2>&1 </dev/null | sed -u 's/^/[asan] /'
  status=$?; touch "$state/asan.done"; exit $status ) >&3 &
halves+=($!)
set +m
main_status=0 asan_status=0
wait "${halves[0]}" || main_status=$?
wait "${halves[1]}" || asan_status=$?
halves=()
exec 3>&-
wait "$relay_pid" || true

took=$((SECONDS - started))
# One closing line for both halves, in the form any reader of results knows.
awk '{ passed += $1; failed += $2 } END { printf "./test.sh: %d passed, %d failed\n", passed, failed }' \
    "$state/counts" 2>/dev/null || true
failed=()
[ "$main_status" -eq 0 ] || failed+=("the main suite (build/, lines [main])")
[ "$asan_status" -eq 0 ] || failed+=("the sanitizer half (build-asan/, lines [asan])")
if [ ${#failed[@]} -ne 0 ]; then
    printf './test.sh: FAILED after %d s: %s\n' "$took" "$(IFS=';'; echo "${failed[*]}" | sed 's/;/ and /g')" >&2
    exit 1
fi
if [ -e "$state/main.none" ] && [ -e "$state/asan.none" ]; then
    echo "./test.sh: no test in either build matches \`$*\`" >&2
    exit 1
fi
if [ -e "$state/main.ctest" ]; then
    echo "./test.sh: all passed in $took s (the main suite's ctest $(cat "$state/main.ctest") s)"
else
    echo "./test.sh: all passed in $took s"
fi
