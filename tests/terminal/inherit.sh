#!/bin/bash
# What the tool inherits is what the user's shell would have given it: no
# signal blocked, the same signals ignored (SIGPIPE, SIGINT and SIGQUIT
# among them at their defaults), the terminal's foreground process group and
# the user's terminal settings. The same stand-in is run once by pane.sh's
# shell itself, as it runs any command, and once as the tool, and both
# records must be the same: for a tool that is a program and one that is a
# shell script, run by /bin/sh (standing for \COMMAND.COM) or by a COMSPEC
# of bash, which, unlike /bin/sh, starts its command with the mask it was
# given; and for a COMSPEC that is the stand-in itself, the launcher's own
# child. Without and with job control in the user's shell. Then the tool
# writing to `tamsvell | head -1`: SIGPIPE ends it, and the launcher's own
# lost writes do not end the launcher.
source "$(dirname "$0")/lib.sh" "$1"
PROGRAM=$(readlink -f "$2")
SCRIPT=$HERE/inherited.sh

# The signals' bits in /proc's masks: signal n is bit n - 1.
bit_of() { echo $((1 << ($(kill -l "$1") - 1))); }
mask_of() { sed -n "s/^$1:[[:space:]]*//p" "$2"; }
at_default() {  # at_default RECORD SIGNAL...: none of them ignored
    local ignored signal
    ignored=$((16#$(mask_of SigIgn "$1")))
    for signal in "${@:2}"; do
        [ $((ignored & $(bit_of "$signal"))) = 0 ] || return 1
    done
}

mkdir -p "$WORK/tools"
while read -r kind interpreter; do
    case $kind in
        program) stand_in=$PROGRAM ;;
        script) stand_in=$SCRIPT ;;
    esac
    ln -sfn "$stand_in" "$WORK/tools/tv1patch"
    settings=("PATH=$WORK/tools:$HERE/bin:$PATH" "BASELINE=$stand_in")
    case $interpreter in
        sh) run_as="a $kind tool run by /bin/sh" ;;
        bash) run_as="a $kind tool run by COMSPEC=/bin/bash" settings+=(COMSPEC=/bin/bash) ;;
        self) run_as="a $kind as COMSPEC" settings+=("COMSPEC=$stand_in") ;;
    esac
    for jobs in "" 1; do
        what="$run_as${jobs:+, job control}"
        start_pane 80 24 "${settings[@]}" JOB_CONTROL=$jobs
        wait_for_key_wait
        send_keys y
        wait_for_end
        shell=$WORK/shell/inherited
        tool=$WORK/child/inherited
        check "$what: the tool ran and recorded" test -s "$tool"
        check "$what: the shell's own run recorded" test -s "$shell"
        check "$what: nothing blocked" test "$(mask_of SigBlk "$tool")" = 0000000000000000
        check "$what: the signals ignored are the shell's ($(mask_of SigIgn "$shell"), the tool's $(mask_of SigIgn "$tool"))" \
            test "$(mask_of SigIgn "$tool")" = "$(mask_of SigIgn "$shell")"
        if [ "$kind" = program ]; then
            # (bash ignores SIGQUIT for itself: the script's own record has it.)
            check "$what: SIGPIPE, SIGINT, SIGQUIT at their defaults" at_default "$tool" PIPE INT QUIT
        fi
        check "$what: in the terminal's foreground process group" grep -qx "foreground: yes" "$tool"
        check "$what: the user's terminal settings" test "$(tail -n 1 "$tool")" = "$(cat "$WORK/stty.before")"
        check "$what: everything as the shell gave it" cmp -s "$shell" "$tool"
    done
done <<'ROWS'
program sh
script sh
program bash
script bash
program self
script self
ROWS

start_pane 80 24 STDOUT=head TV1PATCH_FLOOD=1
wait_for_key_wait
send_keys y
wait_until 10 pane_finished || fail "tamsvell | head -1: the tool writing to the closed pipe did not end"
check "tamsvell | head -1: the tool's writer ended by SIGPIPE" \
    test "$(cat "$WORK/child/flood_status" 2>/dev/null)" = $((128 + $(kill -l PIPE)))
check "tamsvell | head -1: the launcher's end is orderly, status 0" test "$(exit_status)" = 0
check "tamsvell | head -1: head got the title" test "$(tr -d '\r' < "$WORK/stdout.bin")" = "Tamsin Vell and the Hollow Engine"
finish
