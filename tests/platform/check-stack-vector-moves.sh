#!/usr/bin/env bash
# Checks Windows binaries (DLLs, FFTW's static libraries) for aligned 256- and 512-bit
# moves to or from the stack. Windows keeps the stack 16-byte aligned at most (4-byte on
# 32 bits), and GCC does not align 64-bit frames for spills of 32- and 64-byte vectors
# (its bug 54412): such a move faults on the first call whose frame is not aligned, which
# no test of the results can be relied on to meet. The builds assemble every vector move
# unaligned (fftw/library/build-fftw2); this fails when one is not.
# Usage: check-stack-vector-moves.sh OBJDUMP FILE... [--spills FILE...]
#   --spills: the files after it hold vector code whose frames spill (a vector FFTW build,
#   a DLL that carries one): they must show unaligned 256-bit stack moves, so that a
#   disassembly this script cannot read never passes.
# Stack addresses are those based on the stack and frame pointers; a copy of either in
# another register is not followed.
set -euo pipefail
objdump=$1
shift
status=0
expect_spills=false
for f in "$@"; do
  if [ "$f" = --spills ]; then
    expect_spills=true
    continue
  fi
  code=$("$objdump" -d --no-show-raw-insn "$f")
  stack='\((%[er][sb]p)[,)]'
  wide='%[yz]mm[0-9]'
  aligned=$(grep -E "\bv(movap[sd]|movdqa(32|64)?|movntp[sd]|movntdqa?)\b" <<<"$code" |
    grep -E "$wide" | grep -E "$stack" || true)
  unaligned=$(grep -E "\bv(movup[sd]|movdqu(8|16|32|64)?)\b" <<<"$code" | grep -E "$wide" |
    grep -cE "$stack" || true)
  echo "$f: $unaligned unaligned 256/512-bit stack moves, $(grep -c . <<<"$aligned" || true) aligned"
  if [ -n "$aligned" ]; then
    echo "$f: aligned 256/512-bit moves to or from the stack:" >&2
    head -n 20 <<<"$aligned" >&2
    status=1
  fi
  if $expect_spills && [ "$unaligned" -eq 0 ]; then
    echo "$f: no 256/512-bit stack moves found in a vector build: not read as expected" >&2
    status=1
  fi
done
exit $status
