#!/usr/bin/env bash
# scripts/apt-sources on apt configurations in both forms (deb822 .sources files and
# one-line entries): whether a deb-src entry exists, and the deb-src entries taken from the
# deb ones, for a machine on a mirror or a local archive.
# Usage: apt-sources-test.sh SCRIPT
# Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
set -uo pipefail
script=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0

# Makes a fresh configuration: the codename, then FILE CONTENT pairs under etc/apt.
setup() {
  rm -rf "$root/etc"
  mkdir -p "$root/etc/apt/sources.list.d"
  echo "VERSION_CODENAME=$1" >"$root/etc/os-release"
  shift
  while [ $# -gt 0 ]; do printf '%s\n' "$2" >"$root/etc/apt/$1"; shift 2; done
}

expect() { # case-name expected-status expected-output mode
  local out status
  out=$("$script" --root "$root" "$4" 2>/dev/null)
  status=$?
  if [ "$status" != "$2" ] || [ "$out" != "$3" ]; then
    printf 'FAIL %s\n  status %s (expected %s)\n  output:\n%s\n  expected:\n%s\n' \
      "$1" "$status" "$2" "$out" "$3"
    failed=1
  fi
}

mirror_sources='Types: deb
# the release and its updates
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'

setup bookworm sources.list.d/debian.sources "$mirror_sources"
expect "deb822: the release's entry, Signed-By kept" 0 'Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' src-entries
expect "deb822: no deb-src yet" 1 "" has-src

setup bookworm sources.list '# a local archive
deb [ arch=amd64 signed-by=/etc/apt/keyrings/local.gpg ] file:/srv/debian bookworm main  # ours
deb http://mirror.example/debian-security bookworm-security main
deb [trusted=yes] file:/srv/extra ./'
expect "one-line: options read, comments ignored" 0 'Types: deb-src
URIs: file:/srv/debian
Suites: bookworm
Components: main
Signed-By: /etc/apt/keyrings/local.gpg' src-entries

setup bookworm sources.list.d/off.sources 'Enabled: no
Types: deb
URIs: http://off.example/debian
Suites: bookworm
Components: main' sources.list.d/on.list 'deb http://on.example/debian bookworm main' \
  sources.list.d/old.list.disabled 'deb-src http://old.example/debian bookworm main'
expect "disabled entries and files are skipped" 0 'Types: deb-src
URIs: http://on.example/debian
Suites: bookworm
Components: main' src-entries
expect "a deb-src line in a disabled file does not count" 1 "" has-src

setup bookworm sources.list.d/key.sources 'Types: deb
URIs: http://mirror.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBFxZ
 -----END PGP PUBLIC KEY BLOCK-----'
expect "an inline key is kept whole" 0 'Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBFxZ
 -----END PGP PUBLIC KEY BLOCK-----' src-entries

setup trixie sources.list.d/debian.sources "$mirror_sources"
expect "no entry names the release: all of them" 0 'Types: deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' src-entries

setup bookworm sources.list.d/both.sources 'Types: deb deb-src
URIs: http://mirror.example/debian
Suites: bookworm
Components: main'
expect "deb822: deb-src among the types" 0 "" has-src
setup bookworm sources.list 'deb-src http://mirror.example/debian bookworm main'
expect "one-line: a deb-src line" 0 "" has-src
expect "no deb entry at all" 1 "" src-entries

[ "$failed" = 0 ] && echo "apt-sources: all cases passed"
exit "$failed"
