#!/usr/bin/env bash
# The Windows DLL, run by a user who may not create files in the wisdom file's folder (Wine
# maps Windows permissions onto the Unix ones): an administrator's empty file, writable by
# all, in a folder of root's, is written in place and then imported; another user's
# read-only file in a folder everyone may write stays as it was, owner included; on a full
# disk the shared file stays byte for byte as it was, and gets every entry once there is
# room; sessions that can only write in place, started together, keep each other's
# entries.
# Usage: wine-other-user.sh WINE_RUN ARCH TEST_PROGRAM HOME
#   ARCH: win32 or win64; HOME: a folder of the other user's own, for its Wine prefix
# Exit status 77 (skipped) when not root, or when no tmpfs can be mounted for the full disk
# (after the other parts; tests/platform/skip-for-want-of.sh).
set -euo pipefail
wine_run=$1 arch=$2 program=$3 home=$4
user=65534  # nobody
source "$(dirname "$0")/skip-for-want-of.sh"
[ "$(id -u)" = 0 ] || skip_for_want_of root "needs root, to run Wine as user id $user"
arch_flag=()
[ "$arch" = win64 ] && arch_flag=(--win64)
mkdir -p "$home"
chown "$user:$user" "$home"

# A file's name on Wine's drive Z, the machine's root.
windows_name() { local f=$1; echo "Z:${f//\//\\}"; }

# A session of the other user's, with the given expectation (the child checks its messages
# and the file's text, see PermissionsChild in tests/wisdom_permissions_test.cpp).
session() {
  local expect=$1 file=$2
  echo "== session of user $user: $file, expecting '$expect'"
  setpriv --reuid=$user --regid=$user --clear-groups \
    env HOME="$home" WISEFFT_TEST_EXPECT="$expect" IDL_FFTW_WISDOM="$(windows_name "$file")" \
    "$wine_run" "${arch_flag[@]}" "$home/wineprefix" "$program" \
    --gtest_also_run_disabled_tests --gtest_filter=PermissionsChild.DISABLED_PlansNewWisdom
}

fail() {
  echo "FAILED: $*"
  exit 1
}

# Names in a folder, one line.
names() { (cd "$1" && ls -A | tr '\n' ' '); }

scratch=$(mktemp -d /tmp/wisefft-wine-user.XXXXXX)
trap 'umount -l "$scratch/full" 2>/dev/null || true; rm -rf "$scratch"' EXIT
chmod 0755 "$scratch"

# The administrator's shared file.
mkdir -m 0755 "$scratch/admin"
: >"$scratch/admin/w.dat"
chmod 0666 "$scratch/admin/w.dat"
session written "$scratch/admin/w.dat"
written=$(cat "$scratch/admin/w.dat")
session unchanged "$scratch/admin/w.dat"
[ "$(cat "$scratch/admin/w.dat")" = "$written" ] || fail "the second session changed the file"
[ "$(names "$scratch/admin")" = "w.dat " ] || fail "left beside it: $(names "$scratch/admin")"
[ "$(stat -c %u "$scratch/admin/w.dat")" = 0 ] || fail "the file changed owner"

