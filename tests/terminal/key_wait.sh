#!/bin/bash
# The key wait: it ends on a key and leaves that key unread for the next
# program; keys typed before it began stay queued and do not end it; control
# keys are ordinary keys there, and SIGINT and SIGQUIT do not end the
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
send_keys k
wait_for_end
check "after them a key ends the wait, status 0" test "$(exit_status)" = 0

# Control keys are keys like any other there: none is a signal (Ctrl+C,
# Ctrl+\, Ctrl+Z) or flow control (Ctrl+S, Ctrl+Q) to the terminal. Each ends
# the wait, the tool reads it first, the terminal shows what the tool writes
# (Ctrl+S has frozen nothing), and the user's settings come back.
tool_line_shown() { [ "$(screen_row 5)" = "tv1patch: patching tvhe.pat" ]; }
while read -r key byte; do
    start_pane 80 24
    wait_for_key_wait
    send_keys "$key"
    if ! wait_until 10 pane_finished; then
        fail "$key ends the wait"
        continue
    fi
    check "$key ends the wait, status 0" test "$(exit_status)" = 0
    check "$key ($byte) is the tool's first byte" test "$(cat "$WORK/child/first_byte")" = "$byte"
    check "$key: the tool's output is on the screen" tool_line_shown
    check "$key: terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"
done <<'KEYS'
C-c 03
C-z 1a
C-\ 1c
C-s 13
C-q 11
KEYS

# Typed while the launcher reads the terminal's answer to its cursor question
# at the start, before the wait: such a key is neither a signal nor flow
# control either, but queued like a key typed before the wait, which it does
# not end; the tool reads it first. (pty_session.py types it in front of the
# answer.)
while read -r key byte; do
    session "query-$key" <<STEPS
next-answer \x$byte
expect Done!
blocked
send k
STEPS
    check "$key during the cursor question's answer: status 0" test "$(session_status "query-$key")" = "exit 0"
    check "$key during the cursor question's answer: the tool's first byte" \
        test "$(cat "$WORK/child/first_byte" 2>/dev/null)" = "$byte"
done <<'KEYS'
C-c 03
C-\ 1c
C-z 1a
C-s 13
KEYS
finish
