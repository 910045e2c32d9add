"""The DOS test cases: one table, run on each DOS platform (DOSBox's own
DOS, and FreeDOS in QEMU). Each case runs one session: a batch file that
starts TAMSVELL.COM between fixture programs of ours, keys typed once the
launcher waits, and checks on the files the programs left. A case that a
platform cannot show names the platform and the reason."""

import os
import re
import struct
import subprocess
import traceback

import dosbox
import freedos
import records
from harness import SessionError, status_lines

PLATFORMS = {"dosbox": dosbox.Session, "freedos": freedos.Session}

# The fixture programs the build made: tests/dos/CMakeLists.txt builds each
# fixtures/NAME.s into NAME.COM and, once all are built, lists their names
# in FIXTURE_LIST beside them. A new NAME.s counts from its build on.
FIXTURE_LIST = "fixtures.txt"


def fixtures(folder):
    """The names in the fixture folder's list; None when there is none."""
    try:
        with open(os.path.join(folder, FIXTURE_LIST)) as f:
            return tuple(line.strip() for line in f if line.strip())
    except FileNotFoundError:
        return None

TITLE = "Tamsin Vell and the Hollow Engine"
RULE = "-" * 33
STATUS_LINE = "Sending data to tvpatch...Done!"
BANNER_ROWS = [TITLE, RULE, "", STATUS_LINE]
BANNER_BYTES = (TITLE + "\r\n" + RULE + "\r\n\r\n" + STATUS_LINE + "\r\n").encode()
COMMAND = b"tv1patch tvhe.pat"
PROMPT = "Hit any key to return to system"
BLANK_FCB = b"\x00" + b" " * 11

# name -> (the case's function, {platform: why it does not run there})
CASES = {}


def case(fn=None, not_on=None):
    """@case, or @case(not_on={"freedos": "the reason"})."""
    def register(f):
        CASES[f.__name__] = (f, dict(not_on or {}))
        return f
    return register(fn) if fn else register


def case_names(platform):
    return [name for name, (_, not_on) in CASES.items() if platform not in not_on]


class Failed(Exception):
    pass


class Test:
    """A case's run on one platform: its session, its checks, and the report
    when one fails."""

    def __init__(self, name, platform, com, fixtures, png=None, keep=False):
        self.name = name
        self.platform = platform
        self.com = com
        self.fixtures = fixtures
        self.png = png
        self.keep = keep
        self.failures = []
        self.s = None

    def session(self, without=(), **options):
        kind = PLATFORMS[self.platform]
        programs = [self.com] + [os.path.join(self.fixtures, n + ".COM")
                                 for n in fixtures(self.fixtures) if n not in without or n in kind.HELPERS]
        self.s = kind(self.name, programs, **options)
        if hasattr(self.s, "wait_flag"):  # a session that waits for it in the guest
            self.s.wait_flag = self.wait_flag()
        return self.s

    def wait_flag(self):
        """Where the launcher's wait flag lies in its segment: the first
        member of its keyboard record."""
        return image_symbol(self, "keyboard")

    # ---- checks: each failure is noted, the case goes on ------------------

    def equal(self, what, got, want):
        if got != want:
            self.failures.append("%s:\n    got  %r\n    want %r" % (what, got, want))
        return got == want

    def true(self, what, condition):
        if not condition:
            self.failures.append(what)
        return bool(condition)

    def require(self, what, condition):
        if not condition:
            self.failures.append(what)
            raise Failed()

    def run(self, body):
        try:
            body(self)
        except Failed:
            pass
        except SessionError as e:
            self.failures.append("session: %s" % e)
        except Exception:
            self.failures.append("error in the case:\n" + traceback.format_exc())
        ok = not self.failures
        if not ok:
            print("FAILED %s.%s" % (self.platform, self.name))
            for f in self.failures:
                print("  - " + f)
            if self.s:
                print(self.s.report())
        if self.s:
            self.s.close(keep=self.keep or not ok)
        return ok

    # ---- common observations ----------------------------------------------

    def banner_at_top(self, screen, first_row=1):
        for i, text in enumerate(BANNER_ROWS):
            n = first_row + i
            self.equal("screen row %d" % n, screen.row(n).rstrip(), text)

    def report_under_banner(self, screen, message, where):
        """The banner on rows 1-4, an empty row 5, the report line on row 6
        (WHERE: its location, as location() gives it)."""
        self.banner_at_top(screen)
        self.equal("row 5", screen.row(5).rstrip(), "")
        self.true("row 6 is the report: %r" % screen.row(6),
                  re.fullmatch(message + where, screen.row(6).rstrip().encode("latin-1")))

    def blank_rows(self, screen, rows):
        for n in rows:
            self.equal("screen row %d" % n, screen.row(n).rstrip(), "")

    def all_light_grey(self, screen, rows):
        for n in rows:
            self.equal("attributes of row %d" % n, set(screen.row_attributes(n)), {0x07})

    def cursor_visible_at(self, screen, row, column, shape=None):
        self.equal("BIOS cursor (row, column)", (screen.cursor[0] + 1, screen.cursor[1] + 1), (row, column))
        self.equal("hardware cursor (row, column)",
                   tuple(x + 1 for x in screen.hardware_cursor()), (row, column))
        self.true("cursor visible at the end (shape %04X, CRTC start %02X)" % (
            screen.cursor_shape, screen.crtc_start), screen.cursor_visible())
        if shape is not None:
            self.equal("cursor shape at the end", "%04X" % screen.cursor_shape, "%04X" % shape)

    def one_child(self, s):
        got = s.patch_records()
        self.require("TV1PATCH ran %d times, want once" % len(got), len(got) == 1)
        return got[0]

    def no_child(self, s):
        self.equal("times TV1PATCH ran", len(s.patch_records()), 0)

    def same_settings(self, before, after, found=None):
        """Everything as before the launcher. Where a batch line before it
        moved int 00h, FOUND (the vectors recorded just before the launcher)
        holds the divide handler it found, the one it hands back."""
        b, a = before.settings(), after.settings()
        if found:
            b["int 00h"] = found.settings()["int 00h"]
        for key in sorted(b):
            self.equal("%s after the launcher" % key, a[key], b[key])


def wait_then_press(t, key="a"):
    """Wait until the launcher idles in its key wait, then type KEY."""
    t.s.wait_for_program()
    t.s.key(key)


def answer_prompt(t, before, key="Return"):
    """After the wait's key: wait until the report and its prompt stand,
    then end the prompt, typing again should the first key fall into the
    prompt's delay (which discards keys)."""
    t.s.wait_for_program(differs_from=before, or_gone=True)
    if not t.s.type_until_left(key):
        raise SessionError("the return prompt did not end at %s, typed again and again" % key)


def press_then_answer_prompt(t):
    """The wait's key, then the report's prompt answered."""
    t.s.wait_for_program()
    waiting = t.s.capture()
    t.s.key("a")
    answer_prompt(t, waiting)


def press_for_next_screen(t):
    """The wait's key, then until the launcher stands still on another
    screen: its report and prompt, or the next run's wait. Returns the
    waiting screen it left (for answer_prompt)."""
    waiting = t.s.capture()
    t.s.key("a")
    t.s.wait_for_program(differs_from=waiting)
    return waiting


# ---- banner, screen, end ------------------------------------------------------

@case
def banner_redirected(t):
    """TAMSVELL > OUT.TXT: the banner bytes, a blank screen, status 0."""
    s = t.session()
    s.batch(["TAMSVELL > OUT.TXT"] + status_lines("STATUS") + ["SCRDUMP"])
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.equal("OUT.TXT", s.read("OUT.TXT"), BANNER_BYTES)
    t.equal("exit status", s.status(), 0)
    screen = s.screen()
    t.blank_rows(screen, range(1, screen.rows + 1))
    t.all_light_grey(screen, range(1, screen.rows + 1))
    t.cursor_visible_at(screen, 1, 1)
    t.one_child(s)


@case
def banner_on_screen(t):
    """The whole run on an 80x25 screen: banner, the command run once with
    the key that ended the wait in front of it, the memory handed to it, the
    screen and every setting handed back, exit status 0."""
    s = t.session()
    s.batch(["VECTORS BEFORE.VEC", "COMMAND /C TV1PATCH TVHE.PAT", "VECTORS FOUND.VEC", "TAMSVELL"]
            + status_lines("STATUS") + ["SCRDUMP", "KEYBUF", "VECTORS AFTER.VEC"])
    s.start()
    s.wait_for_program()
    if t.png:
        os.makedirs(os.path.dirname(os.path.abspath(t.png)), exist_ok=True)
        t.require("screenshot saved to %s" % t.png, s.screenshot(t.png))
    s.key("a")
    s.wait_end()
    t.equal("exit status (the tool itself ended with 3)", s.status(), 0)
    before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
    screen = s.screen()
    t.equal("screen size", (screen.columns, screen.rows), (80, 25))
    t.banner_at_top(screen)
    t.blank_rows(screen, range(5, 26))
    t.all_light_grey(screen, range(1, 26))
    t.cursor_visible_at(screen, 5 + s.INTERPRETER_LINE_ENDS, 1, shape=before.cursor_shape)

    ran = s.patch_records()
    t.require("TV1PATCH ran %d times, want twice (direct, then through the launcher)" % len(ran),
              len(ran) == 2)
    direct, child = ran
    t.same_settings(before, after, found=s.vectors("FOUND.VEC"))
    t.equal("tail COMMAND gave the tool", child.tail_with_end(), b" tvhe.pat\r")
    t.equal("tool's FCB 1", child.fcb1[:12], b"\x00TVHE    PAT")
    t.equal("tool's FCB 2", child.fcb2[:12], BLANK_FCB)
    t.equal("keys waiting for the tool", child.keyboard.keys(), [0x1E61])
    t.equal("int 09h in the tool", child.vector[0x09], before.vector[0x09])
    if not s.INTERPRETER_LEAVES_DIVIDE_HANDLER:    # else the tool finds the interpreter's
        t.equal("int 00h in the tool", child.vector[0x00], before.vector[0x00])
    t.equal("break checking in the tool", child.break_checking, before.break_checking)
    t.equal("cursor in the tool (row, column)", child.cursor, (4, 0))
    t.true("cursor visible in the tool (shape %04X)" % child.cursor_shape, not child.cursor_shape & 0x2000)
    held = (direct.own_block - child.own_block) * 16
    t.true("memory held by the launcher while the tool runs: %d bytes, want below 64 KB "
           "(the block grown at start-up given back)" % held, held < 0x10000)
    t.equal("keys left after the launcher", s.key_buffer().keys(), [0x1E61])


# Starting screens: SETMODE's argument (or the batch lines that set the
# screen up), columns, allowed modes, rows, and the display page (0 unless
# given).
START_SCREENS = {
    "start_40_columns": ("1", 40, {0, 1}, 25),
    "start_40_columns_page_1": (["SETMODE 1", "SETMODE 501"], 40, {0, 1}, 25, 1),
    "start_43_rows": (["SCAN350", "SETMODE 1112"], 80, {2, 3}, 43),
    "start_50_rows": ("1112", 80, {2, 3}, 50),
    "start_50_rows_page_1": (["SETMODE 1112", "SETMODE 501"], 80, {2, 3}, 50, 1),
    "start_28_rows": ("1111", 80, {2, 3}, 25),
    "start_graphics_80": ("12", 80, {2, 3}, 25),
    "start_graphics_40": ("13", 40, {0, 1}, 25),
}