# Another user's read-only file in a folder everyone may write.
mkdir -m 0777 "$scratch/shared"
: >"$scratch/shared/w.dat"
chmod 0444 "$scratch/shared/w.dat"
session refused "$scratch/shared/w.dat"
[ "$(stat -c %u "$scratch/shared/w.dat")" = 0 ] || fail "the read-only file changed owner"
left=$(names "$scratch/shared")
[ "$left" = "w.dat " ] || [ "$left" = "w.dat w.dat.lock " ] || fail "left beside it: $left"
# The administrator's shared file on a full disk, a small tmpfs filled to its last block,
# holding a text that fills its blocks: the in-place rewrite finds no room for its longer
# text and leaves the file byte for byte as it was; once there is room, it writes every
# entry. Entries of a text, one a line, sorted.
entries() { grep -o '([^()]*)' "$1" | sort; }
mkdir -m 0755 "$scratch/full"
if mount -t tmpfs -o size=128k,mode=0755 tmpfs "$scratch/full"; then
  file=$scratch/full/w.dat
  : >"$file"
  chmod 0666 "$file"
  echo "== the wisdom filling its blocks, written by user $user"
  setpriv --reuid=$user --regid=$user --clear-groups \
    env HOME="$home" IDL_FFTW_WISDOM="$(windows_name "$file")" \
    "$wine_run" "${arch_flag[@]}" "$home/wineprefix" "$program" \
    --gtest_also_run_disabled_tests --gtest_filter=FullDiskChild.DISABLED_WritesWisdomFillingItsBlocks
  size=$(stat -c %s "$file")
  [ "$size" -gt 0 ] && [ $((size % 4096)) = 0 ] || fail "the text fills no whole blocks: $size bytes"
  cp "$file" "$scratch/before"
  dd if=/dev/zero of="$scratch/full/filler" bs=4096 2>/dev/null || true
  out=$(session refused "$file") || { echo "$out"; fail "the session on the full disk failed"; }
  echo "$out"
  ! grep -q '^message Bad wisdom data' <<<"$out" || fail "the text filling its blocks was not whole"
  cmp "$file" "$scratch/before" || fail "the full disk changed the file"
  [ "$(names "$scratch/full")" = "filler w.dat " ] || fail "left beside it: $(names "$scratch/full")"
  rm "$scratch/full/filler"
  session written "$file"
  lost=$(comm -23 <(entries "$scratch/before") <(entries "$file"))
  [ -z "$lost" ] || fail "entries lost once there was room: $lost"
  grep -qF "(3 529 -1 0 5 7 " "$file" || fail "the new entry is missing: $(cat "$file")"
else
  skipped_part="the full disk: no tmpfs can be mounted here"
fi

# Sessions of the other user's that can only write in place, started together through a
# barrier (a pipe whose writing end closes once all are loaded), each rewriting the file
# several times: none loses another's entries.
mkdir -m 0755 "$scratch/together"
: >"$scratch/together/w.dat"
chmod 0666 "$scratch/together/w.dat"
mkfifo -m 0644 "$scratch/barrier"
sessions=4 rewrites=4  # as SharingChild.DISABLED_RewritesOftenOnStart plans them
pids=()
for k in $(seq 0 $((sessions - 1))); do
  setpriv --reuid=$user --regid=$user --clear-groups \
    env HOME="$home" WISEFFT_TEST_STRIDE=$((20 + k)) \
    IDL_FFTW_WISDOM="$(windows_name "$scratch/together/w.dat")" \
    "$wine_run" "${arch_flag[@]}" "$home/wineprefix" "$program" \
    --gtest_also_run_disabled_tests --gtest_filter=SharingChild.DISABLED_RewritesOftenOnStart \
    <"$scratch/barrier" >"$scratch/session-$k.out" 2>&1 &
  pids+=($!)
done
exec 3>"$scratch/barrier"
for k in $(seq 0 $((sessions - 1))); do
  until grep -q '^ready' "$scratch/session-$k.out"; do
    kill -0 "${pids[$k]}" 2>/dev/null || { cat "$scratch/session-$k.out"; fail "session $k ended"; }
    sleep 0.1  # waiting for the session to load, not ordering anything
  done
done
exec 3>&-
for k in $(seq 0 $((sessions - 1))); do
  wait "${pids[$k]}" || { cat "$scratch/session-$k.out"; fail "session $k failed"; }
done
for k in $(seq 0 $((sessions - 1))); do
  for j in $(seq 0 $((rewrites - 1))); do
    entry="(1 529 -1 0 $(((20 + k) * 100 + j)) 1 "
    grep -qF "$entry" "$scratch/together/w.dat" || fail "lost $entry: $(cat "$scratch/together/w.dat")"
  done
done
[ "$(names "$scratch/together")" = "w.dat " ] || fail "left beside it: $(names "$scratch/together")"
[ -z "${skipped_part:-}" ] || skip_for_want_of mount "the rest passed, but not $skipped_part"
echo "passed"
