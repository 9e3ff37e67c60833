#!/usr/bin/env bash
# The main job on the simulated notebook under Wine: installs what is missing, builds, installs
# Panelhop with its installer, presses the hot key three times through the real chain and lets
# the time-out apply; prints the log and the arrangement before and after, keeps screenshots.
#   tools/demo.sh [--vendor ati|intel|nvidia] [--displays lcd,dsub,hdmi]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
vendor=intel
displays=lcd,dsub,hdmi
while [ $# -gt 0 ]; do
  case "$1" in
    --vendor) vendor=$2; shift 2 ;;
    --displays) displays=$2; shift 2 ;;
    *) echo "usage: tools/demo.sh [--vendor ati|intel|nvidia] [--displays lcd,dsub,hdmi]" >&2; exit 2 ;;
  esac
done

"$root/tools/bench/deps.sh"
"$root/tools/configure.sh" "$build"
cmake --build "$build" --target panelhop_demo

"$root/tools/bench/bench.sh" up "$build"
trap '"$root/tools/bench/bench.sh" down "$build"' EXIT
mkdir -p "$build/demo"
# As on a Japanese Windows: under Wine the UI language, and so the dialogs' language, follows the locale.
LC_ALL=ja_JP.UTF-8 "$build/wine-run" "$build/bin/panelhop_demo.exe" --vendor "$vendor" --displays "$displays" \
  --out "Z:$(echo "$build/demo" | tr / '\\')"
echo "Screenshots are in $build/demo"
