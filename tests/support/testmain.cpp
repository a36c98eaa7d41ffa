// The gtest main of every test program. Each test case runs in its own process (ctest
// discovers them one by one), so giving the process a fresh home isolates every case:
// the per-user store, the Documents folder and the common documents folder start empty.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#ifdef ORIVEX_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer, libraries loaded at run time (SANE's backends) stay loaded until the
// end: the leak check runs at exit, after they would have been unloaded, and could then neither
// name nor suppress what they keep (tools/lsan-suppressions.txt).
extern "C" int dlclose(void*) {
    return 0;
}
#endif

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/orivex-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QByteArray root = home.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    const auto under = [&root](const char* sub) { return QByteArray(root + sub); };
    setenv("XDG_CONFIG_HOME", under("/.config").constData(), 1);
    setenv("XDG_DATA_HOME", under("/.local/share").constData(), 1);
    setenv("XDG_STATE_HOME", under("/.local/state").constData(), 1);
    setenv("XDG_RUNTIME_DIR", under("/run").constData(), 1);
    setenv("ORIVEX_COMMON_DOCUMENTS", under("/common-documents").constData(), 1);
    unsetenv("ORIVEX_REGISTRY");
    unsetenv("ORIVEX_DIALOG_LOG");
    unsetenv("ORIVEX_DIALOG_ANSWERS");
    for (const char* sub : {"/.config", "/.local/share", "/run", "/common-documents", "/Documents"})
        QDir().mkpath(QString::fromUtf8(under(sub)));
    QFile::setPermissions(QString::fromUtf8(under("/run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Tests registered for the X display run on the one ./dev test starts, never on the user's.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
        const QByteArray display = qgetenv("ORIVEX_TEST_DISPLAY");
        if (display.isEmpty()) {
            fprintf(stderr, "This test runs on the X display ORIVEX_TEST_DISPLAY (Xvfb), which is not set: "
                            "run it with ./dev test, which starts Xvfb.\n");
            return 1;
        }
        setenv("DISPLAY", display.constData(), 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    // The web engine refuses to run as root with its sandbox, and test machines have no GPU.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);

#ifdef ORIVEX_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
