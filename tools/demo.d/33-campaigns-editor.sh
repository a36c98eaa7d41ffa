#!/usr/bin/env bash
# Document editor demo: opens the stand-in practice's winter newsletter in the Campaign
# Manager's editor, puts a "1/2 Section" and a merge field in, saves it under a new name and
# previews it at the three widths, saving screenshots of each step.
# With ORIVEX_REFRESH_SCREENSHOTS=1 they also refresh docs/screenshots/.
set -euo pipefail

: "${ORIVEX_BUILD_DIR:?}" "${ORIVEX_SOURCE_DIR:?}" "${ORIVEX_DEMO_OUT:?}"
: "${ORIVEX_PG_PORT:?the demo needs the PostgreSQL service}" "${ORIVEX_WEB_ADDRESS:?the demo needs the stand-in web server}"

OUT="$ORIVEX_DEMO_OUT/campaigns-editor"
mkdir -p "$OUT"
log() { printf '[campaigns-editor] %s\n' "$*" >&2; }

# shellcheck source=lib/campaigns-home.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/campaigns-home.sh"
campaigns_home editor
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
export ORIVEX_HTML_EDITOR_MODULE="$ORIVEX_BUILD_DIR/campaigns/ovhtmleditor.so"

log "load a template, add a section and a merge field, save a copy, preview at three widths"
"$ORIVEX_BUILD_DIR/tests/campaigns/campaigns_editor_screenshots" "$OUT"
if [ -s "$OUT/dialogs.log" ]; then
    log "messages shown:"
    sed 's/^/    /' "$OUT/dialogs.log" >&2
fi

# shellcheck source=lib/screenshots.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh"
publish_screenshots "$OUT" "campaigns-editor*.png"
