#!/usr/bin/env bash
# cmake --install into a folder of its own: the native launcher and its manual
# page land where they belong, and man renders the page without a complaint.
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
exit $status
