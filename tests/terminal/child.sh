#!/bin/bash
# The patching tool, through /bin/sh standing for \COMMAND.COM: what it was
# given (its arguments, the key that ended the wait as its first input, the
# user's own terminal settings, a visible cursor); Ctrl+C while it runs ends
# only it; afterwards the terminal is the user's and the status 0.
source "$(dirname "$0")/lib.sh" "$1"

holding() { [ -e "$WORK/child/holding" ]; }

start_pane 80 24 TV1PATCH_HOLD=1 -- -x "foo bar"
wait_for_key_wait
send_keys z
wait_until 10 holding || { fail "the tool was not started"; screen >&2; finish; }
check "the tool's arguments: the command split by the shell" \
    test "$(cat "$WORK/child/argv")" = "$(printf '%s\n' tvhe.pat-X FOO BAR)"
check "the tool reads the key that ended the wait first" test "$(cat "$WORK/child/first_byte")" = 7a
check "the tool gets the user's terminal settings" cmp -s "$WORK/stty.before" "$WORK/child/stty"
check "the cursor is visible while the tool runs" cursor_visible
check "the tool's output is on the terminal below the banner" \
    test "$(screen_row 5)" = "tv1patch: patching tvhe.pat-X FOO BAR"
check "the launcher is still there while the tool runs" launcher_running
send_keys C-c
wait_for_end
check "Ctrl+C ended the tool" test ! -e "$WORK/child/not_interrupted"
check "the launcher ends with status 0" test "$(exit_status)" = 0
check "terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"
check "cursor visible after the end" cursor_visible
check "the banner is still on the screen" test "$(screen_row 1)" = "Tamsin Vell and the Hollow Engine"
check "the cursor is on the row where the tool left it" cursor_row 6
finish
