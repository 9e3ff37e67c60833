# shellcheck shell=bash disable=SC2154
# What tools/demo.sh, tools/test.sh and tools/bench.sh share, sourced by each: one run at a time
# in a build folder, steps that say what they do, and a build whose own lines go to a log file.
# The sourcing script sets "command_name" (its name in messages), "usage" and "root" (the source tree).

say() { echo "$command_name: $*"; }

# The Wine programs end on a Ctrl-C as well; whatever happened before it is not a result.
trap 'echo "$command_name: interrupted" >&2; exit 130' INT
trap 'echo "$command_name: stopped (SIGTERM)" >&2; exit 143' TERM

refuse() { # message...: a bad argument; nothing has been touched
  echo "$command_name: $*" >&2
  echo "$usage" >&2
  exit 2
}

# The build folder must be a folder, or a path where one can be made; checked before anything is
# installed or built.
check_build_folder() { # build folder
  local existing=$1
  while [ ! -e "$existing" ] && [ "$existing" != "$(dirname "$existing")" ]; do
    existing=$(dirname "$existing")
  done
  local problem=
  if [ "$existing" = "$1" ] && [ ! -d "$1" ]; then
    problem="is a file"
  elif [ ! -d "$existing" ]; then
    problem="lies inside the file $existing"
  elif [ ! -w "$existing" ]; then
    problem="cannot be written: $existing is not writable"
  fi
  [ -z "$problem" ] ||
    refuse "the build folder $1 $problem; BUILD_DIR must name a folder, or a path where one can be made"
}

# Wine opens its desktop on DISPLAY when one is set: with no X server there, the programs would
# wait for it and never start. Checked before the build, once the packages (xdpyinfo) are there.
check_display() {
  [ -n "${DISPLAY:-}" ] || return 0
  timeout 10 xdpyinfo >/dev/null 2>&1 && return 0
  echo "$command_name: no X server answers on DISPLAY=$DISPLAY, where the Wine desktop would open." >&2
  echo "$command_name: start it, or unset DISPLAY to use the bench's own hidden screen: env -u DISPLAY $command_name" >&2
  exit 2
}

# One command at a time per build folder: they share its build, its Wine prefix and its X server,
# and a second one would end the first one's wineserver. The lock lasts as long as this shell;
# what outlives it (Xvfb, the wineserver) is started with fd 9 closed, so it never holds it.
claim_build_folder() { # build folder
  mkdir -p "$1"
  local lock="$1/run.lock"
  exec 9>>"$lock"
  if ! flock -n 9; then
    echo "$command_name: $1 is in use by $(cat "$lock" 2>/dev/null || echo 'another run')." >&2
    echo "$command_name: wait until that run ends, or give this one its own folder: BUILD_DIR=... $command_name" >&2
    exit 1
  fi
  echo "$command_name (pid $$, started $(date '+%H:%M:%S'))" >"$lock"
}

# Configures and builds; the build's own lines go to BUILD/build.log, and only a failure shows
# them (from the first failed step on).
build_quietly() { # build folder, what is built, how long a first build takes, cmake --build arguments...
  local build=$1 what=$2 first=$3 log="$1/build.log" started=$SECONDS
  shift 3
  say "building $what ($first the first time, then only what changed; the lines go to $log)"
  # A subshell, so that the interrupt's message goes to the terminal and not into the log.
  if ! ("$root/tools/configure.sh" "$build" && cmake --build "$build" "$@") >"$log" 2>&1 9>&-; then
    say "the build failed:" >&2
    if grep -q '^FAILED:' "$log"; then
      sed -n '/^FAILED:/,$p' "$log" | head -n 60 >&2
    else
      tail -n 40 "$log" >&2
    fi
    say "the whole output is in $log" >&2
    exit 1
  fi
  say "built in $((SECONDS - started)) s"
}

# The Wine bench: an X server unless DISPLAY names one, the prefix, the wineserver, the desktop
# under the bench's own locale (C.UTF-8 unless given; what its shell starts inherits it). It says
# what it does itself; "down" runs on every way out, also when "up" stops half-way.
bench_up() { # build folder [locale]
  trap 'bench_down "'"$1"'"' EXIT
  LC_ALL=${2:-C.UTF-8} "$root/tools/bench/bench.sh" up "$1" 9>&-
}

bench_down() { # build folder
  "$root/tools/bench/bench.sh" down "$1" 9>&-
}
