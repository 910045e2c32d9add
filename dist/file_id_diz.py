#!/usr/bin/env python3
"""FILE_ID.DIZ from TAMSVELL.TXT's opening: the first paragraph under its
title, wrapped to the 45 columns and at most 10 lines that archive lists
show, with CR LF line ends.

    file_id_diz.py tamsvell.txt FILE_ID.DIZ
"""

import sys
import textwrap

COLUMNS, LINES = 45, 10


def opening(text):
    """The words of the first paragraph behind the title's rule."""
    lines = text.splitlines()
    rule = next(n for n, line in enumerate(lines) if line and set(line) == {"="})
    paragraph = []
    for line in lines[rule + 1:]:
        if line.strip():
            paragraph.append(line)
        elif paragraph:
            break
    return " ".join(paragraph).split()


def main():
    source, target = sys.argv[1:3]
    with open(source) as f:
        lines = textwrap.wrap(" ".join(opening(f.read())), COLUMNS, break_long_words=False,
                              break_on_hyphens=False)
    if not lines or len(lines) > LINES:
        sys.exit("file_id_diz: the opening of %s makes %d lines of %d columns, not 1 to %d"
                 % (source, len(lines), COLUMNS, LINES))
    with open(target, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("ascii"))


if __name__ == "__main__":
    main()
