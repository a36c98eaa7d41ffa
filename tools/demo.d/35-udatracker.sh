#!/usr/bin/env bash
# UDA Tracker demo: starts ovUDATracker the way a practice would (ovAdmin.ini in Documents,
# password from libpq's environment) against the stand-in practice, saves screenshots of the
# year view with its tolerance band and projection, a month view, the claims of one day, the
# contract whose target cannot come from allocations (a performer works on two contracts) and
# the whole practice at a glance, and shows that a second copy refuses to start.
# The stand-in's three contracts show each way a contract's target is known: A1234's is set
# below, C9012's comes from its performers' allocations, B5678's is not known (Dr Chen works on
# A1234 as well) and its panel says how to set it.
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
target=7500

[Contract C9012]
udavalue=27.95
INI

export HOME="$HOME_DIR" XDG_RUNTIME_DIR="$HOME_DIR/run" XDG_CONFIG_HOME="$HOME_DIR/.config"
export LANG=en_GB.UTF-8
export ORIVEX_DIALOG_LOG="$OUT/dialogs.log"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
: >"$OUT/dialogs.log"

# The stand-in's claims run up to 11 December 2026; the program is shown on that day.
log "screenshots of the year view, November 2026, the claims of one of its days, B5678 and the practice"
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
