# Shared by the terminal tests: a tmux server of its own for each pane, a
# pane that runs the launcher through pane.sh, and waits that poll for a
# condition. Usage in a test: source lib.sh PATH-TO-TAMSVELL
set -eEuo pipefail

TAMSVELL=$(readlink -f "$1")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tamsvell-terminal.XXXXXX")
# A server that was told to end may still be on its way out: each pane
# gets a socket no server has used.
SOCKET=
SOCKET_PATH=
PANES=0
FAILURES=0

tmux_() { tmux -L "$SOCKET" -f "$WORK/tmux.conf" "$@"; }
pane_alive() { [ -n "$SOCKET" ] && tmux_ has-session -t test 2>/dev/null; }
# tmux leaves its socket behind when its server ends: remove it too.
end_pane() {
    if [ -n "$SOCKET" ]; then tmux_ kill-server 2>/dev/null || true; fi
    if [ -n "$SOCKET_PATH" ]; then rm -f "$SOCKET_PATH"; fi
    SOCKET_PATH=
}

cleanup() {
    end_pane
    kill_left_behind
    if [ "$FAILURES" -eq 0 ]; then rm -rf "$WORK"; else echo "kept $WORK" >&2; fi
}
trap cleanup EXIT

# A command that fails outside a check ends the test: say which, and where
# (not where the test has let failures pass with set +e).
aborted() {
    local status=$1 command=$2 i
    [[ $- == *e* ]] || return 0
    echo "ABORT: \`$command\` failed with status $status at ${BASH_SOURCE[1]}:${BASH_LINENO[0]}" >&2
    for ((i = 2; i < ${#BASH_SOURCE[@]}; i++)); do
        echo "  called from ${BASH_SOURCE[i]}:${BASH_LINENO[i - 1]}" >&2
    done
    FAILURES=$((FAILURES + 1))
    show_screen
}
trap 'aborted $? "$BASH_COMMAND"' ERR

# The pane is the whole window: no status line.
cat > "$WORK/tmux.conf" <<'CONF'
set -g status off
set -g history-limit 1000
CONF

show_screen() {
    pane_alive || return 0
    echo "--- the pane's screen ($(pane_value window_width)x$(pane_value window_height)," \
        "cursor at row $(($(pane_value cursor_y) + 1)), column $(($(pane_value cursor_x) + 1))):" >&2
    screen >&2 || true
    echo "---" >&2
}
fail() {
    echo "FAIL: $*" >&2
    FAILURES=$((FAILURES + 1))
    show_screen
}
pass() { echo "ok: $*"; }
check() {  # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
    if [ "$FAILURES" -ne 0 ]; then
        echo "$FAILURES check(s) failed" >&2
        exit 1
    fi
}

# wait_until SECONDS COMMAND...: polls the command until it succeeds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.05
    done
}

# start_pane COLUMNS ROWS [VAR=VALUE...] -- [LAUNCHER ARGUMENTS...]
# pane.sh runs the launcher in the pane with the settings given as
# environment (see pane.sh) and records what it sees in $WORK.
start_pane() {
    local columns=$1 rows=$2
    shift 2
    local settings=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        settings+=("$1")
        shift
    done
    [ "${1:-}" = -- ] && shift
    local command=(env -u COMSPEC "WORK=$WORK" "TAMSVELL=$TAMSVELL" "PATH=$HERE/bin:$PATH"
        "TV1PATCH_RECORD=$WORK/child" "${settings[@]}" bash "$HERE/pane.sh" "$@")
    end_pane
    # What the pane before left behind.
    rm -rf "$WORK"/{finished,status,status.pipe,pid,stty.*,stdout.bin,stdin.txt,next_byte,go,stopped,resume,forked*} \
        "$WORK/child" "$WORK/shell"
    mkdir -p "$WORK/child"
    PANES=$((PANES + 1))
    SOCKET="tamsvell-$(basename "$0" .sh)-$$-$PANES"
    SOCKET_PATH=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$SOCKET
    # The EXIT trap ends the server on a failure, a timeout's SIGTERM and the
    # like; CTest's timeout sends SIGKILL, which no trap sees, and the server
    # is not among the processes it kills. So the server's first command
    # starts a watcher of this script, in a session of its own, that ends
    # the server, socket and all, once the script is gone.
    local watcher=(setsid -f bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 0.5; done
        tmux -S "$2" kill-server 2>/dev/null; rm -f "$2"' watcher $$ "$SOCKET_PATH")
    tmux_ new-session -d -x "$columns" -y "$rows" -s test \
        "$(printf '%q ' "${watcher[@]}") </dev/null >/dev/null 2>&1; exec $(printf '%q ' "${command[@]}")"
}

screen() { tmux_ capture-pane -p -t test; }
# The terminal's history and screen, oldest line first.
everything_shown() { tmux_ capture-pane -p -S - -E - -t test; }
# The pane's visible rows, numbered from 1: row N.
screen_row() { screen | sed -n "$1p"; }
pane_value() { tmux_ display-message -p -t test "#{$1}"; }
cursor_visible() { [ "$(pane_value cursor_flag)" = 1 ]; }
cursor_hidden() { ! cursor_visible; }
cursor_row() { [ "$(pane_value cursor_y)" = "$(($1 - 1))" ]; }
cursor_at() { [ "$(pane_value cursor_y)" = "$(($1 - 1))" ] && [ "$(pane_value cursor_x)" = "$(($2 - 1))" ]; }
screen_has() { screen | grep -F -- "$1" >/dev/null; }

launcher_pid() { cat "$WORK/pid" 2>/dev/null; }
launcher_running() {
    local pid
    pid=$(launcher_pid) || return 1
    [ -n "$pid" ] && [ -d "/proc/$pid" ] && ! grep -q '^State:.*[ZX]' "/proc/$pid/status" 2>/dev/null
}
# Asleep in the kernel waiting for the terminal (poll, or the nap between
# looks at a queue that already holds bytes): the key wait has begun.
launcher_blocked() {
    local pid wchan call
    pid=$(launcher_pid) || return 1
    grep -q '^State:[[:space:]]*S' "/proc/$pid/status" 2>/dev/null || return 1
    wchan=$(cat "/proc/$pid/wchan" 2>/dev/null || true)
    if [ -n "$wchan" ] && [ "$wchan" != 0 ]; then
        [[ "$wchan" =~ poll|nanosleep ]]
        return
    fi
    # No kernel symbols: the system call it sleeps in (x86-64 and AArch64
    # numbers of poll, ppoll, nanosleep, clock_nanosleep).
    call=$(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null) || return 1
    case "$(uname -m):$call" in
        x86_64:7 | x86_64:271 | x86_64:35 | x86_64:230) return 0 ;;
        aarch64:73 | aarch64:101 | aarch64:115) return 0 ;;
    esac
    return 1
}
# The cursor is hidden from the first screen use until a child starts, and in
# that time the launcher blocks only in its key wait (the screen may show
# nothing when output is redirected).
launcher_waiting() { cursor_hidden && launcher_blocked; }
pane_finished() { [ -e "$WORK/finished" ]; }
# The launcher's exit status, as pane.sh recorded it.
exit_status() { cat "$WORK/status"; }

send_keys() { tmux_ send-keys -t test "$@"; }

# The processes of the launcher's run still there: the launcher and all it
# started carry TAMSVELL_RUN=$WORK (pane.sh sets it), also once orphaned.
left_behind() {
    local environ pid found=()
    for environ in $(grep -lzx "TAMSVELL_RUN=$WORK" /proc/[0-9]*/environ 2>/dev/null); do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        grep -q '^State:.*[ZX]' "/proc/$pid/status" 2>/dev/null || found+=("$pid")
    done
    [ ${#found[@]} -gt 0 ] && echo "${found[*]}"
    return 0
}
nothing_left_behind() { [ -z "$(left_behind)" ]; }
# So that what one case left does not count against the next.
kill_left_behind() {
    local pid
    for pid in $(left_behind); do kill -KILL "$pid" 2>/dev/null || true; done
}

# Waits for the launcher's key wait; fails the test if it does not come.
wait_for_key_wait() {
    wait_until 10 launcher_waiting || {
        fail "the launcher never reached its key wait"
        finish
    }
}
wait_for_end() {
    wait_until 10 pane_finished || {
        fail "the launcher did not end"
        finish
    }
}

# session NAME [--nohup] [VAR=VALUE...] < STEPS: the launcher on a terminal
# of pty_session.py's (see there for the steps), as the leader of its session,
# as a terminal window runs it; the settings are its environment. How it
# ended lands in $WORK/NAME (session_status, session_ms); the tool records
# in $WORK/child, which is emptied first.
session() {
    local name=$1 options=()
    shift
    [ "${1:-}" = --nohup ] && options+=(--nohup) && shift
    rm -rf "${WORK:?}/$name" "$WORK/child"
    mkdir -p "$WORK/$name" "$WORK/child"
    env -u COMSPEC "PATH=$HERE/bin:$PATH" "TV1PATCH_RECORD=$WORK/child" "TAMSVELL_RUN=$WORK" "$@" \
        python3 "$HERE/pty_session.py" "${options[@]}" "$WORK/$name" -- "$TAMSVELL"
    if [ -e "$WORK/$name/stuck" ]; then
        fail "$name: stuck at the step '$(cat "$WORK/$name/stuck")'"
    fi
}
session_status() { cat "$WORK/$1/status"; }
session_ms() { cat "$WORK/$1/ms"; }
