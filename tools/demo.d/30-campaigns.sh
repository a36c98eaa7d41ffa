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

# A home of its own, so the demo never touches the user's Documents or lock.
HOME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/orivex-campaigns-demo-XXXXXX")"
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/Documents" "$HOME_DIR/run"
chmod 700 "$HOME_DIR/run"
cat >"$HOME_DIR/Documents/orivex.ini" <<INI
[Server]
pgserver=localhost
webserver=$ORIVEX_WEB_ADDRESS
http=http://
pgport=$ORIVEX_PG_PORT
pgname=${ORIVEX_PG_DATABASE:-orivex}
INI

export HOME="$HOME_DIR" XDG_RUNTIME_DIR="$HOME_DIR/run" XDG_CONFIG_HOME="$HOME_DIR/.config"
export LANG=en_GB.UTF-8
export ORIVEX_DIALOG_LOG="$OUT/dialogs.log" ORIVEX_URL_LOG="$OUT/urls.log"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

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
