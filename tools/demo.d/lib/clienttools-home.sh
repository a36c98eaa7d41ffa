# Sourced by the Client Tools demo steps (not a step itself: ./dev runs only demo.d/*.sh).
# A home of its own, so a demo never touches the user's store or log, and the program a step
# starts in the background ($program) ended when the step exits.

program=""

clienttools_cleanup() {
    if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true; fi
    rm -rf "$HOME_DIR"
}

# clienttools_home NAME: makes HOME_DIR (orivex-NAME-demo-*) with a store, run and common
# documents folder and exports what OVClientTools reads; its messages go to $OUT/dialogs.log.
clienttools_home() {
    HOME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/orivex-$1-demo-XXXXXX")"
    trap clienttools_cleanup EXIT
    mkdir -p "$HOME_DIR/.config/orivex" "$HOME_DIR/run" "$HOME_DIR/common-documents"
    chmod 700 "$HOME_DIR/run"
    export HOME="$HOME_DIR" XDG_RUNTIME_DIR="$HOME_DIR/run" XDG_CONFIG_HOME="$HOME_DIR/.config"
    export ORIVEX_REGISTRY="$HOME_DIR/.config/orivex/registry.json" ORIVEX_COMMON_DOCUMENTS="$HOME_DIR/common-documents"
    export ORIVEX_DIALOG_LOG="$OUT/dialogs.log"
    export LANG=en_GB.UTF-8
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
    fi
}

# The messages the program showed, if any.
clienttools_show_dialogs() {
    if [ -s "$ORIVEX_DIALOG_LOG" ]; then
        log "messages shown:"
        sed 's/^/    /' "$ORIVEX_DIALOG_LOG" >&2
    fi
}
