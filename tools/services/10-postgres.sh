#!/usr/bin/env bash
# Throw-away PostgreSQL 15 cluster with the stand-in practice database "orivex".
#   10-postgres.sh start RUN_DIR   prints the export lines of the connection
#   10-postgres.sh stop RUN_DIR    stops the cluster and removes its files
# The cluster lives in RUN_DIR/postgres, listens on 127.0.0.1 on a free port from 55432
# upward and on a socket in its own folder, so the machine's own clusters are never touched.
# ORIVEX_PG_SEED names another seed file (default practice-sim/seed.sql; "none" for none).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
PG_BIN="${ORIVEX_PG_BIN:-/usr/lib/postgresql/15/bin}"
PASSWORD="orivex-test"
# The workstations' own role (packaging/database/desktop-role.sql), as a practice sets it up.
DESKTOP_USER="orivex_desktop"
DESKTOP_PASSWORD="orivex-desktop-test"
# The stand-in's own role, as the install guide makes it: the owner of the database and of its
# tables, no superuser.
SIM_USER="orivex_practice_sim"
SIM_PASSWORD="orivex-practice-sim-test"
DATABASE="orivex"

log() { printf '[postgres] %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

usage() { die "usage: $0 start|stop RUN_DIR"; }
[ $# -eq 2 ] || usage
ACTION="$1"
RUN_DIR="$(cd "$2" 2>/dev/null && pwd)" || die "no such folder: $2"
DIR="$RUN_DIR/postgres"
DATA="$DIR/data"

# The server refuses to run as root: as root everything runs as the postgres account,
# otherwise as the calling user.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

exports() {
    local port
    port="$(cat "$DIR/port")"
    cat <<EOF
export ORIVEX_PG_HOST=127.0.0.1
export ORIVEX_PG_PORT=$port
export ORIVEX_PG_DATABASE=$DATABASE
export ORIVEX_PG_USER=postgres
export ORIVEX_PG_PASSWORD=$PASSWORD
export ORIVEX_PG_DESKTOP_USER=$DESKTOP_USER
export ORIVEX_PG_DESKTOP_PASSWORD=$DESKTOP_PASSWORD
export ORIVEX_PG_SIM_USER=$SIM_USER
export ORIVEX_PG_SIM_PASSWORD=$SIM_PASSWORD
export PGHOST=127.0.0.1
export PGPORT=$port
export PGUSER=postgres
export PGPASSWORD=$PASSWORD
export PGDATABASE=$DATABASE
EOF
}

running() {
    [ -f "$DATA/postmaster.pid" ] && as_owner "$PG_BIN/pg_ctl" -D "$DATA" status >/dev/null 2>&1
}

port_free() {
    ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

psql_orivex() {
    PGPASSWORD="$PASSWORD" "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$(cat "$DIR/port")" \
        -U postgres "$@"
}

start() {
    [ -x "$PG_BIN/initdb" ] || die "PostgreSQL 15 server programs not found in $PG_BIN (package postgresql-15)"
    if running; then
        log "already running on port $(cat "$DIR/port")"
        exports
        return 0
    fi
    rm -rf "$DIR"
    mkdir -p "$DIR"
    if [ "$(id -u)" -eq 0 ]; then
        # The postgres account only needs to pass through the run folder to its own one.
        chmod a+x "$RUN_DIR"
        chown postgres: "$DIR"
    fi
    chmod 700 "$DIR"

    local pwfile="$DIR/pwfile"
    printf '%s\n' "$PASSWORD" | as_owner tee "$pwfile" >/dev/null
    as_owner "$PG_BIN/initdb" -D "$DATA" -U postgres --pwfile="$pwfile" --auth=scram-sha-256 \
        --encoding=UTF8 --locale=C.UTF-8 --lc-collate=C >"$DIR/initdb.log" 2>&1 || {
        cat "$DIR/initdb.log" >&2
        die "initdb failed"
    }
    rm -f "$pwfile"

    # Several people may start clusters at once: a port taken between the check and the
    # start just moves us to the next one.
    local port started=""
    for port in $(seq 55432 55531); do
        port_free "$port" || continue
        as_owner "$PG_BIN/pg_ctl" -D "$DATA" -l "$DIR/server.log" -w -t 30 \
            -o "-p $port -k $DIR -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=40" \
            start >/dev/null 2>&1 && { started="$port"; break; }
    done
    [ -n "$started" ] || { tail -20 "$DIR/server.log" >&2 || true; die "could not start the server on any port from 55432"; }
    echo "$started" | as_owner tee "$DIR/port" >/dev/null
    log "cluster running on 127.0.0.1:$started (data in $DATA)"

    psql_orivex -d postgres -c "create role $SIM_USER login password '$SIM_PASSWORD'" \
        -c "create database $DATABASE owner $SIM_USER" >&2
    # Schema and seed as the stand-in's role, so that it owns the tables (the seed's closing
    # "analyze" warns of every system catalog it may not analyse).
    local seed="${ORIVEX_PG_SEED:-$ROOT/practice-sim/seed.sql}" files=(-f "$ROOT/practice-sim/schema.sql")
    [ "$seed" = "none" ] || files+=(-f "$seed")
    psql_orivex -d "$DATABASE" -c "set role $SIM_USER" -c "set client_min_messages = error" "${files[@]}" >&2
    [ "$seed" = "none" ] || log "loaded schema and $(basename "$seed") as $SIM_USER"
    psql_orivex -d "$DATABASE" -f "$ROOT/packaging/database/desktop-role.sql" >&2
    psql_orivex -d "$DATABASE" -c "alter role $DESKTOP_USER password '$DESKTOP_PASSWORD'" >&2
    exports
}

stop() {
    [ -d "$DIR" ] || return 0
    if running; then
        as_owner "$PG_BIN/pg_ctl" -D "$DATA" -m fast -w stop >/dev/null 2>&1 ||
            as_owner "$PG_BIN/pg_ctl" -D "$DATA" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$DIR"
}

case "$ACTION" in
    start) start ;;
    stop) stop ;;
    *) usage ;;
esac
