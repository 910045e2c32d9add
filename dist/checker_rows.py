#!/usr/bin/env python3
"""The distribution's checkers fed what they must refuse and what they must
let pass: check_figures.py (the texts' figures against a build's),
check_zip.py (TAMSVELL.ZIP and its texts, FILE_ID.DIZ among them) and
file_id_diz.py (the DIZ from the text's opening).

    checker_rows.py --list | ROW...

Each row builds its own small build folder, texts or ZIP, runs the checker
and holds its exit status and every fault it names to the row's: a
refusal row lists what each line the checker must give holds, and
a checker that gives another, or crashes, fails the row.
"""

import os
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TRACEBACK = "Traceback (most recent call last)"


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def verdict(status, said, refusals, marker):
    """None when the checker did as the row says, else what it did instead.
    refusals: texts that the lines starting with `marker` must hold, each
    in one of them, and no other such line; none: it must pass."""
    if TRACEBACK in said:
        return "the checker crashed"
    given = [line[len(marker):] for line in said.splitlines() if line.startswith(marker)]
    if not refusals:
        return None if status == 0 and not given else "refused with status %d" % status
    if status != 1:
        return "ended with status %d, not 1" % status
    missing = [r for r in refusals if not any(r in g for g in given)]
    extra = [g for g in given if not any(r in g for r in refusals)]
    if missing or extra:
        return "".join("\n  not said: %s" % m for m in missing) + "".join("\n  said too: %s" % e for e in extra)
    return None


# ---- check_figures.py ------------------------------------------------------

README = """While the patching tool runs, the launcher holds under 4 KB of conventional memory: its PSP and
the rest. With the tests' environment that is {held} bytes on DOSBox and on FreeDOS ({resident} resident
bytes), and the benchmark sees the same.
"""
TEXT = """It needs DOS 2.10 or later and a 386, and keeps under 4 KB while the tool runs.

  - About 10 KB of free conventional memory to start. While the patching
    tool runs, TAMSVELL keeps under 4 KB; all the rest is free.
"""
# The README's sentences broken at every blank a phrase has, as a text
# wrapped anew may break them.
README_BROKEN = """While the patching tool runs, the launcher
holds under 4 KB of conventional memory: its PSP and the rest. With the tests' environment that
is {held} bytes on DOSBox and on
FreeDOS ({resident} resident
bytes).
"""
TEXT_BROKEN = """  - About 10 KB of free conventional
    memory to start. While the patching tool runs, TAMSVELL keeps under
    4 KB; all the rest is free.
"""
RESIDENT, PARAGRAPHS = 3856, 0x1DD  # as the build of the day has them: 4,016 held, 8,064 to start
START_NEED_BESIDES = 16 + 16 + 256 + 16 + 128  # the free rest's MCB, the console block, the environment copy
HELD_BESIDES = 32 + 128  # two MCBs and the environment copy


def figure(n):
    return "{:,}".format(n)


