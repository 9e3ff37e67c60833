#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine. The programs are built a second
# time by clang (in BUILD/clang), and the scenarios run once against that build's Switch.exe.
#   tools/test.sh [ctest arguments...]      BUILD_DIR picks another build folder (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
command_name=tools/test.sh
usage="usage: tools/test.sh [ctest arguments, e.g. -R pivra]  (BUILD_DIR picks the build folder)"
# shellcheck source-path=SCRIPTDIR source=bench/steps.sh
. "$root/tools/bench/steps.sh"

case "${1:-}" in
  -h | --help)
    echo "$usage"
    echo "ctest --help lists its arguments; ctest --test-dir build -N lists the tests."
    exit 0
    ;;
esac

# ctest itself skips an argument it does not know and takes "-R" without its value as no filter,
# so a typing error would run every test, or none, and pass. Its own help names its options.
check_ctest_arguments() {
  local -A value=()
  local name takes
  # "  -R <regex>, --tests-regex <regex>   = ...": a word after the name is its value.
  while read -r name takes; do
    [ "${value[$name]:-0}" = 1 ] || value[$name]=$takes
  done < <(ctest --help | awk '
    /^  -/ {
      line = $0; sub(/ += .*/, "", line); n = split(line, forms, /, ?/)
      for (i = 1; i <= n; i++) {
        form = forms[i]; gsub(/^ +/, "", form); name = form; sub(/[ =[].*/, "", name)
        print name, (form ~ / / ? 1 : 0)
      }
    }')
  while [ $# -gt 0 ]; do
    name=${1%%=*}
    # A short option may carry its value: -j8.
    [ -n "${value[$name]:-}" ] || [[ $name == --* ]] || name=${name:0:2}
    if [[ $1 != -* ]] || [ -z "${value[$name]:-}" ]; then
      refuse "ctest has no argument \"$1\" (ctest --help lists them)"
    fi
    if [ "${value[$name]}" = 1 ] && [ "$name" = "$1" ]; then
      if [ $# -lt 2 ] || [[ $2 == -* ]]; then refuse "$1 needs a value"; fi
      shift
    fi
    shift
  done
}

check_build_folder "$build"
"$root/tools/bench/deps.sh"
check_ctest_arguments "$@"
check_display
claim_build_folder "$build"
build=$(cd "$build" && pwd)
# The setup is required here: its tests would otherwise be left out unseen.
"$root/tools/configure.sh" "$build" mingw -DPANELHOP_REQUIRE_INSTALLER=ON -DPANELHOP_CLANG_SCENARIOS=ON 9>&-
"$root/tools/configure.sh" "$build/clang" mingw-clang 9>&-
count=$(ctest --test-dir "$build" -N "$@" | sed -n 's/^Total Tests: //p')
listing=$(ctest --test-dir "$build" -N)
total=$(sed -n 's/^Total Tests: //p' <<<"$listing")
if [ "${count:-0}" -eq 0 ]; then
  refuse "no test matches \"$*\"; the tests are: $(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$listing" | paste -sd ' ')"
fi

say "checking the format of the C++ sources"
"$root/tools/format.sh" --check || { say "run tools/format.sh to format them" >&2; exit 1; }
build_quietly "$build" "the programs, stand-ins and tests" "about a minute on 4 cores" --target all
build_quietly "$build/clang" "the programs with clang" "a few seconds" --target programs
bench_up "$build"
if [ "$count" = "$total" ]; then
  say "running all $count tests, several at a time (about 11 minutes; each test has its line as it ends)"
else
  say "running $count of the $total tests"
fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" 9>&-
say "done in $SECONDS s"
