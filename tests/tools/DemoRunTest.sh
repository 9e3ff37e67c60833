#!/usr/bin/env bash
# The main command's driver on the bench, as tools/demo.sh runs it: it ends well, with the switch
# the README promises, and leaves every file the README names; it does so also from a shell set up
# for a Wine of the user's own, and in a terminal, where its Japanese lines read as in the log. When
# Pivra or Panelhop Key cannot start, it names which one and why. About 30 s.
#   DemoRunTest.sh BUILD_DIR
set -uo pipefail
build=${1:?build folder}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# Runs the driver as tools/demo.sh does, into a fresh folder; sets "output" and "code".
#   demo FOLDER-NAME [driver arguments...] (default --displays lcd,dsub,hdmi)
demo() {
  local folder=$scratch/$1
  shift
  mkdir -p "$folder"
  output=$(LC_ALL=ja_JP.UTF-8 "$build/wine-run" "$build/bin/panelhop_demo.exe" --vendor intel \
    --displays lcd,dsub,hdmi --out "Z:${folder//\//\\}" "$@" 2>&1 </dev/null)
  code=$?
}
expect_lines() { # what, lines...
  local what=$1 line
  shift
  for line in "$@"; do
    [[ $output == *"$line"* ]] || fail "$what: no line \"$line\""
  done
}
expect_files() { # folder name, files that must be there...; "-" then files that must not
  local folder=$scratch/$1 file present=1
  shift
  for file in "$@"; do
    if [ "$file" = - ]; then
      present=0
    elif [ "$present" = 1 ]; then
      [ -s "$folder/$file" ] || fail "$folder: no $file"
    else
      [ ! -e "$folder/$file" ] || fail "$folder: $file, which should not be there"
    fi
  done
}

# A shell set up for the user's own Wine: none of it may reach the bench, and the user's prefix
# stays as it was. A leaked WINEDEBUG shows as trace lines, WINEDLLOVERRIDES as missing pictures,
# WINEARCH, WINELOADER and WINESERVER as programs that do not start.
users_prefix=$scratch/users-prefix
mkdir "$users_prefix"
export WINEPREFIX=$users_prefix WINEARCH=win32 WINEDEBUG=+loaddll WINEDLLOVERRIDES=gdiplus=d
export WINELOADER=$scratch/no-wine WINESERVER=$scratch/no-wine

demo plain
[ "$code" = 0 ] || fail "the driver ended with $code"
expect_lines "the run" "press 1: the overlay opens with 9 patterns; the active one is highlighted: LCD alone" \
  "press 3: the highlight moves on to clone LCD + HDMI" \
  "after:    clone LCD + HDMI (desktop 1366 x 768), applied by the time-out; the sound hint was shown" \
  "ChangeActiveDevices complete" "never switched (LastSwitch is 0): the seconds since 1970" \
  "the desktop looks as before the presses (arrangement.png shows the switch)"
[[ $output != *trace:* ]] || fail "the caller's WINEDEBUG reached Wine"
# The desktop's pictures only where they differ: here the resolution stays.
expect_files plain 1-press.png 2-press.png 3-press.png 4-sound-hint.png arrangement.png switch-log.txt \
  - 0-desktop.png 5-after.png
[ "$failures" -eq 0 ] || echo "$output"

# A test program through the same wrapper, as CTest runs it.
output=$("$build/wine-run" "$build/bin/demo_picture_tests.exe" --gtest_brief=1 2>&1 </dev/null)
[ $? = 0 ] || fail "demo_picture_tests under the user's Wine settings: $output"
[ -z "$(ls -A "$users_prefix")" ] || fail "the user's prefix was written to: $(ls -A "$users_prefix")"
unset WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES WINELOADER WINESERVER

# In a terminal: the driver writes to Wine's console, which shows what it is given on the terminal.
# Every line of the log it prints reads there as in switch-log.txt. Watched, the presses come a
# second apart; with LCD + D-SUB the clone takes the highest resolution, so the desktop changes.
failures_before=$failures
mkdir "$scratch/terminal"
command=$(printf '%q ' env LC_ALL=ja_JP.UTF-8 "$build/wine-run" "$build/bin/panelhop_demo.exe" --vendor intel \
  --displays lcd,dsub --out "Z:${scratch//\//\\}\\terminal" --watched)
