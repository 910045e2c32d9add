#!/bin/bash
# The launcher's arguments reach the tool as DOS would pass them, each behind
# one blank, in capitals, directly behind "tvhe.pat"; a command of 123
# characters runs, one of 124 is refused with "Illegal function call" and
# status 5; arguments longer than a DOS command tail are never cut silently.
source "$(dirname "$0")/lib.sh" "$1"

letters() { head -c "$1" /dev/zero | tr '\0' "$2"; }
report='Illegal function call in module TAMSVELL at address [0-9A-F]{4}:[0-9A-F]{4}'
refused() {  # refused DESCRIPTION ARGUMENTS...
    local what=$1
    shift
    start_pane 80 24 STDOUT=file -- "$@"
    wait_for_key_wait
    send_keys y
    wait_for_end
    check "$what: status 5" test "$(exit_status)" = 5
    check "$what: the report" grep -qaE "$report" "$WORK/stdout.bin"
    check "$what: the tool is never started" test ! -e "$WORK/child/argv"
}

# 17 + 106 = 123 characters of command.
longest="-$(letters 105 q)"
start_pane 80 24 -- "$longest"
wait_for_key_wait
send_keys y
wait_for_end
check "106 characters of arguments: status 0" test "$(exit_status)" = 0
check "106 characters of arguments: the tool gets them, in capitals" \
    test "$(cat "$WORK/child/argv")" = "tvhe.pat-$(letters 105 Q)"

refused "107 characters of arguments" "-$(letters 106 q)"
refused "arguments longer than a DOS tail" "$(letters 100 a)" "$(letters 100 b)"
# Cut to the tail's 127 bytes these would be blanks alone: the command made
# of them must not run either.
mapfile -t empties < <(for _ in $(seq 150); do echo; done)
refused "150 empty arguments" "${empties[@]}"

start_pane 80 24 -- "  a" "b"
wait_for_key_wait
send_keys y
wait_for_end
check "blanks inside arguments: each behind one blank, leading ones dropped" \
    test "$(cat "$WORK/child/argv")" = "$(printf '%s\n' tvhe.patA B)"
finish
