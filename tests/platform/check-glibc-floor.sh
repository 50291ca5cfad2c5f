#!/usr/bin/env bash
# The Linux package's module binds no version of the C library above the stated floor, and
# no version of any other library's (the compiler's runtime, which an older system may
# have older): a host on a system with that glibc loads it.
# Usage: check-glibc-floor.sh OBJDUMP MODULE FLOOR
set -euo pipefail
objdump=$1 module=$2 floor=$3
[ -f "$module" ] || { echo "FAILED: no module at $module"; exit 1; }
table=$("$objdump" -T "$module")
# Every version a dynamic symbol names, as "VERSION SYMBOL".
versions=$(awk '$NF != "" && $(NF-1) ~ /^\(?[A-Z]+_[0-9.]+\)?$/ { v = $(NF-1); gsub(/[()]/, "", v); print v, $NF }' <<<"$table")
[ -n "$versions" ] || { echo "FAILED: no symbol versions read from $module"; exit 1; }
status=0
while read -r version symbol; do
  case $version in
    GLIBC_PRIVATE) echo "FAILED: $symbol needs glibc's private $version"; status=1 ;;
    GLIBC_*)
      v=${version#GLIBC_}
      if [ "$(printf '%s\n%s\n' "$v" "$floor" | sort -V | tail -1)" != "$floor" ]; then
        echo "FAILED: $symbol needs $version, above the floor of glibc $floor"
        status=1
      fi
      ;;
    *) echo "FAILED: $symbol needs $version: only the C library's versions are bound"; status=1 ;;
  esac
done <<<"$versions"
highest=$(awk '{print $1}' <<<"$versions" | grep '^GLIBC_[0-9]' | sort -V | tail -1)
[ $status = 0 ] && echo "ok: $(wc -l <<<"$versions") versioned symbols, the highest $highest (floor $floor)"
exit $status
