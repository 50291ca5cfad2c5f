#!/usr/bin/env bash
# The Command Prompt commands of the Windows package's README, taken from its text and run
# as written in Wine's cmd.exe, typed at its prompt (or, for the batch file, run as one).
# setx and icacls, which Wine has only as stubs, and the host the batch file starts are a
# stand-in that records its arguments and the two variables; the rest runs for real. The
# PowerShell forms are not run: Wine has no PowerShell.
# Usage: windows-commands.sh README BITS SHOW_ARGS WORK WINE_RUN...
#   README     the package's windows.md, its @VARIABLES@ filled in
#   BITS       32 or 64, the package's width
#   SHOW_ARGS  the stand-in program (show_args.exe)
#   WORK       made anew for the run; it holds a Wine prefix of its own, since the
#              commands write drive C's root and the user's variables
#   WINE_RUN   scripts/wine-run with its width option, without a prefix
set -euo pipefail
readme=$1 bits=$2 show_args=$3 work=$4
shift 4
wine_run=("$@")
other_bits=$((96 - bits))

fail() {
  echo "FAILED: $*"
  exit 1
}

rm -rf "$work"
mkdir -p "$work/bin"
prefix=$work/wineprefix
"${wine_run[@]}" "$prefix"
# Wine's own setx and icacls are stubs: the stand-in, first on the path, takes their place.
cp "$show_args" "$work/bin/setx.exe"
cp "$show_args" "$work/bin/icacls.exe"
cp "$show_args" "$work/bin/idl.exe"
win() { echo "Z:${1//\//\\}"; }
export WISEFFT_SHOW_TO
WISEFFT_SHOW_TO=$(win "$work/shown.txt")

