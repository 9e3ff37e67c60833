#!/usr/bin/env bash
# The README's commands refuse what they cannot do before they install, build or start anything:
# arguments they do not know or that come twice, a build folder that cannot be one or that another
# run is using, a DISPLAY with no X server. An interrupt says so. Runs without Wine.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A command that gets past its checks reaches cmake, and this one stops it there.
mkdir "$scratch/bin"
printf '#!/bin/sh\necho "cmake was called" >&2\nexit 97\n' >"$scratch/bin/cmake"
chmod +x "$scratch/bin/cmake"
export PATH="$scratch/bin:$PATH"
export BUILD_DIR="$scratch/build"
# The hidden screen of the bench unless a case names a DISPLAY.
unset DISPLAY

failures=0
# expected exit code, text the output must hold, command...
check() {
  local code=$1 text=$2
  shift 2
  local output
  output=$("$@" 2>&1 </dev/null)
  local got=$?
  if [ "$got" != "$code" ] || [[ $output != *"$text"* ]]; then
    echo "FAILED: $* -> exit $got (expected $code and \"$text\"):"
    echo "    ${output//$'\n'/$'\n'    }"
    failures=$((failures + 1))
  fi
}

cd "$root" || exit 1
check 2 "--vendor needs a value" tools/demo.sh --vendor
check 2 "--displays needs a value" tools/demo.sh --displays= --vendor ati
check 2 'unknown vendor "amd": the vendors are ati, intel and nvidia' tools/demo.sh --vendor amd
check 2 'unknown display "vga": the displays are lcd, dsub and hdmi' tools/demo.sh --displays LCD,VGA
check 2 "has an empty name" tools/demo.sh --displays lcd,,hdmi
check 2 "must name lcd" tools/demo.sh --displays hdmi
check 2 "names hdmi twice" tools/demo.sh --displays lcd,hdmi,HDMI
check 2 "unknown argument: --vendors" tools/demo.sh --vendors ati
check 2 "--vendor is given twice: give it once" tools/demo.sh --vendor ati --vendor nvidia
check 2 "--displays is given twice: give it once" tools/demo.sh --displays lcd --displays=lcd,hdmi
check 2 "-R needs a value" tools/test.sh -R
check 2 'ctest has no argument "--bogus"' tools/test.sh --bogus -R pivra
check 2 "unknown argument: all" tools/bench.sh all
check 2 "BENCH_RUNS=0: a whole number" env BENCH_RUNS=0 tools/bench.sh
check 2 "BENCH_IDLE_SECONDS=1m: a whole number" env BENCH_IDLE_SECONDS=1m tools/bench.sh
check 2 "BENCH_ONLY=press: overlay, stages or both" env BENCH_ONLY=press tools/bench.sh
check 2 "BENCH_ONLY=stages,: overlay, stages or both" env BENCH_ONLY=stages, tools/bench.sh
# A build folder that cannot be one, and a DISPLAY where no X server answers.
touch "$scratch/a-file"
for command in tools/demo.sh tools/test.sh tools/bench.sh; do
  check 2 "$command: the build folder $scratch/a-file is a file; BUILD_DIR must name a folder" \
    env BUILD_DIR="$scratch/a-file" "$command"
  check 2 "the build folder $scratch/a-file/build lies inside the file $scratch/a-file" \
    env BUILD_DIR="$scratch/a-file/build" "$command"
  check 2 "$command: no X server answers on DISPLAY=nohost.invalid:0" env DISPLAY=nohost.invalid:0 "$command"
  check 2 "unset DISPLAY to use the bench's own hidden screen" env DISPLAY=nohost.invalid:0 "$command"
done
[ ! -e "$BUILD_DIR" ] || { echo "FAILED: a refused command made $BUILD_DIR"; failures=$((failures + 1)); }

# Accepted in any case and order, and passed on in the driver's words.
check 1 "vendor nvidia, displays lcd,hdmi" tools/demo.sh --vendor NVIDIA --displays "HDMI, lcd"
check 1 "cmake was called" tools/demo.sh --vendor=Intel --displays=lcd

# A build folder in use by another run.
busy="$scratch/busy"
mkdir "$busy"
exec 8>>"$busy/run.lock"
flock -n 8
echo "tools/test.sh (pid 1, started 12:00:00)" >"$busy/run.lock"
for command in tools/demo.sh tools/test.sh tools/bench.sh; do
  check 1 "$busy is in use by tools/test.sh (pid 1, started 12:00:00)" env BUILD_DIR="$busy" "$command"
done
[ "$(ls -A "$busy")" = run.lock ] || { echo "FAILED: a refused run touched $busy: $(ls -A "$busy")"; failures=$((failures + 1)); }

# Ctrl-C in a terminal reaches the command and what it runs (their process group): here the build.
mkdir "$scratch/slow-bin"
printf '#!/bin/sh\nexec sleep 60\n' >"$scratch/slow-bin/cmake"
chmod +x "$scratch/slow-bin/cmake"
set -m # a process group of its own, as a terminal's foreground job
env BUILD_DIR="$scratch/interrupted" PATH="$scratch/slow-bin:$PATH" tools/demo.sh >"$scratch/interrupted.txt" 2>&1 \
  </dev/null &
demo=$!
set +m
for _ in $(seq 100); do
  grep -q "building" "$scratch/interrupted.txt" && break
  sleep 0.1
done
kill -INT -- -"$demo"
wait "$demo"
code=$?
output=$(cat "$scratch/interrupted.txt")
if [ "$code" != 130 ] || [[ $output != *"tools/demo.sh: interrupted"* ]] || [[ $output == *"build failed"* ]]; then
  echo "FAILED: Ctrl-C while building -> exit $code (expected 130 and \"interrupted\"):"
  echo "    ${output//$'\n'/$'\n'    }"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
