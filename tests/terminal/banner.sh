#!/bin/bash
# The banner on the terminal, on 80 and 40 columns: the screen cleared, rows
# 1 to 4, the cursor hidden at row 5 while the launcher waits; after a key the
# banner stays, the cursor is visible again, the status is 0 and the terminal
# settings are the user's.
source "$(dirname "$0")/lib.sh" "$1"

expected_rows=("Tamsin Vell and the Hollow Engine" "---------------------------------" ""
    "Sending data to tvpatch...Done!")

banner_rows_are_right() {
    local n
    for n in 1 2 3 4; do
        [ "$(screen_row $n)" = "${expected_rows[$((n - 1))]}" ] || return 1
    done
}
rest_is_blank() { [ -z "$(screen | sed -n '5,$p' | tr -d ' \n')" ]; }

for columns in 80 40; do
    start_pane "$columns" 24 "PRELUDE=text left on the screen"
    wait_for_key_wait
    check "$columns columns: banner on rows 1-4" banner_rows_are_right
    check "$columns columns: the rest of the screen cleared" rest_is_blank
    check "$columns columns: cursor hidden during the wait" cursor_hidden
    check "$columns columns: cursor at row 5, column 1" cursor_at 5 1
    send_keys q
    wait_for_end
    check "$columns columns: exit status 0" test "$(exit_status)" = 0
    check "$columns columns: banner still there after the end" banner_rows_are_right
    check "$columns columns: the tool's output below it" test "$(screen_row 5)" = "tv1patch: patching tvhe.pat"
    check "$columns columns: cursor visible after the end" cursor_visible
    check "$columns columns: terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"
done
finish
