#!/bin/bash
# COMSPEC: the default interpreter however DOS would spell it is /bin/sh; a
# host program named there is run as it is; one that names no file (on DOS
# or on the host), or one the system cannot run (a script without "#!", a
# broken binary), gives "Illegal function call" and status 5, on the
# terminal with the return prompt, redirected without it; a tool the shell
# cannot find is the shell's business and the status stays 0.
source "$(dirname "$0")/lib.sh" "$1"

report='^Illegal function call in module TAMSVELL at address [0-9A-F]{4}:[0-9A-F]{4}$'
report_on_row() { screen_row "$1" | grep -E "$report" >/dev/null; }
blank_around_report() { [ -z "$(screen_row 5)" ] && [ -z "$(screen_row 7)" ]; }
prompt_shown() { [ "$(screen_row 8)" = "Hit any key to return to system" ]; }

start_pane 80 24 COMSPEC=/bin/bash
wait_for_key_wait
send_keys y
wait_for_end
check "COMSPEC=/bin/bash: the tool was run through it" test "$(cat "$WORK/child/argv")" = tvhe.pat
check "COMSPEC=/bin/bash: status 0" test "$(exit_status)" = 0

# Every spelling DOS resolves to the default interpreter, COMMAND.COM in the
# root of the current drive (C:, the model's), stands for /bin/sh; on another
# drive it is a file DOS does not find (below).
while read -r comspec; do
    start_pane 80 24 "COMSPEC=$comspec"
    wait_for_key_wait
    send_keys y
    wait_until 10 pane_finished || { fail "COMSPEC=$comspec: the launcher did not end"; continue; }
    check "COMSPEC=$comspec: the shell ran the tool" test "$(cat "$WORK/child/argv" 2>/dev/null)" = tvhe.pat
    check "COMSPEC=$comspec: status 0" test "$(exit_status)" = 0
done <<'SPELLINGS'
\COMMAND.COM
C:\COMMAND.COM
c:\command.com
\Command.Com
C:COMMAND.COM
COMMAND.COM
SPELLINGS

# The interpreter gets exactly two arguments: -c, and the command with
# nothing in front of it.
start_pane 80 24 "COMSPEC=$HERE/bin/interpreter" -- -x
wait_for_key_wait
send_keys y
wait_for_end
check "COMSPEC recording its arguments: -c and the command, nothing else" \
    test "$(cat "$WORK/child/interpreter")" = "$(printf '2\n[-c]\n[tv1patch tvhe.pat-X]')"
check "COMSPEC recording its arguments: the tool was run through it" test "$(cat "$WORK/child/argv")" = tvhe.pat-X
check "COMSPEC recording its arguments: status 0" test "$(exit_status)" = 0

mkdir "$WORK/interpreters"
printf 'tv1patch "$@"\n' > "$WORK/interpreters/no_hashbang"
printf '\177ELF\002\001\001broken' > "$WORK/interpreters/broken_binary"
chmod +x "$WORK/interpreters/"*
for interpreter in /no/such/interpreter 'D:\COMMAND.COM' "$WORK/interpreters/no_hashbang" \
    "$WORK/interpreters/broken_binary"; do
    what=${interpreter#"$WORK/interpreters/"}
    start_pane 80 24 "COMSPEC=$interpreter"
    wait_for_key_wait
    send_keys y
    wait_until 10 prompt_shown || fail "$what: no return prompt"
    check "$what: empty rows around the report" blank_around_report
    check "$what: the report line" report_on_row 6
    check "$what: the launcher waits at the prompt" launcher_running
    send_keys n
    wait_for_end
    check "$what: status 5" test "$(exit_status)" = 5
    check "$what: no tool was started" test ! -e "$WORK/child/argv"
    check "$what: terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"
    check "$what: cursor visible after the end" cursor_visible
done

# On a 40-column terminal the report's line wraps onto rows 6 and 7; the
# prompt stands on its own row below it, and the end leaves the cursor under
# the prompt, so the shell's next line does not overwrite it.
start_pane 40 25 COMSPEC=/no/such/interpreter PROMPT=1
wait_for_key_wait
send_keys y
wait_until 10 eval '[ "$(screen_row 9)" = "Hit any key to return to system" ]' ||
    fail "40 columns: no return prompt on row 9"
report_wrapped() { grep -qE "$report" <<<"$(screen_row 6)$(screen_row 7)"; }
check "40 columns: the report wrapped onto rows 6 and 7" report_wrapped
check "40 columns: row 8 empty" test -z "$(screen_row 8)"
send_keys n
wait_for_end
wait_until 5 screen_has "status=" || fail "40 columns: no prompt line"
check "40 columns: status 5" test "$(exit_status)" = 5
check "40 columns: the prompt kept, the shell's line below it" \
    eval '[ "$(screen_row 9)" = "Hit any key to return to system" ] && [ "$(screen_row 10)" = "status=5" ]'

title="Tamsin Vell and the Hollow Engine"
rule="---------------------------------"
start_pane 80 24 COMSPEC=/no/such/interpreter STDOUT=file
wait_for_key_wait
send_keys y
wait_for_end
check "no interpreter, redirected: status 5, no prompt awaited" test "$(exit_status)" = 5
printf '%s\r\n%s\r\n\r\nSending data to tvpatch...Done!\r\n\r\n' "$title" "$rule" > "$WORK/start.bin"
redirected_report_is_right() {
    local size
    size=$(stat -c %s "$WORK/start.bin")
    cmp -s -n "$size" "$WORK/start.bin" "$WORK/stdout.bin" &&
        tail -c +"$((size + 1))" "$WORK/stdout.bin" | tr '\r\n' '<>' |
        grep -qxE 'Illegal function call in module TAMSVELL at address [0-9A-F]{4}:[0-9A-F]{4}<>'
}
check "no interpreter, redirected: banner, CR LF, the report, CR LF" redirected_report_is_right

start_pane 80 24 PATH=/usr/bin:/bin
wait_for_key_wait
send_keys y
wait_for_end
check "tool not found: status 0" test "$(exit_status)" = 0
check "tool not found: the shell said so" screen_has "tv1patch: not found"
finish
