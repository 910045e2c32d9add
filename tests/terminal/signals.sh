#!/bin/bash
# SIGTERM or SIGHUP during the key wait end the launcher, and the terminal
# is the user's again: the same settings, the cursor visible. While the tool
# runs, they are passed on to it and to what it started, and the launcher
# ends by the signal once they have gone. A stop, at the key wait or while
# the tool runs, and a signal that meets the child before its exec.
source "$(dirname "$0")/lib.sh" "$1"

terminal_raw() { ! grep -qE '(^| )(icanon|echo|isig)( |$)' <<<"$(stty -F "$(pane_value pane_tty)" -a)"; }

for signal in TERM HUP; do
    start_pane 80 24
    wait_for_key_wait
    check "SIG$signal: the terminal is raw while the launcher waits" terminal_raw
    kill "-$signal" "$(launcher_pid)"
    wait_for_end
    check "SIG$signal ends the launcher by that signal" test "$(exit_status)" = $((128 + $(kill -l "$signal")))
    check "SIG$signal: terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"
    check "SIG$signal: cursor visible again" cursor_visible
    check "SIG$signal: no child was started" test ! -e "$WORK/child/argv"
done

gone() { [ ! -d "/proc/$(cat "$1")" ]; }
for signal in TERM HUP; do
    start_pane 80 24 TV1PATCH_HOLD=1
    wait_for_key_wait
    send_keys z
    wait_until 10 test -e "$WORK/child/holding" || { fail "SIG$signal: the tool was not started"; finish; }
    kill "-$signal" "$(launcher_pid)"
    wait_for_end
    check "SIG$signal while the tool runs: the tool got it" test "$(cat "$WORK/child/signal" 2>/dev/null)" = "$signal"
    check "SIG$signal while the tool runs: the tool is gone" gone "$WORK/child/tool"
    check "SIG$signal while the tool runs: what the tool started is gone" gone "$WORK/child/sleeper"
    check "SIG$signal while the tool runs: the launcher ends by that signal" \
        test "$(exit_status)" = $((128 + $(kill -l "$signal")))
    check "SIG$signal while the tool runs: terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"
    check "SIG$signal while the tool runs: cursor visible" cursor_visible
done

# Stopped during the wait (SIGTSTP, as Ctrl+Z would be in a shell), the
# terminal is the user's; continued (fg), it is the launcher's again and the
# wait goes on. Stopped by SIGSTOP, which cannot be seen, and continued after
# the terminal was set otherwise, it takes the terminal back as well.
start_pane 80 24 JOB_CONTROL=1
wait_for_key_wait
kill -TSTP "$(launcher_pid)"
wait_until 5 test -e "$WORK/stopped" || { fail "SIGTSTP did not stop the launcher"; finish; }
check "stopped: the terminal has the user's settings" cmp -s "$WORK/stty.before" "$WORK/stty.stopped"
check "stopped: the cursor is visible" cursor_visible
touch "$WORK/resume"
wait_until 5 launcher_waiting || fail "continued: the launcher is not waiting again"
check "continued: the terminal is raw again" terminal_raw
check "continued: the cursor hidden again" cursor_hidden
kill -STOP "$(launcher_pid)"
wait_until 5 test -e "$WORK/stopped" || { fail "SIGSTOP did not stop the launcher"; finish; }
stty -F "$(pane_value pane_tty)" "$(cat "$WORK/stty.before")"
touch "$WORK/resume"
wait_until 5 launcher_waiting || fail "continued after SIGSTOP: the launcher is not waiting again"
check "continued after SIGSTOP: the terminal is raw again" terminal_raw
send_keys k
wait_for_end
check "continued: a key ends the wait, status 0" test "$(exit_status)" = 0
check "continued: terminal settings as before at the end" cmp -s "$WORK/stty.before" "$WORK/stty.after"

