"""What the house checkers' rows judge alike: one run of a checker against
the faults it should name, by the first words of each line it prints."""


def problems(got, wanted, exact=False):
    """What is wrong with `got` (a finished subprocess.run with text output)
    for a row that wants the lines `wanted` begin with; none wanted is a tree
    the checker must let pass. With `exact`, it names nothing else."""
    lines = got.stdout.splitlines()
    if got.returncode not in (0, 1) or got.stderr:
        return ["the checker crashed (status %d): %s" % (got.returncode, got.stderr.strip())]
    found = []
    if bool(wanted) != (got.returncode == 1):
        found.append("status %d: %s" % (got.returncode, lines))
    for want in wanted:
        if not any(line.startswith(want) for line in lines):
            found.append("no line %r in %s" % (want, lines))
    if exact and wanted and len(lines) != len(wanted):
        found.append("%d lines, wanted %d: %s" % (len(lines), len(wanted), lines))
    return found


def report(rows, judge):
    """Runs judge(row) for each row, prints each verdict; the exit status."""
    failed = 0
    for row in rows:
        found = judge(row)
        print("%s: %s" % ("FAIL" if found else "ok", row[0]))
        for problem in found:
            print("    " + problem)
        failed += bool(found)
    print("%d of %d rows failed" % (failed, len(rows)) if failed else "all %d rows passed" % len(rows))
    return 1 if failed else 0
