#!/usr/bin/env bash
# A private SANE configuration for tests and the demo: only SANE's "test" backend, giving
# colour-pattern pages of A4 size from a flatbed or a document feeder (ten pages, then empty).
# SANE_CONFIG_DIR without a trailing colon makes SANE read this folder alone, never the
# machine's /etc/sane.d. Usage: 50-sane.sh start|stop RUN_DIR
set -euo pipefail

action="${1:?usage: $0 start|stop RUN_DIR}"
run_dir="${2:?usage: $0 start|stop RUN_DIR}"
config="$run_dir/sane"

case "$action" in
start)
    if ! compgen -G "/usr/lib/*/sane/libsane-test.so*" >/dev/null && ! compgen -G "/usr/lib/sane/libsane-test.so*" >/dev/null; then
        echo "50-sane: SANE's test backend is not installed (package libsane1)" >&2
        exit 1
    fi
    mkdir -p "$config"
    echo "test" >"$config/dll.conf"
    cat >"$config/test.conf" <<'EOF'
number_of_devices 2
mode Color
depth 8
test-picture "Color pattern"
resolution_min 25.0
resolution_max 1200.0
resolution_quant 1.0
resolution 75.0
geometry_min 0.0
geometry_max 300.0
geometry_quant 1.0
tl_x 0.0
tl_y 0.0
br_x 210.0
br_y 297.0
EOF
    echo "export SANE_CONFIG_DIR=$config"
    ;;
stop)
    rm -rf "$config"
    ;;
*)
    echo "usage: $0 start|stop RUN_DIR" >&2
    exit 2
    ;;
esac
