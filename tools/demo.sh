#!/usr/bin/env bash
# The main job on the simulated notebook under Wine: installs what is missing, builds, installs
# Panelhop with its installer, presses the hot key three times through the real chain and lets
# the time-out apply; prints what happened and leaves screenshots, a picture of the arrangement
# before and after, and the whole log in BUILD_DIR/demo.
#   tools/demo.sh [--vendor ati|intel|nvidia] [--displays lcd[,dsub][,hdmi]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
command_name=tools/demo.sh
usage="usage: tools/demo.sh [--vendor ati|intel|nvidia] [--displays lcd[,dsub][,hdmi]]  (BUILD_DIR picks the build folder)"
# shellcheck source-path=SCRIPTDIR source=bench/steps.sh
. "$root/tools/bench/steps.sh"

# Every argument is checked before anything is installed or built.
vendor=intel
displays=lcd,dsub,hdmi
declare -A given=()
while [ $# -gt 0 ]; do
  case "$1" in
    --vendor=* | --displays=*) set -- "${1%%=*}" "${1#*=}" "${@:2}" ;;
    --vendor | --displays)
      if [ $# -lt 2 ] || [ -z "$2" ] || [[ $2 == -* ]]; then
        refuse "$1 needs a value"
      fi
      # The last one would win unseen.
      [ -z "${given[$1]:-}" ] || refuse "$1 is given twice: give it once"
      given[$1]=1
      if [ "$1" = --vendor ]; then vendor=$2; else displays=$2; fi
      shift 2
      ;;
    -h | --help)
      echo "$usage"
      exit 0
      ;;
    *) refuse "unknown argument: $1" ;;
  esac
done

vendor=${vendor,,}
case "$vendor" in
  ati | intel | nvidia) ;;
  *) refuse "unknown vendor \"$vendor\": the vendors are ati, intel and nvidia" ;;
esac

declare -A wanted=()
IFS=, read -ra words <<<"${displays,,},"
for word in "${words[@]}"; do
  word=${word// /}
  case "$word" in
    lcd | dsub | hdmi) ;;
    '') refuse "--displays \"$displays\" has an empty name: the displays are lcd, dsub and hdmi, joined by commas" ;;
    *) refuse "unknown display \"$word\": the displays are lcd, dsub and hdmi, joined by commas" ;;
  esac
  [ -z "${wanted[$word]:-}" ] || refuse "--displays names $word twice"
  wanted[$word]=1
done
[ -n "${wanted[lcd]:-}" ] || refuse "--displays must name lcd: a notebook always has its own panel"
displays=
for word in lcd dsub hdmi; do
  [ -z "${wanted[$word]:-}" ] || displays+=${displays:+,}$word
done
check_build_folder "$build"
say "vendor $vendor, displays $displays"

"$root/tools/bench/deps.sh"
check_display
# On the user's own screen, the presses come a second apart, to be watched.
watched=()
[ -z "${DISPLAY:-}" ] || watched=(--watched)
claim_build_folder "$build"
build=$(cd "$build" && pwd)
out=$build/demo
rm -rf "$out"
mkdir -p "$out"
build_quietly "$build" "Panelhop, its installer and the demo driver" "about 20 s" --target panelhop_demo
# As on a Japanese Windows: under Wine the UI language, and so the dialogs' language, follows the
# locale, and the installer starts Pivra through the desktop shell, whose locale Switch then inherits.
bench_up "$build" ja_JP.UTF-8
code=0
LC_ALL=ja_JP.UTF-8 "$build/wine-run" "$build/bin/panelhop_demo.exe" --vendor "$vendor" --displays "$displays" \
  --out "Z:${out//\//\\}" "${watched[@]}" || code=$?
if [ "$code" = 130 ]; then
  say "interrupted" >&2
  exit 130
fi
if [ "$code" != 0 ]; then
  if [ -s "$build/wine-desktop.log" ]; then
    say "the end of what Wine said of the programs the desktop started ($build/wine-desktop.log):" >&2
    tail -n 15 "$build/wine-desktop.log" >&2
  fi
  say "the demonstration did not go as it should; what it left is in $out" >&2
  exit 1
fi
# Only a run that left every file it names has gone well.
for file in 1-press.png 2-press.png 3-press.png arrangement.png switch-log.txt; do
  [ -s "$out/$file" ] || { say "the demonstration left no $file in $out" >&2; exit 1; }
done
say "done in $SECONDS s; in $out: $(cd "$out" && ls | paste -sd ' ') (arrangement.png shows the switch)"
