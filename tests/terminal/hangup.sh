#!/bin/bash
# The terminal goes away: its tmux window is killed, or the master side of
# its pseudo-terminal is closed. Wherever the launcher is (the key wait, the
# tool running, the return prompt) it ends within a second, the hang-up
# reaches the tool and what it started, nothing of the run is left behind,
# and the exit status says what happened: ended by SIGHUP, or, where SIGHUP
# is ignored (nohup), the terminal found gone: run-time error 68, "Device
# unavailable", at the key wait, and at the prompt the end of the report
# that was shown (status 5).
source "$(dirname "$0")/lib.sh" "$1"

# ms_since START_NS: milliseconds from then to now.
ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }
launcher_gone() { ! launcher_running; }
tool_holding() { [ -e "$WORK/child/holding" ]; }
prompt_shown() { screen_has "Hit any key to return to system"; }

# Each row: where the launcher is when the window is killed, whether it was
# started with SIGHUP ignored, the status pane.sh records ("-": none, the
# hang-up ends pane.sh too, as it ends a non-interactive shell).
while read -r where hup expected; do
    hup=${hup#-}
    what="window killed at the ${where//_/ }${hup:+, SIGHUP ignored}"
    settings=()
    [ "$hup" = ignored ] && settings+=(HANGUP_IGNORED=1)
    case $where in
        tool) settings+=(TV1PATCH_HOLD=1) ;;
        prompt) settings+=(COMSPEC=/no/such/interpreter) ;;
    esac
    start_pane 80 24 "${settings[@]}"
    wait_for_key_wait
    case $where in
        tool)
            send_keys z
            wait_until 10 tool_holding || { fail "$what: the tool was not started"; finish; }
            ;;
        prompt)
            send_keys z
            wait_until 10 prompt_shown || { fail "$what: no return prompt"; finish; }
            ;;
    esac
    check "$what: the run's processes are there before" test -n "$(left_behind)"
    start=$(date +%s%N)
    tmux_ kill-window -t test
    wait_until 5 launcher_gone || true
    took=$(ms_since "$start")
    check "$what: the launcher ended within a second (took $took ms)" test "$took" -lt 1000
    if [ "$expected" != - ]; then
        wait_until 5 pane_finished || true
        check "$what: exit status $expected" test "$(cat "$WORK/status" 2>/dev/null)" = "$expected"
    fi
    if [ "$where" = tool ]; then
        check "$what: the tool heard the hang-up" test "$(cat "$WORK/child/signal" 2>/dev/null)" = HUP
    fi
    wait_until 2 nothing_left_behind || true
    check "$what: nothing of the run left behind" nothing_left_behind
    kill_left_behind
done <<'ROWS'
key_wait - -
key_wait ignored 68
tool - -
prompt ignored 5
ROWS

# The launcher as the session's leader, as a terminal window runs it (see
# session in lib.sh): a hang-up signals it alone, and it is the launcher that
# passes SIGHUP on to the tool. Started with SIGHUP ignored, it neither takes
# it nor passes it on, also to a tool that takes SIGHUP for itself: the tool
# runs on, and when it ends, so does the launcher, as after any tool.
while read -r where hup expected; do
    hup=${hup#-}
    name="pty-$where${hup:+-nohup}"
    what="master closed at the ${where//_/ }, the launcher leading the session${hup:+, SIGHUP ignored}"
    steps=$'expect Done!\nblocked\n'
    [ "$where" = tool ] && steps+=$'send z\nfile '"$WORK/child/holding"$'\n'
    steps+=$'hangup\n'
    options=()
    settings=(TV1PATCH_HOLD=1)
    [ "$hup" = ignored ] && options+=(--nohup)
    if [ "$where$hup" = toolignored ]; then
        steps+="touch $WORK/child/go"
        settings=(TV1PATCH_GO=go TV1PATCH_TAKE_HUP=1)
    fi
    session "$name" "${options[@]}" "${settings[@]}" <<< "$steps"
    check "$what: $expected (got $(session_status "$name"))" test "$(session_status "$name")" = "$expected"
    if [ "$where$hup" = toolignored ]; then
        check "$what: the tool heard no hang-up" test ! -e "$WORK/child/signal"
    else
        check "$what: ended within a second (took $(session_ms "$name") ms)" test "$(session_ms "$name")" -lt 1000
    fi
    if [ "$where$hup" = tool ]; then
        check "$what: the launcher passed the hang-up on to the tool" \
            test "$(cat "$WORK/child/signal" 2>/dev/null)" = HUP
    fi
    wait_until 2 nothing_left_behind || true
    check "$what: nothing of the run left behind" nothing_left_behind
    kill_left_behind
done <<'ROWS'
key_wait - signal HUP
key_wait ignored exit 68
tool - signal HUP
tool ignored exit 0
ROWS
finish
