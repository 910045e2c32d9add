#!/usr/bin/env python3
"""The stack measure (stack_use.py) where it decides, on runs made up by a
stand-in for run_case.py: every case logged and within the limits, a limit
just kept and just missed, a case that logged nothing or did not run, a
run over a limit once, and the cases that end before they can log.

    stack_use_rows.py --list | ROW...

The stand-in is this file run with --platform (as stack_use.py runs
run_case.py); the row's scenario reaches it through STACK_ROW_SCENARIO.
"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# The layout of the made-up image: a stack of 768 bytes, the keyboard band
# from 198 below its top.
SIZE, BAND = 768, 198
BOTTOM = 0x1000


def stand_in():
    """run_case.py as a scenario says: {platform: {case: [status, output,
    [log line, ...] or a list of them, one for each run]}}."""
    args = sys.argv[1:]
    scenario = json.loads(os.environ["STACK_ROW_SCENARIO"])
    platform = args[args.index("--platform") + 1]
    if "--list" in args:
        print("\n".join(scenario[platform]))
        return 0
    name = args[-1]
    status, output, logs = scenario[platform][name]
    counter = os.path.join(os.environ["STACK_ROW_WORK"], "%s.%s.runs" % (platform, name))
    runs = int(open(counter).read()) if os.path.exists(counter) else 0
    with open(counter, "w") as f:
        f.write(str(runs + 1))
    if logs and isinstance(logs[0], list):
        logs = logs[min(runs, len(logs) - 1)]
    print(output)
    if logs:
        drive = tempfile.mkdtemp(prefix="%s-%s-" % (platform, name))
        os.makedirs(os.path.join(drive, "after"))
        with open(os.path.join(drive, "after", "STACKUSE.LOG"), "wb") as f:
            f.write("".join(line + "\r\n" for line in logs).encode())
    return status


def measure(scenario):
    """stack_use.py on the scenario: its status, what it said, and how many
    times each case was run."""
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "layout.s")
        with open(source, "w") as f:
            for name, value in (("__main_stack_bottom", BOTTOM), ("__stack_top", BOTTOM + SIZE),
                                ("__keyboard_stack_top", BOTTOM + SIZE - BAND)):
                f.write(".globl %s\n.set %s, %d\n" % (name, name, value))
        subprocess.run(["as", "--32", "-o", source + ".o", source], check=True)
        subprocess.run(["ld", "-m", "elf_i386", "-e", "0", "-o", os.path.join(work, "TAMSVELL.elf"),
                        source + ".o"], check=True)
        com = os.path.join(work, "TAMSVELL.COM")
        open(com, "wb").close()
        env = dict(os.environ, STACK_ROW_SCENARIO=json.dumps(scenario), STACK_ROW_WORK=work)
        env.pop("STACK_CASES", None)
        result = subprocess.run([sys.executable, os.path.join(HERE, "stack_use.py"), "--com", com,
                                 "--fixtures", work, "--output", os.path.join(work, "out"), "--jobs", "4",
                                 "--run-case", os.path.abspath(__file__)],
                                env=env, capture_output=True, text=True)
        counts = {f[:-5]: int(open(os.path.join(work, f)).read()) for f in os.listdir(work) if f.endswith(".runs")}
        kept = sorted(os.listdir(os.path.join(work, "out"))) if os.path.isdir(os.path.join(work, "out")) else []
    return result.returncode, result.stdout + result.stderr, counts, kept


OK = [0, "PASS", ["200 150"]]


def both(cases):
    return {"dosbox": cases, "freedos": cases}


# name: (scenario, the FAULT lines it must give, each once, and nothing else; texts it must show too)
ROWS = {
    # Both limits at their edge: 512 bytes beyond the deepest use, and the
    # band's top not written.
    "every_case_logged_within": (both({"a": OK, "b": [1, "FAILED: other figures", ["256 197", "100 90"]]}), [],
                                 ["6 launcher runs in 4 cases; stack 768 bytes, keyboard band from 198 below its top",
                                  "512 bytes beyond the deepest use; the band clear by 1"]),
    "the_band_reached": (both({"a": OK, "b": [0, "PASS", ["200 198"]]}),
                         ["dosbox.b: our use reached the keyboard band: 198 bytes below the top, the band from 198",
                          "freedos.b: our use reached the keyboard band: 198 bytes below the top, the band from 198"],
                         ["---- "]),
    "room_short_by_a_byte": ({"dosbox": {"a": [0, "PASS", ["200 100", "257 100"]]}, "freedos": {}},
                             ["dosbox.a: only 511 bytes beyond the deepest use (257 of 768), not 512"], []),
    "a_case_unlogged": ({"dosbox": {"a": OK, "quiet": [1, "session: DOSBox did not come up", []]}, "freedos": {}},
                        ["dosbox.quiet: no launcher run logged its stack (status 1)"],
                        ["session: DOSBox did not come up"]),
    "half_the_cases_unlogged": (both({"a": OK, "b": OK, "c": [1, "x", []], "d": [1, "x", []]}),
                                ["%s.%s: no launcher run logged its stack (status 1)" % (p, c)
                                 for p in ("dosbox", "freedos") for c in "cd"], []),
    "a_case_that_did_not_run": ({"dosbox": {"a": [2, "missing program: X.COM", []]}, "freedos": {}},
                                ["dosbox.a: no launcher run logged its stack (status 2)"], ["missing program: X.COM"]),
    "over_a_limit_once": ({"dosbox": {"a": [0, "PASS", [["200 198"], ["200 150"]]]}, "freedos": {}},
                          ["dosbox.a: our use reached the keyboard band: 198 bytes below the top, the band from 198"],
                          []),
    "a_log_line_garbled": ({"dosbox": {"a": [0, "PASS", ["200 150", "2OO 150"]]}, "freedos": {}},
                           ["dosbox.a: STACKUSE.LOG holds '2OO 150', not two numbers"], []),
    "a_case_ending_before_its_log": (both({"a": OK, "dos_1_0": [0, "PASS", []]}), [], []),
    "a_case_ending_before_its_log_failing": (
        {"dosbox": {"dos_1_0": [1, "FAILED: the screen", []]}, "freedos": {}},
        ["dosbox.dos_1_0, which ends before it can log (DOS 1 has it return through int 20h at once), "
         "did not pass: status 1"], ["FAILED: the screen"]),
    "a_case_listed_as_ending_before_its_log_logging": (
        {"dosbox": {"dos_1_0": OK}, "freedos": {}},
        ["dosbox.dos_1_0 logged its stack, but is listed as ending before it can"], []),
    "a_freedos_ending_unlogged_on_dosbox": (
        both({"ctrl_c_at_the_wait_then_the_tool_break_on": [0, "PASS", []]}),
        ["dosbox.ctrl_c_at_the_wait_then_the_tool_break_on: no launcher run logged its stack (status 0)"], []),
}


def main():
    if "--platform" in sys.argv:
        return stand_in()
    if sys.argv[1:] == ["--list"]:
        print("\n".join(ROWS))
        return 0
    failed = 0
    for name in sys.argv[1:]:
        scenario, refusals, shows = ROWS[name]
        status, said, counts, kept = measure(scenario)
        print(said, end="")
        given = [line[len("FAULT "):] for line in said.splitlines() if line.startswith("FAULT ")]
        wrong = []
        if "Traceback (most recent call last)" in said:
            wrong.append("the measure crashed")
        if status != (1 if refusals else 0):
            wrong.append("status %d" % status)
        wrong += ["not said: " + r for r in refusals if not any(g.startswith(r) for g in given)]
        wrong += ["said too: " + g for g in given if not any(g.startswith(r) for r in refusals)]
        wrong += ["not shown: " + t for t in shows if t not in said]
        cases = ["%s.%s" % (p, c) for p, names in scenario.items() for c in names]
        wrong += ["%s run %d times, not once" % (c, counts.get(c, 0)) for c in cases if counts.get(c, 0) != 1]
        wrong += ["no output kept for " + c for c in cases if c + ".log" not in kept]
        print("%s %s%s" % ("FAIL" if wrong else "PASS", name, "".join("\n  " + w for w in wrong)))
        failed += bool(wrong)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
