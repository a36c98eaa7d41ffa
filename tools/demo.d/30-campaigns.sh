#!/usr/bin/env bash
# Campaign Manager demo: starts ovAdmin the way Orivex would (settings file in Documents,
# password from libpq's environment) against the stand-in practice, saves screenshots of
# the practice dialog, the main window with a campaign selected and the results, and shows
# that a second copy refuses to start.
# With ORIVEX_REFRESH_SCREENSHOTS=1 they also refresh docs/screenshots/.
set -euo pipefail

: "${ORIVEX_BUILD_DIR:?}" "${ORIVEX_SOURCE_DIR:?}" "${ORIVEX_DEMO_OUT:?}"
: "${ORIVEX_PG_PORT:?the demo needs the PostgreSQL service}" "${ORIVEX_WEB_ADDRESS:?the demo needs the stand-in web server}"

OUT="$ORIVEX_DEMO_OUT/campaigns"
mkdir -p "$OUT"
log() { printf '[campaigns] %s\n' "$*" >&2; }

# shellcheck source=lib/campaigns-home.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/campaigns-home.sh"
campaigns_home campaigns
export ORIVEX_URL_LOG="$OUT/urls.log"

log "screenshots of the practice dialog, a campaign's figures and its results"
"$ORIVEX_BUILD_DIR/tests/campaigns/campaigns_screenshots" "$OUT"

log "a second copy while one runs"
"$ORIVEX_BUILD_DIR/campaigns/ovAdmin" &
first=$!
for _ in $(seq 1 100); do
    grep -q ":$(stat -c %i "$XDG_RUNTIME_DIR/OrivexMarketing.lock" 2>/dev/null || echo none) " /proc/locks 2>/dev/null && break
    sleep 0.1
done
status=0
"$ORIVEX_BUILD_DIR/campaigns/ovAdmin" || status=$?
kill "$first" 2>/dev/null || true
wait "$first" 2>/dev/null || true
log "second copy ended with status $status; messages shown:"
sed 's/^/    /' "$OUT/dialogs.log" >&2 || true

# shellcheck source=lib/screenshots.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh"
publish_screenshots "$OUT" "campaigns-*.png"
