#!/usr/bin/env bash
# The configure of the build as others meet it: the presets that CMakePresets.json gives, a machine
# without NSIS (a Windows developer's, say: the programs and their tests without the setup, unless
# the setup is required), and the word on signing (unsigned without a certificate, said once; a
# certificate that is not there refused). Configures only, in folders of its own; a few seconds.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
configure() { # folder name, cmake arguments...: the output of a configure from the mingw preset
  local folder=$scratch/$1
  shift
  cmake -S "$root" -B "$folder" --preset mingw "$@" 2>&1
}

presets=$(cmake -S "$root" --list-presets=all 2>&1) || fail "CMakePresets.json is not valid: $presets"
for preset in mingw mingw-clang; do
  [[ $presets == *"\"$preset\""* ]] || fail "no preset $preset: $presets"
done

# NSIS taken away: makensis has no path.
if output=$(configure no-nsis -DMAKENSIS=); then
  [[ $output == *"makensis not found: the programs are built without their setup"* ]] ||
    fail "without NSIS, nothing says that the setup is not built: $output"
  tests=$(ctest --test-dir "$scratch/no-nsis" -N)
  for test in installer_tests installer_signing_tests demo_run_tests; do
    [[ $tests != *" $test"* ]] || fail "without NSIS, $test is still a test"
  done
  [[ $tests == *" app_scenario_tests"* ]] || fail "without NSIS, the other tests are gone too: $tests"
  targets=$(cmake --build "$scratch/no-nsis" --target help)
  grep -q '^installer:' <<<"$targets" && fail "without NSIS, the setup is still a target"
  grep -q '^programs:' <<<"$targets" || fail "without NSIS, there is no target programs"
else
  fail "the configure without NSIS failed: $output"
fi
if output=$(configure required -DMAKENSIS= -DPANELHOP_REQUIRE_INSTALLER=ON -DPANELHOP_TESTS=OFF); then
  fail "the configure without NSIS went through although the setup was required"
elif [[ $output != *"makensis not found: the installer and its tests need NSIS"* ]]; then
  fail "the configure without NSIS stopped without saying why: $output"
fi

output=$(configure unsigned -DPANELHOP_TESTS=OFF) || fail "the configure failed: $output"
said=$(grep -c "the programs and the setup are unsigned" <<<"$output")
[ "$said" = 1 ] || fail "without a certificate, \"unsigned\" is said $said times: $output"
if output=$(PANELHOP_SIGN_PKCS12=$scratch/missing.p12 configure missing-certificate -DPANELHOP_TESTS=OFF); then
  fail "a certificate that does not exist was taken: $output"
elif [[ $output != *"PANELHOP_SIGN_PKCS12: $scratch/missing.p12 does not exist"* ]]; then
  fail "a certificate that does not exist was refused without saying why: $output"
fi
exit $((failures > 0))
