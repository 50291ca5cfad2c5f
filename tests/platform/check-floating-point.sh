#!/usr/bin/env bash
# Checks that wisefft.dll was compiled for the floating point of its FFTW build: SSE2
# instructions throughout with win32-sse2 and win64 (x86-64's own floating point), none at
# all with win32-x87 (for processors without SSE2).
# Usage: check-floating-point.sh OBJDUMP DLL win32-sse2|win32-x87|win64
set -euo pipefail
code=$("$1" -d --no-show-raw-insn "$2")
sse2=$(grep -cE '\b(mulsd|addsd|subsd|movsd|movapd|mulpd|addpd)\b' <<<"$code" || true)
x87=$(grep -cE '\b(fmul|fmulp|fadd|faddp|fsub|fsubp|fld|fldl)\b' <<<"$code" || true)
echo "SSE2 double-precision instructions: $sse2, x87 arithmetic: $x87"
case "$3" in
  win32-sse2 | win64) [ "$sse2" -gt 1000 ] && [ "$x87" -lt "$((sse2 / 100))" ] ;;
  win32-x87) [ "$sse2" -eq 0 ] && [ "$x87" -gt 1000 ] ;;
  *) echo "unknown FFTW build $3" >&2; exit 2 ;;
esac
