# Sourced by the Campaign Manager's demo steps. campaigns_home OUT makes a home of its own in
# HOME_DIR (so the demo never touches the user's Documents or lock) with the settings file
# Orivex would write for the running services, and exports what the program reads from it;
# message boxes go to OUT/dialogs.log. The caller removes HOME_DIR when it ends.
campaigns_home() { # OUT
    HOME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/orivex-campaigns-demo-XXXXXX")"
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
    export ORIVEX_DIALOG_LOG="$1/dialogs.log"
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
}
