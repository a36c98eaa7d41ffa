#!/usr/bin/env bash
# Private headless Wayland compositor with XWayland, for the tests of Wayland sessions.
#   45-weston.sh start RUN_DIR   starts weston and prints ORIVEX_TEST_WAYLAND_DISPLAY (the
#                                compositor's socket, an absolute path) and ORIVEX_TEST_XWAYLAND_DISPLAY
#   45-weston.sh stop RUN_DIR    stops it
# Neither WAYLAND_DISPLAY nor DISPLAY is set for the suite: a test that wants a Wayland session
# sets them for the programs it starts. XWayland itself starts when its first X client connects.
set -euo pipefail
# shellcheck source=common.bash
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

log() { printf '[weston] %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

[ $# -eq 2 ] || die "usage: $0 start|stop RUN_DIR"
ACTION="$1"
RUN_DIR="$(cd "$2" 2>/dev/null && pwd)" || die "no such folder: $2"
DIR="$RUN_DIR/weston"
SOCKET=wayland-test
START_SECONDS=20

running() {
    [ -f "$DIR/pid" ] && kill -0 "$(cat "$DIR/pid")" 2>/dev/null
}

xwayland_display() {
    sed -n 's/.*xserver listening on display \(:[0-9][0-9]*\).*/\1/p' "$DIR/weston.log" 2>/dev/null | tail -1
}

announce() {
    echo "export ORIVEX_TEST_WAYLAND_DISPLAY=$DIR/$SOCKET"
    echo "export ORIVEX_TEST_XWAYLAND_DISPLAY=$(xwayland_display)"
}

start() {
    if running && [ -n "$(xwayland_display)" ]; then
        announce
        return 0
    fi
    command -v weston >/dev/null || die "weston is not installed (package weston)"
    command -v Xwayland >/dev/null || die "Xwayland is not installed (package xwayland)"
    mkdir -p "$DIR"
    chmod 700 "$DIR"
    # XWayland's listening socket lives here; an X server made it if one ever ran.
    [ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }
    # The kiosk shell starts no helper programs of its own.
    XDG_RUNTIME_DIR="$DIR" weston --backend=headless-backend.so --shell=kiosk-shell.so --xwayland \
        --socket="$SOCKET" --idle-time=0 --log="$DIR/weston.log" >"$DIR/weston.out" 2>&1 &
    echo $! >"$DIR/pid"
    local waited=0
    until [ -S "$DIR/$SOCKET" ] && [ -n "$(xwayland_display)" ]; do
        running || die "weston did not start; see $DIR/weston.log and $DIR/weston.out"
        [ $waited -lt $((START_SECONDS * 10)) ] || { stop; die "weston did not become ready in ${START_SECONDS}s"; }
        sleep 0.1
        waited=$((waited + 1))
    done
    log "Wayland display $DIR/$SOCKET, XWayland display $(xwayland_display)"
    announce
}

# weston ends its XWayland with it.
stop() {
    stop_pid_and_remove "$DIR"
}

case "$ACTION" in
start) start ;;
stop) stop ;;
*) die "usage: $0 start|stop RUN_DIR" ;;
esac
