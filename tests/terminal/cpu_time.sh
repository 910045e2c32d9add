#!/bin/bash
# CPU time the launcher uses during a 5-second key wait: with an empty input
# queue (blocked in poll) and with a key queued before the wait (looking at
# the queue a few times a second). Prints both figures.
source "$(dirname "$0")/lib.sh" "$1"

# Nanoseconds the process has run on a processor.
cpu_ns() { cut -d' ' -f1 "/proc/$(launcher_pid)/schedstat"; }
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

tmux_ kill-server 2>/dev/null || true
rm -rf "$WORK"/{finished,status,pid,stty.*,go} "$WORK/child"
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
