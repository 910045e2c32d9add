#!/bin/bash
# The key wait: it ends on a key and leaves that key unread for the next
# program; keys typed before it began stay queued and do not end it; Ctrl+C
# and Ctrl+Z are ordinary keys there, and SIGINT and SIGQUIT do not end the
# launcher.
source "$(dirname "$0")/lib.sh" "$1"

# Still in its wait after a while: nothing started, nothing ended. With keys
# queued the wait wakes every 20 ms to count them, so a single look at its
# state can catch it awake: look again until it is seen asleep.
still_waiting() {
    local until=$((SECONDS + 2))
    while [ "$SECONDS" -lt "$until" ]; do
        launcher_running && [ ! -e "$WORK/child/argv" ] || return 1
        sleep 0.1
    done
    wait_until 5 launcher_waiting
}

# A command interpreter that reads nothing: the key is left for pane.sh.
start_pane 80 24 COMSPEC=/bin/true NEXT_BYTE=1
wait_for_key_wait
send_keys k
wait_for_end
check "a key ends the wait; status 0" test "$(exit_status)" = 0
check "the key is still there for the next program" test "$(cat "$WORK/next_byte")" = 6b

# Typed before the launcher started: queued, and shown by the terminal's echo.
start_pane 80 24 WAIT_FOR=go NEXT_BYTE=1
wait_until 5 test -e "$WORK/stty.before"
send_keys ab
wait_until 5 screen_has ab
touch "$WORK/go"
wait_for_key_wait
check "keys typed before the wait do not end it" still_waiting
send_keys c
wait_for_end
check "a key typed after them ends it; status 0" test "$(exit_status)" = 0
check "the child reads the earliest key first" test "$(cat "$WORK/child/first_byte")" = 61
check "the next one is still queued after it" test "$(cat "$WORK/next_byte")" = 62
check "with it queued, the launcher still found the cursor where the child left it" cursor_row 6

start_pane 80 24
wait_for_key_wait
pid=$(launcher_pid)
kill -INT "$pid"
kill -QUIT "$pid"
check "SIGINT and SIGQUIT during the wait are swallowed" still_waiting
send_keys C-c
wait_for_end
check "Ctrl+C ends the wait and does not kill the launcher: status 0" test "$(exit_status)" = 0
check "Ctrl+C (03h) stays queued for the child" test "$(cat "$WORK/child/first_byte")" = 03
check "terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"

# Ctrl+Z is a key like any other there too: it does not stop the launcher.
start_pane 80 24
wait_for_key_wait
send_keys C-z
wait_for_end
check "Ctrl+Z ends the wait, status 0" test "$(exit_status)" = 0
check "Ctrl+Z (1Ah) stays queued for the child" test "$(cat "$WORK/child/first_byte")" = 1a
finish