# Stopped while the tool runs, by Ctrl+Z (the whole job hears it) or by
# SIGTSTP to the launcher alone: the tool and the launcher stop, with the
# terminal in the user's settings. Continued, by fg or by SIGCONT to the
# launcher alone, both go on, and the tool's end is the launcher's.
state_of() { sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null; }
tool_stopped() { [ "$(state_of "$(cat "$WORK/child/tool")")" = T ]; }
tool_going() { local state; state=$(state_of "$(cat "$WORK/child/tool")"); [ -n "$state" ] && [ "$state" != T ]; }
launcher_going() { launcher_running && [ "$(state_of "$(launcher_pid)")" != T ]; }
# The launcher's process group is the terminal's foreground one.
launcher_in_foreground() {
    local stat
    stat=$(cat "/proc/$(launcher_pid)/stat" 2>/dev/null) || return 1
    read -r _ _ group _ _ foreground _ <<< "${stat##*) }"
    [ "$group" = "$foreground" ]
}
while read -r stop go; do
    what="stopped by $stop while the tool runs, continued by $go"
    start_pane 80 24 JOB_CONTROL=1 TV1PATCH_GO=go
    wait_for_key_wait
    send_keys z
    wait_until 10 test -e "$WORK/child/holding" || { fail "$what: the tool was not started"; finish; }
    case $stop in
        Ctrl+Z) send_keys C-z ;;
        SIGTSTP) kill -TSTP "$(launcher_pid)" ;;
    esac
    wait_until 5 test -e "$WORK/stopped" || { fail "$what: the launcher did not stop"; finish; }
    wait_until 5 tool_stopped || fail "$what: the tool did not stop"
    check "$what: stopped, the terminal has the user's settings" cmp -s "$WORK/stty.before" "$WORK/stty.stopped"
    check "$what: stopped, the cursor is visible" cursor_visible
    case $go in
        fg) touch "$WORK/resume" ;;
        SIGCONT) kill -CONT "$(launcher_pid)" ;;
    esac
    wait_until 5 tool_going || fail "$what: the tool did not go on"
    wait_until 5 launcher_going || fail "$what: the launcher did not go on"
    # Continued behind the shell's back, the job is still in the background:
    # the shell's fg brings it forward before the tool ends.
    [ "$go" = SIGCONT ] && touch "$WORK/resume"
    wait_until 5 launcher_in_foreground || fail "$what: the job is not in the foreground again"
    touch "$WORK/child/go"
    wait_for_end
    check "$what: the tool's end is the launcher's, status 0" test "$(exit_status)" = 0
    check "$what: terminal settings as before at the end" cmp -s "$WORK/stty.before" "$WORK/stty.after"
    check "$what: cursor visible at the end" cursor_visible
done <<'ROWS'
Ctrl+Z fg
SIGTSTP fg
SIGTSTP SIGCONT
ROWS

# Ctrl+C or Ctrl+\ that reaches the child between its fork and its exec
# (held there by hold_fork.cpp) is the child's own, as for a program the
# shell starts: it ends the child, and no handler of the launcher's
# swallows it there, so the tool never runs. The launcher, which swallows
# them, goes on to its orderly end.
HOLD_FORK_LIBRARY=$(readlink -f "$3")
ulimit -c 0  # SIGQUIT's core
while read -r signal; do
    what="SIG$signal in the child before its exec"
    start_pane 80 24 JOB_CONTROL=1 "PRELOAD=$HOLD_FORK_LIBRARY" "HOLD_FORK=$WORK/forked"
    wait_for_key_wait
    send_keys z
    wait_until 10 test -e "$WORK/forked" || { fail "$what: the child was not held at its fork"; finish; }
    # To the job's process group, as the key sends it.
    kill "-$signal" -- "-$(launcher_pid)"
    touch "$WORK/forked.go"
    wait_for_end
    check "$what: the tool never ran" test ! -e "$WORK/child/argv"
    check "$what: the launcher's end is orderly, status 0" test "$(exit_status)" = 0
    check "$what: terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"
done <<'ROWS'
INT
QUIT
ROWS
finish
