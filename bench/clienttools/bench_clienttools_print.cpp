// Times a receipt print run of Client Tools, from the process start to the job being queued
// in CUPS (its file in the private daemon's job folder), against a bare program that renders
// the same page with QWebEnginePage::printToPdf and queues it with cupsPrintFile, measured the
// same way in the same run (median of a few rounds each, alternating). Prints both and their
// ratio (aim: at most 1.3). Needs the private CUPS and the stand-in web server (./dev bench).
#include "timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 3;
constexpr int kLimitMs = 60000;

// Milliseconds from the start of the program to a new job file of the printer; the program
// is then asked to end. Negative when no job came.
double timeToJob(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                 const QDir& jobs, const QString& printer) {
    const QStringList before = jobs.entryList({printer + QStringLiteral("-*.job")}, QDir::Files);
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    double elapsed = -1;
    while (timer.elapsed() < kLimitMs) {
        if (jobs.entryList({printer + QStringLiteral("-*.job")}, QDir::Files).size() > before.size()) {
            elapsed = bench::elapsedMs(timer);
            break;
        }
        if (process.state() == QProcess::NotRunning && process.exitCode() != 0)
            break;
        QThread::msleep(2);
    }
    process.terminate();
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished(5000);
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString jobFolder = qEnvironmentVariable("ORIVEX_CUPS_JOBS");
    const QString server = qEnvironmentVariable("ORIVEX_WEB_ADDRESS");
    if (jobFolder.isEmpty() || server.isEmpty() || qEnvironmentVariable("CUPS_SERVER").isEmpty()) {
        std::fprintf(stderr,
                     "needs the private CUPS and the stand-in web server (./dev bench starts them)\n");
        return 1;
    }
    QTemporaryDir dir;
    QFile store(dir.filePath(QStringLiteral("registry.json")));
    QFile action(dir.filePath(QStringLiteral("action.ini")));
    if (!store.open(QIODevice::WriteOnly) || !action.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write the run's files\n");
        return 1;
    }
    store.write(R"({"Software\\Orivex": {"receipt_printer": "Receipts", "receipt_type": "Normal"}})");
    store.close();
    action.write("[settings]\r\naction=print\r\ntype=receipt\r\npatient_id=1001\r\n");
    action.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("ORIVEX_REGISTRY"), store.fileName());
    env.insert(QStringLiteral("ORIVEX_COMMON_DOCUMENTS"), dir.path());
    env.insert(QStringLiteral("ORIVEX_DIALOG_LOG"), dir.filePath(QStringLiteral("dialogs.log")));
    const QDir jobs(jobFolder);
    const QString page =
        QStringLiteral("http://") + server + QStringLiteral("/orivex_docs/store/1001/receipt.html");

    std::vector<double> run;
    std::vector<double> baseline;
    for (int round = 0; round <= kRounds; ++round) {
        const double a = timeToJob(QStringLiteral(OVCLIENTTOOLS_EXE),
                                   {QStringLiteral("-s"), server, QStringLiteral("-x"), action.fileName()},
                                   env, jobs, QStringLiteral("Receipts"));
        const double b = timeToJob(QStringLiteral(PRINT_BASELINE_EXE), {page, QStringLiteral("Receipts")},
                                   env, jobs, QStringLiteral("Receipts"));
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a run queued no job (print run %.0f ms, baseline %.0f ms)\n", a, b);
            return 1;
        }
        if (round == 0)
            continue; // warms the file cache for both
        run.push_back(a);
        baseline.push_back(b);
    }
    const bool messageShown = QFile::exists(dir.filePath(QStringLiteral("dialogs.log")));
    std::printf("receipt print run, start to job queued: %.1f ms (median of %d)\n", bench::median(run),
                kRounds);
    std::printf("bare printToPdf + cupsPrintFile of the same page: %.1f ms\n", bench::median(baseline));
    if (messageShown)
        std::printf("note: the print run showed a message, so it did not take the usual path\n");
    std::printf("ratio: %.2f (aim: at most 1.3)\n", bench::median(run) / bench::median(baseline));
    bench::result("Client Tools: receipt print run", bench::median(run), bench::median(baseline));
    return 0;
}
