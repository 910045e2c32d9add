#!/usr/bin/env python3
"""Draws the DOS image's memory in each phase of a run, from the layout the
image was linked with: its symbols (nm), its size on disk and the console
block's size in the core.

    memory_map.py --elf TAMSVELL.elf --com TAMSVELL.COM --source DIR --write SVG
    memory_map.py --elf TAMSVELL.elf --com TAMSVELL.COM --source DIR --check SVG

--write writes the picture; --check fails when SVG is not the picture this
build draws (the committed one has gone stale), naming the first line apart.
"""

import argparse
import html
import os
import re
import subprocess
import sys

PARAGRAPH = 16
MCB_BYTES = 16

# Colours by kind of region.
FILL = {
    "dos": "#c8c8c8", "psp": "#e0e0e0", "resident": "#9fd39f", "entry": "#f3e19a",
    "dead": "#efe9cf", "stack": "#9fc3e8", "bss": "#bcd9f2", "transient": "#f5b77a",
    "stale": "#f8dcc0", "gap": "#ffffff", "free": "#ffffff", "other": "#f0c4dc",
}


def symbols(nm, elf):
    out = subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            found[parts[2]] = int(parts[0], 16)
    return found


def console_block_paragraphs(source):
    path = os.path.join(source, "console", "memory.h")
    try:
        with open(path) as f:
            match = re.search(r"console_block_paragraphs\s*=\s*(\d+)", f.read())
    except OSError as e:
        sys.exit("memory_map: %s" % e)
    if not match:
        sys.exit("memory_map: no console_block_paragraphs in %s" % path)
    return int(match.group(1))


LAYOUT_SYMBOLS = ("__image_end", "__main_stack_bottom", "__entry_end", "__stack_top", "__keyboard_stack_top",
                  "__bss_start", "__resident_end", "__transient_start", "__program_end")


def layout(sym, image_bytes, console_paragraphs):
    """The phases: (title, block, [(start, end, kind, name)]); an end of None
    is the open rest of memory. Offsets count from the PSP."""
    image_end, stack_bottom = sym["__image_end"], sym["__main_stack_bottom"]
    entry_end, stack_top = sym["__entry_end"], sym["__stack_top"]
    band_top = sym["__keyboard_stack_top"]
    bss_start, resident_end = sym["__bss_start"], sym["__resident_end"]
    transient_start, program_end = sym["__transient_start"], sym["__program_end"]
    file_end = 0x100 + image_bytes
    program_top = (program_end + PARAGRAPH - 1) // PARAGRAPH * PARAGRAPH
    console_end = program_top + MCB_BYTES + console_paragraphs * PARAGRAPH

    def common(low, high):
        """The MCB, the PSP and the resident image; then `low` (kind, name)
        where the entry code lies and `high` up to the stack's top."""
        regions = [(-MCB_BYTES, 0, "dos", "MCB (DOS's)"),
                   (0, 0x100, "psp", "PSP"),
                   (0x100, image_end, "resident", "resident image: jump, code, data")]
        if stack_bottom > image_end:
            regions.append((image_end, stack_bottom, "gap", "alignment"))
        return regions + [(stack_bottom, entry_end) + low, (entry_end, stack_top) + high]

    def resident():
        regions = common(("dead", "entry code, dead: the stack's bottom"), ("stack", ""))
        regions[-1:] = [(entry_end, band_top, "stack", "stack: keyboard band, margin"),
                        (band_top, stack_top, "stack", "stack: our own use")]
        if bss_start > stack_top:
            regions.append((stack_top, bss_start, "gap", "alignment"))
        regions.append((bss_start, resident_end, "bss", ".bss"))
        return regions

    loaded = common(("entry", "entry code"), ("transient", ""))
    loaded[-1] = (entry_end, file_end, "transient", "transient part, as stored")
    loaded.append((file_end, None, "free", "rest of the block: all DOS gave"))

    def transient(kind, name, block_end):
        regions = resident() + [(resident_end, transient_start, "gap", "room for an MCB"),
                                (transient_start, program_end, kind, name)]
        if program_top > program_end:
            regions.append((program_end, program_top, "gap", "to the paragraph"))
        if block_end is None:
            regions.append((program_top, None, "free", "rest of the block: all DOS gave"))
        return regions

    after_entry = transient("transient", "transient part, moved", None)
    key_wait = transient("transient", "transient part", program_top) + [
        (program_top, program_top + MCB_BYTES, "dos", "MCB"),
        (program_top + MCB_BYTES, console_end, "other", "console block"),
        (console_end, None, "free", "free memory")]
    tool = resident() + [(resident_end, resident_end + MCB_BYTES, "dos", "MCB of the memory given back"),
                         (resident_end + MCB_BYTES, None, "other",
                          "the tool's: interpreter, tv1patch")]
    end = transient("stale", "transient part: the tool's leavings", program_top) + [
        (program_top, None, "free", "free memory")]

    held = resident_end // PARAGRAPH
    grown = program_top // PARAGRAPH
    notes = [
        "Held while the tool runs: its block of %s bytes behind its MCB, and the environment copy "
        "DOS gave it (a block of its own elsewhere, not drawn)." % format(resident_end, ","),
        "The stack is %s bytes from %s up; the keyboard handler entered from another stack runs "
        "below %s. Heights grow with size but are not to scale."
        % (format(stack_top - stack_bottom, ","), offset(stack_bottom), offset(band_top)),
        "At the end the launcher hands everything back, and DOS frees its blocks as it exits.",
    ]
    return notes, [
        ("As loaded", "block: all DOS gave", loaded),
        ("After the entry", "block: as loaded", after_entry),
        ("During the key wait", "block: %d paragraphs" % grown, key_wait),
        ("While the tool runs", "block: %d paragraphs" % held, tool),
        ("At the end", "block: %d paragraphs" % grown, end),
    ]