# Wine's console breaks lines at the terminal's width.
script -qec "stty cols 250; $command" "$scratch/typescript" </dev/null >/dev/null 2>&1
code=$?
output=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g' "$scratch/typescript")
[ "$code" = 0 ] || fail "in a terminal, the driver ended with $code"
expect_lines "in a terminal" "press 3: the highlight moves on to clone LCD + D-SUB" \
  "the desktop has changed: 0-desktop.png and 5-after.png show it before and after" "----アプリケーション開始----" \
  "----アプリケーション終了----" "each press is shown before the next, a second apart"
expect_files terminal 0-desktop.png 1-press.png 2-press.png 3-press.png 5-after.png arrangement.png switch-log.txt
# "  hh:mm:ss  message  note": each printed line is a line of the log, its note after a gap.
log=$scratch/terminal/switch-log.txt
unmatched=$(awk -v log_file="$log" '
  BEGIN { while ((getline line < log_file) > 0) logged[n++] = substr(line, 13, 8) "  " substr(line, 22) }
  /^  [0-9][0-9]:[0-9][0-9]:[0-9][0-9]  / {
    printed = substr($0, 3); found = 0
    for (i = 0; i < n && !found; i++)
      found = printed == logged[i] || index(printed, logged[i] " ") == 1
    if (!found) print
  }' <<<"$output")
[ -z "$unmatched" ] || fail "lines printed in the terminal that the log does not hold: $unmatched"
[ "$(grep -c '^  [0-9][0-9]:' <<<"$output")" -ge 10 ] || fail "in a terminal, the log's lines are missing"
# The first press starts Switch; each further press comes at least a second after the one before.
seconds=$(grep -E '\]----アプリケーション開始----|\]MESSAGE_PUSH_BUTTON' "$log" | cut -c13-20 |
  awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }' | paste -sd ' ')
read -r -a at <<<"$seconds"
if [ "${#at[@]}" != 3 ] || [ "${at[1]}" -le "${at[0]}" ] || [ "${at[2]}" -le "${at[1]}" ]; then
  fail "watched, the presses did not come a second apart (at $seconds s)"
fi
[ "$failures" -eq "$failures_before" ] || echo "$output"

# Pivra or Panelhop Key does not start: the output names which one and why, and no summary follows.
# Pivra ends at once when its single-instance mutex is taken; Panelhop Key reports a hot key that
# another program has.
while IFS='|' read -r name what held line; do
  failures_before=$failures
  output=$(LC_ALL=ja_JP.UTF-8 "$build/wine-run" "$build/bin/demo_occupant.exe" "$what" "$held" \
    "$build/bin/panelhop_demo.exe" --vendor intel --displays lcd,hdmi --out "Z:${scratch//\//\\}\\$name" \
    2>&1 </dev/null)
  code=$?
  [ "$code" = 1 ] || fail "$name: the driver ended with $code"
  expect_lines "$name" "$line" "7. Uninstalling"
  [[ $output != *Summary* ]] || fail "$name: a summary after a failed start"
  [[ $output != *"3. Pivra and Panelhop Key run"* ]] || fail "$name: says both run"
  [ "$failures" -eq "$failures_before" ] || echo "$output"
done <<'EOF'
no-pivra|--mutex|Tovari Panelhopper|3. Pivra did not start (the installer starts it): Pivra.exe is not running: it ended, or never started
no-key|--hotkey|Win+Shift+F3|3. Panelhop Key did not start (the installer starts it): it shows the message "
EOF

# A run that cannot write one of its files does not end well.
mkdir -p "$scratch/unwritable/2-press.png"
failures_before=$failures
demo unwritable
[ "$code" = 1 ] || fail "with 2-press.png unwritable, the driver ended with $code"
expect_lines "unwritable" "(no screenshot of a press)" "missing in the output folder: 2-press.png"
[[ $output != *Summary* ]] || fail "a summary with 2-press.png missing"
[ "$failures" -eq "$failures_before" ] || echo "$output"

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
