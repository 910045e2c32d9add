#!/bin/bash
# A terminal that does not answer the cursor question (a pty of script(1)
# with nobody behind it): the launcher does not hang on it, neither at the
# start nor after the child; it runs as usual and, after the child, leaves
# the cursor where it was (row 5, column 1) and visible.
source "$(dirname "$0")/lib.sh" "$1"

mkfifo "$WORK/keys"
mkdir -p "$WORK/child"
(
    export TAMSVELL WORK PATH="$HERE/bin:$PATH" TV1PATCH_RECORD="$WORK/child"
    unset COMSPEC
    script -qfec 'bash -c "echo \$\$ > \"\$WORK/pid\"; exec \"\$TAMSVELL\""' /dev/null \
        < "$WORK/keys" > "$WORK/terminal.out"
    echo $? > "$WORK/status"
) &
exec 3> "$WORK/keys"

banner_drawn() { grep -qaF 'Done!' "$WORK/terminal.out" 2>/dev/null; }
waiting() { banner_drawn && launcher_blocked; }
wait_until 10 waiting || { fail "the launcher never reached its key wait"; finish; }
printf k >&3
wait_until 10 test -e "$WORK/status" || { fail "the launcher did not end"; finish; }
exec 3>&-

check "status 0" test "$(cat "$WORK/status")" = 0
check "the tool ran and read the key" test "$(cat "$WORK/child/first_byte" 2>/dev/null)" = 6b
# What the terminal was told last: the cursor to row 5, column 1, visible.
last_cursor_is_home_of_row_5() {
    local tail
    tail=$(tr '\033' '~' < "$WORK/terminal.out" | grep -oaE '~\[[0-9]+;[0-9]+H|~\[\?25[hl]' | tail -2 | tr -d '\n')
    [ "$tail" = '~[5;1H~[?25h' ]
}
check "after the child the cursor is back at row 5, column 1, visible" last_cursor_is_home_of_row_5
finish
