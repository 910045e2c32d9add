#!/bin/bash
# Terminals of every size, each full of text before the launcher starts, and
# a tool that prints more lines than the terminal has: after the start-up's
# clear only the banner is left, whole; the tool's lines are all there in
# order (on the screen or in the terminal's history); the prompt line comes
# below the last of them; the terminal settings are the user's again.
# Where the terminal's rows are the model's (25, 43, 50), a tool that stops
# on the last row without a line end meets DOS's rule: the rows above it
# scroll, the last row stays, and the prompt comes on the row above it.
# A terminal under 40 columns is refused before anything is drawn.
source "$(dirname "$0")/lib.sh" "$1"

expected_rows=("Tamsin Vell and the Hollow Engine" "---------------------------------" ""
    "Sending data to tvpatch...Done!")

# Rows of text to the last column, on every row.
old_text() {
    local columns=$1 rows=$2 row line
    for ((row = 1; row <= rows; row++)); do
        line=
        while ((${#line} < columns)); do line+="old text $row "; done
        echo "${line:0:columns}"
    done
}
only_banner_left() {
    local n
    for n in 1 2 3 4; do
        [ "$(screen_row $n)" = "${expected_rows[$((n - 1))]}" ] || return 1
    done
    [ "$(screen | wc -l)" = "$1" ] && [ -z "$(screen | sed -n '5,$p' | tr -d ' \n')" ]
}
tool_lines_in_order() {
    [ "$(everything_shown | grep -xE 'line [0-9]+')" = "$(seq 1 "$1" | sed 's/^/line /')" ]
}
# The prompt line with the line before it and the one after, in the
# history and the screen together.
around_prompt() { everything_shown | grep -x -B1 -A1 'status=0' | tr '\n' '|'; }
prompt_below() { [[ "$(around_prompt)" == "line $1|status=0|"* ]]; }
prompt_above_last_row() {
    [ "$(around_prompt)" = "line $(($1 - 1))|status=0|line $1|" ] && [ "$(screen_row "$2")" = "line $1" ]
}
window_is() { [ "$(pane_value window_width)x$(pane_value window_height)" = "$1" ]; }

# columns rows  the tool's last line  resized while the tool runs  the prompt
cases=(
    "60 15 ended - below"
    "80 20 open - below"
    "80 24 ended - below"
    "80 24 open - below"
    "80 25 ended - below"
    "80 25 open - above-last-row"
    "80 30 ended - below"
    "80 30 open - below"
    "100 60 ended - below"
    "100 60 open - below"
    "132 50 ended - below"
    "132 50 open - above-last-row"
    "40 25 ended - below"
    "40 25 open - above-last-row"
    "80 43 open - above-last-row"
    "80 30 open 100x40 below"
    "80 30 open 80x20 below"
    "80 25 open 80x30 below"
    "100 60 ended 80x25 below"
)
for case in "${cases[@]}"; do
    read -r columns rows ending resized prompt <<< "$case"
    what="${columns}x$rows"
    [ "$resized" = - ] || what+=" resized to $resized"
    what+=", last line $ending"
    lines=$((rows + 10))
    start_pane "$columns" "$rows" "PRELUDE=$(old_text "$columns" "$rows")" PROMPT=1 TV1PATCH_GO=go \
        "TV1PATCH_LINES=$lines" "TV1PATCH_LINE_END=$([ "$ending" = ended ] && echo 1)"
    wait_for_key_wait
    check "$what: only the banner is left after the clear, whole" only_banner_left "$rows"
    send_keys z
    wait_until 10 test -e "$WORK/child/holding" || fail "$what: the tool was not started"
    if [ "$resized" != - ]; then
        tmux_ resize-window -t test -x "${resized%x*}" -y "${resized#*x}"
        wait_until 5 window_is "$resized" || fail "$what: the window was not resized"
        rows=${resized#*x}
    fi
    touch "$WORK/child/go"
    wait_for_end
    wait_until 5 screen_has "status=" || fail "$what: no prompt line"
    check "$what: status 0" test "$(exit_status)" = 0
    check "$what: the tool's lines all there, in order" tool_lines_in_order "$lines"
    if [ "$prompt" = below ]; then
        check "$what: the prompt line right below the tool's last line" prompt_below "$lines"
    else
        check "$what: the rows above the last scrolled, the prompt above the last row" \
            prompt_above_last_row "$lines" "$rows"
    fi
    check "$what: terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"
done

# Under 40 columns the banner cannot be shown whole: a clear refusal, and the
# terminal as it was.
start_pane 30 20 "PRELUDE=$(old_text 30 20)" PROMPT=1
wait_for_end
check "30x20: refused with status 254" test "$(exit_status)" = 254
check "30x20: says why" eval 'tmux_ capture-pane -p -J -t test |
    grep -qxF "tamsvell: the terminal is 30 columns wide; the launcher needs at least 40"'
check "30x20: nothing cleared, the old text still there" eval 'grep -q "^old text" <<<"$(screen_row 1)"'
check "30x20: no banner" test -z "$(screen | grep -F Tamsin)"
check "30x20: no tool was started" test ! -e "$WORK/child/argv"
check "30x20: cursor visible" cursor_visible
check "30x20: terminal settings as before" cmp -s "$WORK/stty.before" "$WORK/stty.after"
finish
