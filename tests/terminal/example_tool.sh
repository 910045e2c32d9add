#!/bin/bash
# The README's try of the native launcher with examples/tv1patch: the stand-in
# shows the command's arguments and the key that ended the wait.
source "$(dirname "$0")/lib.sh" "$1"
examples=$(cd "$HERE/../../examples" && pwd)

start_pane 80 24 "PATH=$examples:$PATH" -- /q demo
wait_for_key_wait
send_keys y
wait_for_end
check "status 0" test "$(exit_status)" = 0
check "the stand-in shows what it was given" \
    test "$(screen_row 5)$(screen_row 6)$(screen_row 7)$(screen_row 8)" = \
    "tv1patch: 2 argument(s):  [tvhe.pat/Q]  [DEMO]tv1patch: keys waiting: y"
finish
