#!/bin/bash
# Standard output redirected to a file, a pipe, the null device: the banner
# goes there byte for byte with CR LF line ends, the terminal is only
# cleared, the key wait still needs a key on the terminal, status 0.
source "$(dirname "$0")/lib.sh" "$1"

title="Tamsin Vell and the Hollow Engine"
rule="---------------------------------"
# The tool inherits the redirected output, as a DOS child inherits handles:
# its own line follows the banner.
printf '%s\r\n%s\r\n\r\nSending data to tvpatch...Done!\r\ntv1patch: patching tvhe.pat\n' \
    "$title" "$rule" > "$WORK/expected.bin"

screen_blank() { [ -z "$(screen | tr -d ' \n')" ]; }
hidden_at_home() { cursor_hidden && cursor_at 1 1; }

for target in file pipe null; do
    start_pane 80 24 "STDOUT=$target" "PRELUDE=text left on the screen"
    wait_for_key_wait
    check "$target: the terminal is cleared, nothing written on it" screen_blank
    check "$target: cursor hidden at row 1, column 1" hidden_at_home
    send_keys q
    wait_for_end
    check "$target: exit status 0" test "$(exit_status)" = 0
    if [ "$target" != null ]; then
        check "$target: the banner's exact bytes, then the tool's output" cmp "$WORK/stdout.bin" "$WORK/expected.bin"
    fi
    check "$target: the tool was started" test -s "$WORK/child/argv"
    check "$target: terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"
done

# A tool that leaves the terminal's cursor on its last row: the launcher's
# line end goes to the redirected output, as DOS's rule has it, whatever
# the terminal's height.
for rows in 25 30 24; do
    start_pane 80 "$rows" STDOUT=file TV1PATCH_LINES=$((rows + 5)) TV1PATCH_LINES_TO_TTY=1
    wait_for_key_wait
    send_keys q
    wait_for_end
    cp "$WORK/expected.bin" "$WORK/expected_line_end.bin"
    printf '\r\n' >> "$WORK/expected_line_end.bin"
    check "$rows rows, the tool's cursor left on the last row: the line end in the file" \
        cmp "$WORK/stdout.bin" "$WORK/expected_line_end.bin"
    check "$rows rows, the tool's cursor left on the last row: the terminal did not scroll" \
        test "$(screen_row "$rows")" = "line $((rows + 5))"
done

# Standard input from a file: the wait still takes its key from the terminal
# and leaves the file unread for the tool; a fatal report is shown on the
# screen but without the return prompt.
start_pane 80 24 STDIN=file
wait_for_key_wait
send_keys q
wait_for_end
check "input from a file: status 0" test "$(exit_status)" = 0
check "input from a file: the tool reads the file from its start" test "$(cat "$WORK/child/first_byte")" = 74

report_below_banner() {
    grep -qE '^Illegal function call in module TAMSVELL at address [0-9A-F]{4}:[0-9A-F]{4}$' <<<"$(screen_row 6)"
}
start_pane 80 24 STDIN=file COMSPEC=/no/such/interpreter
wait_for_key_wait
send_keys q
wait_for_end
check "input from a file, no interpreter: status 5 without a second key" test "$(exit_status)" = 5
check "input from a file, no interpreter: the report on the screen" report_below_banner
check "input from a file, no interpreter: no prompt" test "$(screen | grep -c 'Hit any key')" = 0
finish
