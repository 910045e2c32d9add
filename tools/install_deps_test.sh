#!/usr/bin/env bash
# tools/install-deps.sh on a faked machine: PATH holds only stand-ins for
# dpkg-query (packages named in $MISSING are not installed), id (uid $FAKE_UID),
# apt-get (logs its call) and, where a case wants it, a sudo that logs its
# call and then runs the command or, as for an account it refuses or one it
# would ask for a password, fails.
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
ln -s "$(type -P true)" "$bin/true"
ln -s "$(type -P sh)" "$bin/sh"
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
echo "sudo $*" >>"$LOG"
if [ -n "${SUDO_REFUSES:-}" ]; then
  echo "sudo: a password is required" >&2
  exit 1
fi
[ "$1" = -n ] && shift
exec "$@"
EOF
# su -c LINE, as root: the line through a shell.
cat >"$work/su" <<'EOF'
#!/bin/bash
[ "$1" = -c ] && [ $# -eq 2 ] || { echo "su: usage" >&2; exit 2; }
echo "su -c" >>"$LOG"
exec sh -c "$2"
EOF
chmod +x "$bin"/* "$work/sudo" "$work/su"

# No pipe into grep -q: it may leave at its match before the writer is
# done, and pipefail then takes the writer's SIGPIPE for a miss.
failures=0
fail() {
  echo "FAIL [$case]: $*"
  failures=$((failures + 1))
}

# run CASE UID SUDO(yes/no/refuses) MISSING ARGUMENT: sets status, out, err, calls.
run() {
  case=$1
  rm -f "$bin/sudo" "$work/log"
  touch "$work/log"
  [ "$3" != no ] && ln -s "$work/sudo" "$bin/sudo"
  refuses=
  [ "$3" = refuses ] && refuses=1
  FAKE_UID=$2 MISSING=$4 LOG=$work/log PATH=$bin SUDO_REFUSES=$refuses \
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

run "another user goes through sudo, which is not to ask" 1000 yes "cmake" ""
expect status "$status" 0
expect output "$out" "installing Debian packages: cmake"
expect calls "$calls" "sudo -n true
sudo -n apt-get update
apt-get update (DEBIAN_FRONTEND=)
sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends cmake
apt-get install -y --no-install-recommends cmake (DEBIAN_FRONTEND=noninteractive)"

# What a user whom apt-get is not open to is told: the packages the tests
# need too, also when only the build's are wanted, in a line that su -c '...'
# takes as it is.
told() {  # told WHY PACKAGES [OR-SUDO]
  local line="apt-get update && apt-get install -y --no-install-recommends $2"
  echo "tools/install-deps.sh: installing packages needs root, and $1; run this as root, then this command again:
run as root: $line"
  if [ -n "${3:-}" ]; then
    echo "(from this account: su -c '$line'; or, where sudo asks for your password: sudo sh -c '$line')"
  else
    echo "(from this account: su -c '$line')"
  fi
}

run "another user without sudo is told what to run" 1000 no "cmake tmux" test
[ "$status" -ne 0 ] || fail "exit status 0"
expect stdout "$out" ""
expect stderr "$err" "$(told "there is no sudo" "cmake tmux")"
expect calls "$calls" ""

run "another user whom sudo refuses is told what to run" 1000 refuses "cmake tmux" ""
[ "$status" -ne 0 ] || fail "exit status 0"
expect stdout "$out" ""
expect stderr "$err" "$(told "sudo does not allow it without a password" "cmake tmux" or-sudo)"
expect calls "$calls" "sudo -n true"

run "the line told runs as given to su -c" 1000 refuses "all" ""
told=$(sed -n "s/^(from this account: \(su -c '[^']*'\).*/\1/p" <<<"$err")
[ -n "$told" ] || fail "no su -c line in: $err"
wanted=$(sed -n 's/^run as root: apt-get update && apt-get install -y --no-install-recommends //p' <<<"$err")
rm -f "$work/log"
( cd "$work" && PATH=$bin:$work LOG=$work/log eval "$told" ) >/dev/null 2>&1
expect calls "$(cat "$work/log" 2>/dev/null)" "su -c
apt-get update (DEBIAN_FRONTEND=)
apt-get install -y --no-install-recommends $wanted (DEBIAN_FRONTEND=)"
for p in g++ cmake libgtest-dev tmux python3-unicorn clang; do
  grep -qx -- "$p" <<<"${wanted// /$'\n'}" || fail "$p is not in the line"
done

run "every package once" 0 no "all" test
listed=$(echo "$calls" | sed -n 's/^apt-get install -y --no-install-recommends \(.*\) (.*/\1/p' | tr ' ' '\n')
[ -n "$listed" ] || fail "no install call: $calls"
expect duplicates "$(echo "$listed" | sort | uniq -d | tr '\n' ' ')" ""
for p in g++ cmake libgtest-dev dosbox tmux qemu-system-x86 mtools zip man-db python3-unicorn clang clang-format-14; do
  grep -qx -- "$p" <<<"$listed" || fail "$p is not installed"
done

[ "$failures" -eq 0 ] && echo "install-deps: all cases pass"
exit $((failures > 0))
