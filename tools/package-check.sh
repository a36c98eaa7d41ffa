#!/usr/bin/env bash
# Checks the Debian packages as a practice would use them:
#   - their file lists hold no build-tree paths and their programs no run paths;
#   - they install with dpkg into a throw-away root: a private mount namespace in which
#     /etc, /usr, /var and /home are overlays of this machine's, gone when the check ends, with
#     none of the suite's state the machine may hold (its packages, the shared log) and no
#     running systemd in sight, so that the check starts the same on every machine;
#   - each installed program runs once: ovAdmin without its settings file shows its message
#     and ends, Client Tools hands a patient to a recorder standing in for an imaging program,
#     as two different users who both append to the shared log (also after the log was
#     deleted); the Campaign Manager loads its preview and HTML editor modules from the
#     installed layout; under X every program's window carries the class its desktop entry
#     names, the print view prints from the installed layout and the clipboard holder is
#     started from it;
#   - the stand-in practice, set up as the install guide says on a cluster of the check's own
#     (its own database role, peer authentication for its service account, the guide's
#     pg_hba.conf line with TLS), serves pages from the installed schema and seed as that
#     account with its service's command, and the workstations' per-person roles get in over
#     TLS only; its service is enabled by the package and scores well in systemd's exposure
#     check;
#   - they remove (the service masked) and purge cleanly.
#   tools/package-check.sh PACKAGE_DIR
# Run as root with the test services' variables set (./dev test does so); the programs run
# offscreen, or on ORIVEX_TEST_DISPLAY for the window checks. ORIVEX_PACKAGE_CHECK_CLICKER
# names the debug build's tests/packaging/package_check_clicker.so (default: build/debug's).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SELF="$ROOT/tools/package-check.sh"
PRIVATE=/usr/lib/orivex
SIM_UNIT=/lib/systemd/system/orivex-practice-sim.service
SIM_ACCOUNT=orivex_practice_sim
SIM_WANTS=/etc/systemd/system/multi-user.target.wants/orivex-practice-sim.service
SHARED_LOG_FOLDER=/var/lib/orivex/documents
PROGRAMS=(OVClientTools ovAdmin ovUDATracker ovScanner)
# Loaded on demand from beside the programs: Client Tools' print view, the Campaign Manager's
# wizard preview and HTML editor.
MODULES=(ovprintview ovpreview ovhtmleditor)
CLICKER="${ORIVEX_PACKAGE_CHECK_CLICKER:-$ROOT/build/debug/tests/packaging/package_check_clicker.so}"

log() { printf '[package-check] %s\n' "$*" >&2; }
die() { log "FAILED: $*"; exit 1; }
ok() { log "ok: $*"; }

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tenths="$1"
    shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

