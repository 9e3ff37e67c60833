#!/usr/bin/env bash
# The programs built without exceptions carry none of the runtime library's exception machinery:
# a library function that would throw and lives in an object of its own (std::function's
# __throw_bad_function_call, for one) links without a word and brings the unwinder, the terminate
# handler and its demangler back (about 80 KB), which switch/common/RuntimeEnd.cpp keeps out. The
# terminate handler's message is the mark of that machinery in a stripped program.
#   NoExceptionsTest.sh BUILD_DIR
set -uo pipefail
build=${1:?build folder}
failures=0
for program in Switch.exe PanelhopKey.exe; do
  file="$build/bin/$program"
  if [ ! -f "$file" ]; then
    echo "FAILED: $file is missing"
    failures=$((failures + 1))
  elif grep -q 'terminate called after throwing' "$file"; then
    echo "FAILED: $program carries the runtime library's exception machinery again: a library" \
      "function that throws is linked (see switch/common/RuntimeEnd.cpp)"
    failures=$((failures + 1))
  else
    echo "$program: no exception machinery ($(($(stat -c%s "$file") / 1024)) KB)"
  fi
done
exit $((failures > 0))
