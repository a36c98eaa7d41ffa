#!/usr/bin/env bash
# A private CUPS daemon for tests and the demo: its own configuration, spool and state below
# RUN_DIR, reachable only through its own domain socket, never the machine's daemon or files.
# Three raw test printers whose jobs land as files in one folder:
#   FrontDesk ("Front Desk", the server's default), Cards ("Card Printer", whose default medium
#   is a 54 x 86 mm card), Receipts ("Receipt Printer").
# Every job becomes JOBS/<printer>-<job id>.job (written whole, then renamed), with its title
# in JOBS/<printer>-<job id>.title.
#   30-cups.sh start RUN_DIR   prints the export lines (CUPS_SERVER, ORIVEX_CUPS_JOBS)
#   30-cups.sh stop RUN_DIR
set -euo pipefail

log() { printf '[cups] %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

[ $# -eq 2 ] || die "usage: $0 start|stop RUN_DIR"
ACTION="$1"
RUN_DIR="$(cd "$2" 2>/dev/null && pwd)" || die "no such folder: $2"
DIR="$RUN_DIR/cups"
SOCKET="$DIR/cups.sock"
JOBS="$DIR/jobs"

exports() {
    cat <<VARS
export CUPS_SERVER=$SOCKET
export ORIVEX_CUPS_JOBS=$JOBS
VARS
}

alive() { [ -f "$DIR/cupsd.pid" ] && kill -0 "$(cat "$DIR/cupsd.pid")" 2>/dev/null; }

# The daemon's program folder: the machine's filters and helpers, and our job-folder backend.
make_server_bin() {
    local bin="$DIR/bin" entry
    mkdir -p "$bin/backend"
    for entry in /usr/lib/cups/*; do
        [ "$(basename "$entry")" = backend ] || ln -sfn "$entry" "$bin/$(basename "$entry")"
    done
    # Mode 0700: the daemon runs a backend that others may not execute as root, so it can
    # write into the run folder whoever owns it.
    cat >"$bin/backend/orivexjobs" <<'BACKEND'
#!/bin/sh
# Writes each job into the folder named by the device URI orivexjobs:/FOLDER.
umask 022
if [ $# -eq 0 ]; then
    echo 'direct orivexjobs "Unknown" "Orivex test job folder"'
    exit 0
fi
folder="${DEVICE_URI#orivexjobs:}"
name="$folder/${PRINTER}-$1"
if [ $# -ge 6 ]; then cat "$6" >"$name.part"; else cat >"$name.part"; fi || exit 1
printf '%s\n' "$3" >"$name.title"
mv "$name.part" "$name.job"
BACKEND
    chmod 0700 "$bin/backend/orivexjobs"
}

write_config() {
    mkdir -p "$DIR/etc" "$DIR/spool/tmp" "$DIR/cache" "$DIR/state" "$DIR/log" "$JOBS"
    cat >"$DIR/etc/cups-files.conf" <<CONF
ServerRoot $DIR/etc
RequestRoot $DIR/spool
TempDir $DIR/spool/tmp
CacheDir $DIR/cache
StateDir $DIR/state
ServerBin $DIR/bin
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
AccessLog $DIR/log/access_log
ErrorLog $DIR/log/error_log
PageLog $DIR/log/page_log
FileDevice No
CONF
    cat >"$DIR/etc/cupsd.conf" <<CONF
Listen $SOCKET
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
LogLevel warn
DefaultAuthType None
MaxJobs 0
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
}

# Runs the command until it succeeds, for at most ten seconds; its last error stays in the log.
retry() {
    local deadline=$((SECONDS + 10))
    until "$@" 2>"$DIR/log/lpadmin.err"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

start() {
    command -v cupsd >/dev/null || die "cupsd is not installed (package cups)"
    command -v lpadmin >/dev/null || die "lpadmin is not installed (package cups-client)"
    if alive; then
        log "already running"
        exports
        return 0
    fi
    stop
    make_server_bin
    write_config
    cupsd -f -c "$DIR/etc/cupsd.conf" -s "$DIR/etc/cups-files.conf" >"$DIR/log/cupsd.out" 2>&1 </dev/null &
    echo $! >"$DIR/cupsd.pid"
    export CUPS_SERVER="$SOCKET"
    local deadline=$((SECONDS + 10))
    until lpstat -r >/dev/null 2>&1; do
        alive || { cat "$DIR/log/cupsd.out" "$DIR/log/error_log" >&2 2>/dev/null; die "cupsd ended at start"; }
        [ "$SECONDS" -lt "$deadline" ] || die "cupsd did not answer within 10 seconds"
        sleep 0.1
    done
    # A daemon that has just started may still refuse changes for a moment (it answers
    # lpstat before it has finished loading its backends), so each one is tried again.
    local printer description media
    while IFS='|' read -r printer description media; do
        retry lpadmin -p "$printer" -E -v "orivexjobs:$JOBS" -D "$description" -o printer-is-shared=false \
            ${media:+-o "media-default=$media"} ||
            die "lpadmin could not add $printer: $(cat "$DIR/log/lpadmin.err")"
    done <<'PRINTERS'
FrontDesk|Front Desk|
Cards|Card Printer|om_card_54x86mm
Receipts|Receipt Printer|
PRINTERS
    retry lpadmin -d FrontDesk || die "lpadmin could not set the default printer: $(cat "$DIR/log/lpadmin.err")"
    log "cupsd on $SOCKET, jobs in $JOBS"
    exports
}

stop() {
    if alive; then
        local pid
        pid="$(cat "$DIR/cupsd.pid")"
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$DIR/cupsd.pid"
}

case "$ACTION" in
start) start ;;
stop) stop; rm -rf "$DIR" ;;
*) die "usage: $0 start|stop RUN_DIR" ;;
esac
