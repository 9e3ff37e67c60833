#!/usr/bin/env bash
# The Wine test bench: a prefix of our own inside the build folder, an X server when none is
# given, and one persistent wineserver for the run.
#   bench.sh up BUILD_DIR     prepare everything; writes BUILD_DIR/bench.env for the wrapper
#   bench.sh down BUILD_DIR   end what "up" started
set -euo pipefail
cmd=${1:?up or down}
build=$(cd "${2:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# Only the bench's own Wine settings, whatever the caller's shell holds (WINEARCH, WINELOADER,
# WINESERVER ... would pick another prefix's layout or another Wine).
for name in $(compgen -e); do
  [[ $name != WINE* ]] || unset "$name"
done
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
state="$build/bench.state"
prefix_version=4

log() { echo "bench: $*" >&2; }

start_xvfb() {
  local fd_file="$build/xvfb.display"
  rm -f "$fd_file"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  echo "XVFB_PID=$!" >>"$state"
  for _ in $(seq 100); do
    [ -s "$fd_file" ] && break
    sleep 0.1
  done
  [ -s "$fd_file" ] || { log "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$fd_file")"
  log "started Xvfb on $DISPLAY"
}

prefix_ready() {
  [ "$(cat "$WINEPREFIX/.panelhop" 2>/dev/null)" = "$prefix_version" ]
}

configure_prefix() {
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  # regedit reads UTF-16 files exactly; the UTF-8 source holds Japanese font names.
  iconv -f UTF-8 -t UTF-16 "$here/prefix.reg" >"$build/prefix.reg"
  wine regedit /S "$(winepath -w "$build/prefix.reg")" >/dev/null 2>&1
  wineserver -w
  echo "$prefix_version" >"$WINEPREFIX/.panelhop"
}

case "$cmd" in
  up)
    : >"$state"
    # A wineserver left from an earlier run keeps the X display it was started with, and that
    # number may now belong to another X server: its desktop would open there.
    wineserver -k </dev/null >/dev/null 2>&1 || true
    if [ -z "${DISPLAY:-}" ]; then
      start_xvfb
    else
      log "using your own screen, DISPLAY=$DISPLAY: the Wine desktop opens there (unset DISPLAY for a hidden one)"
    fi
    echo "BENCH_DISPLAY=$DISPLAY" >"$build/bench.env"
    if ! prefix_ready; then
      log "creating the Wine prefix $WINEPREFIX (about half a minute, once per build folder)"
      started=$SECONDS
      # The wineserver must not hold the caller's stdout open, or a CI job never ends.
      configure_prefix </dev/null >/dev/null 2>"$build/wine-setup.log" || { cat "$build/wine-setup.log" >&2; exit 1; }
      log "the Wine prefix is ready ($((SECONDS - started)) s)"
    fi
    wineserver -p </dev/null >/dev/null 2>&1
    # Start the virtual desktop once, under the bench's locale, which the programs started through
    # its shell (Pivra, Panelhop Key) inherit; what Wine says of them goes to its log. Wine ends
    # the desktop a moment after its last program: kept by one that waits for ever (its input a
    # pipe that never gives a byte), it cannot end between two programs and take with it the
    # window the next one is creating (an X error, BadWindow, in a test that started just then).
    wine cmd /c exit </dev/null >/dev/null 2>"$build/wine-desktop.log" || true
    rm -f "$build/bench.keeper"
    mkfifo "$build/bench.keeper"
    wine cmd /c pause <>"$build/bench.keeper" >/dev/null 2>&1 9>&- &
    ;;
  down)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    rm -f "$build/bench.env" "$build/bench.keeper"
    if [ -f "$state" ]; then
      # shellcheck disable=SC1090
      . "$state"
      [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
      rm -f "$state"
    fi
    ;;
  *) echo "usage: bench.sh up|down BUILD_DIR" >&2; exit 2 ;;
esac
