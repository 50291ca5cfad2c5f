#!/usr/bin/env bash
# Checks the binding of wisefft.dll in its PE tables: from Idl32.dll it imports the eleven
# host operations by ordinal alone, from elsewhere only system DLLs, and it exports IDL_Load
# and nothing else.
# Usage: check-dll-tables.sh OBJDUMP DLL
set -euo pipefail
objdump=$1
dll=$2
tables=$("$objdump" -p "$dll")
fail=0
check() { # what expected actual
  if [ "$2" != "$3" ]; then
    printf '%s\n  expected: %s\n  found:    %s\n' "$1" "$2" "$3" >&2
    fail=1
  fi
}

# Import entries as "DLL ordinal-or-hint name", one a line.
imports=$(awk '
  /^[ \t]*DLL Name:/ { dll = $3; next }
  /^[ \t]*vma:/ { next }
  dll != "" && NF == 0 { dll = "" }
  dll != "" && NF >= 3 { print dll, $2, $3 }' <<<"$tables")

check "DLLs imported from" "Idl32.dll KERNEL32.dll msvcrt.dll" \
  "$(awk '{print $1}' <<<"$imports" | sort -u | xargs)"
check "ordinals imported from Idl32.dll" "118 153 179 189 256 289 291 312 314 353 369" \
  "$(awk '$1 == "Idl32.dll" {print $2}' <<<"$imports" | sort -n | xargs)"
check "names imported from Idl32.dll" "<none>" \
  "$(awk '$1 == "Idl32.dll" {print $3}' <<<"$imports" | sort -u | xargs)"

# Exports: the address table's size and the name table.
eat=$(awk '/^[ \t]*Export Address Table[ \t]+[0-9a-fA-F]+$/ {print $4}' <<<"$tables" | head -n 1)
check "export address table entries" "1" "$((16#${eat:-0}))"
check "exported names" "IDL_Load" \
  "$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {on = 0}
          on {print $NF}' <<<"$tables" | xargs)"

[ "$fail" = 0 ] && echo "wisefft.dll: imports 11 ordinals from Idl32.dll, exports IDL_Load alone"
exit "$fail"
