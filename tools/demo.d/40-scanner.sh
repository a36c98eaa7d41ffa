#!/usr/bin/env bash
# Document Scanner demo: scans from SANE's test backend (the private configuration of
# tools/services/50-sane.sh) into the stand-in web server for patient 1001. The source's own
# dialog is shown while a page is read, then the window scans the document feeder's pages,
# the source list and the source's settings answered through the dialogs automation.
# Screenshots and the first stored page go to ORIVEX_DEMO_OUT/scanner (screenshots also to
# docs/screenshots/ with ORIVEX_REFRESH_SCREENSHOTS=1).
set -euo pipefail

: "${ORIVEX_BUILD_DIR:?}" "${ORIVEX_SOURCE_DIR:?}" "${ORIVEX_DEMO_OUT:?}"
: "${ORIVEX_WEB_ADDRESS:?the demo needs the stand-in web server}" "${ORIVEX_WEB_DATA:?}" "${ORIVEX_WEB_LOG:?}"
: "${SANE_CONFIG_DIR:?the demo needs the SANE test backend of tools/services/50-sane.sh}"

OUT="$ORIVEX_DEMO_OUT/scanner"
mkdir -p "$OUT"
log() { printf '[scanner] %s\n' "$*" >&2; }

PATIENT=1001
NAME="demo/referral letter"
STORE="$ORIVEX_WEB_DATA/www/orivex_docs/store/$PATIENT/imported"

# A home and temporary folder of its own, so the demo leaves nothing behind.
HOME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/orivex-scanner-demo-XXXXXX")"
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/tmp" "$HOME_DIR/run"
chmod 700 "$HOME_DIR/run"
export HOME="$HOME_DIR" TMPDIR="$HOME_DIR/tmp" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_RUNTIME_DIR="$HOME_DIR/run"
export LANG=en_GB.UTF-8
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
: >"$OUT/dialogs.log"
# First answer: the first source in the list; second: the source's settings (the device picks
# its feeder or flatbed, blank pages are not sent).
printf '0\nsource=Automatic;mode=Color;resolution=100;skipblank=yes\n' >"$OUT/answers.txt"
export ORIVEX_DIALOG_LOG="$OUT/dialogs.log" ORIVEX_DIALOG_ANSWERS="$OUT/answers.txt"

count_pages() { find "$STORE" -name '*.png' 2>/dev/null | wc -l || true; }
before=$(count_pages)
log "scanning the test feeder's pages as \"$NAME\" for patient $PATIENT at $ORIVEX_WEB_ADDRESS"
"$ORIVEX_BUILD_DIR/tests/scanner/scanner_screenshots" "$OUT" "$ORIVEX_WEB_ADDRESS" "$PATIENT" http "$NAME" >&2

mapfile -t stored < <(find "$STORE" -name 'demo_referral letter*.png' -newer "$OUT/answers.txt" | sort -V)
after=$(count_pages)
log "pages stored by the stand-in ($((after - before)) new):"
for page in "${stored[@]}"; do
    printf '    %s  %s\n' "$(basename "$page")" "$(file -b "$page" 2>/dev/null || true)" >&2
done
[ ${#stored[@]} -gt 0 ] || { log "no page arrived"; exit 1; }
cp "${stored[0]}" "$OUT/scanner-page-1.jpg"
if [ -s "$OUT/dialogs.log" ]; then
    log "messages shown:"
    sed 's/^/    /' "$OUT/dialogs.log" >&2
fi
leftover=$(find "$TMPDIR" -type f | wc -l)
log "page files left in the temporary folder: $leftover"

# shellcheck source=lib/screenshots.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh"
publish_screenshots "$OUT" "scanner-*.png"
