// Times an images run of Client Tools with one enabled system, from start to process exit,
// against a minimal Qt Widgets program that creates its application and exits, both in the
// same run and on the offscreen platform; prints both medians and their ratio (aim: at most
// 1.5), and whether such a run loads the browser engine or the print system (it should load
// neither). It reports; it does not judge.
#include "timing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 41;

// Milliseconds from start to exit; negative when the program failed.
double timeRun(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return bench::elapsedMs(timer);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main() {
    QTemporaryDir dir;
    const QString started = QStandardPaths::findExecutable(QStringLiteral("true"));
    const QString store = dir.filePath(QStringLiteral("registry.json"));
    const QString action = dir.filePath(QStringLiteral("action.ini"));
    if (!writeFile(store, R"({"Software\\Orivex": {"acteon_enabled": "True", "acteon_program": ")" +
                              started.toUtf8() + "\"}}") ||
        !writeFile(action,
                   "[settings]\r\naction=images\r\npatient_id=77\r\nforenames=John\r\nsurname=Smith\r\n"
                   "dob=19800617\r\ngender=M\r\n")) {
        std::fprintf(stderr, "cannot write the run's files\n");
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ORIVEX_REGISTRY"), store);
    env.insert(QStringLiteral("ORIVEX_COMMON_DOCUMENTS"), dir.path());
    env.insert(QStringLiteral("ORIVEX_DIALOG_LOG"), dir.filePath(QStringLiteral("dialogs.log")));
    const QString clientTools = QStringLiteral(OVCLIENTTOOLS_EXE);
    const QStringList arguments{QStringLiteral("-x"), action};

    // Warm the file cache for both programs before measuring.
    timeRun(clientTools, arguments, env);
    timeRun(QStringLiteral(MINIMAL_APP_EXE), {}, env);
    std::vector<double> imaging;
    std::vector<double> baseline;
    for (int round = 0; round < kRounds; ++round) {
        const double a = timeRun(clientTools, arguments, env);
        const double b = timeRun(QStringLiteral(MINIMAL_APP_EXE), {}, env);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        imaging.push_back(a);
        baseline.push_back(b);
    }
    const bool messageShown = QFile::exists(dir.filePath(QStringLiteral("dialogs.log")));

    // The dynamic loader names every library it loads; the engine and CUPS should not be among them.
    QProcess traced;
    QProcessEnvironment tracedEnv = env;
    tracedEnv.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    traced.setProcessEnvironment(tracedEnv);
    traced.start(clientTools, arguments);
    traced.waitForFinished(30000);
    const QByteArray loaded = traced.readAllStandardError();
    const bool engineLoaded = loaded.contains("WebEngine");
    const bool cupsLoaded = loaded.contains("libcups");

    const double ratio = bench::median(imaging) / bench::median(baseline);
    std::printf("images run, one system: %.1f ms (median of %d)\n", bench::median(imaging), kRounds);
    std::printf("minimal Qt Widgets program: %.1f ms\n", bench::median(baseline));
    std::printf("browser engine loaded: %s\n", engineLoaded ? "yes" : "no");
    std::printf("print system (libcups) loaded: %s\n", cupsLoaded ? "yes" : "no");
    if (messageShown)
        std::printf("note: the images run showed a message, so it did not take the usual path\n");
    std::printf("ratio: %.2f (aim: at most 1.5)\n", ratio);
    bench::result("Client Tools: images run", bench::median(imaging), bench::median(baseline));
    return 0;
}
