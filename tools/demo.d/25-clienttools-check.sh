#!/usr/bin/env bash
# The workstation check of Client Tools against the stand-in practice: the web server and its
# certificate, the private CUPS printers and two imaging systems, one of them (Sidexis) set up
# with a program that is not there, on purpose. The check names that fault and exits with 1; its text and
# JSON and a dry run of an images action are kept. Nothing is changed by any of it.
set -euo pipefail

: "${ORIVEX_BUILD_DIR:?}" "${ORIVEX_DEMO_OUT:?}"

OUT="$ORIVEX_DEMO_OUT/clienttools-check"
mkdir -p "$OUT"
log() { printf '[clienttools-check] %s\n' "$*" >&2; }

. "$(dirname "$0")/lib/clienttools-home.sh"
clienttools_home check
: >"$ORIVEX_DIALOG_LOG"
mkdir -p "$HOME_DIR/imaging" "$HOME_DIR/pdata"
cp "$ORIVEX_BUILD_DIR/tests/clienttools/imaging/argvrecorder" "$HOME_DIR/imaging/dexis.exe"

# The stand-in's HTTPS instance, pinned for the machine as a practice pins its server, so the
# check shows the certificate's fingerprint; plain HTTP where it is not running.
if [ -n "${ORIVEX_WEB_HTTPS_PORT:-}" ]; then
    WEB="127.0.0.1:$ORIVEX_WEB_HTTPS_PORT" SSL=True
else
    WEB="${ORIVEX_WEB_ADDRESS:-127.0.0.1:8282}" SSL=False
fi
cat >"$ORIVEX_REGISTRY" <<JSON
{
  "Software\\\\Orivex": {
    "apptcard_printer": "Cards",
    "appt_type": "Dedicated",
    "receipt_printer": "Receipts",
    "receipt_type": "Standard",
    "server_ip": "$WEB",
    "server_ssl": "$SSL",
    "logging_enabled": "True",
    "imaging_autoload": "True",
    "dexis_enabled": "True",
    "dexis_program": "$HOME_DIR/imaging/",
    "sirona_enabled": "True",
    "sirona_program": "/opt/sidexis/sidexis.exe",
    "sirona_images": "$HOME_DIR/pdata/"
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

program="$ORIVEX_BUILD_DIR/clienttools/OVClientTools"
before="$(find "$HOME_DIR" -type f -printf '%p %s %T@\n' | sort | sha256sum)"
rc=0
"$program" --check >"$OUT/check.txt" 2>&1 || rc=$?
log "OVClientTools --check (exit status $rc; the Sidexis program is missing on purpose):"
sed 's/^/    /' "$OUT/check.txt" >&2
if [ "$rc" -ne 1 ] || ! grep -q '^fault   imaging sirona program: ' "$OUT/check.txt" ||
    [ "$(grep -c '^fault' "$OUT/check.txt")" -ne 1 ]; then
    log "the check did not report the missing Sidexis program as its one fault"
    exit 1
fi
"$program" --check --json >"$OUT/check.json" 2>&1 || true
log "the same as JSON: $OUT/check.json"
"$program" --dry-run -x "$HOME_DIR/images.ini" >"$OUT/dry-run.txt" 2>&1
log "OVClientTools --dry-run -x images.ini:"
sed 's/^/    /' "$OUT/dry-run.txt" >&2
after="$(find "$HOME_DIR" -type f -printf '%p %s %T@\n' | sort | sha256sum)"
if [ "$before" != "$after" ] || [ -s "$ORIVEX_DIALOG_LOG" ]; then
    log "the check or the dry run changed files or showed a message"
    exit 1
fi
log "nothing was written: no setting, log line, hand-over file or message"
