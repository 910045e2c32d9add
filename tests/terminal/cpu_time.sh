#!/bin/bash
# CPU time the launcher uses during a 5-second key wait: with an empty input
# queue (blocked in poll) and with a key queued before the wait (looking at
# the queue a few times a second). Prints both figures.
source "$(dirname "$0")/lib.sh" "$1"

# Nanoseconds the process has run on a processor (from the scheduler, or in
# clock ticks of user and system time where it keeps no such count).
cpu_ns() {
    local pid
    pid=$(launcher_pid)
    if [ -r "/proc/$pid/schedstat" ]; then
        cut -d' ' -f1 "/proc/$pid/schedstat"
    else
        # Fields 14 and 15 of stat; the name in field 2 has no blanks here.
        awk -v hz="$(getconf CLK_TCK)" '{ printf "%d\n", ($14 + $15) * 1000000000 / hz }' "/proc/$pid/stat"
    fi
}
measure() {  # measure LABEL LIMIT_MS
    local before after used_ms
    before=$(cpu_ns)
    sleep 5
    after=$(cpu_ns)
    used_ms=$(((after - before) / 1000000))
    echo "CPU time during a 5-second key wait, $1: ${used_ms} ms ($(((after - before) / 1000)) us)"
    check "$1: under $2 ms of CPU in 5 s" test "$used_ms" -lt "$2"
}

start_pane 80 24 COMSPEC=/bin/true
wait_for_key_wait
measure "empty queue" 20
send_keys y
wait_for_end

start_pane 80 24 COMSPEC=/bin/true WAIT_FOR=go
wait_until 5 test -e "$WORK/stty.before"
send_keys a
wait_until 5 screen_has a
touch "$WORK/go"
wait_for_key_wait
measure "a key queued before the wait" 100
send_keys y
wait_for_end
finish
