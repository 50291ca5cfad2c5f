#!/usr/bin/env bash
# The Linux package's recipe for one wisdom file shared by a group, carried out as its
# README writes it: a member of the group makes the group's folder and the file in it, in a
# project folder the group may write (no root), then sessions of two
# users of the group, each under a umask of 022, plan lengths of their own in turn. Each
# must write the file, the file must keep its group and permission bits, and in the end
# it must answer both users' plans without measuring.
# Usage: shared-folder-recipe.sh MINIHOST WORK
# Exit status 77 (skipped) when not root (tests/platform/skip-for-want-of.sh).
set -euo pipefail
minihost=$1 work=$2
group=64100 first_user=64101 second_user=64102
source "$(dirname "$0")/skip-for-want-of.sh"
[ "$(id -u)" = 0 ] ||
  skip_for_want_of root "needs root, to run sessions as user ids $first_user and $second_user"
fail() {
  echo "FAILED: $*"
  exit 1
}

rm -rf "$work"
mkdir -p "$work/project"
chmod 0755 "$work"
chgrp "$group" "$work/project"
chmod 2775 "$work/project"
folder=$work/project/idl-wisdom
file=$folder/idl_fftw_wisdom.dat

# As a member of the group, once (the README's commands, the group by number).
as_member() { setpriv --reuid="$first_user" --regid="$first_user" --groups="$group" "$@"; }
as_member mkdir "$folder"
as_member chgrp "$group" "$folder"
as_member chmod 2775 "$folder"
as_member install -m 0664 -g "$group" /dev/null "$file"

# session USER N...: a session of USER, a member of the group, planning each length
# forward; its standard error (the module's messages) in WORK/USER.err.
session() {
  local user=$1 statements=() n
  shift
  for n in "$@"; do
    statements+=(-e "a = dcomplexarr($n) & b = dcomplexarr($n) & w = fftw_make_plan($n, -1, a, 1, b, 1)")
  done
  echo "== user $user plans $*"
  (umask 022 && IDL_FFTW_WISDOM=$file setpriv --reuid="$user" --regid="$user" --groups="$group" \
    "$minihost" "${statements[@]}") 2>"$work/$user.err" || fail "the session of user $user failed: $(cat "$work/$user.err")"
  cat "$work/$user.err"
}
said() { grep -qxF "% FFTW_MAKE_PLAN: $2" "$work/$1.err"; }
file_kept() {
  [ "$(stat -c '%a %g' "$file")" = "664 $group" ] || fail "the file is now $(stat -c '%a, group %g' "$file")"
}

session "$first_user" 12
said "$first_user" "Wrote wisdom to file" || fail "user $first_user's session did not write the file"
file_kept
session "$second_user" 20
said "$second_user" "Wrote wisdom to file" || fail "user $second_user's session did not write the file"
file_kept
session "$first_user" 28
said "$first_user" "Wrote wisdom to file" || fail "user $first_user's second session did not write the file"
file_kept

# Both users' measurements are in the file: a session of either plans all three lengths
# from it, measuring nothing new, and so writes nothing.
session "$second_user" 12 20 28
said "$second_user" "Imported wisdom from file." || fail "the last session did not import the file"
! said "$second_user" "Wrote wisdom to file" || fail "the file lacked a plan one of the users had measured"
echo "passed"
