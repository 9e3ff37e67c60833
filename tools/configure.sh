#!/usr/bin/env bash
# Configures a build folder from a preset of CMakePresets.json once; later runs reuse it.
#   tools/configure.sh [build folder [preset [-DNAME=VALUE...]]]    (default: build, preset mingw)
# Options given are applied to a folder configured earlier too, where its cache holds other values.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
preset=${2:-mingw}
options=("${@:3}")
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" --preset "$preset" "${options[@]}" >/dev/null
  exit 0
fi
for option in "${options[@]}"; do
  name=${option#-D}
  value=${name#*=}
  name=${name%%=*}
  line=$(grep -m1 "^${name%%:*}:" "$build/CMakeCache.txt" || true)
  if [ -z "$line" ] || [ "${line#*=}" != "$value" ]; then
    cmake "$build" "${options[@]}" >/dev/null
    exit 0
  fi
done
