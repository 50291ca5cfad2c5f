#!/usr/bin/env bash
# Checks the binding of wisefft.dll in its PE tables: the image is of the build's kind, it
# imports the eleven host operations from the host's library as the binding says and from
# elsewhere only system DLLs, and it exports IDL_Load and nothing else.
# Usage: check-dll-tables.sh OBJDUMP DLL HOST_API
#   HOST_API 0: 32-bit (PE32, i386), the operations from Idl32.dll by ordinal alone
#   HOST_API 1: 64-bit (PE32+, x86-64), the operations from idl.dll by their API names
set -euo pipefail
export LC_ALL=C  # sort order
objdump=$1
dll=$2
api=$3
tables=$("$objdump" -p "$dll")
fail=0
check() { # what expected actual
  if [ "$2" != "$3" ]; then
    printf '%s\n  expected: %s\n  found:    %s\n' "$1" "$2" "$3" >&2
    fail=1
  fi
}

case "$api" in
  0) format=pei-i386 magic=PE32 host=Idl32.dll
     dlls="Idl32.dll KERNEL32.dll msvcrt.dll"
     ordinals="118 153 179 189 256 289 291 312 314 353 369" names="<none>" ;;
  1) format=pei-x86-64 magic=PE32+ host=idl.dll
     dlls="KERNEL32.dll idl.dll msvcrt.dll" ordinals=
     names="IDL_CvtDComplex IDL_Gettmp IDL_LongScalar IDL_MakeTempVector IDL_Message
       IDL_MessageVE_NOSTRING IDL_MessageVE_NOTARRAY IDL_StrStore IDL_SysRtnAdd
       IDL_VarEnsureSimple IDL_VarGetData"
     names=$(xargs <<<"$names") ;;
  *) echo "check-dll-tables.sh: HOST_API must be 0 or 1" >&2; exit 2 ;;
esac

check "file format" "$format" "$(sed -n 's/.*file format \([^ ]*\).*/\1/p' <<<"$tables" | head -n 1)"
check "optional header magic" "$magic" \
  "$(sed -n 's/^Magic[ \t].*(\(.*\)).*/\1/p' <<<"$tables" | head -n 1)"

# Import entries as "DLL ordinal-or-hint name", one a line.
imports=$(awk '
  /^[ \t]*DLL Name:/ { dll = $3; next }
  /^[ \t]*vma:/ { next }
  dll != "" && NF == 0 { dll = "" }
  dll != "" && NF >= 3 { print dll, $2, $3 }' <<<"$tables")

check "DLLs imported from" "$dlls" "$(awk '{print $1}' <<<"$imports" | sort -u | xargs)"
check "names imported from $host" "$names" \
  "$(awk -v h="$host" '$1 == h {print $3}' <<<"$imports" | sort -u | xargs)"
if [ -n "$ordinals" ]; then
  check "ordinals imported from $host" "$ordinals" \
    "$(awk -v h="$host" '$1 == h {print $2}' <<<"$imports" | sort -n | xargs)"
fi
check "entries imported from $host" 11 "$(awk -v h="$host" '$1 == h' <<<"$imports" | wc -l)"

# Exports: the address table's size and the name table.
eat=$(awk '/^[ \t]*Export Address Table[ \t]+[0-9a-fA-F]+$/ {print $4}' <<<"$tables" | head -n 1)
check "export address table entries" "1" "$((16#${eat:-0}))"
check "exported names" "IDL_Load" \
  "$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {on = 0}
          on {print $NF}' <<<"$tables" | xargs)"

if [ "$fail" = 0 ]; then
  if [ -n "$ordinals" ]; then how="11 ordinals"; else how="11 names"; fi
  echo "wisefft.dll ($magic): imports $how from $host, exports IDL_Load alone"
fi
exit "$fail"
