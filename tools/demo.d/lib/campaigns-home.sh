# Sourced by the Campaign Manager demo steps (not a step itself: ./dev runs only demo.d/*.sh).
# campaigns_home NAME: a home of its own (orivex-NAME-demo-*, removed when the step exits), so
# a demo never touches the user's Documents or lock, with the settings file that leads to the
# services; messages go to $OUT/dialogs.log.
campaigns_home() {
    HOME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/orivex-$1-demo-XXXXXX")"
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
    export ORIVEX_DIALOG_LOG="$OUT/dialogs.log"
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
}
