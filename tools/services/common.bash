# Shared by the service scripts (sourced; the runner starts only tools/services/*.sh).

# Ends the process whose id DIR/pid holds, with TERM and after 5 seconds KILL, then removes DIR.
stop_pid_and_remove() {
    local dir="$1"
    [ -f "$dir/pid" ] || return 0
    local pid waited=0
    pid="$(cat "$dir/pid")"
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        while kill -0 "$pid" 2>/dev/null && [ $waited -lt 50 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
