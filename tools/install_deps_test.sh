#!/usr/bin/env bash
# tools/install-deps.sh on a faked machine: PATH holds only stand-ins for
# dpkg-query (packages named in $MISSING are not installed), id (uid $FAKE_UID),
# apt-get (logs its call) and, where a case wants it, sudo.
# Usage: install_deps_test.sh path/to/install-deps.sh
set -uo pipefail
unset DEBIAN_FRONTEND  # the script must set it itself
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bin=$work/bin
mkdir -p "$bin"
ln -s "$(command -v grep)" "$bin/grep"
ln -s "$(command -v env)" "$bin/env"
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/bash
package=${!#}
case " $MISSING " in
  *" all "* | *" $package "*) echo -n "unknown ok not-installed" ;;
  *) echo -n "install ok installed" ;;
esac
EOF
cat >"$bin/id" <<'EOF'
#!/bin/bash
echo "$FAKE_UID"
EOF
cat >"$bin/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-})" >>"$LOG"
EOF
cat >"$work/sudo" <<'EOF'
#!/bin/bash
echo "sudo" >>"$LOG"
exec "$@"
EOF
chmod +x "$bin"/* "$work/sudo"

failures=0
fail() {
  echo "FAIL [$case]: $*"
  failures=$((failures + 1))
}

# run CASE UID SUDO(yes/no) MISSING ARGUMENT: sets status, out, err, calls.
run() {
  case=$1
  rm -f "$bin/sudo" "$work/log"
  touch "$work/log"
  [ "$3" = yes ] && ln -s "$work/sudo" "$bin/sudo"
  FAKE_UID=$2 MISSING=$4 LOG=$work/log PATH=$bin \
    "$BASH" "$script" $5 >"$work/out" 2>"$work/err" </dev/null
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  calls=$(cat "$work/log")
}

expect() {  # expect WHAT ACTUAL WANTED
  [ "$2" = "$3" ] || fail "$1: got [$2], wanted [$3]"
}

run "nothing missing" 0 no "" test
expect status "$status" 0
expect output "$out$err" ""
expect calls "$calls" ""

run "a test package is not needed for the build" 1000 no "tmux" ""
expect status "$status" 0
expect calls "$calls" ""

run "root installs directly" 0 no "tmux zip" test
expect status "$status" 0
expect output "$out" "installing Debian packages: tmux zip"
expect calls "$calls" "apt-get update (DEBIAN_FRONTEND=)
apt-get install -y --no-install-recommends tmux zip (DEBIAN_FRONTEND=noninteractive)"

run "another user goes through sudo" 1000 yes "cmake" ""
expect status "$status" 0
expect output "$out" "installing Debian packages: cmake"
expect calls "$calls" "sudo
apt-get update (DEBIAN_FRONTEND=)
sudo
apt-get install -y --no-install-recommends cmake (DEBIAN_FRONTEND=noninteractive)"

run "another user without sudo is told what to run" 1000 no "cmake tmux" test
[ "$status" -ne 0 ] || fail "exit status 0"
expect stdout "$out" ""
expect stderr "$err" "run as root: apt-get update && apt-get install -y --no-install-recommends cmake tmux"
expect calls "$calls" ""

run "every package once" 0 no "all" test
listed=$(echo "$calls" | sed -n 's/^apt-get install -y --no-install-recommends \(.*\) (.*/\1/p' | tr ' ' '\n')
[ -n "$listed" ] || fail "no install call: $calls"
expect duplicates "$(echo "$listed" | sort | uniq -d | tr '\n' ' ')" ""
for p in g++ cmake libgtest-dev dosbox tmux qemu-system-x86 mtools zip man-db; do
  echo "$listed" | grep -qx -- "$p" || fail "$p is not installed"
done

[ "$failures" -eq 0 ] && echo "install-deps: all cases pass"
exit $((failures > 0))
