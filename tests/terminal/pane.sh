# Runs in a tmux pane: the user's terminal settings before, the launcher,
# its exit status, the settings after, and (NEXT_BYTE=1) the first byte the
# next program reads from the terminal. Settings by environment:
#   STDOUT=file|pipe|head|null  where the launcher's standard output goes
#                           (head: to head -1, which leaves after one line)
#   STDIN=file|null         where its standard input comes from
#   NO_CTTY=1               start it without a controlling terminal
#   WAIT_FOR=NAME           hold the start until $WORK/NAME exists
#   PRELUDE=TEXT            written to the terminal first
#   PROMPT=1                a line "status=N" after the launcher, as the
#                           next line of a shell would come
#   JOB_CONTROL=1           run it as a job of its own, as an interactive
#                           shell does; when it stops, touch $WORK/stopped,
#                           and continue it (fg) once $WORK/resume exists
#   HANGUP_IGNORED=1        start it with SIGHUP ignored, as nohup does (this
#                           shell then outlives a hang-up too, and records)
#   BASELINE=PROGRAM        run PROGRAM first, as this shell runs any
#                           command, with TV1PATCH_RECORD=$WORK/shell
#   PRELOAD=LIBRARY         the launcher alone started with LD_PRELOAD=LIBRARY
# Everything lands in $WORK. The launcher and all it starts carry
# TAMSVELL_RUN=$WORK in their environment, so that what is left of them can
# be found (see left_behind in lib.sh).
stty -g > "$WORK/stty.before"
[ -n "${PRELUDE:-}" ] && printf '%s\n' "$PRELUDE"
if [ -n "${WAIT_FOR:-}" ]; then
    while [ ! -e "$WORK/$WAIT_FOR" ]; do sleep 0.02; done
fi

# The inner shell writes its own PID and becomes the launcher.
run=(bash -c 'echo $$ > "$WORK/pid"; [ -n "${PRELOAD:-}" ] && export LD_PRELOAD=$PRELOAD
    TAMSVELL_RUN=$WORK exec "$TAMSVELL" "$@"' tamsvell "$@")
[ "${HANGUP_IGNORED:-}" = 1 ] && trap '' HUP
[ "${NO_CTTY:-}" = 1 ] && run=(setsid -w "${run[@]}")
input=/dev/stdin
[ "${JOB_CONTROL:-}" = 1 ] && set -m
case "${STDIN:-}" in
    file) printf 'typed in a file\r\n' > "$WORK/stdin.txt"; input="$WORK/stdin.txt" ;;
    null) input=/dev/null ;;
esac
[ -n "${BASELINE:-}" ] && mkdir -p "$WORK/shell" && TV1PATCH_RECORD=$WORK/shell "$BASELINE" < "$input"
case "${STDOUT:-}" in
    file) "${run[@]}" < "$input" > "$WORK/stdout.bin" ;;
    pipe) "${run[@]}" < "$input" | cat > "$WORK/stdout.bin"; echo "${PIPESTATUS[0]}" > "$WORK/status.pipe" ;;
    head) "${run[@]}" < "$input" | head -1 > "$WORK/stdout.bin"; echo "${PIPESTATUS[0]}" > "$WORK/status.pipe" ;;
    null) "${run[@]}" < "$input" > /dev/null ;;
    *) "${run[@]}" < "$input" ;;
esac
status=$?
# 128 + SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU: stopped, not ended.
while [ "${JOB_CONTROL:-}" = 1 ] && [ "$status" -ge 147 ] && [ "$status" -le 150 ]; do
    stty -g > "$WORK/stty.stopped"
    touch "$WORK/stopped"
    while [ ! -e "$WORK/resume" ]; do sleep 0.02; done
    rm -f "$WORK/resume" "$WORK/stopped"
    fg > /dev/null
    status=$?
done
[ -e "$WORK/status.pipe" ] && status=$(cat "$WORK/status.pipe")
echo "$status" > "$WORK/status"
terminal_left=1
stty -g > "$WORK/stty.after" || terminal_left=
[ "${PROMPT:-}" = 1 ] && echo "status=$status"
if [ "${NEXT_BYTE:-}" = 1 ]; then
    dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n' > "$WORK/next_byte"
fi
touch "$WORK/finished"
# Stay, so the screen is left as the launcher left it (a dead pane gets a
# line of tmux's own); after a hang-up there is no screen to keep.
[ -n "$terminal_left" ] && exec sleep 3600