# The README's code blocks, one file each (block-1.txt, ...).
awk -v dir="$work" '
  /^ *```/ { if (inside) { inside = 0; close(file) } else { inside = 1; file = dir "/block-" ++n ".txt" } ; next }
  inside { sub(/^   /, ""); print > file }' "$readme"
# block WORDS: the block whose line starts with WORDS.
block() {
  local found
  found=$(grep -l -F -- "$1" "$work"/block-*.txt | head -1 || true)
  [ -n "$found" ] || fail "the README has no command block with: $1"
  echo "$found"
}

# prompt LINE...: the lines typed at cmd's prompt, with the stand-in first on the path; the
# stand-in's record of what it was given in $shown.
prompt() {
  rm -f "$work/shown.txt"
  {
    printf '%s\r\n' "set PATH=$(win "$work/bin");%PATH%" "$@" exit
  } >"$work/typed.txt"
  (cd "$work" && "${wine_run[@]}" "$prefix" cmd <"$work/typed.txt") >"$work/prompt.out" 2>&1 || true
  shown=$([ ! -f "$work/shown.txt" ] || tr -d '\r' <"$work/shown.txt")
}
expect_shown() {
  grep -qxF -- "$1" <<<"$shown" || fail "$2: expected '$1', the program got: ${shown:-nothing}"
}

localappdata=$(cd "$work" && "${wine_run[@]}" "$prefix" cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')
[ -n "$localappdata" ] || fail "no LOCALAPPDATA in the Wine prefix"
folder="$localappdata\\wisefft\\win$bits"

echo "== IDL_DLM_PATH, not set before"
path_line=$(grep -F 'if defined IDL_DLM_PATH' "$(block 'if defined IDL_DLM_PATH')")
prompt "set IDL_DLM_PATH=" "$path_line"
expect_shown "arg 1: IDL_DLM_PATH" "setx"
expect_shown "arg 2: $folder;<IDL_DEFAULT>" "the path, not set before"
echo "== IDL_DLM_PATH, set before (by a site, with a folder in Program Files (x86))"
site='C:\Program Files (x86)\site\dlm;<IDL_DEFAULT>'
prompt "set \"IDL_DLM_PATH=$site\"" "$path_line"
expect_shown "arg 2: $folder;$site" "the path, set before"

echo "== IDL_FFTW_WISDOM"
wisdom_line=$(grep -F 'setx IDL_FFTW_WISDOM "%LOCALAPPDATA%' "$(block 'setx IDL_FFTW_WISDOM "%LOCALAPPDATA%')")
prompt "$wisdom_line"
expect_shown "arg 1: IDL_FFTW_WISDOM" "setx"
expect_shown "arg 2: $localappdata\\idl_fftw_wisdom_win$bits.dat" "the wisdom file's name"

echo "== a batch file for each host"
launcher=$(block '@echo off')
grep -q '^start "" "' "$launcher" || fail "the batch file starts no host"
sed "s|^start \"\" \".*\"|start \"\" \"$(win "$work/bin/idl.exe" | sed 's/\\/\\\\/g')\"|" "$launcher" |
  sed 's/$/\r/' >"$work/idl$bits-wisefft.cmd"
rm -f "$work/shown.txt"
(cd "$work" && "${wine_run[@]}" "$prefix" cmd /c "idl$bits-wisefft.cmd") >"$work/launcher.out" 2>&1
for _ in $(seq 300); do
  grep -qx end "$work/shown.txt" 2>/dev/null && break
  "${wine_run[@]}" "$prefix" cmd /c exit >/dev/null 2>&1 # a pause that waits on Wine alone
done
shown=$([ ! -f "$work/shown.txt" ] || tr -d '\r' <"$work/shown.txt")
expect_shown "IDL_DLM_PATH=$folder;<IDL_DEFAULT>" "the host started by the batch file"
expect_shown "IDL_FFTW_WISDOM=$localappdata\\idl_fftw_wisdom_win$bits.dat" "the host started by the batch file"
grep -qF "win$other_bits" "$launcher" && fail "the $bits-bit batch file names the other width"

echo "== one file for every user (drive C of this prefix)"
mapfile -t all_users < <(tr -d '\r' <"$(block 'type nul > c:\idl_fftw_wisdom.dat')")
prompt "${all_users[@]}"
for f in idl_fftw_wisdom.dat idl_fftw_wisdom.dat.lock; do
  [ -f "$prefix/drive_c/$f" ] && [ ! -s "$prefix/drive_c/$f" ] || fail "no empty c:\\$f after the recipe"
done
expect_shown 'arg 1: c:\idl_fftw_wisdom.dat' "icacls"
expect_shown 'arg 3: *S-1-5-32-545:M' "icacls, the wisdom file"
expect_shown 'arg 3: *S-1-5-32-545:R' "icacls, the lock file"

echo "== removing"
prompt "mkdir \"$folder\"" "type nul > \"$folder\\wisefft.dll\"" \
  "type nul > \"$localappdata\\idl_fftw_wisdom_win$bits.dat\"" \
  "type nul > \"$localappdata\\idl_fftw_wisdom_win$bits.dat.lock\"" \
  "reg add HKCU\\Environment /v IDL_DLM_PATH /d x /f" "reg add HKCU\\Environment /v IDL_FFTW_WISDOM /d x /f"
mapfile -t removal < <(tr -d '\r' <"$(block 'rmdir /s /q "%LOCALAPPDATA%\wisefft\win'"$bits"'"')")
prompt "${removal[@]}" "if exist \"$folder\" echo left: folder" \
  "if exist \"$localappdata\\idl_fftw_wisdom_win$bits.dat\" echo left: wisdom file" \
  "if exist \"$localappdata\\idl_fftw_wisdom_win$bits.dat.lock\" echo left: lock file" \
  "reg query HKCU\\Environment /v IDL_DLM_PATH" "reg query HKCU\\Environment /v IDL_FFTW_WISDOM"
if grep -a 'left:' "$work/prompt.out" | grep -v 'echo left'; then fail "the removal left the above"; fi
if grep -a 'REG_' "$work/prompt.out"; then fail "the removal left a variable (above)"; fi
echo "passed"
