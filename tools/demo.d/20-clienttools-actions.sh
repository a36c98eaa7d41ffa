#!/usr/bin/env bash
# Client Tools actions, as the practice system starts them:
#  1. "images": Dexis and DTX Studio enabled with automatic loading; both are handed patient
#     1001 (a hand-over file, then a command line) and the program ends by itself. A small
#     recorder stands in for the imaging programs and shows what each was started with.
#  2. "print": an appointment card printed silently on the "Cards" printer of the private
#     CUPS; the job is turned into a picture. The window then waits for "DONE", which nobody
#     presses here: the demo ends the program once the job has arrived.
set -euo pipefail

: "${ORIVEX_BUILD_DIR:?}" "${ORIVEX_DEMO_OUT:?}"

OUT="$ORIVEX_DEMO_OUT/clienttools-actions"
mkdir -p "$OUT"
log() { printf '[clienttools-actions] %s\n' "$*" >&2; }

. "$(dirname "$0")/lib/clienttools-home.sh"
clienttools_home actions
mkdir -p "$HOME_DIR/imaging"
export ORIVEX_RECORDER_LOG="$OUT/started-programs.jsonl"
: >"$ORIVEX_DIALOG_LOG"
: >"$ORIVEX_RECORDER_LOG"

# The recorder under the imaging programs' own file names.
recorder="$ORIVEX_BUILD_DIR/tests/clienttools/imaging/argvrecorder"
cp "$recorder" "$HOME_DIR/imaging/dexis.exe"
cp "$recorder" "$HOME_DIR/imaging/DTXSync.exe"

# The practice system names its web server on the command line.
WEB="${ORIVEX_WEB_ADDRESS:-127.0.0.1:8282}"
cat >"$ORIVEX_REGISTRY" <<JSON
{
  "Software\\\\Orivex": {
    "apptcard_printer": "Cards",
    "appt_type": "Dedicated",
    "server_ip": "$WEB",
    "server_ssl": "False",
    "logging_enabled": "True",
    "imaging_autoload": "True",
    "dexis_enabled": "True",
    "dexis_program": "$HOME_DIR/imaging/",
    "dtxstudio_enabled": "True",
    "dtxstudio_program": "$HOME_DIR/imaging/",
    "dtxstudio_idpad": "8"
  }
}
JSON

cat >"$HOME_DIR/images.ini" <<'INI'
[settings]
action=images
patient_id=1001
forenames=Daniel
surname=White
dob=19450822
gender=M
title=Mr
INI

log "images run: Dexis and DTX Studio, loaded one after the other"
timeout 30 "$ORIVEX_BUILD_DIR/clienttools/OVClientTools" -s "$WEB" -c 127.0.0.1 -x "$HOME_DIR/images.ini" \
    >"$OUT/images.out" 2>&1
for _ in $(seq 1 50); do
    [ "$(wc -l <"$ORIVEX_RECORDER_LOG")" -ge 2 ] && break
    sleep 0.1
done
log "programs started (as the recorder saw them):"
sed 's/^/    /' "$ORIVEX_RECORDER_LOG" >&2
log "Dexis hand-over file (CR LF shown as \$):"
cat -A "$HOME_DIR/imaging/InfoFile.txt" | sed 's/\^M\$$/$/; s/^/    /' >&2
cp "$HOME_DIR/imaging/InfoFile.txt" "$OUT/"

if [ -z "${ORIVEX_CUPS_JOBS:-}" ] || ! lpstat -e 2>/dev/null | grep -qx Cards; then
    log "no private CUPS with a Cards printer: print run left out"
else
    cat >"$HOME_DIR/print.ini" <<'INI'
[settings]
action=print
type=apptcard
patient_id=1001
INI
    before="$(lpstat -d 2>/dev/null || true)"
    jobs_before="$(ls "$ORIVEX_CUPS_JOBS" | wc -l)"
    log "print run: appointment card of patient 1001 on Cards ($before)"
    "$ORIVEX_BUILD_DIR/clienttools/OVClientTools" -s "$WEB" -c 127.0.0.1 -x "$HOME_DIR/print.ini" \
        >"$OUT/print.out" 2>&1 &
    program=$!
    job=""
    for _ in $(seq 1 300); do
        job="$(ls -t "$ORIVEX_CUPS_JOBS"/Cards-*.job 2>/dev/null | head -n 1 || true)"
        [ -n "$job" ] && [ "$(ls "$ORIVEX_CUPS_JOBS" | wc -l)" -gt "$jobs_before" ] && break
        job=""
        sleep 0.1
    done
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    program=""
    if [ -z "$job" ]; then
        log "no job reached the Cards printer"
        sed 's/^/    /' "$OUT/print.out" >&2
        exit 1
    fi
    log "job on Cards: $(basename "$job"), $(stat -c %s "$job") bytes"
    cp "$job" "$OUT/appointment-card.pdf"
    if command -v pdftoppm >/dev/null; then
        pdftoppm -png -r 60 -singlefile "$OUT/appointment-card.pdf" "$OUT/appointment-card"
        log "the printed card as a picture: $OUT/appointment-card.png"
    fi
fi

log "Client Tools log:"
sed 's/^/    /' "$ORIVEX_COMMON_DOCUMENTS/clienttools.log" >&2
clienttools_show_dialogs
