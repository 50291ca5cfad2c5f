#!/usr/bin/env bash
# build-fftw2 on a source that is not the one it is pinned to: a corrupted, missing or
# other tarball, another Debian version. Each must stop it before anything is built, with
# a message naming what is wrong.
# Usage: fftw-source-test.sh BUILD-FFTW2 SOURCE, SOURCE the folder Debian's package was
# fetched into (build/fftw2-source)
# Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
set -uo pipefail
script=$1
source=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0
orig=fftw_2.1.5.orig.tar.gz
debian=fftw_2.1.5-6.debian.tar.xz
dsc=fftw_2.1.5-6.dsc

# A fresh copy of the package's files, which the case then spoils.
setup() {
  rm -rf "$root/src" "$root/out"
  mkdir -p "$root/src"
  cp "$source/$orig" "$source/$debian" "$source/$dsc" "$root/src/"
}

expect() { # case-name expected-message
  local out status
  out=$(WISEFFT_FFTW_SOURCE=$root/src "$script" native "$root/out" 2>&1)
  status=$?
  if [ "$status" = 0 ] || [[ $out != *"$2"* ]] || [ -e "$root/out/work" ]; then
    printf 'FAIL %s\n  status %s, output:\n%s\n  expected a failure saying:\n%s\n' \
      "$1" "$status" "$out" "$2"
    failed=1
  fi
}

setup
printf '\x00' | dd of="$root/src/$orig" bs=1 seek=1000 conv=notrunc status=none
expect "a byte of the original tarball changed" "$root/src/$orig is not the FFTW source"

setup
truncate -s -1 "$root/src/$debian"
expect "Debian's tarball cut short" "$root/src/$debian is not the FFTW source"

setup
rm "$root/src/$orig"
expect "the original tarball missing" "$root/src/$orig is not the FFTW source"

setup
sed -i 's/^Version: 2\.1\.5-6$/Version: 2.1.5-7/' "$root/src/$dsc"
expect "another Debian version" "$root/src/$dsc is Debian's FFTW 2 source version 2.1.5-7, not 2.1.5-6"

[ "$failed" = 0 ] && echo "fftw-source: all cases passed"
exit "$failed"
