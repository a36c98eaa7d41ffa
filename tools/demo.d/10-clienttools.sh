#!/usr/bin/env bash
# Client Tools demo: prepares a workstation's settings store (printers, print types, a few
# imaging systems), starts OVClientTools without an action file, as the settings window,
# and checks that it stays open; then saves screenshots of every page and of a few imaging
# tabs as they show that store.
# With ORIVEX_REFRESH_SCREENSHOTS=1 they also refresh docs/screenshots/.
set -euo pipefail

: "${ORIVEX_BUILD_DIR:?}" "${ORIVEX_SOURCE_DIR:?}" "${ORIVEX_DEMO_OUT:?}"

OUT="$ORIVEX_DEMO_OUT/clienttools"
mkdir -p "$OUT"
log() { printf '[clienttools] %s\n' "$*" >&2; }

. "$(dirname "$0")/lib/clienttools-home.sh"
clienttools_home clienttools

# Printers of the print system (the stand-in CUPS when it runs): its card and receipt
# printers when it has them, else the first one listed.
printers="$(lpstat -e 2>/dev/null || true)"
pick() { if grep -qx "$1" <<<"$printers"; then echo "$1"; else head -n 1 <<<"$printers"; fi; }
card_printer="$(pick Cards)"
receipt_printer="$(pick Receipts)"
cat >"$ORIVEX_REGISTRY" <<JSON
{
  "Software\\\\Orivex": {
    "apptcard_printer": "${card_printer:-Front Desk}",
    "receipt_printer": "${receipt_printer:-Front Desk}",
    "appt_type": "Dedicated",
    "receipt_type": "Normal",
    "server_ip": "${ORIVEX_WEB_ADDRESS:-127.0.0.1:8282}",
    "server_ssl": "False",
    "logging_enabled": "True",
    "imaging_autoload": "False",
    "dbswin_enabled": "1",
    "dbswin_program": "/opt/duerr/dbswin/bin/DBSWIN.exe",
    "dbswin_images": "/var/lib/duerr/temp/",
    "dbswin_noid": "False",
    "digora_enabled": "True",
    "digora_nameformat": "2",
    "mediadent_enabled": "True",
    "mediadent_program": "/opt/mediadent/",
    "mediadent_images": "/srv/images/mediadent/",
    "sirona_enabled": "False",
    "sirona_program": "/opt/sidexis/sidexis.exe",
    "sirona_images": "/srv/pdata/sidexis.sdx",
    "dtxstudio_enabled": "True",
    "dtxstudio_program": "/opt/dtx-studio-clinic/",
    "dtxstudio_idpad": "8",
    "owandy_enabled": "False"
  }
}
JSON

log "OVClientTools without an action file: the settings window"
"$ORIVEX_BUILD_DIR/clienttools/OVClientTools" >"$OUT/program.out" 2>&1 &
program=$!
for _ in $(seq 1 30); do
    grep -q "=== Load Client Tools ===" "$ORIVEX_COMMON_DOCUMENTS/clienttools.log" 2>/dev/null && break
    sleep 0.1
done
sleep 1
if ! kill -0 "$program" 2>/dev/null; then
    log "the settings window did not stay open:"
    sed 's/^/    /' "$OUT/program.out" >&2
    exit 1
fi
kill "$program"
wait "$program" 2>/dev/null || true
program=""
log "it started, logged and stayed open; log:"
sed 's/^/    /' "$ORIVEX_COMMON_DOCUMENTS/clienttools.log" >&2

log "screenshots of every page and of a few imaging tabs"
"$ORIVEX_BUILD_DIR/tests/clienttools/ui/clienttools_screenshots" "$OUT"
clienttools_show_dialogs

# shellcheck source=lib/screenshots.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh"
publish_screenshots "$OUT" "clienttools-*.png"
