#!/bin/bash
# Without a controlling terminal there is no keyboard: the key wait reports
# run-time error 68, "Device unavailable", and the status is 68, instead of
# waiting for ever. Once with output to a file, once with output to a
# terminal that is not the launcher's own.
source "$(dirname "$0")/lib.sh" "$1"

title="Tamsin Vell and the Hollow Engine"
rule="---------------------------------"
printf '%s\r\n%s\r\n\r\nSending data to tvpatch...Done!\r\n' "$title" "$rule" > "$WORK/banner.bin"

mkdir -p "$WORK/child"
set +e
PATH="$HERE/bin:$PATH" TV1PATCH_RECORD="$WORK/child" \
    timeout 10 setsid -w "$TAMSVELL" < /dev/null > "$WORK/out.bin" 2> "$WORK/err.txt"
status=$?
set -e
check "no terminal: status 68" test "$status" = 68
check "no terminal: the banner first" cmp -n "$(stat -c %s "$WORK/banner.bin")" "$WORK/banner.bin" "$WORK/out.bin"
tail -c +"$(($(stat -c %s "$WORK/banner.bin") + 1))" "$WORK/out.bin" > "$WORK/report.bin"
report_is_right() {
    [ "$(head -c 2 "$WORK/report.bin" | od -An -tx1 | tr -d ' \n')" = 0d0a ] &&
        [ "$(tail -c 2 "$WORK/report.bin" | od -An -tx1 | tr -d ' \n')" = 0d0a ] &&
        [ "$(tr -d '\r\n' < "$WORK/report.bin")" != "" ] &&
        tr -d '\r\n' < "$WORK/report.bin" |
        grep -qxE 'Device unavailable in module TAMSVELL at address [0-9A-F]{4}:[0-9A-F]{4}'
}
check "no terminal: the report between line ends, and nothing else" report_is_right
check "no terminal: no child was started" test ! -e "$WORK/child/argv"

# Standard output is a terminal, but not the controlling one: a device that
# is not the console, so the banner and the report are written to it as bytes.
start_pane 80 24 NO_CTTY=1
wait_for_end
check "terminal not ours: status 68" test "$(exit_status)" = 68
check "terminal not ours: the banner written to it" test "$(screen_row 1)" = "$title"
report_on_screen() {
    screen | grep -E '^Device unavailable in module TAMSVELL at address [0-9A-F]{4}:[0-9A-F]{4}$' >/dev/null
}
check "terminal not ours: the report below it" report_on_screen
finish
