#!/usr/bin/env bash
# A package as its user meets it: unpacked into an empty folder, it holds the module, its
# description file, the example script, README.md and LICENSE; the README links to nothing
# outside the folder and holds no build step; and the example script runs there, twice
# over a new wisdom file: the first session measures and writes it, the second imports it.
# Usage: package-example.sh [--windows] PACKAGE WORK MINIHOST...
#   PACKAGE    the zip or tarball; or, for a build that ships none, the example script
#              alone, run with the module beside minihost
#   WORK       made anew for the run
#   MINIHOST   the stand-in host program, after whatever runs it (scripts/wine-run ...)
#   --windows  the module is a DLL, and the host sees this machine's files on drive Z
set -euo pipefail
windows=false
if [ "$1" = --windows ]; then
  windows=true
  shift
fi
package=$1 work=$2
shift 2

fail() {
  echo "FAILED: $*"
  exit 1
}
# A name as the host sees it.
host_name() { if $windows; then echo "Z:${1//\//\\}"; else echo "$1"; fi; }

rm -rf "$work"
mkdir -p "$work/unpacked"
module_args=()
case $package in
  *.pro)
    folder=$work/unpacked
    cp "$package" "$folder/"
    ;;
  *)
    (cd "$work/unpacked" && cmake -E tar xf "$package")
    readme=$(find "$work/unpacked" -name README.md)
    [ -n "$readme" ] || fail "no README.md in $package"
    folder=$(dirname "$readme")
    module=wisefft.so
    $windows && module=wisefft.dll
    expected="LICENSE README.md $module wisefft.dlm wisefft_example.pro"
    [ "$(cd "$folder" && ls | sort | tr '\n' ' ')" = "$(echo "$expected" | tr ' ' '\n' | sort | tr '\n' ' ')" ] ||
      fail "the package holds $(cd "$folder" && ls | tr '\n' ' '), not $expected"
    # Every link leads to a file in the folder, or to a heading of the README itself.
    while read -r target; do
      target=${target%%#*}
      [ -z "$target" ] || [ -f "$folder/$target" ] || fail "README.md links to $target, not in the package"
      case $target in */* | *:*) fail "README.md links outside the package: $target" ;; esac
    done < <(grep -o '](\([^)]*\))' "$readme" | sed 's/^](\(.*\))$/\1/')
    if grep -nE '\bcmake\b|\bmake (demo|test|build|install|win32|win64|linux64|bench)\b|build/|scripts/|\.ci/|git clone' "$readme"; then
      fail "README.md holds build steps (above)"
    fi
    module_args=(--module "$(host_name "$folder/$module")")
    ;;
esac

wisdom=$work/wisdom.dat
export IDL_FFTW_WISDOM
IDL_FFTW_WISDOM=$(host_name "$wisdom")

# run TAG: one session of the example in the package's folder; its streams in WORK.
run() {
  local status=0
  (cd "$folder" && "$@" "${module_args[@]}" wisefft_example.pro) \
    >"$work/$tag.out" 2>"$work/$tag.err" || status=$?
  tr -d '\r' <"$work/$tag.out" >"$work/$tag.stdout"
  tr -d '\r' <"$work/$tag.err" >"$work/$tag.stderr"
  echo "== $tag session, exit status $status"
  cat "$work/$tag.stdout" "$work/$tag.stderr"
  [ "$status" = 0 ] || fail "the $tag session ended with status $status"
  for line in 'forward transform: PASS' 'backward transform: PASS' \
    'switching direction and back: PASS' 'wisefft works: every check passed' \
    "Wisdom file (IDL_FFTW_WISDOM): $IDL_FFTW_WISDOM"; do
    grep -qxF -- "$line" "$work/$tag.stdout" || fail "the $tag session did not print: $line"
  done
  closing_follows_times "$work/$tag.stdout" || fail "the $tag session's closing sentence does not give the times it printed"
}

# The example's closing sentence gives the forward plan's and the switch's times as printed
# before, and the plan's time in transforms of the printed mean (each time rounded to 1 ns
# or 1 us).
closing_follows_times() {
  awk '
    function number(text, after) { sub(".*" after "[ \t]*", "", text); return text + 0 }
    /^Forward plan of/ { plan = number($0, "points took") }
    /^Switch back to the kept forward plan took/ { kept = number($0, "plan took") }
    / transforms of .* microseconds each$/ { each = number($0, "points:") }
    /^So here, planning/ { said_plan = number($0, "points took"); count = number($0, "the time of"); said = 1 }
    /^and making the kept plan current again/ { said_switch = number($0, "current again"); said++ }
    END {
      if (said != 2 || each <= 0) exit 1
      low = (plan - 0.0005) * 1000 / (each + 0.0005)
      high = (plan + 0.0005) * 1000 / (each - 0.0005)
      exit !(said_plan == plan && said_switch == kept && count >= low - 0.5 && count <= high + 0.5)
    }' "$1"
}
has() { grep -qxF -- "% FFTW_MAKE_PLAN: $1" "$work/$tag.stderr"; }

tag=first
run "$@"
has "Can't read wisdom file." || fail "the first session did not say it found no file"
has "Wrote wisdom to file" || fail "the first session did not write the wisdom file"
[ -s "$wisdom" ] || fail "no wisdom file after the first session"

tag=second
run "$@"
has "Imported wisdom from file." || fail "the second session did not import the file"
! has "Wrote wisdom to file" || fail "the second session rewrote a file that knew its plans"
echo "passed"
