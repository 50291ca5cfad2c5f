#!/usr/bin/env bash
# Every function wisefft.dll imports from the system exists on the oldest Windows it is
# for: the imports are listed, and each is looked up in the system's headers compiled for
# that version (_WIN32_WINNT), which declare a function only from the version that has it.
# Usage: check-dll-floor.sh OBJDUMP CXX DLL WINNT   (WINNT as 0x0501, Windows XP)
set -euo pipefail
export LC_ALL=C
objdump=$1 cxx=$2 dll=$3 winnt=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "DLL function", one a line, for every DLL but the host's (imported by ordinal there).
"$objdump" -p "$dll" | awk '
  /^[ \t]*DLL Name:/ { dll = $3; next }
  dll != "" && NF == 0 { dll = "" }
  dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ && $3 != "<none>" && $3 !~ /^0+$/ &&
    tolower(dll) !~ /^idl/ { print dll, $3 }' | sort -u >"$work/imports"
[ -s "$work/imports" ] || { echo "FAILED: no imports read from $dll"; exit 1; }
echo "$(basename "$dll") imports from the system, each checked against _WIN32_WINNT=$winnt:"
awk '{ printf "  %s %s\n", $1, $2 }' "$work/imports"

{
  echo '#include <windows.h>'
  for h in ctype errno fcntl io locale malloc process setjmp stdio stdlib string wchar; do
    echo "#include <$h.h>"
  done
  # The toolchain's own start-up code calls these of msvcrt.dll, which has had them from
  # its first release; no public header declares them.
  echo 'extern "C" void _amsg_exit(int); extern "C" void _initterm(void *, void *);'
  echo 'extern "C" void _lock(int); extern "C" void _unlock(int);'
  echo 'static int check() {'
  awk '$2 == "__mb_cur_max" { print "  (void)__mb_cur_max;"; next }
       { print "  (void)&" $2 ";" }' "$work/imports"
  echo '  return 0;'
  echo '}'
  echo 'int checked = check();'
} >"$work/floor.cpp"

if "$cxx" -fsyntax-only -D_WIN32_WINNT="$winnt" -DWINVER="$winnt" "$work/floor.cpp" \
  2>"$work/errors"; then
  echo "ok: $(wc -l <"$work/imports") functions, all there on _WIN32_WINNT=$winnt"
  exit 0
fi
missing=$(sed -n "s/.*error: .\([A-Za-z_0-9]*\). was not declared.*/\1/p" "$work/errors" | sort -u)
if [ -n "$missing" ]; then
  echo "FAILED: not there on _WIN32_WINNT=$winnt (look these up at run time, or raise the floor):"
  sed 's/^/  /' <<<"$missing"
else
  echo "FAILED: the check did not compile:"
  cat "$work/errors"
fi
exit 1
