#!/usr/bin/env bash
# The stand-in practice web server: one plain HTTP and three HTTPS instances sharing a data
# folder and a request log, all on free private ports of 127.0.0.1. The first HTTPS instance
# has a self-signed certificate, pinned in the machine-wide pins of a folder of its own
# (ORIVEX_MACHINE_CONFIG_DIR, so the tests that reach it trust it as a practice would); the
# second ("https-ca") one signed by a test authority that nothing trusts unless a test names it;
# the third ("https-old") offers only TLS 1.0 and 1.1, with the pinned self-signed certificate
# (pinned for its port too), so that the old versions are the only reason to refuse it.
#   20-practice-sim.sh start RUN_DIR   prints the export lines of the addresses
#   20-practice-sim.sh stop RUN_DIR    stops every instance
# Needs ORIVEX_BUILD_DIR/practice-sim/practice-sim. Uses the practice database of
# 10-postgres.sh when its variables are set (PGPASSWORD carries the password).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

log() { printf '[practice-sim] %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

[ $# -eq 2 ] || die "usage: $0 start|stop RUN_DIR"
ACTION="$1"
RUN_DIR="$(cd "$2" 2>/dev/null && pwd)" || die "no such folder: $2"
DIR="$RUN_DIR/practice-sim"
DATA="$DIR/data"

exports() {
    local port https_port ca_port old_port
    port="$(cat "$DIR/http.port")"
    https_port="$(cat "$DIR/https.port")"
    ca_port="$(cat "$DIR/https-ca.port")"
    old_port="$(cat "$DIR/https-old.port")"
    cat <<VARS
export ORIVEX_WEB_HOST=127.0.0.1
export ORIVEX_WEB_PORT=$port
export ORIVEX_WEB_ADDRESS=127.0.0.1:$port
export ORIVEX_WEB_HTTPS_PORT=$https_port
export ORIVEX_WEB_HTTPS_CERT=$DIR/server.crt
export ORIVEX_WEB_HTTPS_CA_PORT=$ca_port
export ORIVEX_WEB_TEST_AUTHORITY=$DIR/ca.crt
export ORIVEX_WEB_HTTPS_OLD_PORT=$old_port
export ORIVEX_MACHINE_CONFIG_DIR=$DIR/etc
export ORIVEX_WEB_DATA=$DATA
export ORIVEX_WEB_LOG=$DATA/requests.log
VARS
}

alive() { [ -f "$DIR/$1.pid" ] && kill -0 "$(cat "$DIR/$1.pid")" 2>/dev/null; }

# The web root's seed (practice-sim/webroot: the images of the seeded templates) and the list
# file of the newsletter template's folder, whose external image is served here too.
seed_web_root() {
    local port="$1" folder="$DATA/www/orivex_docs/mailing_images/img_20261101_ab12"
    mkdir -p "$DATA/www"
    cp -R "$ROOT/practice-sim/webroot/." "$DATA/www/"
    mkdir -p "$DATA/www/orivex_docs/practice_images"
    cp "$folder/surgery.jpg" "$DATA/www/orivex_docs/practice_images/reception.jpg"
    printf '[internal]\r\ncount=1\r\n0=surgery.jpg\r\n[external]\r\ncount=1\r\n0=http://127.0.0.1:%s/orivex_docs/practice_images/reception.jpg\r\n' \
        "$port" >"$folder/imglist.txt"
}

# Starts one instance on a port of its own choosing and waits (bounded) until it answers.
# The old-versions instance is asked in its own versions: curl refuses them by default.
launch() {
    local name="$1" scheme="$2"
    shift 2
    local probe=()
    [ "$name" = https-old ] && probe=(--tlsv1.0 --tls-max 1.1 --ciphers 'DEFAULT:@SECLEVEL=0')
    rm -f "$DIR/$name.port"
    "$SERVER" serve --host 127.0.0.1 --port 0 --port-file "$DIR/$name.port" --data "$DATA" "${DB_ARGS[@]}" "$@" \
        >"$DIR/$name.log" 2>&1 </dev/null &
    echo $! >"$DIR/$name.pid"
    local deadline=$((SECONDS + 10))
    while [ "$SECONDS" -lt "$deadline" ]; do
        if [ -s "$DIR/$name.port" ] &&
            curl -sk "${probe[@]}" --max-time 1 -o /dev/null "$scheme://127.0.0.1:$(cat "$DIR/$name.port")/__control/ping"; then
            log "$name on 127.0.0.1:$(cat "$DIR/$name.port")"
            return 0
        fi
        alive "$name" || { cat "$DIR/$name.log" >&2; die "$name instance ended at start"; }
        sleep 0.1
    done
    cat "$DIR/$name.log" >&2
    die "$name instance did not answer within 10 seconds"
}

# Fresh certificates for every run: a self-signed one, and a test authority with a
# certificate it signed for 127.0.0.1.
make_certificates() {
    local fail="openssl could not make a certificate"
    openssl req -x509 -newkey rsa:2048 -nodes -days 7 -subj "/CN=127.0.0.1" \
        -keyout "$DIR/server.key" -out "$DIR/server.crt" >/dev/null 2>&1 || die "$fail"
    openssl req -x509 -newkey rsa:2048 -nodes -days 7 -subj "/CN=Orivex test authority" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$DIR/ca.key" -out "$DIR/ca.crt" >/dev/null 2>&1 || die "$fail"
    openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
        -keyout "$DIR/ca-server.key" -out "$DIR/ca-server.csr" >/dev/null 2>&1 || die "$fail"
    printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$DIR/ca-server.ext"
    openssl x509 -req -in "$DIR/ca-server.csr" -CA "$DIR/ca.crt" -CAkey "$DIR/ca.key" -CAcreateserial \
        -days 7 -extfile "$DIR/ca-server.ext" -out "$DIR/ca-server.crt" >/dev/null 2>&1 || die "$fail"
}

# The machine-wide pins of the tests' workstation: the self-signed instances, as the IT person
# would pin a practice server.
pin_self_signed() {
    local fingerprint
    fingerprint="$(openssl x509 -in "$DIR/server.crt" -noout -fingerprint -sha256 | cut -d= -f2)"
    mkdir -p "$DIR/etc"
    printf '# The stand-in practice server\n127.0.0.1:%s %s\n127.0.0.1:%s %s\n' \
        "$(cat "$DIR/https.port")" "$fingerprint" "$(cat "$DIR/https-old.port")" "$fingerprint" >"$DIR/etc/pins"
}

start() {
    SERVER="${ORIVEX_BUILD_DIR:-}/practice-sim/practice-sim"
    [ -x "$SERVER" ] || die "server not built: $SERVER (build the target practice-sim)"
    if alive http && alive https && alive https-ca && alive https-old; then
        log "already running"
        exports
        return 0
    fi
    stop
    mkdir -p "$DATA"
    DB_ARGS=()
    # Started in a loop that collects every service's lines in RUN_DIR/env without reading
    # them back: take the database's settings from there.
    if [ -z "${ORIVEX_PG_PORT:-}" ] && [ -f "$RUN_DIR/env" ]; then
        set -a
        # shellcheck disable=SC1091
        . "$RUN_DIR/env"
        set +a
    fi
    if [ -n "${ORIVEX_PG_PORT:-}" ]; then
        DB_ARGS=(--db "host=${ORIVEX_PG_HOST:-127.0.0.1} port=$ORIVEX_PG_PORT dbname=${ORIVEX_PG_DATABASE:-orivex} user=${ORIVEX_PG_USER:-postgres}")
    else
        log "no practice database (10-postgres.sh not run): database endpoints answer 503"
    fi
    make_certificates
    launch http http
    seed_web_root "$(cat "$DIR/http.port")"
    launch https https --https --cert "$DIR/server.crt" --key "$DIR/server.key"
    launch https-ca https --https --cert "$DIR/ca-server.crt" --key "$DIR/ca-server.key"
    launch https-old https --https --old-tls --cert "$DIR/server.crt" --key "$DIR/server.key"
    pin_self_signed
    exports
}

stop() {
    local name pid
    for name in http https https-ca https-old; do
        if alive "$name"; then
            pid="$(cat "$DIR/$name.pid")"
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
        fi
        rm -f "$DIR/$name.pid"
    done
}

case "$ACTION" in
start) start ;;
stop) stop; rm -rf "$DIR" ;;
*) die "usage: $0 start|stop RUN_DIR" ;;
esac