# Ends a process this check started, by its id, and reaps it when it is our child.
end_process() {
    [ -n "${1:-}" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# --- outside the throw-away root: the package files themselves ------------------------------

check_files() {
    local dir="$1" deb listing
    for deb in "$dir"/*.deb; do
        listing="$(dpkg-deb -c "$deb")"
        if grep -Fq -e "$ROOT" -e "/build/" -e "_CPack_Packages" <<<"$listing"; then
            grep -F -e "$ROOT" -e "/build/" -e "_CPack_Packages" <<<"$listing" >&2
            die "$(basename "$deb") lists build-tree paths"
        fi
        ok "$(basename "$deb"): $(wc -l <<<"$listing") entries, no build-tree path"
    done
    # A run path left in a program would make it load libraries from the build tree.
    local unpacked file
    unpacked="$(mktemp -d)"
    for deb in "$dir"/*.deb; do dpkg-deb -x "$deb" "$unpacked"; done
    while IFS= read -r -d '' file; do
        if readelf -h "$file" >/dev/null 2>&1 && readelf -d "$file" | grep -Eq "RPATH|RUNPATH"; then
            rm -rf "$unpacked"
            die "${file#"$unpacked"} has a run path: $(readelf -d "$file" | grep -E 'RPATH|RUNPATH')"
        fi
    done < <(find "$unpacked" -type f -print0)
    rm -rf "$unpacked"
    ok "no program or module carries a run path"
}

# --- inside the throw-away root ------------------------------------------------------------

SCRATCH=""

# The overlays' upper layers live in a tmpfs on SCRATCH, seen only in this namespace.
throwaway_root() {
    mount -t tmpfs -o mode=755 orivex-package-check "$SCRATCH"
    local dir
    for dir in etc usr var home; do
        mkdir -p "$SCRATCH/upper/$dir" "$SCRATCH/work/$dir"
        mount -t overlay overlay \
            -o "lowerdir=/$dir,upperdir=$SCRATCH/upper/$dir,workdir=$SCRATCH/work/$dir" "/$dir"
    done
    mkdir -p "$SCRATCH/out"
    chmod 755 "$SCRATCH/out"
    # The maintainer scripts start, restart and stop the stand-in's service where systemd runs;
    # the machine's systemd is not this namespace's, so it is hidden from them.
    if [ -d /run/systemd ]; then
        mount -t tmpfs -o mode=755 orivex-package-check-systemd /run/systemd
    fi
    # A machine that runs the suite holds its packages and their state (the shared log with
    # its lines, the stand-in's data); the check starts without them, changing only the overlays.
    local package
    for package in orivex-suite orivex-practice-sim; do
        if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
            DEBIAN_FRONTEND=noninteractive dpkg --purge "$package" >>"$SCRATCH/out/dpkg-machine.log" 2>&1 ||
                { cat "$SCRATCH/out/dpkg-machine.log" >&2; die "could not purge the machine's $package in the throw-away root"; }
        fi
    done
    rm -rf /var/lib/orivex /var/lib/orivex-practice-sim /var/lib/private/orivex-practice-sim
    ok "throw-away root: /etc, /usr, /var and /home are overlays in $SCRATCH, without the suite's packages, /var/lib/orivex or a running systemd"
}

# make_user NAME: an account with an empty home; its programs' messages go to out/NAME.dialogs.
make_user() {
    useradd --create-home --shell /bin/sh "$1"
    runuser -u "$1" -- sh -c 'mkdir -m 700 "$HOME/run"'
}

# as_user NAME COMMAND...: runs the command as NAME in a clean environment, offscreen, with the
# messages of the programs collected in a file instead of shown.
as_user() {
    local user="$1" home
    shift
    home="$(getent passwd "$user" | cut -d: -f6)"
    runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin \
        LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$home/run" \
        ORIVEX_DIALOG_LOG="$home/dialogs.log" "$@"
}

install_packages() {
    local dir="$1"
    DEBIAN_FRONTEND=noninteractive dpkg -i "$dir"/*.deb >"$SCRATCH/out/dpkg-install.log" 2>&1 || {
        cat "$SCRATCH/out/dpkg-install.log" >&2
        die "dpkg -i failed"
    }
    local package
    for package in orivex-suite orivex-practice-sim; do
        dpkg-query -W -f='${Status}' "$package" | grep -q 'install ok installed' || die "$package is not installed"
    done
    ok "dpkg -i installed orivex-suite and orivex-practice-sim"
}

check_layout() {
    local program target
    for program in "${PROGRAMS[@]}"; do
        target="$(readlink -f "/usr/bin/$program")"
        [ "$target" = "$PRIVATE/$program" ] || die "/usr/bin/$program leads to '$target', not $PRIVATE/$program"
        [ -x "$target" ] || die "$target is not executable"
        [ -f "/usr/share/man/man1/$program.1.gz" ] || die "no manual page for $program"
    done
    local module
    for module in "${MODULES[@]}"; do
        [ -f "$PRIVATE/$module.so" ] || die "no module $module.so in $PRIVATE"
    done
    [ -x "$PRIVATE/ovclipboardholder" ] || die "no clipboard holder in $PRIVATE"
    [ -x /usr/bin/practice-sim ] || die "no /usr/bin/practice-sim"
    [ -f /usr/share/orivex/desktop-role.sql ] || die "no /usr/share/orivex/desktop-role.sql"
    local conffile
    for conffile in /etc/orivex/pins /etc/orivex/orivex.conf; do
        dpkg-query --showformat='${Conffiles}\n' --show orivex-suite | grep -q " $conffile " ||
            die "$conffile is not a conffile of orivex-suite"
    done
    [ -f "$SIM_UNIT" ] || die "no systemd service for practice-sim"
    # The manual pages point at the user guides.
    local guide
    for guide in install clienttools clienttools-imaging campaigns campaigns-editor udatracker scanner configuration; do
        [ -f "/usr/share/doc/orivex-suite/$guide.md" ] || die "no user guide /usr/share/doc/orivex-suite/$guide.md"
    done
    [ -f /usr/share/doc/orivex-suite/screenshots/scanner-window.png ] || die "no pictures with the user guides"
    ok "programs in $PRIVATE with links in /usr/bin, the modules (${MODULES[*]}) and clipboard holder beside them, manual pages, the database role script, the machine-wide settings and pins as conffiles, user guides, the stand-in's service"

    local entry class icon
    for entry in /usr/share/applications/orivex-*.desktop; do
        class="$(sed -n 's/^StartupWMClass=//p' "$entry")"
        icon="$(sed -n 's/^Icon=//p' "$entry")"
        [ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || die "$(basename "$entry"): no icon $icon.svg"
        [ -L "/usr/bin/$class" ] || die "$(basename "$entry"): StartupWMClass $class is no program of the suite"
    done
    ok "4 desktop entries with hicolor icons"
}

# The shared log folder as the package leaves it: group orivex, setgid and sticky, and the log
# root's, writable by the group. The installation adds nobody to the group; the administrator
# adds alice and bob, and carol stays outside.
check_shared_folder() {
    getent group orivex >/dev/null || die "no group orivex"
    local user
    for user in alice bob carol; do
        ! id -nG "$user" | tr ' ' '\n' | grep -qx orivex || die "the installation added $user to the group orivex"
    done
    for user in alice bob; do
        adduser --quiet "$user" orivex
        id -nG "$user" | tr ' ' '\n' | grep -qx orivex || die "adduser $user orivex did not add $user"
    done
    [ "$(stat -c '%U:%G %a' "$SHARED_LOG_FOLDER")" = "root:orivex 3775" ] ||
        die "$SHARED_LOG_FOLDER is $(stat -c '%U:%G %a' "$SHARED_LOG_FOLDER"), not root:orivex 3775"
    [ "$(stat -c '%U:%G %a' "$SHARED_LOG_FOLDER/clienttools.log")" = "root:orivex 664" ] ||
        die "clienttools.log is $(stat -c '%U:%G %a' "$SHARED_LOG_FOLDER/clienttools.log")"
    ok "group orivex with nobody until adduser added alice and bob; $SHARED_LOG_FOLDER root:orivex 3775; clienttools.log root:orivex 664"
}

# ovAdmin without ~/Documents/orivex.ini says so and ends with 1.
check_campaigns_without_settings() {
    local rc=0
    as_user alice timeout 60 ovAdmin >"$SCRATCH/out/ovAdmin.out" 2>&1 || rc=$?
    local home
    home="$(getent passwd alice | cut -d: -f6)"
    [ "$rc" -eq 1 ] || { cat "$SCRATCH/out/ovAdmin.out" >&2; die "ovAdmin without settings ended with $rc, not 1"; }
    grep -qx "This program can only be run from within Orivex" "$home/dialogs.log" ||
        die "ovAdmin did not show its message; it showed: $(cat "$home/dialogs.log" 2>/dev/null)"
    rm -f "$home/dialogs.log"
    ok "ovAdmin without its settings file: \"This program can only be run from within Orivex\", exit 1"
}

# Client Tools, action "images": Dexis is handed patient 1001 (a hand-over file, then its
# program, here a recorder), and the run is logged in the shared log. With "outside", the user
# is not in the group: the run is told once that the shared log cannot be written, logs to the
# user's own log instead, and hands the patient over all the same.
images_run() {
    local user="$1" outside="${2:-}" home rc=0
    home="$(getent passwd "$user" | cut -d: -f6)"
    runuser -u "$user" -- sh -c 'mkdir -p "$1/imaging" "$1/.config/orivex"' sh "$home"
    runuser -u "$user" -- sh -c 'cat >"$1/imaging/dexis.exe" && chmod 755 "$1/imaging/dexis.exe"' sh "$home" <<'RECORDER'
#!/bin/sh
# Stands in for the imaging program: notes how it was started.
echo "$0 $*" >>"$HOME/imaging/started.txt"
RECORDER
    runuser -u "$user" -- sh -c 'cat >"$1/.config/orivex/registry.json"' sh "$home" <<JSON
{
  "Software\\\\Orivex": {
    "logging_enabled": "True",
    "imaging_autoload": "True",
    "dexis_enabled": "True",
    "dexis_program": "$home/imaging/"
  }
}
JSON
    runuser -u "$user" -- sh -c 'cat >"$1/images.ini"' sh "$home" <<'INI'
[settings]
action=images
patient_id=1001
forenames=Daniel
surname=White
dob=19450822
gender=M
title=Mr
INI
    as_user "$user" timeout 60 OVClientTools -s 127.0.0.1:8282 -c 127.0.0.1 -x "$home/images.ini" \
        >"$SCRATCH/out/clienttools-$user.out" 2>&1 || rc=$?
    [ "$rc" -eq 0 ] || { cat "$SCRATCH/out/clienttools-$user.out" >&2; die "Client Tools ($user) ended with $rc"; }
    if [ -n "$outside" ]; then
        [ "$(grep -c '' "$home/dialogs.log" 2>/dev/null)" = 1 ] &&
            grep -q "^Cannot open the log $SHARED_LOG_FOLDER/clienttools.log: Permission denied" "$home/dialogs.log" ||
            die "Client Tools ($user, outside the group) did not tell once of the shared log: $(cat "$home/dialogs.log" 2>/dev/null)"
        grep -q '=== Load Client Tools ===' "$home/.local/state/orivex/clienttools.log" ||
            die "Client Tools ($user, outside the group) wrote no log of its own"
        rm -f "$home/dialogs.log"
    elif [ -s "$home/dialogs.log" ]; then
        die "Client Tools ($user) showed: $(cat "$home/dialogs.log")"
    fi
    wait_for 50 grep -q "dexis.exe" "$home/imaging/started.txt" 2>/dev/null ||
        die "the recorder standing in for Dexis was not started ($user)"
    grep -q "1001" "$home/imaging/InfoFile.txt" || die "no Dexis hand-over file for patient 1001 ($user)"
}

check_images_and_shared_log() {
    local log="$SHARED_LOG_FOLDER/clienttools.log" loads
    images_run alice
    ok "Client Tools as alice: images action handed patient 1001 to the recorder and ended"
    images_run bob
    ok "Client Tools as bob: the same"
    loads="$(grep -c '=== Load Client Tools ===' "$log" || true)"
    [ "$loads" -eq 2 ] || die "the shared log holds $loads start lines, not one of alice's and one of bob's"
    grep -q $': images\r$' "$log" || die "the shared log lacks the action line"
    [ "$(stat -c '%U:%G %a' "$log")" = "root:orivex 664" ] || die "the log's owner or mode changed"
    ok "alice and bob both appended to $log ($(wc -l <"$log") lines)"

    # A log an administrator deleted: the first user to log makes it for the whole group.
    rm "$log"
    images_run alice
    [ "$(stat -c '%U:%G %a' "$log")" = "alice:orivex 664" ] ||
        die "the log alice made again is $(stat -c '%U:%G %a' "$log"), not alice:orivex 664"
    images_run bob
    loads="$(grep -c '=== Load Client Tools ===' "$log" || true)"
    [ "$loads" -eq 2 ] || die "after the log was deleted it holds $loads start lines, not alice's and bob's"
    ok "a deleted log is made again by alice as alice:orivex 664, and bob appends to it"

    images_run carol outside
    loads="$(grep -c '=== Load Client Tools ===' "$log" || true)"
    [ "$loads" -eq 2 ] || die "carol, outside the group, wrote to the shared log"
    ok "carol, outside the group: told once, logged to her own log, and the patient handed over"
}

# write_orivex_ini HOME: the Campaign Manager's settings, leading to the test database and web
# server.
write_orivex_ini() {
    [ -n "${PGPORT:-}" ] || die "no practice database (tools/services/10-postgres.sh is not running)"
    mkdir -p "$1/Documents" "$1/run"
    chmod 700 "$1/run"
    cat >"$1/Documents/orivex.ini" <<INI
[Server]
pgserver=${PGHOST:-127.0.0.1}
pgport=$PGPORT
webserver=${ORIVEX_WEB_ADDRESS:-127.0.0.1:8282}
INI
}

# The Campaign Manager, offscreen, loads the wizard's preview and the document editor from
# beside the installed program, as the clicker presses their buttons.
check_campaigns_modules() {
    [ -f "$CLICKER" ] || die "no $CLICKER (./dev build makes it)"
    local home="$SCRATCH/modules-home" pid maps="" module missing=() ended=""
    # The first practice, then "Preview Email" of the new-campaign wizard and "Document Editor".
    local clicks="Form1/ComboBoxSelectedPractice=0,Form1/Button17,Form1/ButtonPreviewEmail,Form1/Button16"
    write_orivex_ini "$home"
    env -u ORIVEX_PREVIEW_MODULE -u ORIVEX_HTML_EDITOR_MODULE HOME="$home" XDG_RUNTIME_DIR="$home/run" \
        ORIVEX_DIALOG_LOG="$home/dialogs.log" QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
        QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu LD_PRELOAD="$CLICKER" \
        ORIVEX_CLICK="$clicks" ovAdmin >"$SCRATCH/out/ovAdmin-modules.out" 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
        maps="$(cat "/proc/$pid/maps" 2>/dev/null || true)"
        missing=()
        for module in ovpreview ovhtmleditor; do
            grep -Fq "$PRIVATE/$module.so" <<<"$maps" || missing+=("$module")
        done
        [ ${#missing[@]} -eq 0 ] && break
        kill -0 "$pid" 2>/dev/null || { ended=1; break; }
        sleep 0.1
    done
    end_process "$pid"
    if [ ${#missing[@]} -gt 0 ]; then
        cat "$SCRATCH/out/ovAdmin-modules.out" "$home/dialogs.log" >&2 2>/dev/null || true
        die "the installed Campaign Manager $([ -n "$ended" ] && echo "ended without loading" ||
            echo "did not load within 60 s:") ${missing[*]} from $PRIVATE (its output above)"
    fi
    ok "the installed Campaign Manager loaded $PRIVATE/ovpreview.so and $PRIVATE/ovhtmleditor.so (offscreen)"
}

# Runs PROGRAM ARGS... on the test display, waits for a window of class CLASS, ends it.
window_class_run() {
    local class="$1" name="$2"
    shift 2
    local pid found=""
    DISPLAY="$ORIVEX_TEST_DISPLAY" QT_QPA_PLATFORM=xcb "$@" >"$SCRATCH/out/window-$name.out" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
        if xwininfo -display "$ORIVEX_TEST_DISPLAY" -root -tree 2>/dev/null | grep -Fq "\"$class\")"; then
            found=1
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    end_process "$pid"
    [ -n "$found" ] || { cat "$SCRATCH/out/window-$name.out" >&2; die "$name showed no window of class $class"; }
}

# The desktop entries' StartupWMClass is each window's class, so the task bar groups them.
check_window_classes() {
    [ -n "${ORIVEX_TEST_DISPLAY:-}" ] || die "no test display (tools/services/40-xvfb.sh is not running)"
    [ -n "${PGPORT:-}" ] || die "no practice database (tools/services/10-postgres.sh is not running)"
    local home="$SCRATCH/root-home"
    # ovAdmin and the UDA Tracker need the practice database; ovAdmin also the web server.
    write_orivex_ini "$home"
    printf '[Config]\r\npgserver=%s\r\npgport=%s\r\n' "${PGHOST:-127.0.0.1}" "$PGPORT" >"$home/Documents/ovAdmin.ini"
    local entry class exec
    for entry in /usr/share/applications/orivex-*.desktop; do
        class="$(sed -n 's/^StartupWMClass=//p' "$entry")"
        exec="$(sed -n 's/^Exec=//p' "$entry")"
        local args=()
        [ "$exec" = ovScanner ] && args=("${ORIVEX_WEB_ADDRESS:-127.0.0.1:8282}" 1001 http)
        HOME="$home" XDG_RUNTIME_DIR="$home/run" ORIVEX_DIALOG_LOG="$SCRATCH/out/window-dialogs.log" \
            ORIVEX_REGISTRY="$home/registry.json" \
            window_class_run "$class" "$exec" "$exec" "${args[@]}"
    done
    ok "each program's window has the class its desktop entry names (OVClientTools, ovAdmin, ovUDATracker, ovScanner)"
}

# A print action prints through the installed print view module.
check_print_from_installed_layout() {
    [ -n "${ORIVEX_CUPS_JOBS:-}" ] && [ -n "${ORIVEX_WEB_ADDRESS:-}" ] ||
        die "no private CUPS or web server (tools/services 20-practice-sim.sh, 30-cups.sh)"
    local home="$SCRATCH/print-home" pid job=""
    mkdir -p "$home/run" "$home/docs"
    chmod 700 "$home/run"
    cat >"$home/registry.json" <<JSON
{ "Software\\\\Orivex": { "apptcard_printer": "Cards", "appt_type": "Dedicated" } }
JSON
    printf '[settings]\naction=print\ntype=apptcard\npatient_id=1001\n' >"$home/print.ini"
    local before
    before="$(find "$ORIVEX_CUPS_JOBS" -name 'Cards-*.job' | wc -l)"
    HOME="$home" XDG_RUNTIME_DIR="$home/run" ORIVEX_REGISTRY="$home/registry.json" \
        ORIVEX_COMMON_DOCUMENTS="$home/docs" ORIVEX_DIALOG_LOG="$home/dialogs.log" QT_QPA_PLATFORM=offscreen \
        OVClientTools -s "$ORIVEX_WEB_ADDRESS" -c 127.0.0.1 -x "$home/print.ini" >"$SCRATCH/out/print.out" 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
        [ "$(find "$ORIVEX_CUPS_JOBS" -name 'Cards-*.job' | wc -l)" -gt "$before" ] && { job=1; break; }
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    end_process "$pid"
    [ -n "$job" ] || { cat "$SCRATCH/out/print.out" "$home/dialogs.log" >&2 2>/dev/null; die "the installed Client Tools printed nothing"; }
    ok "the installed Client Tools printed an appointment card on Cards through $PRIVATE/ovprintview.so"
}

# Digora takes its command from the clipboard; on X the clipboard holder keeps it after
# Client Tools has ended, started from beside the installed program.
check_clipboard_holder() {
    local home="$SCRATCH/digora-home" token="orivex-package-check-$$" pid holder=""
    mkdir -p "$home/run" "$home/docs"
    chmod 700 "$home/run"
    cat >"$home/registry.json" <<JSON
{ "Software\\\\Orivex": { "imaging_autoload": "True", "digora_enabled": "True", "digora_nameformat": "0" } }
JSON
    printf '[settings]\naction=images\npatient_id=1001\nforenames=Daniel\nsurname=White\n' >"$home/images.ini"
    HOME="$home" XDG_RUNTIME_DIR="$home/run" ORIVEX_REGISTRY="$home/registry.json" \
        ORIVEX_COMMON_DOCUMENTS="$home/docs" ORIVEX_DIALOG_LOG="$home/dialogs.log" ORIVEX_PACKAGE_CHECK="$token" \
        DISPLAY="$ORIVEX_TEST_DISPLAY" QT_QPA_PLATFORM=xcb \
        timeout 60 OVClientTools -x "$home/images.ini" >"$SCRATCH/out/digora.out" 2>&1 ||
        { cat "$SCRATCH/out/digora.out" >&2; die "Client Tools (Digora) did not end by itself"; }
    # Our holder is the one whose environment carries this run's token.
    find_holder() {
        local candidate
        for candidate in $(pgrep -f "^$PRIVATE/ovclipboardholder" || true); do
            if tr '\0' '\n' <"/proc/$candidate/environ" 2>/dev/null | grep -qx "ORIVEX_PACKAGE_CHECK=$token"; then
                holder="$candidate"
                return 0
            fi
        done
        return 1
    }
    wait_for 50 find_holder || die "no clipboard holder was started from $PRIVATE"
    [ "$(readlink "/proc/$holder/exe")" = "$PRIVATE/ovclipboardholder" ] || die "the holder runs from $(readlink "/proc/$holder/exe")"
    kill "$holder" 2>/dev/null || true
    ok "the Digora hand-over left the clipboard with $PRIVATE/ovclipboardholder"
}

# The stand-in's service as the package leaves it: its system account made, the unit enabled
# (started and restarted where systemd runs), and an exposure that systemd rates at most 2.0.
check_practice_sim_service() {
    getent passwd "$SIM_ACCOUNT" >/dev/null || die "the package made no system account $SIM_ACCOUNT"
    [ "$(getent passwd "$SIM_ACCOUNT" | cut -d: -f3)" -lt 1000 ] || die "$SIM_ACCOUNT is no system account"
    [ "$(readlink "$SIM_WANTS")" = "$SIM_UNIT" ] || die "the package did not enable orivex-practice-sim ($SIM_WANTS)"
    local exposure="not measured (no systemd-analyze)"
    if command -v systemd-analyze >/dev/null; then
        systemd-analyze security --offline=yes --threshold=20 "$SIM_UNIT" >"$SCRATCH/out/security.out" 2>&1 ||
            { cat "$SCRATCH/out/security.out" >&2; die "systemd rates the stand-in's service above an exposure of 2.0"; }
        exposure="$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$SCRATCH/out/security.out")"
    fi
    ok "the stand-in's service is enabled and runs as the system account $SIM_ACCOUNT; exposure $exposure"
}

# The database set up as the install guide says, on a cluster of the check's own that offers
# TLS and lets the workstations in with the guide's pg_hba.conf lines (on the check's address);
# then the stand-in from its package, run as its service account with its service's command,
# serves a card page and, in the data folder it filled itself, the seeded image folder's
# imglist.txt; and the workstations' per-person roles get in over TLS, and only over TLS.
check_stand_in_as_guided() {
    local bin="${ORIVEX_PG_BIN:-/usr/lib/postgresql/15/bin}" pg="$SCRATCH/guide-pg" port="" candidate
    local guide=/usr/share/doc/orivex-suite/install.md hba
    hba="$(grep -E '^host(ssl)?[[:space:]]' "$guide" | awk '{ $4 = "127.0.0.1/32"; print }')"
    [ -n "$hba" ] || die "the install guide names no pg_hba.conf line for the workstations"
    mkdir -p "$pg"
    chmod 755 "$pg"
    chown postgres: "$pg"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout "$pg/server.key" \
        -out "$pg/server.crt" >"$SCRATCH/out/guide-openssl.log" 2>&1 || die "could not make the cluster's certificate"
    chown postgres: "$pg/server.key" "$pg/server.crt"
    chmod 600 "$pg/server.key"
    runuser -u postgres -- "$bin/initdb" -D "$pg/data" -U postgres --auth-local=peer --auth-host=reject \
        --encoding=UTF8 --locale=C.UTF-8 >"$SCRATCH/out/guide-initdb.log" 2>&1 ||
        { cat "$SCRATCH/out/guide-initdb.log" >&2; die "initdb failed"; }
    # Debian's local line, then the guide's.
    printf 'local all all peer\n%s\n' "$hba" | runuser -u postgres -- tee "$pg/data/pg_hba.conf" >/dev/null
    for candidate in $(seq 56432 56531); do
        (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null && continue
        runuser -u postgres -- "$bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w -t 30 -o "-p $candidate -k $pg \
-c listen_addresses=127.0.0.1 -c ssl=on -c ssl_cert_file=$pg/server.crt -c ssl_key_file=$pg/server.key -c fsync=off" \
            start >/dev/null 2>&1 && { port="$candidate"; break; }
    done
    [ -n "$port" ] || { cat "$pg/server.log" >&2 2>/dev/null; die "the check's cluster did not start"; }
    GUIDE_PG_DATA="$pg/data"

    # The guide's commands, with the check's socket and port in place of the default ones.
    local data=/usr/share/orivex-practice-sim
    as_postgres() { runuser -u postgres -- env PGHOST="$pg" PGPORT="$port" "$@"; }
    {
        as_postgres createuser "$SIM_ACCOUNT" &&
            as_postgres createdb --owner="$SIM_ACCOUNT" orivex &&
            as_postgres "$bin/psql" -X -q -d orivex -v ON_ERROR_STOP=1 -c "set role $SIM_ACCOUNT" \
                -f "$data/schema.sql" -f "$data/seed.sql" &&
            as_postgres "$bin/psql" -X -q -d orivex -v ON_ERROR_STOP=1 -f /usr/share/orivex/desktop-role.sql &&
            as_postgres "$bin/psql" -X -q -d orivex -v ON_ERROR_STOP=1 \
                -c "alter role orivex_desktop password 'desktop-check'" \
                -c "create role alice login in role orivex_desktop" -c "alter role alice password 'alice-check'" \
                -c "create role carol login password 'carol-check'"
    } >"$SCRATCH/out/guide-setup.log" 2>&1 || { cat "$SCRATCH/out/guide-setup.log" >&2; die "the install guide's database set-up failed"; }
    [ "$(as_postgres "$bin/psql" -X -At -d orivex -c "select r.rolsuper || ' ' || (d.datdba = r.oid) from pg_roles r, pg_database d where r.rolname = '$SIM_ACCOUNT' and d.datname = 'orivex'")" = "false true" ] ||
        die "$SIM_ACCOUNT is a superuser or does not own the database"

    # Over TLS, the per-person role and the shared one get in; without TLS, or as a role that
    # is not a member of orivex_desktop, nobody does.
    connect() { PGPASSWORD="$2" "$bin/psql" -X -At "host=127.0.0.1 port=$port dbname=orivex user=$1 sslmode=$3" \
        -c "select current_user || ' ' || ssl from pg_stat_ssl where pid = pg_backend_pid()" 2>&1; }
    local seen role
    for role in alice:alice-check orivex_desktop:desktop-check; do
        seen="$(connect "${role%%:*}" "${role#*:}" require || true)"
        [ "$seen" = "${role%%:*} true" ] || die "the guide's pg_hba.conf lines did not let ${role%%:*} in over TLS: $seen"
        seen="$(connect "${role%%:*}" "${role#*:}" disable || true)"
        grep -q 'no pg_hba.conf entry' <<<"$seen" || die "${role%%:*} got in without TLS: $seen"
    done
    seen="$(connect carol carol-check require || true)"
    grep -q 'no pg_hba.conf entry' <<<"$seen" || die "carol, no member of orivex_desktop, got in: $seen"
    ok "the guide's set-up: $SIM_ACCOUNT owns the database and is no superuser; its pg_hba.conf line ($(tr -s ' ' <<<"$hba")) lets alice (a member of orivex_desktop) and orivex_desktop in over TLS only, and carol not at all"

    # The service's command, on a port of the check's choosing.
    local command conninfo dir="$SCRATCH/sim" pid code="" list=""
    command="$(sed -n 's/^ExecStart=//p' "$SIM_UNIT")"
    conninfo="$(sed -n 's/^Environment="PRACTICE_SIM_DB=\(.*\)"$/\1/p' "$SIM_UNIT")"
    [ -n "$command" ] && [ -n "$conninfo" ] || die "$SIM_UNIT has no ExecStart or PRACTICE_SIM_DB"
    local -a words argv=()
    local word port_follows=""
    read -ra words <<<"$command"
    for word in "${words[@]}"; do
        if [ -n "$port_follows" ]; then
            argv+=(0 --port-file "$dir/port")
            port_follows=""
            continue
        fi
        case "$word" in
            '${PRACTICE_SIM_DB}') argv+=("$conninfo") ;;
            --port) argv+=(--port) && port_follows=1 ;;
            *) argv+=("$word") ;;
        esac
    done
    mkdir -p "$dir"
    chown "$SIM_ACCOUNT:" "$dir"
    # As systemd makes the StateDirectory.
    install -d -o "$SIM_ACCOUNT" -g "$SIM_ACCOUNT" -m 0750 /var/lib/orivex-practice-sim
    # With the environment and umask systemd gives the service, and the check's cluster.
    runuser -u "$SIM_ACCOUNT" -- sh -c 'umask 077 && exec "$@"' sh env -i PATH=/usr/bin:/bin HOME=/nonexistent \
        USER="$SIM_ACCOUNT" LOGNAME="$SIM_ACCOUNT" PGHOST="$pg" PGPORT="$port" "${argv[@]}" \
        >"$SCRATCH/out/practice-sim.out" 2>&1 &
    pid=$!
    wait_for 100 test -s "$dir/port" || true
    if [ -s "$dir/port" ]; then
        code="$(curl -s -o "$dir/card.html" -w '%{http_code}' --max-time 10 "http://127.0.0.1:$(cat "$dir/port")/orivex_docs/store/1001/apptcard.html" || true)"
        list="$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 "http://127.0.0.1:$(cat "$dir/port")/orivex_docs/mailing_images/img_20261101_ab12/imglist.txt" || true)"
    fi
    end_process "$pid"
    [ "$code" = 200 ] || { cat "$SCRATCH/out/practice-sim.out" >&2; die "the installed practice-sim ($SIM_ACCOUNT, ${argv[*]}) answered '$code' for a card page"; }
    [ "$list" = 200 ] || { cat "$SCRATCH/out/practice-sim.out" >&2; die "the installed practice-sim answered '$list' for the seeded image folder's imglist.txt"; }
    ok "practice-sim from its package, as $SIM_ACCOUNT with its service's command (${argv[*]}), served patient 1001's card from the guide's database without a password, and its image list"
    stop_guide_cluster
}

# The check's own cluster ends with the check, whatever happened.
GUIDE_PG_DATA=""
stop_guide_cluster() {
    [ -n "$GUIDE_PG_DATA" ] || return 0
    runuser -u postgres -- "${ORIVEX_PG_BIN:-/usr/lib/postgresql/15/bin}/pg_ctl" -D "$GUIDE_PG_DATA" -m fast -w stop \
        >/dev/null 2>&1 || true
    GUIDE_PG_DATA=""
}

# Removing the stand-in masks its service (so the link that enabled it starts nothing at the
# next boot); purging both packages leaves neither programs, nor the shared log folder, nor the
# service's links and data folder.
purge_packages() {
    DEBIAN_FRONTEND=noninteractive dpkg --remove orivex-practice-sim >"$SCRATCH/out/dpkg-remove.log" 2>&1 || {
        cat "$SCRATCH/out/dpkg-remove.log" >&2
        die "dpkg --remove orivex-practice-sim failed"
    }
    [ "$(readlink /etc/systemd/system/orivex-practice-sim.service)" = /dev/null ] ||
        die "removing orivex-practice-sim did not mask its service"
    DEBIAN_FRONTEND=noninteractive dpkg --purge orivex-suite orivex-practice-sim >"$SCRATCH/out/dpkg-purge.log" 2>&1 || {
        cat "$SCRATCH/out/dpkg-purge.log" >&2
        die "dpkg --purge failed"
    }
    local left
    for left in "$PRIVATE" /var/lib/orivex /usr/bin/ovAdmin /usr/share/orivex /usr/share/orivex-practice-sim /etc/orivex \
        "$SIM_WANTS" /etc/systemd/system/orivex-practice-sim.service /var/lib/orivex-practice-sim; do
        [ ! -e "$left" ] && [ ! -L "$left" ] || die "$left is still there after the purge"
    done
    ok "removing the stand-in masked its service; dpkg --purge removed both packages, the programs, the shared log folder, the service's links and its data folder"
}

inside() {
    local dir="$1"
    SCRATCH="$2"
    trap stop_guide_cluster EXIT
    throwaway_root
    make_user alice
    make_user bob
    make_user carol
    install_packages "$dir"
    check_layout
    check_practice_sim_service
    check_shared_folder
    check_campaigns_without_settings
    check_images_and_shared_log
    check_campaigns_modules
    check_print_from_installed_layout
    check_clipboard_holder
    check_window_classes
    check_stand_in_as_guided
    purge_packages
}

if [ "${1:-}" = "--inside" ]; then
    inside "$2" "$3"
    exit 0
fi

[ $# -eq 1 ] || { echo "usage: $0 PACKAGE_DIR" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || die "run as root: the packages are installed with dpkg (into a throw-away root)"
PACKAGE_DIR="$(cd "$1" && pwd)"
compgen -G "$PACKAGE_DIR/*.deb" >/dev/null || die "no packages in $PACKAGE_DIR (./dev package)"
started=$SECONDS
check_files "$PACKAGE_DIR"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/orivex-package-check-XXXXXX")"
trap 'rmdir "$scratch"' EXIT
unshare --mount --propagation private bash "$SELF" --inside "$PACKAGE_DIR" "$scratch"
log "all checks passed in $((SECONDS - started)) s"
