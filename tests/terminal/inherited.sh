#!/bin/bash
# The shell-script twin of inherited.cpp: records what this shell was
# started with in $TV1PATCH_RECORD/inherited, read with builtins only, so
# that no process of its own stands in between.
record=${TV1PATCH_RECORD:?}
{
    while IFS= read -r line; do
        case $line in SigBlk:* | SigIgn:*) printf '%s\n' "$line" ;; esac
    done < /proc/$$/status
    # Fields behind the name: state, parent, group, session, terminal, and
    # the terminal's foreground group.
    read -r stat < /proc/$$/stat
    read -r _ _ group _ terminal foreground _ <<< "${stat##*) }"
    [ "$terminal" != 0 ] && [ "$group" = "$foreground" ] && echo "foreground: yes" || echo "foreground: no"
    stty -g < /dev/tty
} > "$record/inherited"
