#!/usr/bin/env bash
# The main command's driver on the bench, as tools/demo.sh runs it: it ends well, with the switch
# the README promises, and leaves every file the README names. About 6 s.
#   DemoRunTest.sh BUILD_DIR
set -uo pipefail
build=${1:?build folder}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

output=$(LC_ALL=ja_JP.UTF-8 "$build/wine-run" "$build/bin/panelhop_demo.exe" --vendor intel --displays lcd,dsub,hdmi \
  --out "Z:${out//\//\\}" 2>&1)
code=$?
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
[ "$code" = 0 ] || fail "the driver ended with $code"
for line in "press 1: the overlay opens with 9 patterns; the active one is highlighted: LCD alone" \
  "press 3: the highlight moves on to clone LCD + HDMI" \
  "after:    clone LCD + HDMI (desktop 1366 x 768), applied by the time-out; the sound hint was shown" \
  "ChangeActiveDevices complete"; do
  [[ $output == *"$line"* ]] || fail "no line \"$line\""
done
for file in 0-desktop.png 1-press.png 2-press.png 3-press.png 4-sound-hint.png 5-after.png arrangement.png \
  switch-log.txt; do
  [ -s "$out/$file" ] || fail "no $file"
done
[ "$failures" -eq 0 ] || echo "$output"
exit $((failures > 0))
