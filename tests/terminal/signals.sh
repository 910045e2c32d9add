#!/bin/bash
# SIGTERM or SIGHUP during the key wait end the launcher, and the terminal
# is the user's again: the same settings, the cursor visible.
source "$(dirname "$0")/lib.sh" "$1"

terminal_raw() { ! stty -F "$(pane_value pane_tty)" -a | grep -qE '(^| )(icanon|echo|isig)( |$)'; }

for signal in TERM HUP; do
    tmux_ kill-server 2>/dev/null || true
    rm -rf "$WORK"/{finished,status,pid,stty.*} "$WORK/child"
    start_pane 80 24
    wait_for_key_wait
    check "SIG$signal: the terminal is raw while the launcher waits" terminal_raw
    kill "-$signal" "$(launcher_pid)"
    wait_for_end
    check "SIG$signal ends the launcher by that signal" test "$(exit_status)" = $((128 + $(kill -l "$signal")))
    check "SIG$signal: terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"
    check "SIG$signal: cursor visible again" cursor_visible
    check "SIG$signal: no child was started" test ! -e "$WORK/child/argv"
done
finish
