# Sourced by demo steps. The screenshots of the user guides in docs/screenshots/ are refreshed
# only on request (ORIVEX_REFRESH_SCREENSHOTS=1), so that a demo run leaves the checkout as it was.
publish_screenshots() { # OUT PATTERN
    local out="$1" pattern="$2"
    if [ "${ORIVEX_REFRESH_SCREENSHOTS:-}" = 1 ]; then
        mkdir -p "$ORIVEX_SOURCE_DIR/docs/screenshots"
        cp "$out"/$pattern "$ORIVEX_SOURCE_DIR/docs/screenshots/"
        printf '[demo] screenshots in %s, docs/screenshots/ refreshed\n' "$out" >&2
    else
        printf '[demo] screenshots in %s\n' "$out" >&2
    fi
}