def figures_row(resident=RESIDENT, paragraphs=PARAGRAPHS, readme=README, text=TEXT, held=None,
                sizes=True, symbol=True, texts=("README.md", "dist/tamsvell.txt")):
    """A build folder (TAMSVELL.COM, .size and .elf with the figures given)
    and a source folder with the two texts, then check_figures.py on them."""
    held = resident + HELD_BESIDES if held is None else held
    with tempfile.TemporaryDirectory() as work:
        build, source = os.path.join(work, "build"), os.path.join(work, "source")
        os.makedirs(build)
        os.makedirs(os.path.join(source, "dist"))
        for name, body in (("README.md", readme), ("dist/tamsvell.txt", text)):
            if name in texts:
                with open(os.path.join(source, name), "w") as f:
                    f.write(body.format(held=figure(held), resident=figure(resident)))
        com = os.path.join(build, "TAMSVELL.COM")
        with open(com, "wb") as f:
            f.write(b"\x90" * 100)
        if sizes:
            with open(os.path.join(build, "TAMSVELL.size"), "w") as f:
                f.write("image_bytes=100\nresident_bytes=%d\nresident_paragraphs=%d\n"
                        % (resident, (resident + 15) // 16))
        assembly = os.path.join(work, "figures.s")
        with open(assembly, "w") as f:
            if symbol:
                f.write(".globl __program_paragraphs\n.set __program_paragraphs, %d\n" % paragraphs)
        subprocess.run(["as", "--32", "-o", assembly + ".o", assembly], check=True)
        subprocess.run(["ld", "-m", "elf_i386", "-e", "0", "-o", os.path.join(build, "TAMSVELL.elf"),
                        assembly + ".o"], check=True)
        return run([sys.executable, os.path.join(HERE, "check_figures.py"), source, com])


def budget(name, held):
    phrase = {"README.md": "the launcher holds under 4 KB of conventional memory",
              "dist/tamsvell.txt": "TAMSVELL keeps under 4 KB"}[name]
    return '%s says "%s", but the launcher holds %s bytes while the tool runs' % (name, phrase, figure(held))


def no_phrase(name, phrase):
    return '%s: no "%s" (the build\'s figures' % (name, phrase)


HELD_PHRASE = "that is 4,016 bytes on DOSBox and on FreeDOS (3,856 resident bytes)"
# The edges: under 4 KB is 4,080 bytes held at most (3,920 resident), 4,096 is not;
# 10,240 to start (613 paragraphs as loaded).
UNDER_BUDGET, AT_BUDGET = 4096 - HELD_BESIDES - 16, 4096 - HELD_BESIDES
AT_START, OVER_START = (10240 - START_NEED_BESIDES) // 16, (10240 - START_NEED_BESIDES) // 16 + 1

FIGURES = {
    "as_the_build_computes": (lambda: figures_row(), []),
    "phrases_broken_across_lines": (lambda: figures_row(readme=README_BROKEN, text=TEXT_BROKEN), []),
    "held_just_under_the_budget": (lambda: figures_row(resident=UNDER_BUDGET), []),
    "held_at_the_budget": (lambda: figures_row(resident=AT_BUDGET),
                           [budget("README.md", 4096), budget("dist/tamsvell.txt", 4096)]),
    "start_at_the_promise": (lambda: figures_row(paragraphs=AT_START), []),
    "start_over_the_promise": (lambda: figures_row(paragraphs=OVER_START), [
        'dist/tamsvell.txt says "About 10 KB of free conventional memory to start", but the start '
        'needs 10,256 bytes']),
    "a_stale_held_figure": (lambda: figures_row(held=4000), [no_phrase("README.md", HELD_PHRASE)]),
    "a_stale_resident_figure": (lambda: figures_row(readme=README.replace("({resident}", "(3,850")),
                                [no_phrase("README.md", HELD_PHRASE)]),
    "no_held_sentence": (lambda: figures_row(readme=README.replace("that is", "this is")),
                         [no_phrase("README.md", HELD_PHRASE)]),
    "no_budget_in_the_readme": (lambda: figures_row(readme=README.replace("holds under 4 KB", "holds 4 KB")),
                                [no_phrase("README.md", "the launcher holds under 4 KB of conventional memory")]),
    "no_budget_in_the_text": (lambda: figures_row(text=TEXT.replace("TAMSVELL keeps", "it keeps")),
                              [no_phrase("dist/tamsvell.txt", "TAMSVELL keeps under 4 KB")]),
    "no_start_in_the_text": (lambda: figures_row(text=TEXT.replace("About 10 KB", "About 12 KB")),
                             [no_phrase("dist/tamsvell.txt", "About 10 KB of free conventional memory to start")]),
    "no_readme": (lambda: figures_row(texts=("dist/tamsvell.txt",)), [
        'README.md: cannot be read for "%s"' % HELD_PHRASE,
        'README.md: cannot be read for "the launcher holds under 4 KB of conventional memory"']),
    "no_figures_of_the_build": (lambda: figures_row(sizes=False), ["no figures of the build: "]),
    "no_paragraphs_of_the_build": (lambda: figures_row(symbol=False), ["no __program_paragraphs in "]),
}


# ---- check_zip.py and file_id_diz.py -----------------------------------------

COM = b"\xe9\x00\x00Tamsin Vell and the Hollow Engine$Requires DOS 2.10 or later$Disk not ready$"
OPENING = ("TAMSVELL.COM starts the patching tool for the game modification \"Tamsin Vell and the "
           "Hollow Engine\". It needs DOS 2.10 or later and a 386, and keeps under 4 KB while the "
           "tool runs.")
# OPENING wrapped to 45 columns: two lines of 45, two with no room for the
# word that follows.
DIZ_45 = ["TAMSVELL.COM starts the patching tool for the",
          "game modification \"Tamsin Vell and the Hollow",
          "Engine\". It needs DOS 2.10 or later and a",
          "386, and keeps under 4 KB while the tool",
          "runs."]
BODY = ("Put TV1PATCH and TVHE.PAT beside it. Its ERRORLEVEL is 0 at an orderly end;\n"
        "\"Disk not ready\" is one of its reports. It needs DOS 2.10 and a 386,\n"
        "and keeps under 4 KB.\n")


def crlf(lines):
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


# A licence as LICENSE would hold it; its quotes are no messages of the COM.
LICENCE = 'MIT License\n\nTHE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND.\n'
LICENCE_SECTION = ["", "", "Licence", "-------", ""] + LICENCE.splitlines()


def text_of(opening_lines, body=BODY, licence=LICENCE_SECTION):
    title = "TAMSVELL - launcher"
    return crlf([title, "=" * len(title), ""] + opening_lines + [""] + body.splitlines() + licence)


def wrap(words, width):
    lines, line = [], ""
    for w in words.split():
        if line and len(line) + 1 + len(w) > width:
            lines.append(line)
            line = w
        else:
            line = (line + " " + w) if line else w
    return lines + [line]


TEXT_OK = text_of(wrap(OPENING, 72))
TEXT_LINES = TEXT_OK.count(b"\r\n")
# The lines above the licence: a line added to the body is the next one.
BODY_END = TEXT_LINES - len(LICENCE_SECTION)


def zip_row(com=COM, text=TEXT_OK, diz=None, names=("TAMSVELL.COM", "TAMSVELL.TXT", "FILE_ID.DIZ"),
            system=0, method=zipfile.ZIP_DEFLATED, extra=b"", built=COM, corrupt=None, licence=LICENCE):
    """A ZIP of the entries named (their data: com, text, diz), as the
    options make them, then check_zip.py on it, the COM `built` and a LICENSE
    holding `licence`."""
    data = {"TAMSVELL.COM": com, "TAMSVELL.TXT": text, "FILE_ID.DIZ": crlf(DIZ_45) if diz is None else diz}
    with tempfile.TemporaryDirectory() as work:
        archive, image = os.path.join(work, "TAMSVELL.ZIP"), os.path.join(work, "TAMSVELL.COM")
        with zipfile.ZipFile(archive, "w") as z:
            for name in names:
                info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
                info.create_system, info.compress_type, info.extra = system, method, extra
                z.writestr(info, data.get(name.upper(), b"x\r\n"))
        if corrupt:
            with open(archive, "r+b") as f:
                whole = f.read()
                f.seek(whole.index(corrupt))
                f.write(bytes([corrupt[0] ^ 1]))
        with open(image, "wb") as f:
            f.write(built)
        licence_file = os.path.join(work, "LICENSE")
        with open(licence_file, "w") as f:
            f.write(licence)
        return run([sys.executable, os.path.join(HERE, "check_zip.py"), archive, image, licence_file])


def diz_row(opening, want=None, refusal=None):
    """file_id_diz.py on a text with that opening: the DIZ it writes must be
    `want` (lines), or it must refuse with `refusal`."""
    with tempfile.TemporaryDirectory() as work:
        source, target = os.path.join(work, "tamsvell.txt"), os.path.join(work, "FILE_ID.DIZ")
        with open(source, "wb") as f:
            f.write(text_of(wrap(opening, 72)).replace(b"\r\n", b"\n"))
        status, said = run([sys.executable, os.path.join(HERE, "file_id_diz.py"), source, target])
        if refusal or status != 0:
            return status, said
        with open(target, "rb") as f:
            made = f.read()
        if made != crlf(want):
            return 1, "DIZ: made %r, wanted %r" % (made, crlf(want))
        return 0, said


TEN_LINES = " ".join(["abcdefghi abcdefghi abcdefghi abcdefghi abcde"] * 10)  # 45 columns each

ZIP = {
    "as_built": (lambda: zip_row(), []),
    "stored_not_deflated": (lambda: zip_row(method=zipfile.ZIP_STORED), []),
    "diz_wrapped_to_40": (lambda: zip_row(diz=crlf(wrap(OPENING, 40))), [
        'FILE_ID.DIZ line 1 has room for "for" from the line below',
        'FILE_ID.DIZ line 2 has room for "and" from the line below',
        'FILE_ID.DIZ line 3 has room for "2.10" from the line below',
        'FILE_ID.DIZ line 4 has room for "4" from the line below']),
    "diz_wrapped_to_44": (lambda: zip_row(diz=crlf(wrap(OPENING, 44))), [
        'FILE_ID.DIZ line 1 has room for "the" from the line below']),
    "diz_line_of_46_columns": (lambda: zip_row(diz=crlf(wrap(OPENING, 46))),
                               ["FILE_ID.DIZ line 3: 46 columns"]),
    "diz_of_ten_lines_of_45": (lambda: zip_row(text=text_of(wrap(TEN_LINES, 72)), diz=crlf(wrap(TEN_LINES, 45))), []),
    "diz_of_eleven_lines": (lambda: zip_row(text=text_of(wrap(TEN_LINES + " x", 72)),
                                            diz=crlf(wrap(TEN_LINES + " x", 45))),
                            ["FILE_ID.DIZ has 11 lines, not 1 to 10"]),
    "diz_with_an_empty_line": (lambda: zip_row(diz=crlf(DIZ_45[:2] + [""] + DIZ_45[2:])),
                               ["FILE_ID.DIZ has an empty line"]),
    "diz_with_lf_line_ends": (lambda: zip_row(diz=crlf(DIZ_45).replace(b"\r\n", b"\n")), [
        "FILE_ID.DIZ does not end with CR LF", "FILE_ID.DIZ: 5 line ends that are not CR LF"]),
    "diz_with_a_tab": (lambda: zip_row(diz=crlf(DIZ_45).replace(b"the Hollow", b"the\tHollow")),
                       ["FILE_ID.DIZ line 2: a byte that is not printable ASCII"]),
    "diz_not_the_opening": (lambda: zip_row(diz=crlf(DIZ_45[:4] + ["ends."])),
                            ["FILE_ID.DIZ is not TAMSVELL.TXT's opening paragraph"]),
    "text_line_of_79_columns": (lambda: zip_row(text=text_of(wrap(OPENING, 72), BODY + "x" * 79)), []),
    "text_line_of_80_columns": (lambda: zip_row(text=text_of(wrap(OPENING, 72), BODY + "x" * 80)),
                                ["TAMSVELL.TXT line %d: 80 columns" % (BODY_END + 1)]),
    "text_without_the_licence": (lambda: zip_row(text=text_of(wrap(OPENING, 72), licence=[])),
                                 ["TAMSVELL.TXT has no Licence section at its end"]),
    "licence_not_word_for_word": (lambda: zip_row(licence=LICENCE.replace("ANY KIND", "ANY SORT")),
                                  ["TAMSVELL.TXT's Licence section is not LICENSE word for word"]),
    "licence_not_at_the_end": (
        lambda: zip_row(text=text_of(wrap(OPENING, 72), licence=LICENCE_SECTION + ["", "More."])),
        ["TAMSVELL.TXT's Licence section is not LICENSE word for word"]),
    "quotes_read_where_no_licence_section_is": (
        lambda: zip_row(text=text_of(wrap(OPENING, 72), BODY + '"AS IS"', licence=[])),
        ["TAMSVELL.TXT has no Licence section at its end", '"AS IS" is not a text of TAMSVELL.COM']),
    "text_with_lf_line_ends": (lambda: zip_row(text=TEXT_OK.replace(b"\r\n", b"\n")), [
        "TAMSVELL.TXT does not end with CR LF", "TAMSVELL.TXT: %d line ends that are not CR LF" % TEXT_LINES,
        "FILE_ID.DIZ is not TAMSVELL.TXT's opening paragraph"]),
    "text_quoting_a_message_it_does_not_write": (
        lambda: zip_row(text=TEXT_OK.replace(b'"Disk not ready"', b'"Disk not found"')),
        ['"Disk not found" is not a text of TAMSVELL.COM']),
    "com_not_the_one_built": (lambda: zip_row(built=COM + b"\x00"), ["TAMSVELL.COM in the ZIP is not the one built"]),
    "entries_in_another_order": (lambda: zip_row(names=("TAMSVELL.TXT", "TAMSVELL.COM", "FILE_ID.DIZ")),
                                 ["entries ['TAMSVELL.TXT', 'TAMSVELL.COM', 'FILE_ID.DIZ'], wanted"]),
    "no_diz": (lambda: zip_row(names=("TAMSVELL.COM", "TAMSVELL.TXT")),
               ["entries ['TAMSVELL.COM', 'TAMSVELL.TXT'], wanted"]),
    "a_name_in_small_letters": (lambda: zip_row(names=("TAMSVELL.COM", "TAMSVELL.TXT", "file_id.diz")), [
        "entries ['TAMSVELL.COM', 'TAMSVELL.TXT', 'file_id.diz'], wanted",
        "file_id.diz is not a DOS 8.3 name"]),
    "made_on_unix": (lambda: zip_row(system=3), [
        "%s is marked as made on system 3, not DOS" % n for n in ("TAMSVELL.COM", "TAMSVELL.TXT", "FILE_ID.DIZ")]),
    "bzip2": (lambda: zip_row(method=zipfile.ZIP_BZIP2), [
        "%s: compression method 12" % n for n in ("TAMSVELL.COM", "TAMSVELL.TXT", "FILE_ID.DIZ")]),
    "extra_fields": (lambda: zip_row(extra=b"\x55\x54\x05\x00\x01\x00\x00\x00\x00"), [
        "%s carries extra fields" % n for n in ("TAMSVELL.COM", "TAMSVELL.TXT", "FILE_ID.DIZ")]),
    "a_crc_that_fails": (lambda: zip_row(method=zipfile.ZIP_STORED, corrupt=b"Requires"),
                         ["TAMSVELL.COM cannot be read: Bad CRC-32 for file 'TAMSVELL.COM'"]),
    "not_a_zip": (lambda: zip_row(corrupt=b"PK\x05\x06"), ["cannot be read as a ZIP: File is not a zip file"]),
}
for word in ("TV1PATCH", "TVHE.PAT", "ERRORLEVEL", "DOS 2.10", "386", "KB"):
    # Each thing the text must mention, taken out of it (and of the DIZ with it).
    def without(word=word):
        gone = OPENING.replace(word, "-") if word in OPENING else OPENING
        return zip_row(text=text_of(wrap(gone, 72), BODY.replace(word, "-")), diz=crlf(wrap(gone, 45)))
    ZIP["text_without_" + word.replace(" ", "_").replace(".", "_").lower()] = (
        without, ["TAMSVELL.TXT does not mention " + word])

DIZ = {
    "wrapped_to_45_columns": (lambda: diz_row(OPENING, DIZ_45), []),
    "ten_lines": (lambda: diz_row(TEN_LINES, wrap(TEN_LINES, 45)), []),
    "a_hyphenated_word_kept_whole": (
        lambda: diz_row("TAMSVELL.COM starts the patching tool for re-patching game files.",
                        ["TAMSVELL.COM starts the patching tool for", "re-patching game files."]), []),
    "eleven_lines": (lambda: diz_row(TEN_LINES + " x", refusal=True), ["makes 11 lines of 45 columns, not 1 to 10"]),
}

TABLES = {"figures": (FIGURES, "FAILED "), "zip": (ZIP, "FAULT: "), "diz": (DIZ, "file_id_diz: ")}


def rows():
    return {"%s.%s" % (table, name): (body, refusals, marker)
            for table, (entries, marker) in TABLES.items() for name, (body, refusals) in entries.items()}


def main():
    every = rows()
    if sys.argv[1:] == ["--list"]:
        print("\n".join(every))
        return 0
    failed = 0
    for name in sys.argv[1:]:
        if name not in every:
            print("no row %s" % name)
            return 2
        body, refusals, marker = every[name]
        status, said = body()
        wrong = verdict(status, said, refusals, marker)
        print(said, end="" if said.endswith("\n") or not said else "\n")
        print("%s %s%s" % ("FAIL" if wrong else "PASS", name, ": " + wrong if wrong else ""))
        failed += bool(wrong)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