def start_screen_case(name, setmode, columns, modes, rows, page=0):
    lines = ["SETMODE %s" % setmode] if isinstance(setmode, str) else setmode

    def body(t):
        s = t.session()
        s.batch(lines + ["TAMSVELL"] + status_lines("STATUS") + ["SCRDUMP"])
        s.start()
        wait_then_press(t)
        s.wait_end()
        t.equal("exit status", s.status(), 0)
        screen = s.screen()
        t.true("text mode %02Xh in %s" % (screen.mode, sorted(modes)), screen.mode in modes)
        t.equal("screen size", (screen.columns, screen.rows), (columns, rows))
        t.equal("active display page", screen.page, page)
        t.banner_at_top(screen)
        t.equal("last column of row 4", len(screen.row(4).rstrip()), 31)
        t.blank_rows(screen, range(5, screen.rows + 1))
        t.cursor_visible_at(screen, 5 + s.INTERPRETER_LINE_ENDS, 1)
    body.__name__ = name
    body.__doc__ = "%s before the launcher: %d columns, %d rows%s." % (
        ", ".join(lines), columns, rows, ", display page %d" % page if page else "")
    return body


for _name, _args in START_SCREENS.items():
    case(start_screen_case(_name, *_args))


# ---- the key wait ------------------------------------------------------------------

# ctrl: Ctrl held when the wait begins; keys: typed while it waits; left:
# what the tool then finds in the BIOS buffer. Ctrl is held by setting its
# bit in the BIOS flags (KEYFLAGS 4) before the launcher starts: a Ctrl
# press during the wait would end the wait itself, and a Ctrl key held down
# in DOSBox repeats, and its first repeat ends the wait too
# (key_held_repeats shows that).
KEY_WAITS = {
    "key_letter": (False, ["a"], [0x1E61]),
    "key_shift_alone": (False, ["Shift_L"], []),
    "key_ctrl_c": (True, ["c"], [0x2E03]),
    "key_ctrl_break": (True, ["Scroll_Lock"], []),
    "key_ctrl_num_lock": (True, ["Num_Lock"], []),
}


def key_wait_case(name, ctrl, keys, left):
    def body(t):
        s = t.session()
        hold = ["KEYFLAGS 4"] if ctrl else []
        # The tool is COMSPEC itself: an interpreter's own output after it
        # would have DOS take a Ctrl+C out of the buffer (FreeCOM's does).
        s.batch(["KEYBUF BEFORE.DMP", "SET COMSPEC=%s\\TV1PATCH.COM" % s.DRIVE] + hold + ["TAMSVELL"]
                + status_lines("STATUS") + ["SET COMSPEC=" + s.SHELL, "SCRDUMP", "KEYBUF"])
        s.start()
        s.wait_for_program()
        s.key(*keys)
        s.wait_end()
        child = t.one_child(s)
        t.equal("keys waiting for the tool", child.keyboard.keys(), left)
        # DOSBox's BIOS takes Ctrl with Scroll Lock (1D 46) for Scroll Lock,
        # not for Ctrl-Break: a lock key passed on shows in the BIOS flags as
        # held down (0040:0018) or toggled (0040:0017) when the tool starts.
        # (What SDL makes of the lock key's release afterwards is its own.)
        before = s.key_buffer("BEFORE.DMP")
        after = s.key_buffer()
        t.equal("lock keys and states (Scroll, Num, Caps) for the tool",
                "%04X" % (child.keyboard.flags & 0x7070), "%04X" % (before.flags & 0x7070))
        t.equal("keys left after the launcher", after.keys(), left)
        t.true("the BIOS saw no Ctrl-Break (0040:0071 bit 7)", not after.break_seen)
        t.equal("exit status", s.status(), 0)
        screen = s.screen()
        t.banner_at_top(screen)
        t.blank_rows(screen, range(5, 26))
        t.cursor_visible_at(screen, 5, 1)
    body.__name__ = name
    body.__doc__ = "Key wait ended by %s%s." % ("+".join(keys), " with Ctrl held" if ctrl else "")
    return body


for _name, _args in KEY_WAITS.items():
    case(key_wait_case(_name, *_args))


@case
def key_held_repeats(t):
    """Ctrl pressed before the wait and held: its automatic repeat ends the
    wait with nothing typed, and nothing is buffered."""
    s = t.session()
    s.batch(["PEEKWAIT", "TAMSVELL"] + status_lines("STATUS") + ["KEYBUF"])
    s.start()
    s.wait_for_program("PEEKWAIT", still=False)
    s.key_down("Control_L")
    try:
        t.require("the launcher ended by itself within 10 s", s.ended(within=10))
    finally:
        s.key_up("Control_L")
    t.equal("keys waiting for the tool", t.one_child(s).keyboard.keys(), [])
    t.equal("exit status", s.status(), 0)


@case
def key_typed_before_wait(t):
    """A key typed before the wait stays buffered and does not end it; the
    key that does follows it in the buffer."""
    s = t.session()
    s.batch(["PEEKWAIT", "TAMSVELL"] + status_lines("STATUS") + ["KEYBUF"])
    s.start()
    s.wait_for_program("PEEKWAIT", still=False)
    s.key("b")
    s.wait_for_program()
    t.require("launcher still waiting with a key buffered", not s.left_program(within=1))
    s.key("a")
    s.wait_end()
    child = t.one_child(s)
    t.equal("keys waiting for the tool", child.keyboard.keys(), [0x3062, 0x1E61])
    t.equal("exit status", s.status(), 0)


# ---- the 101-key keyboard's Break and Pause -------------------------------------------

# Typed inside the machine by KEYFEED, in its own time (FreeDOS), at three
# moments of the launcher's run: while the banner is written (a key typed
# then needs one more at the wait), at the wait, and at the return prompt of
# a refused command, after it has emptied the type-ahead (an Enter ends it
# then). Break is what the keyboard sends for Ctrl+Pause (E0 46 E0 C6, with
# Ctrl held from before it); the Pause key (E1 1D 45 E1 9D C5) is its
# Ctrl+Num Lock; 1D 45 C5 9D the old keyboard's Ctrl+Num Lock. {W} is the
# launcher's wait. Each session runs the launcher twice: with BREAK OFF and
# no redirector, then with BREAK ON and REDIR in memory (which also counts
# the calls of int 1Bh). Every key is swallowed whole: nothing reaches the
# BIOS's break handling or its pause, the tool (or the prompt) finds only the
# key meant for it, and the BIOS's keyboard state after the launcher is what
# it was before it, no prefix pending and no key held.
FED_KEYS = {
    "break_while_the_banner_is_written": "1D @B E0 46 E0 C6 9D {W} 1E 9E",
    "pause_while_the_banner_is_written": "@B E1 1D 45 E1 9D C5 {W} 1E 9E",
    "ctrl_num_lock_while_the_banner_is_written": "1D @B 45 C5 9D {W} 1E 9E",
    "break_at_the_wait": "1D {W} E0 46 E0 C6 9D",
    "break_byte_by_byte_at_the_wait": "1D {W} E0 /1 46 /1 E0 /1 C6 /1 9D",
    "break_held_half_a_second_at_the_wait": "1D {W} E0 46 /9 E0 C6 9D",
    "pause_at_the_wait": "{W} E1 1D 45 E1 9D C5",
    "pause_halves_apart_at_the_wait": "{W} E1 1D 45 /9 E1 9D C5",
    "ctrl_num_lock_held_repeating_at_the_wait": "1D {W} 45 /9 45 /9 45 /9 45 /9 C5 9D",
    "break_at_the_prompt": "{W} 1E 9E @P 1D E0 46 E0 C6 9D 1C 9C",
    "pause_at_the_prompt": "{W} 1E 9E @P E1 1D 45 E1 9D C5 1C 9C",
}
NO_KEYFEED_ON_DOSBOX = {"dosbox": "DOSBox's keyboard controller takes no byte from a program (no command D2h), "
                                  "and its keyboard sends no Break; its Pause key is typed from outside "
                                  "(pause_typed_*)"}
KEY_RUNS = ((False, False), (True, True))   # (BREAK ON, a redirector in memory)


def fed_keys_case(name, keys):
    def body(t):
        s = t.session()
        at_prompt = "@P" in keys
        feed = keys.replace("{W}", "@W:%X" % t.wait_flag())
        lines = []
        for n, (break_on, redirector) in enumerate(KEY_RUNS, 1):
            launcher = ([(b"PARENT " + ARGUMENT_106 + b"!").decode("latin-1")] if at_prompt
                        else ["SET COMSPEC=%s\\TV1PATCH.COM" % s.DRIVE, "TAMSVELL"])
            lines += ((["REDIR"] if redirector else []) + ["SETBREAK %d" % break_on, "KEYBUF B%d.DMP" % n,
                      "KEYFEED " + feed, "VECTORS B%d.VEC" % n] + launcher + status_lines("ST%d" % n)
                      + ["SET COMSPEC=" + s.SHELL, "KEYBUF K%d.DMP" % n, "VECTORS A%d.VEC" % n,
                         "SCRDUMP S%d.DMP" % n])
        s.batch(lines + ["REDIR REPORT"])
        s.start()
        s.wait_end()
        ran = s.patch_records()
        t.equal("times the tool ran", len(ran), 0 if at_prompt else len(KEY_RUNS))
        for n, (break_on, redirector) in enumerate(KEY_RUNS, 1):
            run = "run %d (BREAK %s%s): " % (n, "ON" if break_on else "OFF", ", a redirector" if redirector else "")
            before, after = s.key_buffer("B%d.DMP" % n), s.key_buffer("K%d.DMP" % n)
            # Behind what the run before left (nothing reads it), the key
            # that ended the wait, where it is not the swallowed one.
            waiting = before.keys() + ([0x1E61] if "@B" in keys else [])
            t.equal(run + "exit status", s.status("ST%d" % n), 5 if at_prompt else 0)
            if not at_prompt and len(ran) == len(KEY_RUNS):
                t.equal(run + "keys waiting for the tool", ran[n - 1].keyboard.keys(), waiting)
            t.equal(run + "keys left after the launcher", after.keys(), [] if at_prompt else waiting)
            t.equal(run + "BIOS break flag (0040:0071 bit 7) after the launcher", after.break_seen, False)
            t.equal(run + "BIOS keyboard flags (0040:0017-18) after the launcher, as before it",
                    "%04X" % after.flags, "%04X" % before.flags)
            t.equal(run + "0040:0096 after the launcher, as before it (no prefix pending)",
                    "%02X" % after.flags_3, "%02X" % before.flags_3)
            screen = s.screen("S%d.DMP" % n)
            t.banner_at_top(screen)
            t.true(run + "no ^C on the screen", not any("^C" in screen.row(r) for r in range(1, screen.rows + 1)))
            if at_prompt:
                t.equal(run + "row 8", screen.row(8).rstrip(), PROMPT)
            t.same_settings(s.vectors("B%d.VEC" % n), s.vectors("A%d.VEC" % n))
        record = s.read("REDIR.REC")
        t.require("REDIR.REC is one record: %r" % record, len(record) == 10 and record[:4] == b"RDR1")
        t.equal("calls of int 1Bh while REDIR was in memory", struct.unpack_from("<H", record, 8)[0], 0)
    body.__name__ = name
    body.__doc__ = "KEYFEED types %s, with BREAK OFF, then ON with a redirector: swallowed whole." % keys
    return body


for _name, _keys in FED_KEYS.items():
    case(fed_keys_case(_name, _keys), not_on=NO_KEYFEED_ON_DOSBOX)


# Typed from outside, as each platform's keyboard has the key: DOSBox's sends
# the Pause key's first half at its press, the second at its release, QEMU's
# both at the press. At the prompt it is typed once the prompt stands, and
# then a Return ends it (typed again should it fall into the prompt's delay).
# name -> (at the prompt, BREAK ON and a redirector)
TYPED_PAUSES = {
    "pause_typed_at_the_wait": (False, False),
    "pause_typed_at_the_wait_break_on_redirector": (False, True),
    "pause_typed_at_the_prompt": (True, False),
    "pause_typed_at_the_prompt_break_on_redirector": (True, True),
}


