#!/usr/bin/env python3
"""A screen reader's view of the four programs: on the tests' X display, with a private
session bus and the desktop's accessibility bus (AT-SPI), one window of each program is
started and a client of the bus must find the names of some of its controls.

Usage: atspi_smoke.py OVClientTools ovAdmin ovUDATracker ovScanner (the programs' paths).
Needs ORIVEX_TEST_DISPLAY (Xvfb) and the PostgreSQL service's ORIVEX_PG_* variables, as
./dev test provides them. Every wait is bounded; a missing package or bus fails with its name.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
START_SECONDS = 10   # a bus or a program coming up
WINDOW_SECONDS = 60  # all four windows appearing on the bus (the machine is shared)
CALL_MS = 5000       # one call of the bus client


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def need(variable, service):
    value = os.environ.get(variable, "")
    if not value:
        fail("%s is not set: the test needs %s (./dev test starts it)" % (variable, service))
    return value


def import_atspi():
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        return Atspi
    except (ImportError, ValueError) as error:
        fail("no AT-SPI client library (%s): install the Debian packages gir1.2-atspi-2.0 and "
             "python3-gi (tools/debian-packages.txt)" % error)


class Session:
    """A private session bus with the accessibility bus launched on it, and the programs."""

    def __init__(self, display, home):
        self.processes = []
        self.home = home
        self.env = dict(os.environ)
        self.env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        XDG_STATE_HOME=os.path.join(home, ".local/state"),
                        ORIVEX_COMMON_DOCUMENTS=os.path.join(home, "common-documents"),
                        ORIVEX_REGISTRY=os.path.join(home, "registry.json"),
                        ORIVEX_DIALOG_LOG=os.path.join(home, "dialogs.log"),
                        QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        QTWEBENGINE_DISABLE_SANDBOX="1", NO_AT_BRIDGE="0")
        for sub in ("run", ".config", ".local/share", ".local/state", "common-documents", "Documents"):
            os.makedirs(os.path.join(home, sub), exist_ok=True)
        os.chmod(os.path.join(home, "run"), 0o700)

    def start_buses(self):
        if not shutil.which("dbus-daemon"):
            fail("dbus-daemon is not installed (Debian package dbus)")
        if not os.access(LAUNCHER, os.X_OK):
            fail("%s is missing (Debian package at-spi2-core)" % LAUNCHER)
        read, write = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write],
                               pass_fds=(write,), env=self.env, stdout=subprocess.DEVNULL,
                               start_new_session=True)
        self.processes.append(bus)
        os.close(write)
        address = b""
        deadline = time.monotonic() + START_SECONDS
        while not address.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read, 4096)
            if not chunk:
                break
            address += chunk
        os.close(read)
        if not address.strip():
            fail("the private session bus (dbus-daemon) did not start within %ds" % START_SECONDS)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address.decode().strip()
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = self.env["DISPLAY"]
        # Its own process group holds the accessibility bus and the registry it starts.
        self.processes.append(subprocess.Popen([LAUNCHER, "--launch-immediately"], env=self.env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                               start_new_session=True))
        # The launcher answers on the session bus once the accessibility bus is up.
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            probe = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                    "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=self.env,
                                   capture_output=True, text=True, timeout=START_SECONDS)
            if probe.returncode == 0 and "unix:" in probe.stdout:
                return
            time.sleep(0.2)
        fail("the accessibility bus (at-spi-bus-launcher) did not answer within %ds" % START_SECONDS)

    def launch(self, program, arguments=()):
        log = open(os.path.join(self.home, os.path.basename(program) + ".log"), "wb")
        process = subprocess.Popen([program, *arguments], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=log, start_new_session=True)
        log.close()
        process.log = log.name
        self.processes.append(process)
        return process

    def stop(self):
        # Each process started here leads a process group of its own: the group goes with it.
        for process in reversed(self.processes):
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(process.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    process.wait(timeout=3)
                    break
                except subprocess.TimeoutExpired:
                    continue


def names_of(Atspi, pid):
    """Every accessible name in the window of the application with that process id; a dialog
    (a window's or one shown inside a window) also as "dialog:" and its name."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        try:
            if app.get_process_id() != pid:
                continue
        except Exception:
            continue
        names, stack, seen = set(), [app], 0
        while stack and seen < 5000:
            node = stack.pop()
            seen += 1
            try:
                name = node.get_name()
                if name:
                    names.add(name)
                    if node.get_role() == Atspi.Role.DIALOG:
                        names.add("dialog:" + name)
                stack.extend(c for c in (node.get_child_at_index(k) for k in range(node.get_child_count())) if c)
            except Exception:
                continue  # a control that went away while being read
        return names
    return set()


def main():
    if len(sys.argv) != 5:
        fail("usage: atspi_smoke.py OVClientTools ovAdmin ovUDATracker ovScanner")
    clienttools, ovadmin, udatracker, ovscanner = sys.argv[1:]
    display = need("ORIVEX_TEST_DISPLAY", "the X server Xvfb (tools/services/40-xvfb.sh)")
    port = need("ORIVEX_PG_PORT", "PostgreSQL (tools/services/10-postgres.sh)")
    database = os.environ.get("ORIVEX_PG_DATABASE", "orivex")
    Atspi = import_atspi()

    home = tempfile.mkdtemp(prefix="orivex-atspi-")
    session = Session(display, home)
    try:
        session.start_buses()
        documents = os.path.join(home, "Documents")
        with open(os.path.join(documents, "ovAdmin.ini"), "w") as ini:
            ini.write("[Config]\r\npgserver=127.0.0.1\r\npgport=%s\r\npgname=%s\r\n" % (port, database))
        with open(os.path.join(documents, "orivex.ini"), "w") as ini:
            ini.write("[Server]\r\npgserver=127.0.0.1\r\nwebserver=127.0.0.1:9\r\npgport=%s\r\npgname=%s\r\n"
                      % (port, database))

        # Per program: the window it shows and names a screen reader must find in it (a button's
        # caption, a named input, the window's title).
        runs = [
            ("OVClientTools", session.launch(clienttools),
             {"Orivex Client Tools", "DONE", "Default printer", "Appt type:"}),
            # The stand-in's two practices: the practice choice opens over the window, a dialog.
            ("ovAdmin", session.launch(ovadmin),
             {"Campaign Manager for Orivex", "New Campaign",
              "dialog:Choose which practice you are sending for..."}),
            ("ovUDATracker", session.launch(udatracker),
             {"UDA Tracker for Orivex", "Contract:", "Statement text", "UDA chart", "Figures"}),
            ("ovScanner", session.launch(ovscanner, ["127.0.0.1:9", "1001", "http"]),
             {"Orivex Scanner v2.5", "Scan", "Filename:"}),
        ]

        if Atspi.init() not in (0, 1):  # 1: already initialised
            fail("the AT-SPI client could not connect to the accessibility bus")
        Atspi.set_timeout(CALL_MS, CALL_MS)
        failures = []
        deadline = time.monotonic() + WINDOW_SECONDS  # the programs start side by side
        for name, process, expected in runs:
            found = set()
            while True:
                if process.poll() is not None:
                    break
                found = names_of(Atspi, process.pid)
                if expected <= found or time.monotonic() > deadline:
                    break
                time.sleep(0.5)
            missing = sorted(expected - found)
            if process.poll() is not None:
                failures.append("%s ended (exit code %s) before its window showed on the bus: %s"
                                % (name, process.returncode, open(process.log, errors="replace").read()[-800:]))
            elif missing:
                failures.append("%s: the bus client did not find %s within %ds; it found: %s"
                                % (name, ", ".join(missing), WINDOW_SECONDS, ", ".join(sorted(found)[:60])))
            else:
                print("%s: %s" % (name, ", ".join(sorted(expected))))
        if failures:
            fail("\n".join(failures))
    finally:
        session.stop()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
