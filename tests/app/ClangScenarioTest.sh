#!/usr/bin/env bash
# The scenarios of the real Switch.exe (app_scenario_tests), once against the Switch.exe that clang
# built (BUILD_DIR/clang, made by tools/test.sh): the scenario binary and every program and
# stand-in it starts are this build's, linked into a folder of their own beside clang's Switch.exe.
#   ClangScenarioTest.sh BUILD_DIR
set -uo pipefail
build=${1:?build folder}
switch=$build/clang/bin/Switch.exe
if [ ! -f "$switch" ]; then
  echo "FAILED: there is no $switch (tools/test.sh builds it)"
  exit 1
fi
folder=$build/clang/scenarios
rm -rf "$folder"
mkdir -p "$folder"
ln -s "$build"/bin/* "$folder"/
ln -sf "$switch" "$folder/Switch.exe"
LC_ALL=ja_JP.UTF-8 exec "$build/wine-run" "$folder/app_scenario_tests.exe" --gtest_brief=1