def typed_pause_case(name, at_prompt, break_on):
    def body(t):
        s = t.session()
        launcher = ([(b"PARENT " + ARGUMENT_106 + b"!").decode("latin-1")] if at_prompt
                    else ["SET COMSPEC=%s\\TV1PATCH.COM" % s.DRIVE, "TAMSVELL"])
        s.batch((["REDIR"] if break_on else []) + ["SETBREAK %d" % break_on, "KEYBUF BEFORE.DMP",
                                                   "VECTORS BEFORE.VEC"] + launcher + status_lines("STATUS")
                + ["SET COMSPEC=" + s.SHELL, "KEYBUF", "VECTORS AFTER.VEC", "SCRDUMP"]
                + (["REDIR REPORT"] if break_on else []))
        s.start()
        s.wait_for_program()
        if at_prompt:
            press_for_next_screen(t)
            s.key("Pause")
            t.require("the prompt still waits after the Pause key", not s.left_program(within=2))
            t.require("the prompt ended at Return", s.type_until_left("Return"))
        else:
            s.key("Pause")
        t.require("the launcher ended, no pause held it", s.ended(within=20))
        t.equal("exit status", s.status(), 5 if at_prompt else 0)
        if at_prompt:
            t.no_child(s)
            t.equal("row 8", s.screen().row(8).rstrip(), PROMPT)
        else:
            t.equal("keys waiting for the tool", t.one_child(s).keyboard.keys(), [])
        before, after = s.key_buffer("BEFORE.DMP"), s.key_buffer()
        t.equal("keys left after the launcher", after.keys(), [])
        t.equal("BIOS keyboard flags (0040:0017-18) after the launcher, as before it",
                "%04X" % after.flags, "%04X" % before.flags)
        t.equal("no prefix pending after the launcher (0040:0096)", after.flags_3 & 0x03, 0)
        t.equal("BIOS break flag after the launcher", after.break_seen, False)
        if break_on:
            record = s.read("REDIR.REC")
            t.equal("calls of int 1Bh", struct.unpack_from("<H", record, 8)[0], 0)
        t.same_settings(s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC"))
        t.banner_at_top(s.screen())
    body.__name__ = name
    body.__doc__ = "The Pause key typed %s%s: no pause, nothing left, everything as found." % (
        "at the return prompt" if at_prompt else "at the wait", ", BREAK ON, a redirector" if break_on else "")
    return body


for _name, _args in TYPED_PAUSES.items():
    case(typed_pause_case(_name, *_args))


@case(not_on={"freedos": "typed from outside QEMU, a held key repeats at the host's pace, which a loaded "
                         "host slows; KEYFEED holds keys in the machine's own time "
                         "(ctrl_num_lock_held_repeating_at_the_wait)"})
def ctrl_scroll_lock_held_at_the_wait(t):
    """Ctrl held from before the wait (KEYFLAGS 4), Scroll Lock held down at
    it, repeating, then let go: the old keyboard's Ctrl-Break, swallowed
    with its repeats and its release (DOSBox's BIOS toggles Scroll Lock at a
    release that reaches it); the launcher keeps the keyboard while the key
    is held, and the tool starts once it is let go."""
    s = t.session()
    s.batch(["KEYBUF BEFORE.DMP", "KEYFLAGS 4", "SET COMSPEC=%s\\TV1PATCH.COM" % s.DRIVE, "TAMSVELL"]
            + status_lines("STATUS") + ["SET COMSPEC=" + s.SHELL, "KEYBUF"])
    s.start()
    s.wait_for_program()
    s.key_down("Scroll_Lock")
    try:
        t.true("the launcher holds the keyboard while Scroll Lock is held", not s.left_program(within=2))
    finally:
        s.key_up("Scroll_Lock")
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    t.equal("keys waiting for the tool", t.one_child(s).keyboard.keys(), [])
    before, after = s.key_buffer("BEFORE.DMP"), s.key_buffer()
    t.equal("Scroll Lock's state and held bit (0040:0017-18) after the launcher, as before it",
            "%04X" % (after.flags & 0x1010), "%04X" % (before.flags & 0x1010))
    t.equal("no prefix pending after the launcher (0040:0096)", after.flags_3 & 0x03, 0)
    t.true("the BIOS saw no Ctrl-Break", not after.break_seen)


# ---- the command handed to the command interpreter ---------------------------------

# 106 characters of mixed argument text, the longest that runs: small
# letters, capitals, digits, punctuation and bytes from 80h up.
ARGUMENT_106 = (b"abc-XYZ 0123456789 .,;:+=[]!#$&'()@^_`{}~ \x80\x9a\xe1 tail-end "
                + b"q" * 48 + b" zz")
assert len(ARGUMENT_106) == 106


def upper_ascii(data):
    return bytes(c - 0x20 if 0x61 <= c <= 0x7A else c for c in data)


def comspec_tail_case(t, argument):
    """COMSPEC names TV1PATCH.COM itself, so it records the very tail and
    FCBs that the launcher handed to DOS."""
    s = t.session()
    s.batch(["SET COMSPEC=%s\\TV1PATCH.COM" % s.DRIVE,
             (b"TAMSVELL" + (b" " + argument if argument else b"")).decode("latin-1")]
            + status_lines("STATUS") + ["SET COMSPEC=" + s.SHELL])
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    return t.one_child(s)


@case
def tail_no_arguments(t):
    child = comspec_tail_case(t, b"")
    t.equal("tail count", child.tail_count, 20)
    t.equal("tail", child.tail_with_end(), b"/C " + COMMAND + b"\r")
    t.equal("FCB 1", child.fcb1[:12], b"\x00TVHE    PAT")
    t.equal("FCB 2", child.fcb2[:12], BLANK_FCB)
    t.equal("keys waiting for the interpreter", child.keyboard.keys(), [0x1E61])


@case
def tail_dash_x(t):
    child = comspec_tail_case(t, b"-x")
    t.equal("tail count", child.tail_count, 22)
    t.equal("tail", child.tail_with_end(), b"/C " + COMMAND + b"-X\r")
    # DOSBox's parse filename ends a name after the three characters of its
    # extension, so the third parse starts at the hyphen.
    t.equal("FCB 1", child.fcb1[:12], b"\x00TVHE    PAT")
    t.equal("FCB 2", child.fcb2[:12], b"\x00-X" + b" " * 9)


@case
def tail_106_characters(t):
    """123 characters of command, the longest: count byte 126, its carriage
    return in the PSP's last byte."""
    child = comspec_tail_case(t, ARGUMENT_106)
    t.equal("tail count", child.tail_count, 126)
    t.equal("tail (PSP 81h-FFh)", bytes(child.tail_area[1:]),
            b"/C " + COMMAND + upper_ascii(ARGUMENT_106) + b"\r")


@case
def command_106_characters(t):
    """The same 123-character command through the DOS's own COMMAND.COM:
    the tool gets all of it."""
    s = t.session()
    s.batch([(b"TAMSVELL " + ARGUMENT_106).decode("latin-1")] + status_lines("STATUS"))
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    child = t.one_child(s)
    t.equal("tail the tool got", child.tail(), b" tvhe.pat" + upper_ascii(ARGUMENT_106))


def tail_107_case(name, settings, doc, resident=()):
    """RESIDENT: batch lines before all, for resident programs the launcher finds."""
    def body(t):
        s = t.session()
        s.batch(list(resident) + ["VECTORS BEFORE.VEC"] + settings + [(b"PARENT " + ARGUMENT_106 + b"!").decode("latin-1")]
                + status_lines("STATUS") + [x.split("=")[0] + "=" for x in settings]
                + ["SCRDUMP", "VECTORS AFTER.VEC"])
        s.start()
        press_then_answer_prompt(t)
        s.wait_end()
        t.no_child(s)
        t.equal("exit status", s.status(), 5)
        screen = s.screen()
        t.report_under_banner(screen, b"Illegal function call", location(t, "run_command", launcher_segment(t, s)))
        t.equal("row 7", screen.row(7).rstrip(), "")
        t.equal("row 8", screen.row(8).rstrip(), PROMPT)
        t.blank_rows(screen, range(9, 26))
        t.cursor_visible_at(screen, 9, 1)
        t.same_settings(s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC"))
    body.__name__ = name
    body.__doc__ = doc
    return body


case(tail_107_case("tail_107_characters", [],
                   """124 characters of command, whose tail would leave its carriage
    return no room: "Illegal function call" after the wait, the tool never
    started, status 5, everything as found. PARENT starts it, to learn its
    segment."""))
case(tail_107_case("tail_107_characters_fast_console_hooked", [],
                   """The same with a resident program on int 29h (HOOK29) that returns
    with EBX and EBP changed: the report and the prompt come out whole.""", resident=["HOOK29"]))

@case
def comspec_names_no_file(t):
    """EXEC fails with error 2: everything taken back, then "Illegal
    function call" to the redirected output, no prompt, status 5."""
    s = t.session()
    s.batch(["VECTORS BEFORE.VEC", "SET COMSPEC=%s\\NOFILE.COM" % s.DRIVE, "PARENT > OUT.TXT"]
            + status_lines("STATUS") + ["SET COMSPEC=" + s.SHELL, "VECTORS AFTER.VEC"])
    s.start()
    wait_then_press(t)
    s.wait_end()
    out = s.read("OUT.TXT")
    t.true("OUT.TXT is the banner and the report: %r" % out,
           re.fullmatch(re.escape(BANNER_BYTES) + b"\r\nIllegal function call"
                        + location(t, "run_command", launcher_segment(t, s)) + b"\r\n", out))
    t.equal("exit status", s.status(), 5)
    t.no_child(s)
    t.same_settings(s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC"))


@case
def command_not_found(t):
    """No TV1PATCH anywhere: the interpreter says so, the launcher ends
    normally with status 0."""
    s = t.session(without=("TV1PATCH",))
    s.batch(["TAMSVELL"] + status_lines("STATUS") + ["SCRDUMP"])
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    screen = s.screen()
    t.banner_at_top(screen)
    t.true("the interpreter's complaint below the banner: %r" % screen.row(5).rstrip(),
           "tv1patch" in screen.row(5).lower())
    t.true("cursor visible at the end", screen.cursor_visible())


@case
def child_leaves_cursor_on_last_row(t):
    """The tool leaves the cursor on row 25: one line end scrolls rows 1-24
    up, row 25 keeps its text, the cursor ends at (24, 1). The tool is
    COMSPEC itself, so no interpreter writes a line end of its own."""
    s = t.session()
    s.batch(["SET TVLAST=1", "SET COMSPEC=%s\\TV1PATCH.COM" % s.DRIVE, "TAMSVELL"] + status_lines("STATUS")
            + ["SET COMSPEC=" + s.SHELL, "SET TVLAST=", "SCRDUMP"])
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    t.one_child(s)
    screen = s.screen()
    t.equal("row 1", screen.row(1).rstrip(), RULE)
    t.equal("row 2", screen.row(2).rstrip(), "")
    t.equal("row 3", screen.row(3).rstrip(), STATUS_LINE)
    t.blank_rows(screen, range(4, 25))
    t.equal("row 25", screen.row(25).rstrip(), "LAST")
    t.cursor_visible_at(screen, 24, 1)


@case
def child_changes_break_setting(t):
    """The tool switches Ctrl-Break checking on: that is the setting left."""
    s = t.session()
    s.batch(["VECTORS BEFORE.VEC", "SET TVBREAK=1", "TAMSVELL"] + status_lines("STATUS")
            + ["SET TVBREAK=", "VECTORS AFTER.VEC"])
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    child = t.one_child(s)
    before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
    t.equal("break checking the tool found", child.break_checking, before.break_checking)
    t.equal("break checking before", before.break_checking, 0)
    t.equal("break checking after", after.break_checking, 1)


# ---- what a child leaves on int 00h; an empty int 2Ah ----------------------

@case
def divide_handler_left_by_the_interpreter(t):
    """The tool through the DOS's COMMAND.COM: a handler the interpreter
    leaves on int 00h in its own memory, which DOS frees as it ends
    (FreeCOM's), is not handed on; the launcher gives back the one it found."""
    s = t.session()
    s.batch(["VECTORS BEFORE.VEC", "TAMSVELL"] + status_lines("STATUS") + ["VECTORS AFTER.VEC"])
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    child = t.one_child(s)
    before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
    found = before.vector[0x00]
    left = child.vector[0x00]       # the interpreter's, if any: the tool did not change it
    if s.INTERPRETER_LEAVES_DIVIDE_HANDLER:
        t.true("int 00h in the tool (%s) lies in the interpreter's memory, between its PSP %04X and "
               "the tool's %04X" % (records.far_text(left), child.parent, child.psp),
               child.parent <= left[0] < child.psp)
    else:
        t.equal("int 00h in the tool", records.far_text(left), records.far_text(found))
    t.equal("int 00h after the launcher", records.far_text(after.vector[0x00]), records.far_text(found))


@case
def divide_handler_of_a_resident_tool(t):
    """The tool, through the DOS's COMMAND.COM, stays resident (int 21h
    function 31h) with a divide-error handler of its own: its memory stays
    allocated, so that handler is the one left on int 00h."""
    s = t.session(without=("TV1PATCH",))
    with open(os.path.join(t.fixtures, "RESDIV.COM"), "rb") as f:
        s.write("TV1PATCH.COM", f.read())
    s.batch(["VECTORS BEFORE.VEC", "TAMSVELL"] + status_lines("STATUS") + ["VECTORS AFTER.VEC"])
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    record = s.read("RESDIV.REC")
    t.require("RESDIV.REC is one record: %r" % record, len(record) == 8 and record[:4] == b"RSD1")
    offset, segment = struct.unpack_from("<HH", record, 4)
    before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
    t.true("the tool's handler %04X:%04X is not the one found" % (segment, offset),
           (segment, offset) != before.vector[0x00])
    t.equal("int 00h after the launcher", records.far_text(after.vector[0x00]),
            records.far_text((segment, offset)))


# A tool that hooks interrupts, as COMSPEC: RESVEC.COM, resident unless it
# quits. The vectors it hooks (environment entries it reads) and whether it
# stays: a resident handler is the one left after the launcher, one in the
# memory DOS freed gives way to the handler found.
RESIDENT_HOOKS = {
    "resident_tool_on_the_timer": ((0x08,), True),
    "resident_tool_on_the_overflow_trap": ((0x04,), True),
    "resident_tool_on_00h_04h_and_08h": ((0x00, 0x04, 0x08), True),
    "tool_hooks_the_timer_and_quits": ((0x08,), False),
}


def resident_hook_case(name, vectors, resident):
    def body(t):
        s = t.session()
        hooks = ["SET RV%02X=1" % v for v in vectors] + ([] if resident else ["SET RVQUIT=1"])
        unhooks = [line.split("=")[0] + "=" for line in hooks]
        s.batch(["VECTORS BEFORE.VEC"] + hooks + ["SET COMSPEC=%s\\RESVEC.COM" % s.DRIVE, "TAMSVELL"]
                + status_lines("STATUS") + ["SET COMSPEC=" + s.SHELL] + unhooks + ["SCRDUMP", "VECTORS AFTER.VEC"])
        s.start()
        wait_then_press(t)
        s.wait_end()
        t.equal("exit status", s.status(), 0)
        record = s.read("RESVEC.REC")
        t.require("RESVEC.REC is one record: %r" % record, len(record) == 20 and record[:4] == b"RSV1")
        # (segment, offset) of each handler it put in place; (0, 0): none.
        hooked = {v: struct.unpack_from("<HH", record, 4 + 4 * i)[::-1] for i, v in enumerate((0x00, 0x04, 0x08))}
        before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
        want = before.settings()
        for v in vectors:
            t.true("the tool hooked %02Xh: %s" % (v, records.far_text(hooked[v])), hooked[v] != (0, 0))
            if resident:
                want["int %02Xh" % v] = records.far_text(hooked[v])
        got = after.settings()
        for key in sorted(want):
            t.equal("%s after the launcher" % key, got[key], want[key])
        t.banner_at_top(s.screen())
        t.true("cursor visible after the launcher", s.screen().cursor_visible())
    body.__name__ = name
    body.__doc__ = "COMSPEC is a tool that hooks %s and %s: %s, everything else as found." % (
        ", ".join("%02Xh" % v for v in vectors), "stays resident" if resident else "quits",
        "its handlers are the ones left" if resident else "the handlers found are back")
    return body


for _name, _args in RESIDENT_HOOKS.items():
    case(resident_hook_case(_name, *_args))


@case
def timer_handler_left_in_freed_memory_runs_no_more(t):
    """COMSPEC is QUICKTMR, which runs the timer fast and quits with a
    handler of its own on 08h, in the memory DOS frees: once EXEC is back,
    no tick runs it, in the launcher's code or in a call the launcher makes
    (the tick DOS's return from EXEC may bring, with the flags of the call,
    is DOS's); after the launcher 08h and everything else are as found.
    PARENT starts the launcher, to learn its segment. On FreeDOS the tool
    ticks 16 times slower: QEMU's guest clock keeps pace with the host's
    (icount shift=auto), so on a loaded host fewer of the guest's
    instructions fall between two ticks, and at 150,000 a second none are
    left for the tool's own loop; DOSBox counts its fixed cycles."""
    s = t.session()
    slow = ["SET QTSLOW=1"] if t.platform == "freedos" else []
    s.batch(["VECTORS BEFORE.VEC"] + slow + ["SET COMSPEC=%s\\QUICKTMR.COM" % s.DRIVE, "PARENT"]
            + status_lines("STATUS") + ["SET COMSPEC=" + s.SHELL] + (["SET QTSLOW="] if slow else [])
            + ["QUICKTMR REPORT", "SCRDUMP", "VECTORS AFTER.VEC"])
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    record = s.read("QUICKTMR.REC")
    t.require("QUICKTMR.REC is one record: %r" % record, len(record) == 16 and record[:4] == b"QTM1")
    before_exit, at_return, in_launcher, on_its_stack, elsewhere, parent = struct.unpack_from("<6H", record, 4)
    t.equal("the tool's parent: the launcher", "%04X" % parent, "%04X" % launcher_segment(t, s))
    t.true("the tool's handler ran its 100h ticks before the exit call: %d" % before_exit, before_exit >= 0x100)
    t.equal("ticks it ran after the exit call in the launcher's code, but where an int 21h returns, and in "
            "calls made on the launcher's stack (%d at a return, %d elsewhere)" % (at_return, elsewhere),
            (in_launcher, on_its_stack), (0, 0))
    t.same_settings(s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC"))
    t.banner_at_top(s.screen())


@case(not_on={"freedos": "FreeDOS's kernel calls int 2Ah itself: with 2Ah at 0000:0000 it stops at "
                         "\"Invalid Opcode at 001F 0000\" in the next batch line, launcher or not"})
def empty_network_interrupt(t):
    """A DOS that leaves int 2Ah at 0000:0000 (NONET CLEAR makes it so): the
    launcher does not call it, counts it as no network, runs the tool and
    ends with status 0, 2Ah still 0000:0000."""
    s = t.session()
    s.batch(["NONET CLEAR", "TAMSVELL"] + status_lines("STATUS") + ["NONET", "SCRDUMP"])
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    t.one_child(s)
    t.banner_at_top(s.screen())
    data = s.read("NONET.REC")
    t.require("NONET.REC holds two records: %r" % data, len(data) == 16)
    t.true("int 2Ah was set before NONET cleared it: %r" % data[:8], data[4:8] != bytes(4))
    t.equal("int 2Ah after the launcher", data[8:16], b"NET1" + bytes(4))


# A network redirector in memory, REDIR, its int 2Ah handler at offset 0000h
# of its segment, answers the installation check (AH 01h, AL left alone) or
# answers "none" (AH 00h) with AL set. Ctrl-Break, with Alt held or without,
# then reaches the BIOS or is swallowed. SeaBIOS (FreeDOS's machine) takes
# Break at its release, E0h C6h, which the keyboard sends with its press:
# at the wait, with Ctrl (and Alt) held from before it, the launcher keeps
# the keyboard until that release. At the return prompt of a refused
# command KEYFEED types it from inside the machine, after the prompt has
# emptied the type-ahead (an Enter behind a swallowed one ends the prompt).
# DOSBox's BIOS has no Ctrl-Break and takes the key for its Scroll Lock, which
# shows at the wait alone: held down (the key is held to the end, so that
# its release, which goes on to the BIOS too, cannot come before KEYBUF).
# Passed on at the prompt, the BIOS's Ctrl-Break is the prompt's key, and
# FreeDOS takes the BIOS's break flag for a break still pending: with BREAK
# OFF it is left for whoever looks next, with BREAK ON DOS meets it at the
# launcher's exit call (PARENT, the launcher's parent, sees how it ended).
NETWORK_BREAKS = {
    "network_ctrl_alt_break_reaches_the_bios": ("", True, True),
    "network_ctrl_break_swallowed": ("", False, False),
    "network_answers_none_ctrl_alt_break_swallowed": ("NONE", True, False),
    "network_answers_none_ctrl_break_swallowed": ("NONE", False, False),
}


def break_feed(alt, then_enter):
    """KEYFEED's bytes for Ctrl(+Alt)+Break at the return prompt, as the
    101-key keyboard sends them, and an Enter to end the prompt. (KEYFEED
    types the wait's key too: keys typed from outside meanwhile may be lost
    in the controller.)"""
    keys = "1D " + ("38 " if alt else "") + "E0 46 E0 C6 " + ("B8 " if alt else "") + "9D"
    return "@P " + keys + (" 1C 9C" if then_enter else "")


def network_break_case(name, answer, alt, reaches, at_prompt, break_on=False):
    def body(t):
        s = t.session()
        breaking = reaches and s.BIOS_CTRL_BREAK
        if at_prompt:
            typing = ["KEYFEED @W:%X 1E 9E %s" % (t.wait_flag(), break_feed(alt, not breaking))]
            launcher = [(b"PARENT " + ARGUMENT_106 + b"!").decode("latin-1")]
        else:
            typing = s.ctrl_break_lines(alt, before_wait=True)
            launcher = ["SET COMSPEC=%s\\TV1PATCH.COM" % s.DRIVE, "TAMSVELL"]
        # KEYFEED's hooks are in place before the vectors are first recorded.
        feeding, holding = (typing, []) if at_prompt else ([], typing)
        s.batch([("REDIR " + answer).strip(), "SETBREAK %d" % break_on] + feeding
                + ["VECTORS BEFORE.VEC", "KEYBUF BEFORE.DMP"] + holding + launcher + status_lines("STATUS")
                + ["SET COMSPEC=" + s.SHELL, "REDIR REPORT", "KEYBUF", "VECTORS AFTER.VEC", "SCRDUMP"])
        s.start()
        held = reaches and not s.BIOS_CTRL_BREAK
        try:
            if not at_prompt:
                s.hold_ctrl_for_break(alt)
                s.wait_for_program()
                if held:
                    s.key_down("Scroll_Lock")
                else:
                    s.ctrl_break(alt)
            s.wait_end()
        finally:
            if held:
                s.key_up("Scroll_Lock")
        if at_prompt:
            t.equal("exit status", s.status(), 5)
            ran = records.fixed_records(s.read("PARENT.REC"), records.ParentRecord)
            t.require("PARENT started the launcher %d times, want once" % len(ran), len(ran) == 1)
            # 4Dh's AH: 00h, an exit of its own, not DOS's ^C (01h).
            t.equal("the launcher's exit as its parent saw it (4Dh)", "%04X" % ran[0].exit_code, "0005")
            screen = s.screen()
            t.report_under_banner(screen, b"Illegal function call", location(t, "run_command", ran[0].code_segment))
            t.equal("row 8", screen.row(8).rstrip(), PROMPT)
            t.true("no ^C above the prompt", not any("^C" in screen.row(n) for n in range(1, 8)))
            # With BREAK ON, DOS meets the break at the launcher's exit call,
            # echoes it under the prompt and takes it (the BIOS flag cleared);
            # with BREAK OFF it stays pending behind the launcher.
            t.equal("row 9", screen.row(9).rstrip(), "^C" if breaking and break_on else "")
        else:
            t.equal("exit status", s.status(), 0)
            child = t.one_child(s)
            # Passed on, SeaBIOS's 0000h may be in the buffer by the time the
            # tool starts, or come in just after.
            t.true("keys waiting for the tool: %r" % child.keyboard.keys(),
                   child.keyboard.keys() in ([[], [0x0000]] if breaking else [[]]))
            screen = s.screen()
        record = s.read("REDIR.REC")
        t.require("REDIR.REC is one record: %r" % record, len(record) == 10 and record[:4] == b"RDR1")
        offset, segment, breaks = struct.unpack_from("<HHH", record, 4)
        t.equal("int 2Ah, the redirector's handler", "%04X:%04X" % (segment, offset), "%04X:0000" % segment)
        # The BIOS's break handling: the break flag, int 1Bh, and the buffer
        # emptied with a 0000h word put in it. Where the BIOS has none, it
        # takes the key for its Scroll Lock, held down (0040:0018 bit 4).
        t.equal("calls of int 1Bh", breaks, 1 if breaking else 0)
        before, after = s.key_buffer("BEFORE.DMP"), s.key_buffer()
        t.equal("BIOS break flag (0040:0071 bit 7) before the launcher", before.break_seen, False)
        t.equal("BIOS break flag after the launcher", after.break_seen, breaking and not break_on)
        # The BIOS's 0000h word may stay: FreeDOS's console reads the ^C its
        # own int 1Bh handler keeps, or that word, whichever it meets first.
        # With BREAK ON DOS empties the buffer as it takes the break.
        t.true("keys left after the launcher: %r" % after.keys(),
               after.keys() in ([[], [0x0000]] if breaking and not break_on else [[]]))
        t.equal("Scroll Lock held down for the BIOS after the launcher", bool(after.flags & 0x1000), held)
        t.equal("Ctrl, Alt and Shift as the Ctrl-Break left them for the BIOS after the launcher (0040:0017-18)",
                "%04X" % (after.flags & 0x030F), "%04X" % s.flags_after_ctrl_break(alt))
        t.equal("no prefix pending for the BIOS after the launcher (0040:0096)", after.flags_3 & 0x03, 0)
        vectors_before = s.vectors("BEFORE.VEC")
        t.equal("break checking before the launcher", vectors_before.break_checking, int(break_on))
        t.same_settings(vectors_before, s.vectors("AFTER.VEC"))
        t.banner_at_top(screen)
        t.true("cursor visible after the launcher", screen.cursor_visible())
    body.__name__ = name
    body.__doc__ = "A redirector that answers %s; Ctrl%s-Break %s %s%s." % (
        "\"none\" in AH, with AL set" if answer else "the installation check", "+Alt" if alt else "",
        "at the return prompt" if at_prompt else "at the wait",
        "reaches the BIOS's break handling" if reaches else "is swallowed", ", BREAK ON" if break_on else "")
    return body


AT_THE_PROMPT_ONLY_ON_FREEDOS = {"dosbox": "DOSBox's BIOS has no Ctrl-Break, and the Scroll Lock it takes the "
                                           "key for leaves no trace at the prompt: nothing tells swallowed from "
                                           "passed on"}
for _name, _args in NETWORK_BREAKS.items():
    case(network_break_case(_name + "_at_the_prompt", *_args, True), not_on=AT_THE_PROMPT_ONLY_ON_FREEDOS)
    case(network_break_case(_name + "_at_the_wait", *_args, False))
case(network_break_case("network_ctrl_alt_break_reaches_the_bios_at_the_prompt_break_on",
                        *NETWORK_BREAKS["network_ctrl_alt_break_reaches_the_bios"], True, True),
     not_on=AT_THE_PROMPT_ONLY_ON_FREEDOS)


# ---- start-up ----------------------------------------------------------------

@case
def dos_2_05(t):
    """DOS 2.05: only "Requires DOS 2.10 or later" between two line ends,
    the screen not cleared, no key awaited, status 255."""
    s = t.session(headless=True, version=(2, 5))     # no key to type
    s.batch(["VECTORS BEFORE.VEC", "TAMSVELL > OUT.TXT"] + status_lines("ST1")
            + ["ECHO MARKER", "TAMSVELL"] + status_lines("ST2")
            + ["SCRDUMP", "VECTORS AFTER.VEC"])
    s.run(timeout=30)
    t.equal("OUT.TXT", s.read("OUT.TXT"), b"\r\nRequires DOS 2.10 or later\r\n")
    t.equal("exit status, redirected", s.status("ST1"), 255)
    t.equal("exit status, on the screen", s.status("ST2"), 255)
    t.no_child(s)
    screen = s.screen()
    rows = [screen.row(n).rstrip() for n in range(1, screen.rows + 1)]
    t.require("MARKER still on the screen", "MARKER" in rows)
    at = rows.index("MARKER")
    # The cursor stood at the start of the row under MARKER: the first line
    # end leaves that row empty.
    t.equal("rows after MARKER", rows[at + 1:at + 4], ["", "Requires DOS 2.10 or later", ""])
    t.equal("cursor row at the end", screen.cursor[0] + 1, at + 4)
    t.same_settings(s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC"))


@case
def dos_1_0(t):
    """DOS 1.0: nothing written, nothing changed, back through int 20h."""
    s = t.session(headless=True, version=(1, 0))     # no key to type
    s.batch(["VECTORS BEFORE.VEC", "SCRDUMP BEFORE.DMP", "TAMSVELL > OUT.TXT",
             "TAMSVELL"] + status_lines("STATUS")
            + ["SCRDUMP AFTER.DMP", "VECTORS AFTER.VEC"])
    s.run(timeout=30)
    t.equal("OUT.TXT", s.read("OUT.TXT"), b"")
    t.equal("exit status of an int 20h return", s.status(), 0)
    t.no_child(s)
    before, after = s.screen("BEFORE.DMP"), s.screen("AFTER.DMP")
    t.equal("screen text", after.text(), before.text())
    t.equal("screen attributes", after.attributes, before.attributes)
    t.equal("cursor", (after.cursor, after.cursor_shape), (before.cursor, before.cursor_shape))
    t.same_settings(s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC"))


def run_fenced(t, command):
    """Runs a LOWMEM command headless (no key to type), with a marker on the
    screen and the vectors recorded before and after."""
    s = t.session(headless=True)
    s.batch(["VECTORS BEFORE.VEC", "ECHO MARKER", command + " > OUT.TXT"] + status_lines("STATUS")
            + ["SCRDUMP", "VECTORS AFTER.VEC"])
    s.run(timeout=30)
    return s


def expect_ended_untouched(t, s):
    """Status 7, no child, the screen not cleared, every vector as before."""
    t.equal("exit status", s.status(), 7)
    t.no_child(s)
    screen = s.screen()
    t.true("MARKER still on the screen", any(screen.row(n).rstrip() == "MARKER" for n in range(1, 26)))
    t.same_settings(s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC"))


@case
def low_memory(t):
    """Less than 256 bytes free beyond the launcher's data segment: "Out of
    memory" before the screen is touched, status 7, all handed back."""
    s = run_fenced(t, "LOWMEM")
    out = s.read("OUT.TXT")
    t.true("OUT.TXT is the report alone: %r" % out,
           re.fullmatch(b"\r\nOut of memory" + location(t, "allocate_console_block", lowmem_record(t, s).psp)
                        + b"\r\n", out))
    expect_ended_untouched(t, s)


@case
def low_memory_boundary(t):
    """At the edge: 16 paragraphs beyond the data segment leave 240 bytes
    free behind the MCB that the start-up's shrink creates, still refused;
    17 leave 256 bytes, the block fits and the banner appears."""
    s = t.session()
    s.batch(["LOWMEM 10 > OUT1.TXT"] + status_lines("ST1") + ["LOWMEM 11 > OUT2.TXT"]
            + status_lines("ST2"))
    s.start()
    s.wait_for_program()
    s.key("a")
    s.wait_end()
    out1 = s.read("OUT1.TXT")
    first = records.fixed_records(s.read("LOWMEM.REC"), records.LowMemoryRecord)[0]
    t.true("16 paragraphs: the report alone: %r" % out1,
           re.fullmatch(b"\r\nOut of memory" + location(t, "allocate_console_block", first.psp) + b"\r\n", out1))
    t.equal("exit status with 16 paragraphs", s.status("ST1"), 7)
    out2 = s.read("OUT2.TXT")
    t.true("17 paragraphs: the banner: %r" % out2, out2.startswith(BANNER_BYTES))


@case
def exec_refused_for_lack_of_memory(t):
    """COMSPEC names a program larger than the memory the launcher leaves in
    LOWMEM's fence (a 60,000-byte .COM): DOS refuses EXEC for lack of
    memory. "Out of memory" behind the call of run_command, the prompt,
    status 7, no child, everything as found."""
    s = t.session()
    # It would end at once, should DOS ever load it.
    s.write("BIG.COM", b"\xB8\x00\x4C\xCD\x21" + bytes(60000 - 5))
    s.batch(["VECTORS BEFORE.VEC", "SET COMSPEC=%s\\BIG.COM" % s.DRIVE, "LOWMEM 40"] + status_lines("STATUS")
            + ["SET COMSPEC=" + s.SHELL, "SCRDUMP", "VECTORS AFTER.VEC"])
    s.start()
    press_then_answer_prompt(t)
    s.wait_end()
    t.equal("exit status", s.status(), 7)
    t.no_child(s)
    screen = s.screen()
    t.report_under_banner(screen, b"Out of memory", location(t, "run_command", lowmem_record(t, s).psp))
    t.equal("row 7", screen.row(7).rstrip(), "")
    t.equal("row 8", screen.row(8).rstrip(), PROMPT)
    t.cursor_visible_at(screen, 9, 1)
    t.same_settings(s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC"))


@case
def block_smaller_than_the_program(t):
    """DOS gives the launcher less than its whole image needs (LOWMEM fences
    it 10h paragraphs short; DOS itself refuses a block that does not hold
    the file): it ends at once with status 7, writes nothing and changes
    nothing."""
    s = run_fenced(t, "LOWMEM FFF0")
    t.equal("nothing written", s.read("OUT.TXT"), b"")
    expect_ended_untouched(t, s)


# ---- standard input redirected --------------------------------------------------

@case
def stdin_redirected(t):
    """TAMSVELL < IN.TXT: the redirected input is not read; the wait still
    needs a key on the keyboard."""
    s = t.session()
    s.write("IN.TXT", "x\r\n")
    s.batch(["TAMSVELL < IN.TXT"] + status_lines("STATUS") + ["SCRDUMP"])
    s.start()
    s.wait_for_program()
    t.require("launcher still waiting with input redirected", not s.left_program(within=1))
    s.key("a")
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    child = t.one_child(s)
    t.equal("keys waiting for the tool", child.keyboard.keys(), [0x1E61])
    t.banner_at_top(s.screen())


@case
def tail_107_stdin_redirected(t):
    """The too-long command with only standard input redirected: the report
    on the screen, no prompt and no key awaited, status 5. Plain letters:
    FreeCOM takes the quote in ARGUMENT_106 for the start of a quoted text
    and the "<" behind it for part of the tail. (FreeCOM leaves the blank in
    front of the "<" in the tail: one character more, refused all the same.)"""
    s = t.session()
    s.write("IN.TXT", "x\r\n")
    s.batch([(b"PARENT " + b"q" * 107 + b" < IN.TXT").decode("latin-1")]
            + status_lines("STATUS") + ["SCRDUMP"])
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.no_child(s)
    t.equal("exit status", s.status(), 5)
    screen = s.screen()
    t.report_under_banner(screen, b"Illegal function call", location(t, "run_command", launcher_segment(t, s)))
    t.blank_rows(screen, range(7, 26))
    t.cursor_visible_at(screen, 7, 1)


# ---- every ending, and what it hands back ------------------------------------

# How the batch brings each ending about: the lines before the launcher's,
# the launcher's own line, whether its report waits at the prompt, the exit
# status, and how the tool runs: through the DOS's COMMAND.COM, as COMSPEC
# itself, or not at all.
ENDINGS = {
    "orderly_end": ([], "TAMSVELL", False, 0, "interpreter"),
    "orderly_end_comspec_is_the_tool": (["SET COMSPEC={drive}\\TV1PATCH.COM"], "TAMSVELL", False, 0,
                                        "comspec"),
    "report_with_prompt": ([], (b"TAMSVELL " + ARGUMENT_106 + b"!").decode("latin-1"), True, 5, None),
    "report_comspec_names_no_file": (["SET COMSPEC={drive}\\NOFILE.COM"], "TAMSVELL > OUT.TXT", False, 5,
                                     None),
}


def ending_case(name, lines, launcher, prompt, status, tool, break_on, overwriting):
    def body(t):
        s = t.session()
        fill = ["SET TVFILL=1"] if overwriting else []
        s.batch(["SETBREAK %d" % break_on, "VECTORS BEFORE.VEC"] + fill
                + [line.format(drive=s.DRIVE) for line in lines] + [launcher] + status_lines("STATUS")
                + ["SET COMSPEC=" + s.SHELL, "SET TVFILL=", "SCRDUMP", "VECTORS AFTER.VEC"])
        s.start()
        s.wait_for_program()
        waiting = s.capture()
        s.key("a")
        if prompt:
            answer_prompt(t, waiting)
        s.wait_end()
        t.equal("exit status", s.status(), status)
        before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
        t.equal("break checking before the launcher", before.break_checking, int(break_on))
        ran = s.patch_records()
        t.equal("times the tool ran", len(ran), 1 if tool else 0)
        child = ran[0] if ran else None
        if child and overwriting:
            first, end = child.filled
            t.equal("end of the memory the tool wrote over (its block's end)", "%04X" % end,
                    "%04X" % (child.psp + child.own_block))
            t.true("the tool wrote over its block from %04X, behind its PSP %04X" % (first, child.psp),
                   child.psp < first < child.psp + 0x1100)
        t.same_settings(before, after)
        t.equal("cursor shape after the launcher", "%04X" % after.cursor_shape, "%04X" % before.cursor_shape)
        screen = s.screen()
        if status == 0:
            t.banner_at_top(screen)
            t.cursor_visible_at(screen, 5 + (s.INTERPRETER_LINE_ENDS if tool == "interpreter" else 0), 1)
        t.true("cursor visible after the launcher", screen.cursor_visible())
    body.__name__ = name
    body.__doc__ = "%s with BREAK %s%s: status %d, every vector, the break setting and the cursor " \
                   "shape as found." % (name.split("_break")[0], "ON" if break_on else "OFF",
                                        ", the tool writing over all its memory" if overwriting else "",
                                        status)
    return body


for _name, _args in ENDINGS.items():
    for _break_on in (False, True):
        for _overwriting in ((False, True) if _args[-1] else (False,)):
            _full = "ending_%s_break_%s%s" % (_name, "on" if _break_on else "off",
                                              "_overwriting_tool" if _overwriting else "")
            case(ending_case(_full, *_args, _break_on, _overwriting))


def two_runs_case(name, overwriting):
    def body(t):
        s = t.session()
        fill = ["SET TVFILL=1"] if overwriting else []
        s.batch(["VECTORS BEFORE.VEC"] + fill + ["TAMSVELL"] + status_lines("ST1")
                + ["TAMSVELL > OUT2.TXT"] + status_lines("ST2") + ["SET TVFILL=", "SCRDUMP",
                                                                  "VECTORS AFTER.VEC"])
        s.start()
        s.wait_for_program()
        # The second run's banner goes to OUT2.TXT: its waiting screen differs.
        press_for_next_screen(t)
        s.key("a")
        s.wait_end()
        t.equal("exit status of the first run", s.status("ST1"), 0)
        t.equal("exit status of the second run", s.status("ST2"), 0)
        t.equal("OUT2.TXT", s.read("OUT2.TXT"), BANNER_BYTES)
        ran = s.patch_records()
        t.require("TV1PATCH ran %d times, want twice" % len(ran), len(ran) == 2)
        if overwriting:
            t.true("both tools wrote over their memory", all(r.filled[1] for r in ran))
        before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
        t.same_settings(before, after)
        t.equal("cursor shape after the launcher", "%04X" % after.cursor_shape, "%04X" % before.cursor_shape)
        t.true("cursor visible after the launcher", s.screen().cursor_visible())
    body.__name__ = name
    body.__doc__ = "Two launcher runs in one boot%s: both end with status 0, all handed back." % (
        ", each tool writing over all its memory" if overwriting else "")
    return body


case(two_runs_case("two_runs_in_one_boot", False))
case(two_runs_case("two_runs_in_one_boot_overwriting_tool", True))


# ---- critical errors and narrow screens ------------------------------------------

def child_critical_error_case(name, real):
    def body(t):
        s = t.session()
        s.batch(["VECTORS BEFORE.VEC", "SET COMSPEC=%s\\CRITERR.COM" % s.DRIVE]
                + (["SET CRITREAL=1"] if real else []) + ["TAMSVELL"] + status_lines("STATUS")
                + ["SET CRITREAL=", "SET COMSPEC=" + s.SHELL, "SCRDUMP", "VECTORS AFTER.VEC"])
        s.start()
        wait_then_press(t)
        key, answer = s.CRITICAL_ERROR_ANSWER
        if s.CRITICAL_ERROR_QUESTION:
            s.wait_for_text(s.CRITICAL_ERROR_QUESTION)
            s.key(key)
        s.wait_end()
        t.equal("exit status", s.status(), 0)
        before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
        met = s.critical_error_records()
        t.require("CRITERR ran on after the critical error %d times, want once" % len(met), len(met) == 1)
        if real:
            t.equal("the open of B:\\X failed (DOS's handler answered Fail)", met[0].answer, 1)
        else:
            t.equal("the answer the child got (DOS's handler's)", met[0].answer, answer)
        t.same_settings(before, after)
        t.equal("cursor shape after the launcher", "%04X" % after.cursor_shape, "%04X" % before.cursor_shape)
        screen = s.screen()
        rows = [screen.row(n).rstrip() for n in range(1, screen.rows + 1)]
        t.banner_at_top(screen)
        t.true("no report of the launcher's on the screen", not any("TAMSVELL" in r for r in rows))
        if s.CRITICAL_ERROR_QUESTION:
            t.true("the question still on the screen", any(s.CRITICAL_ERROR_QUESTION in r for r in rows))
        t.true("cursor visible after the launcher", screen.cursor_visible())
    body.__name__ = name
    body.__doc__ = """COMSPEC names CRITERR, which meets a "not ready" on a block device
    (%s) and runs on: DOS's own handler answers it (asking, on FreeDOS), the
    launcher ends once with status 0, everything as found, nothing written
    over the question.""" % ("DOS raises it, opening B:\\X on a drive without a disk" if real
                              else "raised as DOS raises it")
    return body


case(child_critical_error_case("critical_error_in_the_child", False))
case(child_critical_error_case("real_critical_error_in_the_child", True),
     not_on={"dosbox": "DOSBox's DOS raises no critical errors: a drive without a disk is no drive"})


CRITICAL_MESSAGES = {24: "Device timeout", 25: "Device fault", 27: "Out of paper", 57: "Device I/O error",
                     68: "Device unavailable", 70: "Permission denied", 71: "Disk not ready",
                     72: "Disk-media error"}


@case(not_on={"dosbox": "DOSBox's DOS raises no critical errors: a drive without a disk is no drive"})
def critical_error_starting_the_interpreter(t):
    """COMSPEC names B:, whose drive has no disk: EXEC itself meets the
    critical error. The launcher reports it (DOS's question is never asked)
    with the console services back in charge: the Ctrl-Break typed at the
    prompt, with BREAK ON, is swallowed, so DOS's ^C does not cut the ending
    short. Status of the report's error, everything as found, no child."""
    s = t.session()
    s.batch(["SETBREAK 1", "VECTORS BEFORE.VEC", "SET COMSPEC=B:\\COMMAND.COM", "PARENT"]
            + status_lines("STATUS") + ["SET COMSPEC=" + s.SHELL, "SCRDUMP", "VECTORS AFTER.VEC"])
    s.start()
    s.wait_for_program()
    waiting = press_for_next_screen(t)
    s.key("ctrl+Scroll_Lock")
    answer_prompt(t, waiting)
    s.wait_end()
    screen = s.screen()
    report = screen.row(6).rstrip().encode("latin-1")
    m = re.fullmatch(b"(.+?)" + location(t, "run_command", launcher_segment(t, s)), report)
    t.true("row 6 is a critical error's report: %r" % report, m)
    status = s.status()
    t.equal("exit status: the report's run-time error", CRITICAL_MESSAGES.get(status), m.group(1).decode())
    t.equal("row 8", screen.row(8).rstrip(), PROMPT)
    t.true("DOS's question was not asked",
           not any("Abort" in screen.row(n) for n in range(1, screen.rows + 1)))
    t.no_child(s)
    t.same_settings(s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC"))


# A resident program's timer handler (RAISE) raises a divide fault or an
# overflow trap in the launcher's own code as it waits for a key, with our
# handlers on 00h and 04h: the report behind the wait, its status, all as
# found. Standard input is redirected, so that no prompt waits for a key
# (the wait itself takes none from standard input).
RAISED = {
    "divide_error_at_the_wait": ("0", b"Division by zero", 11),
    "overflow_at_the_wait": ("4", b"Illegal function call", 5),
}


def raised_case(name, which, message, status):
    def body(t):
        s = t.session(headless=True)
        s.write("IN.TXT", "x\r\n")
        s.batch(["RAISE %s" % which, "VECTORS BEFORE.VEC", "PARENT < IN.TXT"] + status_lines("STATUS")
                + ["SCRDUMP", "VECTORS AFTER.VEC"])
        s.run(timeout=30)
        t.no_child(s)
        t.equal("exit status", s.status(), status)
        screen = s.screen()
        t.report_under_banner(screen, message, location(t, "wait_for_key", launcher_segment(t, s)))
        t.blank_rows(screen, range(7, 26))
        t.cursor_visible_at(screen, 7, 1)
        t.same_settings(s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC"))
    body.__name__ = name
    body.__doc__ = "%s raised in the launcher's code as it waits: \"%s\", status %d, everything as found." % (
        "A divide fault" if which == "0" else "An overflow trap", message.decode(), status)
    return body


for _name, _args in RAISED.items():
    case(raised_case(_name, *_args))


@case
def report_on_40_columns(t):
    """The too-long command on a 40-column screen: the 61-character report
    wraps onto rows 6 and 7, the prompt stands on its own row below it and
    is kept after the end: what the batch writes next comes under it."""
    s = t.session()
    s.batch(["SETMODE 1", (b"PARENT " + ARGUMENT_106 + b"!").decode("latin-1")] + status_lines("STATUS")
            + ["ECHO NEXT", "SCRDUMP"])
    s.start()
    press_then_answer_prompt(t)
    s.wait_end()
    t.equal("exit status", s.status(), 5)
    screen = s.screen()
    t.equal("screen size", (screen.columns, screen.rows), (40, 25))
    t.banner_at_top(screen)
    report = (screen.row(6) + screen.row(7)).rstrip().encode("latin-1")
    t.true("rows 6 and 7 are the report: %r" % report,
           re.fullmatch(b"Illegal function call" + location(t, "run_command", launcher_segment(t, s)), report))
    t.equal("row 8", screen.row(8).rstrip(), "")
    t.equal("row 9", screen.row(9).rstrip(), PROMPT)
    t.equal("row 10, what the batch wrote next", screen.row(10).rstrip(), "NEXT")
    t.blank_rows(screen, range(11, 26))
    t.cursor_visible_at(screen, 11, 1)


# ---- exact figures: a tail up to PSP:FFh, the report's location, the entry's
# size check, Ctrl+C at the return prompt -----------------------------------------

def image_elf(t):
    """The linked image beside TAMSVELL.COM, with its symbols."""
    return os.path.splitext(t.com)[0] + ".elf"


def image_symbol(t, name):
    """The value of a symbol of the image's link."""
    out = subprocess.run(["nm", image_elf(t)], check=True, capture_output=True, text=True).stdout
    values = [int(v, 16) for v, _, n in (line.split() for line in out.splitlines() if line.count(" ") == 2)
              if n == name]
    if len(values) != 1:
        raise SessionError("%s: %d symbols %s" % (image_elf(t), len(values), name))
    return values[0]


def behind_call(t, service):
    """The offset just behind the one call of SERVICE in the image: where the
    launch sequence or the start-up goes on when it returns."""
    out = subprocess.run(["objdump", "-d", "-m", "i8086", image_elf(t)], check=True, capture_output=True, text=True).stdout
    addresses, calls = [], []
    for line in out.splitlines():
        m = re.match(r"\s+([0-9a-f]+):\t", line)
        if not m:
            continue
        addresses.append(int(m.group(1), 16))
        if re.search(r"\tcall\w*\s+[0-9a-f]+ <_Z%d%s" % (len(service), service), line):
            calls.append(len(addresses) - 1)
    if len(calls) != 1:
        raise SessionError("%d calls of %s in %s" % (len(calls), service, image_elf(t)))
    return addresses[calls[0] + 1]


def location(t, service, segment=None):
    """The report's location as a pattern: behind the call of SERVICE, the
    offset from the image, the segment (the launcher's code segment, its PSP)
    exactly where the case has learnt it."""
    where = (b"%04X" % segment) if segment is not None else b"[0-9A-F]{4}"
    return b" in module TAMSVELL at address " + where + b":%04X" % behind_call(t, service)


def launcher_segment(t, s):
    """The code segment PARENT.COM saw the launcher run in."""
    got = records.fixed_records(s.read("PARENT.REC"), records.ParentRecord)
    t.require("PARENT started the launcher %d times, want once" % len(got), len(got) == 1)
    return got[0].code_segment


def lowmem_record(t, s):
    got = records.fixed_records(s.read("LOWMEM.REC"), records.LowMemoryRecord)
    t.require("LOWMEM started the launcher %d times, want once" % len(got), len(got) == 1)
    return got[0]


# A parent hands the launcher 127 bytes without a carriage return (count
# 7Fh): the argument text is every byte up to PSP:FFh. Leading blanks, which
# are dropped, put the command's limit at that last byte: 106 characters of
# text behind 21 blanks run, 107 behind 20 are refused.
FULL_TAILS = {
    "tail_without_cr_to_psp_end": (21, ARGUMENT_106),
    "tail_without_cr_one_too_long": (20, ARGUMENT_106 + b"!"),
}


def full_tail_case(name, blanks, text):
    def body(t):
        s = t.session()
        tail = b" " * blanks + text
        assert len(tail) == 127
        s.write("TAIL.BIN", bytes([0x7F]) + tail)
        s.batch(["SET COMSPEC=%s\\TV1PATCH.COM" % s.DRIVE, "SET TVTAIL=1", "PARENT > OUT.TXT"]
                + status_lines("STATUS") + ["SET TVTAIL=", "SET COMSPEC=" + s.SHELL])
        s.start()
        wait_then_press(t)
        s.wait_end()
        segment = launcher_segment(t, s)
        command = COMMAND + upper_ascii(text)
        out = s.read("OUT.TXT")
        if len(command) <= 123:
            t.equal("exit status", s.status(), 0)
            child = t.one_child(s)
            t.equal("tail count", child.tail_count, 3 + len(command))
            t.equal("tail (PSP 81h-FFh)", bytes(child.tail_area[1:]), b"/C " + command + b"\r")
            t.equal("the tool's parent: the launcher", "%04X" % child.parent, "%04X" % segment)
            t.equal("OUT.TXT", out, BANNER_BYTES)
        else:
            t.equal("exit status", s.status(), 5)
            t.no_child(s)
            t.true("OUT.TXT is the banner and the report: %r" % out,
                   re.fullmatch(re.escape(BANNER_BYTES) + b"\r\nIllegal function call"
                                + location(t, "run_command", segment) + b"\r\n", out))
    body.__name__ = name
    body.__doc__ = "A 127-byte tail without CR, %d blanks and %d characters to PSP:FFh: %s." % (
        blanks, len(text), "the tool gets all of them" if len(text) <= 106 else "Illegal function call")
    return body


for _name, _args in FULL_TAILS.items():
    case(full_tail_case(_name, *_args))


# The entry's check at its edge: a block of exactly the program's size (the
# image's __program_paragraphs) starts it, and the start-up then has no room
# for its 256 bytes: "Out of memory" behind its request, status 7; one
# paragraph less ends it at once, with nothing written.
def entry_size_case(name, short):
    def body(t):
        size = image_symbol(t, "__program_paragraphs") - short
        s = run_fenced(t, "LOWMEM =%X" % size)
        found = lowmem_record(t, s)
        t.equal("paragraphs of the launcher's block", "%04X" % found.block, "%04X" % size)
        out = s.read("OUT.TXT")
        if short:
            t.equal("nothing written", out, b"")
        else:
            t.equal("paragraphs the launcher kept (its first resize)", "%04X" % found.kept, "%04X" % size)
            t.true("OUT.TXT is the report alone: %r" % out,
                   re.fullmatch(b"\r\nOut of memory" + location(t, "allocate_console_block", found.psp)
                                + b"\r\n", out))
        expect_ended_untouched(t, s)
    body.__name__ = name
    body.__doc__ = "A block of the program's size%s: %s, status 7." % (
        " less one paragraph" if short else "", "nothing" if short else '"Out of memory"')
    return body


case(entry_size_case("entry_block_of_the_program_size", 0))
case(entry_size_case("entry_block_one_paragraph_short", 1))


@case
def prompt_ctrl_break_then_ctrl_c_break_on(t):
    """BREAK ON, the too-long command: at "Hit any key to return to system"
    Ctrl-Break is swallowed (the prompt stays), Ctrl+C ends it as any key
    does. The report's status, the key read, everything as found."""
    s = t.session()
    s.batch(["SETBREAK 1", "VECTORS BEFORE.VEC", "KEYBUF BEFORE.DMP",
             (b"PARENT " + ARGUMENT_106 + b"!").decode("latin-1")] + status_lines("STATUS")
            + ["SCRDUMP", "KEYBUF", "VECTORS AFTER.VEC"])
    s.start()
    s.wait_for_program()
    press_for_next_screen(t)
    s.key("ctrl+Scroll_Lock")
    t.require("the prompt is still waiting after Ctrl-Break", not s.left_program(within=3))
    t.require("the prompt ended at Ctrl+C", s.type_until_left("ctrl+c"))
    s.wait_end()
    t.equal("exit status", s.status(), 5)
    screen = s.screen()
    t.true("row 6 is the report: %r" % screen.row(6),
           re.fullmatch(b"Illegal function call" + location(t, "run_command", launcher_segment(t, s)),
                        screen.row(6).rstrip().encode("latin-1")))
    t.equal("row 8", screen.row(8).rstrip(), PROMPT)
    t.true("no ^C on the screen", not any("^C" in screen.row(n) for n in range(1, screen.rows + 1)))
    before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
    t.equal("break checking before the launcher", before.break_checking, 1)
    t.same_settings(before, after)
    t.equal("cursor shape after the launcher", "%04X" % after.cursor_shape, "%04X" % before.cursor_shape)
    keys = s.key_buffer()
    t.equal("keys left after the launcher", keys.keys(), [])
    t.equal("BIOS break flag (0040:0071 bit 7) as before", keys.break_seen, s.key_buffer("BEFORE.DMP").break_seen)


@case
def prompt_discards_a_key_typed_in_its_delay(t):
    """LATEKEY, resident, types "x" a tenth of a millisecond after the return
    prompt has been written, while the launcher's delay runs: the prompt
    discards it and waits; the Return typed once the prompt stands ends it.
    Status 5, nothing left in the keyboard buffer, everything as found."""
    s = t.session()
    s.batch(["LATEKEY", "VECTORS BEFORE.VEC", (b"PARENT " + ARGUMENT_106 + b"!").decode("latin-1")]
            + status_lines("STATUS") + ["LATEKEY REPORT", "SCRDUMP", "KEYBUF", "VECTORS AFTER.VEC"])
    s.start()
    press_then_answer_prompt(t)
    s.wait_end()
    t.equal("exit status", s.status(), 5)
    record = s.read("LATEKEY.REC")
    t.require("LATEKEY.REC is one record: %r" % record, len(record) == 14 and record[:4] == b"LKY1")
    typed, in_launcher, delay_ticks, reads, read = struct.unpack_from("<5H", record, 4)
    t.equal("the key LATEKEY typed", "%04X" % typed, "2D78")
    t.equal("typed while the launcher's own code ran, after the prompt (its delay; at tick %d of the "
            "prompt's read)" % delay_ticks, in_launcher, 1)
    t.equal("what the prompt read (Return, not the x)", "%02X" % read, "0D")
    t.equal("keys left after the launcher", s.key_buffer().keys(), [])
    screen = s.screen()
    t.report_under_banner(screen, b"Illegal function call", location(t, "run_command", launcher_segment(t, s)))
    t.equal("row 8", screen.row(8).rstrip(), PROMPT)
    t.same_settings(s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC"))


# A Ctrl+C in the keyboard buffer while handlers of ours are in place: typed
# at the wait, typed ahead before the launcher starts (TYPEAHD stores it and
# starts PARENT), or left by the tool (LEAVECC, as COMSPEC, with its cursor
# on the last row). name -> (batch lines before, the launcher's line, the
# key that ends the wait, what the run ends in, its status, BREAK settings).
# "report": the full report and its prompt (FreeDOS's flush at the prompt
# leaves the waiting Ctrl+C to be read as the prompt's key: it may end at
# once); "orderly": the tool ran and the launcher ended in order; "dos": DOS
# stopped the launcher, with everything given back by then.
CTRL_C_CASES = {
    "ctrl_c_at_the_wait_then_107_characters": (
        [], (b"PARENT " + ARGUMENT_106 + b"!").decode("latin-1"), "ctrl+c", "report", 5, (False, True)),
    "ctrl_c_at_the_wait_then_comspec_names_no_file": (
        ["SET COMSPEC={drive}\\NOFILE.COM"], "PARENT", "ctrl+c", "report", 5, (False,)),
    # With BREAK ON FreeDOS meets the key at the EXEC call, as below, and
    # stops the launcher before the call can fail.
    "ctrl_c_at_the_wait_then_comspec_names_no_file_break_on": (
        ["SET COMSPEC={drive}\\NOFILE.COM"], "PARENT", "ctrl+c", {"dosbox": "report", "freedos": "dos"}, 5,
        (True,)),
    # With BREAK ON, DOS ends whichever program makes the first call after
    # the key is typed: TYPEAHD itself, before the launcher runs.
    "ctrl_c_typed_ahead_then_107_characters": (
        [], (b"TYPEAHD " + ARGUMENT_106 + b"!").decode("latin-1"), "a", "report", 5, (False,)),
    "tool_leaves_ctrl_c_and_its_cursor_on_the_last_row": (
        ["SET COMSPEC={drive}\\LEAVECC.COM"], "PARENT", "a", "orderly", 0, (False, True)),
    # Handed over, the Ctrl-C handler is the one found again: with BREAK ON,
    # FreeDOS stops the launcher at the EXEC call, before the tool; DOSBox's DOS takes
    # the key out of the buffer and goes on, and the tool runs (with BREAK
    # OFF, on both, the tool finds the key: key_ctrl_c).
    "ctrl_c_at_the_wait_then_the_tool": (
        ["SET COMSPEC={drive}\\TV1PATCH.COM"], "PARENT", "ctrl+c", {"dosbox": "tool", "freedos": "dos"}, 0,
        (True,)),
}


def ctrl_c_case(name, lines, launcher, key, endings, status, break_on):
    def body(t):
        ending = endings[t.platform] if isinstance(endings, dict) else endings
        s = t.session()
        # Ctrl is held from before the wait (KEYFLAGS 4, as in the key wait
        # cases): pressed as part of the chord, its own press would end the
        # wait, and whether the C followed before the hand-over or only
        # reached the tool would be the keyboard's timing.
        held, pressed = (["KEYFLAGS 4"], key[len("ctrl+"):]) if key.startswith("ctrl+") else ([], key)
        s.batch(["SETBREAK %d" % break_on, "VECTORS BEFORE.VEC"] + [line.format(drive=s.DRIVE) for line in lines]
                + held + [launcher] + status_lines("STATUS")
                + ["SET COMSPEC=" + s.SHELL, "SCRDUMP", "VECTORS AFTER.VEC"])
        s.start()
        s.wait_for_program()
        waiting = s.capture()
        s.key(pressed)
        if ending == "report" and not s.left_program(within=5):
            answer_prompt(t, waiting)
        s.wait_end()
        screen = s.screen()
        rows = [screen.row(n).rstrip() for n in range(1, screen.rows + 1)]
        if ending == "tool":
            t.equal("exit status", s.status(), status)
            t.one_child(s)
            t.banner_at_top(screen)
        else:
            t.no_child(s)
        if ending == "report":
            t.equal("exit status", s.status(), status)
            t.report_under_banner(screen, b"Illegal function call", location(t, "run_command", launcher_segment(t, s)))
            t.equal("row 7", rows[6], "")
            t.equal("row 8", rows[7], PROMPT)
            t.true("no ^C on the screen: %r" % rows, not any("^C" in r for r in rows))
        elif ending in ("dos", "tool"):
            t.banner_at_top(screen)
            t.true("no report: %r" % rows, not any("TAMSVELL" in r for r in rows))
        else:
            t.equal("exit status", s.status(), status)
            t.equal("row 1: one line end scrolled the banner up", rows[0], RULE)
            t.equal("row 25", rows[24], "LAST")
            t.true("no report: %r" % rows, not any("TAMSVELL" in r for r in rows))
        before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
        t.equal("break checking before the launcher", before.break_checking, int(break_on))
        t.same_settings(before, after)
        t.equal("cursor shape after the launcher", "%04X" % after.cursor_shape, "%04X" % before.cursor_shape)
        t.true("cursor visible after the launcher", screen.cursor_visible())
    body.__name__ = name
    what = {"report": "the full report and its prompt, status %s" % status, "orderly": "the orderly end",
            "dos": "DOS stops the launcher before the tool", "tool": "the tool finds the key"}
    body.__doc__ = "A Ctrl+C in the keyboard buffer (%s), BREAK %s: %s, everything as found." % (
        name.replace("_", " "), "ON" if break_on else "OFF",
        "; ".join("%s on %s" % (what[e], p) for p, e in sorted(endings.items())) if isinstance(endings, dict)
        else what[endings])
    return body


for _name, _args in CTRL_C_CASES.items():
    for _break_on in _args[-1]:
        case(ctrl_c_case("%s_break_%s" % (_name.replace("_break_on", ""), "on" if _break_on else "off"),
                         *_args[:-1], _break_on))


@case
def ctrl_c_at_the_wait_then_107_characters_redirected_break_on(t):
    """BREAK ON, Ctrl+C ends the wait and stays in the keyboard buffer, the
    command is refused and the report goes to the redirected output: no
    prompt reads the key, and DOS meets it at the launcher's exit call (with
    BREAK ON set back by then), where our Ctrl-C handler is still in place
    and has DOS go on. The banner and the whole report in OUT.TXT, the
    launcher's own exit 0005 as PARENT sees it, status 5, everything as
    found."""
    s = t.session()
    # Plain letters: FreeCOM takes the quote in ARGUMENT_106 for the start
    # of a quoted text, the ">" behind it with it.
    s.batch(["SETBREAK 1", "VECTORS BEFORE.VEC", "KEYFLAGS 4", "PARENT " + "q" * 107 + " > OUT.TXT"]
            + status_lines("STATUS") + ["KEYBUF", "VECTORS AFTER.VEC"])
    s.start()
    s.wait_for_program()
    s.key("c")
    s.wait_end()
    t.equal("exit status", s.status(), 5)
    t.no_child(s)
    ran = records.fixed_records(s.read("PARENT.REC"), records.ParentRecord)
    t.require("PARENT started the launcher %d times, want once" % len(ran), len(ran) == 1)
    t.equal("the launcher's exit as its parent saw it (4Dh)", "%04X" % ran[0].exit_code, "0005")
    out = s.read("OUT.TXT")
    t.true("OUT.TXT is the banner and the whole report: %r" % out,
           re.fullmatch(re.escape(BANNER_BYTES) + b"\r\nIllegal function call"
                        + location(t, "run_command", ran[0].code_segment) + b"\r\n", out))
    before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
    t.equal("break checking before the launcher", before.break_checking, 1)
    t.same_settings(before, after)
    # FreeDOS took the key as it met it; DOSBox's DOS does not look there.
    t.equal("keys left after the launcher", s.key_buffer().keys(), {"dosbox": [0x2E03], "freedos": []}[t.platform])


# ---- the memory held while the tool runs ------------------------------------------

def build_layout(com):
    """What the build wrote beside TAMSVELL.COM about its layout (TAMSVELL.size)."""
    path = os.path.join(os.path.dirname(os.path.abspath(com)), "TAMSVELL.size")
    with open(path) as f:
        return {k: int(v) for k, v in (line.strip().split("=") for line in f if "=" in line)}


@case
def footprint_exact(t):
    """While the tool runs, the launcher holds exactly its block (PSP,
    resident part and stack, as the build laid them out), the environment
    DOS gave it, and their MCBs: nothing of the console block. The tool is
    COMSPEC, so that it is the launcher's own child: it finds the launcher's
    environment through its parent's PSP and adds up the blocks the arena
    gives the launcher as owner."""
    layout = build_layout(t.com)
    s = t.session()
    s.batch(["SET COMSPEC=%s\\TV1PATCH.COM" % s.DRIVE, "TAMSVELL"] + status_lines("STATUS")
            + ["SET COMSPEC=" + s.SHELL])
    s.start()
    wait_then_press(t)
    s.wait_end()
    t.equal("exit status", s.status(), 0)
    child = t.one_child(s)
    environment = child.parent_environment_paragraphs
    t.true("the launcher's environment (%04X, %d paragraphs) found through the tool's parent" % (
        child.parent_environment, environment), 0 < environment < 0x800)
    want = 16 * ((1 + layout["resident_paragraphs"]) + (1 + environment))
    t.equal("bytes held by the launcher while the tool runs", child.parent_holds * 16, want)
    # The figures the texts give are for this environment (dist/check_figures.py).
    t.equal("paragraphs of the tests' environment copy", environment, 8)
    t.true("under 4 KB held while the tool runs: %d" % (child.parent_holds * 16),
           child.parent_holds * 16 < 4096)


# ---- the machine as 32-bit programs leave it ----------------------------------------

# The high half of every 32-bit register set, ESP's too, and DF set
# (dirty_high_halves in the fixtures): PARENT starts the launcher so
# (TVDIRTY=), the tool ends so (TVDIRTYEXIT=). Both DOSes hand the high halves
# on to a child at its start and back to the parent from EXEC (FreeDOS clears
# DF). Each row: the batch's settings, the launcher's line, the tool as COMSPEC
# itself (else through the DOS's COMMAND.COM), and the tool leaving its cursor
# on the last row, so that the launcher writes after it.
DIRTY_RUNS = {
    "dirty_start": (["SET TVDIRTY=1"], "PARENT /q demo", False, False),
    "dirty_start_comspec_is_the_tool": (["SET TVDIRTY=1"], "PARENT /q demo", True, False),
    "dirty_tool_end": (["SET TVDIRTYEXIT=1"], "TAMSVELL /q demo", False, False),
    "dirty_tool_end_comspec_is_the_tool_on_the_last_row": (["SET TVDIRTYEXIT=1", "SET TVLAST=1"],
                                                           "TAMSVELL /q demo", True, True),
    "dirty_start_and_tool_end": (["SET TVDIRTY=1", "SET TVDIRTYEXIT=1"], "PARENT /q demo", True, False),
}


def dirty_run_case(name, settings, launcher, comspec_tool, last_row):
    def body(t):
        s = t.session()
        comspec = ["SET COMSPEC=%s\\TV1PATCH.COM" % s.DRIVE] if comspec_tool else []
        s.batch(["VECTORS BEFORE.VEC", "KEYBUF BEFORE.DMP"] + settings + comspec + [launcher]
                + status_lines("STATUS") + ["SET COMSPEC=" + s.SHELL, "SET TVDIRTY=", "SET TVDIRTYEXIT=",
                                            "SET TVLAST=", "SCRDUMP", "KEYBUF", "VECTORS AFTER.VEC"])
        s.start()
        wait_then_press(t)
        s.wait_end()
        t.equal("exit status (the tool itself ended with 3)", s.status(), 0)
        child = t.one_child(s)
        if comspec_tool:
            t.equal("tail", child.tail_with_end(), b"/C " + COMMAND + b"/Q DEMO\r")
            t.equal("FCB 1", child.fcb1[:12], b"\x00TVHE    PAT")
            t.equal("FCB 2 (its parse stops at the slash)", child.fcb2[:12], BLANK_FCB)
        else:
            t.equal("tail the tool got", child.tail(), b" tvhe.pat/Q DEMO")
        t.equal("keys waiting for the tool", child.keyboard.keys(), [0x1E61])
        before, after = s.vectors("BEFORE.VEC"), s.vectors("AFTER.VEC")
        t.equal("int 09h in the tool", child.vector[0x09], before.vector[0x09])
        t.equal("break checking in the tool", child.break_checking, before.break_checking)
        t.equal("cursor in the tool (row, column)", child.cursor, (4, 0))
        t.same_settings(before, after)
        t.equal("cursor shape after the launcher", "%04X" % after.cursor_shape, "%04X" % before.cursor_shape)
        t.equal("keys left after the launcher", s.key_buffer().keys(), [0x1E61])
        t.true("the BIOS saw no Ctrl-Break", not s.key_buffer().break_seen)
        screen = s.screen()
        if last_row:
            t.equal("row 3", screen.row(3).rstrip(), STATUS_LINE)
            t.blank_rows(screen, range(4, 25))
            t.equal("row 25", screen.row(25).rstrip(), "LAST")
            t.cursor_visible_at(screen, 24, 1)
        else:
            t.banner_at_top(screen)
            t.cursor_visible_at(screen, 5 + (0 if comspec_tool else s.INTERPRETER_LINE_ENDS), 1)
    body.__name__ = name
    body.__doc__ = "%s, %s: the run as from the prompt: banner, what the tool gets, status 0, " \
                   "everything as found." % (" and ".join(
                       {"SET TVDIRTY=1": "a start with every register's high half and DF set",
                        "SET TVDIRTYEXIT=1": "a tool ending with them set",
                        "SET TVLAST=1": "its cursor on the last row"}[x] for x in settings),
                       "the tool as COMSPEC" if comspec_tool else "through the DOS's COMMAND.COM")
    return body


for _name, _args in DIRTY_RUNS.items():
    case(dirty_run_case(_name, *_args))


case(tail_107_case("dirty_start_report", ["SET TVDIRTY=1"],
                   """A start with every register's high half and DF set, and a command
    the launcher refuses: the report and its prompt as from the prompt,
    status 5, everything as found."""))
