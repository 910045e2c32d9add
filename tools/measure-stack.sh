#!/bin/bash
# Measures how deep TAMSVELL.COM's stack is used: builds it with the stack
# probe (in build-stack-probe/), runs every DOS case on DOSBox and FreeDOS
# with it, and prints the deepest use the cases' runs appended to
# STACKUSE.LOG, with the cases that reached it, against the layout's
# figures (platform/dos/tamsvell.ld): our use must stay above the keyboard
# band, and 512 bytes must be left beyond the deepest. Fails when either
# does not hold. The cases' own verdicts do not count here (the probe's
# image is larger, so their exact figures differ).
#
#   tools/measure-stack.sh [PLATFORM...]      (default: dosbox freedos)
set -euo pipefail
cd "$(dirname "$0")/.."
platforms=("${@:-dosbox}")
[ $# -gt 0 ] || platforms=(dosbox freedos)

cmake -S . -B build-stack-probe -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSVELL_STACK_PROBE=ON >/dev/null
cmake --build build-stack-probe -j"$(nproc)" --target tamsvell_com dos_fixtures >/dev/null
sessions=$(mktemp -d)
trap 'rm -rf "$sessions"' EXIT
export FREEDOS_IMAGE=$PWD/tests/dos/freedos/freedos722.img
for platform in "${platforms[@]}"; do
  python3 tests/dos/run_case.py --platform "$platform" --list |
    TMPDIR=$sessions xargs -P "$(nproc)" -I{} python3 tests/dos/run_case.py --platform "$platform" \
      --com build-stack-probe/platform/dos/TAMSVELL.COM --fixtures build-stack-probe/tests/dos/fixtures \
      --keep {} >/dev/null || true
done
nm build-stack-probe/platform/dos/TAMSVELL.elf >"$sessions/symbols"
python3 - "$sessions" <<'PY'
import os, sys
symbols = {}
for line in open(os.path.join(sys.argv[1], "symbols")):
    parts = line.split()
    if len(parts) == 3:
        symbols[parts[2]] = int(parts[0], 16)
top = symbols["__stack_top"]
band_top = top - symbols["__keyboard_stack_top"]
size = top - symbols["__main_stack_bottom"]
runs = []
for root, _, files in os.walk(sys.argv[1]):
    for f in files:
        if f.upper() == "STACKUSE.LOG":
            case = os.path.basename(os.path.dirname(root)).rsplit("-", 1)[0]
            for line in open(os.path.join(root, f), "rb").read().decode().splitlines():
                deepest, above = map(int, line.split())
                runs.append((deepest, above, case))
if not runs:
    sys.exit("measure-stack: no run left STACKUSE.LOG")
print("launcher runs measured: %d" % len(runs))
for title, key in (("whole stack", 0), ("above the keyboard band", 1)):
    ranked = sorted(runs, key=lambda r: -r[key])
    print("deepest use, %s: %s" % (title, ", ".join("%d (%s)" % (r[key], r[2]) for r in ranked[:5])))
deepest, above = max(r[0] for r in runs), max(r[1] for r in runs)
print("stack %d bytes, keyboard band from %d below its top" % (size, band_top))
faults = []
if above >= band_top:
    faults.append("our use reached the keyboard band")
if size - deepest < 512:
    faults.append("only %d bytes beyond the deepest use" % (size - deepest))
print("; ".join(faults) if faults else "%d bytes beyond the deepest use; the band clear by %d"
      % (size - deepest, band_top - above))
sys.exit(1 if faults else 0)
PY