def figure(start, end):
    size = end - start
    if size % PARAGRAPH == 0 and start % PARAGRAPH == 0:
        paragraphs = size // PARAGRAPH
        return "%s bytes, %d paragraph%s" % (format(size, ","), paragraphs, "" if paragraphs == 1 else "s")
    return "%s bytes" % format(size, ",")


def offset(value):
    return ("-%04Xh" % -value) if value < 0 else "%04Xh" % value


def draw(phases, notes):
    bounds = sorted({b for _, _, regions in phases for r in regions for b in r[:2] if b is not None})
    top, left, column, gap, rest = 74, 64, 206, 12, 40
    y = {bounds[0]: top}
    for a, b in zip(bounds, bounds[1:]):
        y[b] = y[a] + 24 + (b - a) * 0.04
    floor = y[bounds[-1]] + rest
    width = left + len(phases) * (column + gap)
    height = int(floor) + 72
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'font-family="DejaVu Sans, Verdana, sans-serif" font-size="10">' % (width, height),
           '<rect width="100%" height="100%" fill="#ffffff"/>',
           '<text x="%d" y="20" font-size="14" font-weight="bold">TAMSVELL.COM in memory, '
           'phase by phase (offsets from the PSP)</text>' % left]
    for b in bounds:
        out.append('<text x="%d" y="%.1f" text-anchor="end" fill="#555">%s</text>'
                   % (left - 6, y[b] + 3.5, offset(b)))
        out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>'
                   % (left - 4, y[b], width - gap, y[b]))
    for i, (title, block, regions) in enumerate(phases):
        x = left + i * (column + gap)
        out.append('<text x="%d" y="46" font-size="12" font-weight="bold">%s</text>'
                   % (x, html.escape(title)))
        out.append('<text x="%d" y="62" fill="#333">%s</text>' % (x, html.escape(block)))
        for start, end, kind, name in regions:
            y0, y1 = y[start], (floor if end is None else y[end])
            dash = ' stroke-dasharray="4 3"' if kind in ("free", "gap") else ""
            out.append('<rect x="%d" y="%.1f" width="%d" height="%.1f" fill="%s" stroke="#444"%s/>'
                       % (x, y0, column, y1 - y0, FILL[kind], dash))
            lines = [name] if end is None else [name, figure(start, end)]
            middle = (y0 + y1) / 2 - 6 * (len(lines) - 1) + 3.5
            for n, line in enumerate(lines):
                out.append('<text x="%d" y="%.1f" text-anchor="middle">%s</text>'
                           % (x + column / 2, middle + 12 * n, html.escape(line)))
    for n, note in enumerate(notes):
        out.append('<text x="%d" y="%.1f" fill="#333">%s</text>'
                   % (left, floor + 24 + 14 * n, html.escape(note)))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--com", required=True)
    parser.add_argument("--source", required=True, help="the checkout's top folder")
    parser.add_argument("--nm", default="nm")
    what = parser.add_mutually_exclusive_group(required=True)
    what.add_argument("--write")
    what.add_argument("--check")
    args = parser.parse_args()
    sym = symbols(args.nm, args.elf)
    missing = sorted(set(LAYOUT_SYMBOLS) - set(sym))
    if missing:
        sys.exit("memory_map: no %s in %s" % (", ".join(missing), args.elf))
    notes, phases = layout(sym, os.path.getsize(args.com), console_block_paragraphs(args.source))
    picture = draw(phases, notes)
    if args.write:
        with open(args.write, "w") as f:
            f.write(picture)
        return 0
    try:
        with open(args.check) as f:
            committed = f.read()
    except FileNotFoundError:
        print("%s is missing; cmake --build build --target memory_map draws it" % args.check)
        return 1
    if committed == picture:
        print("%s is the picture this build draws" % args.check)
        return 0
    have, want = committed.splitlines(), picture.splitlines()
    line = next((n for n, (a, b) in enumerate(zip(have, want)) if a != b), min(len(have), len(want)))
    print("%s is not the picture this build draws; from line %d:" % (args.check, line + 1))
    print("  committed: %s" % (have[line] if line < len(have) else "(the end)"))
    print("  drawn:     %s" % (want[line] if line < len(want) else "(the end)"))
    print("cmake --build build --target memory_map draws it again")
    return 1


if __name__ == "__main__":
    sys.exit(main())
