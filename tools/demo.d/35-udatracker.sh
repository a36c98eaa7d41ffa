#!/usr/bin/env bash
# UDA Tracker demo: starts ovUDATracker the way a practice would (ovAdmin.ini in Documents,
# password from libpq's environment) against the stand-in practice, saves screenshots of the
# year view with its tolerance band and projection, a month view and the claims of one day,
# and shows that a second copy refuses to start.
# With ORIVEX_REFRESH_SCREENSHOTS=1 they also refresh docs/screenshots/.
set -euo pipefail

: "${ORIVEX_BUILD_DIR:?}" "${ORIVEX_SOURCE_DIR:?}" "${ORIVEX_DEMO_OUT:?}"
: "${ORIVEX_PG_PORT:?the demo needs the PostgreSQL service}"

OUT="$ORIVEX_DEMO_OUT/udatracker"
mkdir -p "$OUT"
log() { printf '[udatracker] %s\n' "$*" >&2; }

# A home of its own, so the demo never touches the user's Documents or lock.
HOME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/orivex-udatracker-demo-XXXXXX")"
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/Documents" "$HOME_DIR/run"
chmod 700 "$HOME_DIR/run"
cat >"$HOME_DIR/Documents/ovAdmin.ini" <<INI
[Config]
pgserver=127.0.0.1
pgport=$ORIVEX_PG_PORT
pgname=${ORIVEX_PG_DATABASE:-orivex}

[Contract A1234]
udavalue=28.50
INI

export HOME="$HOME_DIR" XDG_RUNTIME_DIR="$HOME_DIR/run" XDG_CONFIG_HOME="$HOME_DIR/.config"
export LANG=en_GB.UTF-8
export ORIVEX_DIALOG_LOG="$OUT/dialogs.log"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
: >"$OUT/dialogs.log"

# The stand-in's claims run up to 11 December 2026; the program is shown on that day.
log "screenshots of the year view, November 2026 and the claims of one of its days"
"$ORIVEX_BUILD_DIR/tests/udatracker/udatracker_screenshots" "$OUT" November 2026-12-11

log "a second copy while one runs"
"$ORIVEX_BUILD_DIR/udatracker/ovUDATracker" &
first=$!
for _ in $(seq 1 100); do
    grep -q ":$(stat -c %i "$XDG_RUNTIME_DIR/OrivexDIRAzuzora.lock" 2>/dev/null || echo none) " /proc/locks 2>/dev/null && break
    sleep 0.1
done
status=0
"$ORIVEX_BUILD_DIR/udatracker/ovUDATracker" || status=$?
kill "$first" 2>/dev/null || true
wait "$first" 2>/dev/null || true
log "second copy ended with status $status; messages shown:"
sed 's/^/    /' "$OUT/dialogs.log" >&2 || true

# shellcheck source=lib/screenshots.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh"
publish_screenshots "$OUT" "udatracker-*.png"
