#!/usr/bin/env bash
# cmake --install into a folder of its own: the native launcher and its manual
# page land where they belong, and man renders the page without a complaint;
# with --strip the launcher is the build's, stripped, and still runs.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
export LC_ALL=C.UTF-8  # the same rendering, and widths in characters, everywhere
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
[ -x "$prefix/bin/tamsvell" ] || { echo "FAIL: no executable bin/tamsvell"; status=1; }
page=$prefix/share/man/man1/tamsvell.1
[ -f "$page" ] || { echo "FAIL: no share/man/man1/tamsvell.1"; exit 1; }

rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>"$prefix/warnings")
echo "$rendered"
if [ -s "$prefix/warnings" ]; then
  echo "FAIL: man warns:"
  cat "$prefix/warnings"
  status=1
fi
for heading in NAME SYNOPSIS DESCRIPTION ENVIRONMENT "EXIT STATUS"; do
  grep -qx "$heading" <<<"$rendered" || { echo "FAIL: no $heading section"; status=1; }
done
widest=$(wc -L <<<"$rendered")
[ "$widest" -le 80 ] || { echo "FAIL: a rendered line of $widest columns"; status=1; }

stripped=$prefix/stripped
cmake --install "$build" --prefix "$stripped" --strip >/dev/null
strip -o "$prefix/wanted" "$build/platform/host/tamsvell"
if ! cmp -s "$prefix/wanted" "$stripped/bin/tamsvell"; then
  echo "FAIL: --strip installed $(stat -c %s "$stripped/bin/tamsvell") bytes," \
    "not the build's $(stat -c %s "$build/platform/host/tamsvell") stripped to $(stat -c %s "$prefix/wanted")"
  status=1
fi
# Without a controlling terminal it has no keyboard: run-time error 68.
run_status=0
setsid -w "$stripped/bin/tamsvell" </dev/null >"$prefix/run.out" 2>&1 || run_status=$?
[ "$run_status" -eq 68 ] || { echo "FAIL: the stripped launcher ended with $run_status, not 68"; status=1; }
exit $status
