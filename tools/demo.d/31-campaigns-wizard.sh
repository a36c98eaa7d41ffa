#!/usr/bin/env bash
# Campaign Manager demo, the new-campaign wizard: sets up a recall to a saved mailing list on
# the stand-in practice, saves screenshots of the three pages and of the merged email
# preview, sends it and shows the new campaign in the list, then prints the rows written.
# With ORIVEX_REFRESH_SCREENSHOTS=1 the screenshots also refresh docs/screenshots/.
set -euo pipefail

: "${ORIVEX_BUILD_DIR:?}" "${ORIVEX_SOURCE_DIR:?}" "${ORIVEX_DEMO_OUT:?}"
: "${ORIVEX_PG_PORT:?the demo needs the PostgreSQL service}" "${ORIVEX_WEB_ADDRESS:?the demo needs the stand-in web server}"

OUT="$ORIVEX_DEMO_OUT/campaigns-wizard"
mkdir -p "$OUT"
log() { printf '[campaigns-wizard] %s\n' "$*" >&2; }

# shellcheck source=lib/campaigns-home.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/campaigns-home.sh"
campaigns_home campaigns-wizard
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
# The preview module is built beside ovAdmin, not beside the screenshot program.
export ORIVEX_PREVIEW_MODULE="$ORIVEX_BUILD_DIR/campaigns/ovpreview.so"

log "a recall to 'Recall due - December' through the three pages, previewed and sent"
"$ORIVEX_BUILD_DIR/tests/campaigns/campaigns_wizard_screenshots" "$OUT"

log "what was written (the practice server sends from these rows):"
PGPASSWORD="${PGPASSWORD:-}" psql -X -q -h "${ORIVEX_PG_HOST:-127.0.0.1}" -p "$ORIVEX_PG_PORT" -U postgres \
    -d "${ORIVEX_PG_DATABASE:-orivex}" -c \
    "select c.campaign_id, c.campaign_name, c.campaign_type, c.report_run_id, c.message_count,
            count(m.*) as mailings, string_agg(distinct m.mailing_method, ',') as methods
     from marketing_campaigns c left join marketing_mailings m on m.campaign_id = c.campaign_id
     where c.campaign_name = 'January recall' group by c.campaign_id order by c.campaign_id desc limit 1" >&2
[ -s "$OUT/dialogs.log" ] && { log "messages shown:"; sed 's/^/    /' "$OUT/dialogs.log" >&2; }

# shellcheck source=lib/screenshots.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh"
publish_screenshots "$OUT" "campaigns-wizard-*.png"
