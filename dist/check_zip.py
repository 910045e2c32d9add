#!/usr/bin/env python3
"""Checks the DOS distribution: check_zip.py TAMSVELL.ZIP TAMSVELL.COM LICENSE.
Prints the ZIP's listing, then every fault found; exit status 1 on a fault."""

import re
import sys
import zipfile

# A DOS file name: up to 8 characters, a dot and up to 3, in capitals.
DOS_NAME = re.compile(r"^[A-Z0-9_$~!#%&'(){}@^`-]{1,8}(\.[A-Z0-9_$~!#%&'(){}@^`-]{1,3})?$")
WIDEST_LINE = 79  # an 80th character makes DOS's TYPE wrap and add an empty line
DIZ_COLUMNS, DIZ_LINES = 45, 10  # what archive lists and BBS file lists show
MS_DOS = 0        # the "made by" system of an entry
STORED_OR_DEFLATED = (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED)


def line_faults(name, text, widest):
    """CR LF line ends, the width and printable ASCII of every line."""
    faults = []
    if not text.endswith(b"\r\n"):
        faults.append("%s does not end with CR LF" % name)
    bare = len(re.findall(rb"\r(?!\n)|(?<!\r)\n", text))
    if bare:
        faults.append("%s: %d line ends that are not CR LF" % (name, bare))
    for number, line in enumerate(re.split(rb"\r\n|\r|\n", text), 1):
        if len(line) > widest:
            faults.append("%s line %d: %d columns" % (name, number, len(line)))
        if any(byte < 0x20 or byte > 0x7E for byte in line):
            faults.append("%s line %d: a byte that is not printable ASCII" % (name, number))
    return faults


def opening_words(text):
    """The words of TAMSVELL.TXT's first paragraph below its title's rule."""
    paragraphs = re.split(rb"(?:\r\n){2,}", text)
    rule = next((n for n, p in enumerate(paragraphs) if re.search(rb"\r\n=+$", p)), None)
    return [] if rule is None or rule + 1 >= len(paragraphs) else paragraphs[rule + 1].split()


def diz_faults(diz, text):
    """FILE_ID.DIZ: at most 10 lines of 45 columns in DOS form, its words
    those of TAMSVELL.TXT's opening, each line filled as far as the next
    word lets it (wrapped to 45 columns, not fewer)."""
    faults = line_faults("FILE_ID.DIZ", diz, DIZ_COLUMNS)
    lines = diz.split(b"\r\n")[:-1] if diz.endswith(b"\r\n") else diz.split(b"\r\n")
    if not 1 <= len(lines) <= DIZ_LINES:
        faults.append("FILE_ID.DIZ has %d lines, not 1 to %d" % (len(lines), DIZ_LINES))
    if any(not line.strip() for line in lines):
        faults.append("FILE_ID.DIZ has an empty line")
    for number, (line, following) in enumerate(zip(lines, lines[1:]), 1):
        words = following.split()
        if line.strip() and words and len(line) + 1 + len(words[0]) <= DIZ_COLUMNS:
            faults.append('FILE_ID.DIZ line %d has room for "%s" from the line below'
                          % (number, words[0].decode("ascii", "replace")))
    want = opening_words(text)
    if not want or diz.split() != want:
        faults.append("FILE_ID.DIZ is not TAMSVELL.TXT's opening paragraph")
    return faults


# The licence's heading, whatever the line ends (those are judged above).
LICENCE_HEADING = re.compile(rb"(?:\r?\n){2}Licence\r?\n-------\r?\n\r?\n")


def text_faults(text, com, licence):
    """Line ends, widths and characters of TAMSVELL.TXT, each message it
    quotes, which must be one the program itself writes, and the licence,
    word for word as LICENSE has it, under the last heading."""
    faults = line_faults("TAMSVELL.TXT", text, WIDEST_LINE)
    headings = list(LICENCE_HEADING.finditer(text))
    own, carried = (text[:headings[-1].start()], text[headings[-1].end():]) if headings else (text, None)
    if carried is None:
        faults.append("TAMSVELL.TXT has no Licence section at its end")
    elif carried.replace(b"\r\n", b"\n") != licence.replace(b"\r\n", b"\n"):
        faults.append("TAMSVELL.TXT's Licence section is not LICENSE word for word")
    for quoted in re.findall(rb'"([^"\r\n]+)"', own):
        if quoted not in com:
            faults.append('"%s" is not a text of TAMSVELL.COM' % quoted.decode("ascii", "replace"))
    for needed in (b"TV1PATCH", b"TVHE.PAT", b"ERRORLEVEL", b"DOS 2.10", b"386", b"KB"):
        if needed not in text:
            faults.append("TAMSVELL.TXT does not mention %s" % needed.decode())
    return faults


def main():
    zip_path, com_path, licence_path = sys.argv[1:4]
    with open(com_path, "rb") as f:
        com = f.read()
    with open(licence_path, "rb") as f:
        licence = f.read()
    faults = []
    try:
        archive = zipfile.ZipFile(zip_path)
    except (OSError, zipfile.BadZipFile) as e:
        print("FAULT: %s cannot be read as a ZIP: %s" % (zip_path, e))
        return 1
    with archive:
        entries = archive.infolist()
        for e in entries:
            print("%-12s %6d bytes  method %d  made on system %d" %
                  (e.filename, e.file_size, e.compress_type, e.create_system))
        names = [e.filename for e in entries]
        if names != ["TAMSVELL.COM", "TAMSVELL.TXT", "FILE_ID.DIZ"]:
            faults.append("entries %s, wanted TAMSVELL.COM, TAMSVELL.TXT and FILE_ID.DIZ" % names)
        for e in entries:
            if not DOS_NAME.match(e.filename):
                faults.append("%s is not a DOS 8.3 name" % e.filename)
            if e.create_system != MS_DOS:
                faults.append("%s is marked as made on system %d, not DOS" % (e.filename, e.create_system))
            if e.compress_type not in STORED_OR_DEFLATED:
                faults.append("%s: compression method %d" % (e.filename, e.compress_type))
            if e.extra:
                faults.append("%s carries extra fields" % e.filename)
        contents = {}
        for name in names:
            try:
                contents[name] = archive.read(name)
            except (zipfile.BadZipFile, NotImplementedError, OSError) as e:
                faults.append("%s cannot be read: %s" % (name, e))
        if "TAMSVELL.COM" in contents and contents["TAMSVELL.COM"] != com:
            faults.append("TAMSVELL.COM in the ZIP is not the one built")
        if "TAMSVELL.TXT" in contents:
            faults += text_faults(contents["TAMSVELL.TXT"], com, licence)
        if "FILE_ID.DIZ" in contents:
            faults += diz_faults(contents["FILE_ID.DIZ"], contents.get("TAMSVELL.TXT", b""))
    for fault in faults:
        print("FAULT:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
