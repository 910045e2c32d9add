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
wait_until 10 holding || { fail "the tool was not started"; finish; }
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

# A tool that leaves the cursor on the last row (25, the function-key row) of
# a 25-row terminal: one line end scrolls rows 1 to 24, its text included,
# and row 25 stays.
start_pane 80 25 TV1PATCH_LINES=20
wait_for_key_wait
send_keys z
wait_for_end
scrolled_as_dos_scrolls() {
    local expected
    expected=$(
        printf '%s\n' "---------------------------------" "" "Sending data to tvpatch...Done!" \
            "tv1patch: patching tvhe.pat"
        for n in $(seq 1 19); do echo "line $n"; done
        echo
        echo "line 20"
    )
    [ "$(screen)" = "$expected" ]
}
check "last row: rows 1 to 24 scrolled up by one, row 25 kept" scrolled_as_dos_scrolls
check "last row: the cursor at the start of row 24" cursor_at 24 1
check "last row: status 0" test "$(exit_status)" = 0

# On a 50-row terminal the screen has 50 rows: row 25 is not the last, and
# nothing scrolls.
start_pane 80 50 TV1PATCH_LINES=20
wait_for_key_wait
send_keys z
wait_for_end
check "50 rows: the banner stays on row 1" test "$(screen_row 1)" = "Tamsin Vell and the Hollow Engine"
check "50 rows: the tool's last line stays on row 25" test "$(screen_row 25)" = "line 20"
check "50 rows: the cursor stays behind it" cursor_at 25 8
finish
