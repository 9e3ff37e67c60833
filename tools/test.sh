#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine.
#   tools/test.sh [ctest arguments...]      BUILD_DIR picks another build folder (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/tools/bench/deps.sh"
"$root/tools/format.sh" --check
"$root/tools/configure.sh" "$build"
cmake --build "$build"

"$root/tools/bench/bench.sh" up "$build"
trap '"$root/tools/bench/bench.sh" down "$build"' EXIT
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
