#!/usr/bin/env bash
# scripts/wine-run against a stand-in Wine: a start that Wine's launcher failed (the
# program never ran) is made again, at most three times in all; a program that ran is
# never started again, whatever it printed or returned; its output, status and standard
# input pass through.
# Usage: wine-run-test.sh SCRIPT
# Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
set -uo pipefail
script=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0

# The stand-in: `wine MODE` behaves as MODE says, counting its starts in $root/starts.
mkdir -p "$root/bin" "$root/prefix"
: >"$root/prefix/system.reg"
printf '#!/bin/sh\nexit 1\n' >"$root/bin/wineserver"  # "a server is running already"
cat >"$root/bin/wine" <<'WINE'
#!/usr/bin/env bash
echo start >>"$STARTS"
n=$(wc -l <"$STARTS")
launcher() {
  printf 'Application could not be started, or no application associated with the specified file.\r\n'
  printf 'ShellExecuteEx failed: Internal error.\r\n\r\n'
  exit 1
}
case $1 in
  ok) read -r line; echo "ran, read $line"; exit 0 ;;
  launcher-once) [ "$n" -gt 1 ] || launcher; echo ran; exit 0 ;;
  launcher-always) launcher ;;
  fails) echo "ran and failed"; exit 3 ;;
  long-failure) head -c 600 /dev/zero | tr '\0' x; echo " ShellExecuteEx"; exit 1 ;;
esac
WINE
chmod +x "$root/bin/wine" "$root/bin/wineserver"

expect() { # mode expected-status expected-starts expected-last-line
  local out status starts
  : >"$root/starts"
  out=$(echo input | PATH="$root/bin:$PATH" STARTS="$root/starts" "$script" "$root/prefix" "$1" 2>/dev/null)
  status=$?
  starts=$(wc -l <"$root/starts")
  if [ "$status" != "$2" ] || [ "$starts" != "$3" ] || [ "$(tail -n1 <<<"$out")" != "$4" ]; then
    printf 'FAIL %s\n  status %s (expected %s), starts %s (expected %s)\n  output:\n%s\n' \
      "$1" "$status" "$2" "$starts" "$3" "$out"
    failed=1
  fi
}

expect ok 0 1 "ran, read input"
expect launcher-once 0 2 "ran"
expect launcher-always 1 3 $'\r'
expect fails 3 1 "ran and failed"
expect long-failure 1 1 "$(head -c 600 /dev/zero | tr '\0' x) ShellExecuteEx"

[ $failed = 0 ] && echo "passed"
exit $failed
