#!/usr/bin/env bash
# Builds the programs and the benchmark driver, runs the benchmarks on the simulated notebook under
# Wine and writes docs/performance.md. They report figures; nothing here fails on a figure.
#   tools/bench.sh        BUILD_DIR picks another build folder (default: build)
#                         BENCH_RUNS (20) and BENCH_IDLE_SECONDS (60) change how much is measured
#                         BENCH_ONLY=overlay,stages measures only those figures and prints them,
#                         leaving docs/performance.md as it is
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out="$root/docs/performance.md"
command_name=tools/bench.sh
usage="usage: tools/bench.sh  (no arguments; BUILD_DIR, BENCH_RUNS, BENCH_IDLE_SECONDS and BENCH_ONLY in the environment)"
# shellcheck source-path=SCRIPTDIR source=bench/steps.sh
. "$root/tools/bench/steps.sh"

if [ $# -gt 0 ]; then
  case "$1" in
    -h | --help)
      echo "$usage"
      exit 0
      ;;
    *) refuse "unknown argument: $1" ;;
  esac
fi
# The driver would quietly take its default for a value it cannot read.
for setting in BENCH_RUNS BENCH_IDLE_SECONDS; do
  value=${!setting:-}
  [ -z "$value" ] || [[ $value =~ ^[1-9][0-9]*$ ]] || refuse "$setting=$value: a whole number of at least 1"
done
# The driver would quietly measure everything for a name it does not know.
only=${BENCH_ONLY:-}
[ -z "$only" ] || [[ $only =~ ^(overlay|stages)(,(overlay|stages))*$ ]] ||
  refuse "BENCH_ONLY=$only: overlay, stages or both, comma-separated"
runs=${BENCH_RUNS:-20}
idle=${BENCH_IDLE_SECONDS:-60}

check_build_folder "$build"
"$root/tools/bench/deps.sh"
check_display
claim_build_folder "$build"
build=$(cd "$build" && pwd)
targets=(bench_driver)
"$root/tools/configure.sh" "$build" 9>&-
if cmake --build "$build" --target help | grep -q '^installer:'; then
  targets+=(installer)
fi
build_quietly "$build" "the programs and the benchmark driver" "about 20 s" --target "${targets[@]}"
bench_up "$build"
if [ -n "$only" ]; then
  # Each run of the key to overlay takes about 3 s for the five cases, and of the stages about 2 s.
  seconds=0
  [[ ,$only, != *,overlay,* ]] || seconds=$((seconds + runs * 3))
  [[ ,$only, != *,stages,* ]] || seconds=$((seconds + runs * 2))
  say "measuring $runs runs of $only (about $(((seconds + 20 + 59) / 60)) minutes); each line is one figure"
else
  # Each run waits out one idle period of the resident programs and takes about 15 s besides.
  say "measuring $runs runs of each figure (about $(((runs * (idle + 15) + 59) / 60)) minutes); each line is one figure"
fi

result="$build/bench-results.md"
rm -f "$result"
started=$(date -u '+%Y-%m-%d %H:%M UTC')
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# Under the locale the tests run under, whatever the caller's is.
LC_ALL=C.UTF-8 "$build/wine-run" "$build/bin/bench_driver.exe" "Z:${result//\//\\}"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
[ -s "$result" ] || { echo "bench: the driver wrote no result" >&2; exit 1; }
if [ -n "$only" ]; then
  echo
  cat "$result"
  echo
  say "measured $only only (load average $load_before at the start, $load_after at the end);" \
    "docs/performance.md is written by a run of every figure"
  exit 0
fi

# What the programs weigh without the debug sections that the static runtime libraries bring along.
stripped_sizes() {
  echo "| Program | As built (KB) | Stripped (KB) |"
  echo "|---|---|---|"
  for f in Switch Pivra PanelhopKey BenchTile BenchIdle; do
    x86_64-w64-mingw32-strip -o "$build/$f.stripped" "$build/bin/$f.exe"
    echo "| $f.exe | $(($(stat -c%s "$build/bin/$f.exe") / 1024)) | $(($(stat -c%s "$build/$f.stripped") / 1024)) |"
    rm -f "$build/$f.stripped"
  done
}

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
{
  echo "# Performance"
  echo
  echo "Written by \`tools/bench.sh\` on $started; do not edit by hand (the notes below the table are"
  echo "kept in bench/notes.md)."
  echo
  echo "Machine: $(nproc) CPUs, ${cpu:-unknown CPU}; $(wine --version 2>/dev/null | head -1);"
  echo "load average $load_before at the start, $load_after at the end (the machine is shared)."
  echo "Runs: ${BENCH_RUNS:-20} of each figure and its baseline, alternating; idle periods of"
  echo "${BENCH_IDLE_SECONDS:-60} s."
  echo
  cat "$result"
  echo
  echo "### File sizes without debug sections"
  echo
  stripped_sizes
  echo
  cat "$root/bench/notes.md"
} >"$out"
echo "bench: wrote $out"
