#!/usr/bin/env bash
# Private X server for the tests that talk to other programs' windows.
#   40-xvfb.sh start RUN_DIR   starts Xvfb on a free display and prints ORIVEX_TEST_DISPLAY
#   40-xvfb.sh stop RUN_DIR    stops it
# DISPLAY itself is left alone so that the window tests keep running offscreen; a test that
# needs X sets DISPLAY from ORIVEX_TEST_DISPLAY for itself or the programs it starts.
set -euo pipefail
# shellcheck source=common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

log() { printf '[xvfb] %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

[ $# -eq 2 ] || die "usage: $0 start|stop RUN_DIR"
ACTION="$1"
RUN_DIR="$(cd "$2" 2>/dev/null && pwd)" || die "no such folder: $2"
DIR="$RUN_DIR/xvfb"
START_SECONDS=20

running() {
    [ -f "$DIR/pid" ] && kill -0 "$(cat "$DIR/pid")" 2>/dev/null
}

start() {
    if running && [ -s "$DIR/display" ]; then
        echo "export ORIVEX_TEST_DISPLAY=:$(cat "$DIR/display")"
        return 0
    fi
    command -v Xvfb >/dev/null || die "Xvfb is not installed (package xvfb)"
    mkdir -p "$DIR"
    : >"$DIR/display"
    # -displayfd lets the server take the first free display number and tell it once it
    # accepts connections; no TCP listener, only the local socket. -noreset: by default the
    # server resets when its last client leaves and refuses connections meanwhile, so programs
    # started side by side (each probing the display first) could fail one another's start.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$DIR/display" >"$DIR/xvfb.log" 2>&1 &
    echo $! >"$DIR/pid"
    local waited=0
    until [ -s "$DIR/display" ] && grep -q '^[0-9][0-9]*$' "$DIR/display"; do
        running || die "Xvfb did not start; see $DIR/xvfb.log"
        [ $waited -lt $((START_SECONDS * 10)) ] || { stop; die "Xvfb did not become ready in ${START_SECONDS}s"; }
        sleep 0.1
        waited=$((waited + 1))
    done
    log "display :$(cat "$DIR/display")"
    echo "export ORIVEX_TEST_DISPLAY=:$(cat "$DIR/display")"
}

stop() {
    stop_pid_and_remove "$DIR"
}

case "$ACTION" in
start) start ;;
stop) stop ;;
*) die "usage: $0 start|stop RUN_DIR" ;;
esac
