// The document editor's two costs, each against a baseline measured in the same run:
// 1. a stored document of 1 MB of HTML opened into the editor until it is editable, against
//    a plain QWebEngineView::setHtml of the same HTML until it has loaded (aim: at most 1.3);
// 2. the Campaign Manager's start-up to its first painted window with the editor built in,
//    against the same start-up without it (aim: at most 1.1). Needs the PostgreSQL service
//    (ORIVEX_PG_PORT, PGPASSWORD) for the second.
#include "campaigns/editor/documentrules.h"
#include "campaigns/editor/htmlcontrols.h"

#include "scratchdatabase.h"
#include "timing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The medians are taken over these round counts, and kTimeoutMs bounds every wait on a view, so a
// view that never signals fails the measurement after two minutes instead of hanging the run.
constexpr int kOpenRounds = 3;
constexpr int kStartRounds = 11;
constexpr int kTimeoutMs = 120000;

// A newsletter-like document of about 1 MB: sections of tables, paragraphs and merge fields.
QString largeDocument() {
    QString body;
    // Sections are appended until the body reaches 1,000,000 UTF-16 code units. The last section
    // overshoots, so the document is slightly over that size. Item numbers start at 0, which gives
    // the "News item 0" that the check after the rounds looks for.
    for (int i = 0; body.size() < 1'000'000; ++i)
        body +=
            campaigns::sectionHtml(campaigns::SectionBlock::Half) +
            QStringLiteral("<h2>News item %1</h2><p>Dear ~patient_forename~, this is paragraph %1 of our "
                           "practice newsletter, with <b>bold</b>, <i>italic</i> and <span style=\"color: "
                           "#800000;\">coloured</span> words about hygiene visits and check-ups.</p>")
                .arg(i);
    return QStringLiteral("<html><head><title>Large</title></head><body>") + body +
           QStringLiteral("</body></html>");
}

bool measureOpening(double& editorMs, double& baselineMs) {
    const QString html = largeDocument();
    // Only the stored form is kept for the editor. Each round decodes it inside the timed span, so
    // decoding counts against the editor, while the baseline gets the raw HTML.
    const QString stored = campaigns::encodeStoredDocument(html, campaigns::kNoImagesFolder);
    std::printf("document: %lld characters of HTML, %lld stored\n", static_cast<long long>(html.size()),
                static_cast<long long>(stored.size()));

    // Both views get the same 1024 by 650 size, so each lays out and paints the same viewport.
    QWidget editorWindow;
    editorWindow.resize(1024, 650);
    QWidget* editorWidget = campaigns::createHtmlEditor(&editorWindow);
    editorWidget->resize(1024, 650);
    campaigns::HtmlEditorControl& editor = *campaigns::htmlEditorOf(editorWidget);
    // This flag is set by the editor's ready handler and cleared before each timed round, so a
    // wait can only end on the newly opened document.
    bool ready = false;
    editor.setReadyHandler([&ready] { ready = true; });
    editorWindow.show();

    QWebEngineView plain;
    plain.resize(1024, 650);
    bool loaded = false;
    // The success flag of loadFinished is ignored: any finished load, failed or not, stops the
    // baseline's clock.
    QObject::connect(&plain, &QWebEngineView::loadFinished, &plain, [&loaded](bool) { loaded = true; });
    plain.show();

    // Both views load a small page first, so that the engine's start is in neither time.
    editor.setHtml(QStringLiteral("<p>warm</p>"));
    plain.setHtml(QStringLiteral("<p>warm</p>"));
    // qWaitFor runs the event loop until both small pages have signalled, or gives up at the
    // timeout.
    if (!QTest::qWaitFor([&] { return ready && loaded; }, kTimeoutMs)) {
        std::fprintf(stderr, "the views did not come up\n");
        return false;
    }
    std::vector<double> editorTimes, baselineTimes;
    for (int round = 0; round < kOpenRounds; ++round) {
        QElapsedTimer timer;
        // The flag is cleared before the timer starts, so a late signal from the previous round
        // cannot end this one early.
        ready = false;
        timer.start();
        editor.setHtml(campaigns::decodeStoredDocument(stored).html);
        if (!QTest::qWaitFor([&] { return ready; }, kTimeoutMs))
            return false;
        editorTimes.push_back(bench::elapsedMs(timer));

        loaded = false;
        timer.restart();
        plain.setHtml(html);
        if (!QTest::qWaitFor([&] { return loaded; }, kTimeoutMs))
            return false;
        baselineTimes.push_back(bench::elapsedMs(timer));
    }
    // After the last round the editor must still hold the generated text, so a ready signal for an
    // empty or wrong document cannot pass as a measurement.
    if (!editor.html().contains(QStringLiteral("News item 0"))) {
        std::fprintf(stderr, "the editor does not hold the document\n");
        return false;
    }
    editorMs = bench::median(editorTimes);
    baselineMs = bench::median(baselineTimes);
    return true;
}

// Milliseconds from start to exit of one probe run; negative when it failed.
double timeProbe(const QString& mode, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    // STARTUP_PROBE_EXE is set at build time. mode is "with" or "without" and is passed as the
    // probe's only argument.
    process.start(QStringLiteral(STARTUP_PROBE_EXE), {mode});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return bench::elapsedMs(timer);
}

bool measureStartUp(double& withMs, double& withoutMs) {
    if (!bench::hasPostgres("bench_editor"))
        return false;
    bench::ScratchDatabase db("bench_editor_start");
    if (!db.created())
        return false;
    // The database gets the schema, then practice 1 and 40 document_fields rows, field_1 to
    // field_40. Categories follow 1 + g % 3 as an array index: g=1 gives 'a', g=2 gives 's', g=3
    // gives 'p'.
    QFile schema(QStringLiteral(ORIVEX_SOURCE_DIR "/practice-sim/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly) || !bench::run(db.connection(), schema.readAll()) ||
        !bench::run(db.connection(),
                    "insert into practice (practice_id, practice_name) values (1, 'Riverside Dental');"
                    "insert into document_fields (field_code, field_cat) select 'field_' || g, "
                    "(array['p', 'a', 's'])[1 + g % 3] from generate_series(1, 40) g"))
        return false;
    // Each probe gets its own HOME holding Documents/orivex.ini, plus a run folder, readable and
    // writable only by its owner, used as XDG_RUNTIME_DIR.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile ini(home.filePath(QStringLiteral("Documents/orivex.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(
        QStringLiteral("[Server]\r\npgserver=%1\r\nwebserver=127.0.0.1:8282\r\npgport=%2\r\npgname=%3\r\n")
            .arg(qEnvironmentVariable("ORIVEX_PG_HOST", QStringLiteral("127.0.0.1")),
                 qEnvironmentVariable("ORIVEX_PG_PORT"), QString::fromLatin1(db.name()))
            .toUtf8());
    ini.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The probes write any shown message to this log, so after the rounds the file's mere
    // existence shows that some start-up left the usual path.
    env.insert(QStringLiteral("ORIVEX_DIALOG_LOG"), home.filePath(QStringLiteral("dialogs.log")));

    // These two unmeasured runs load both variants from disk once; their times are dropped.
    timeProbe(QStringLiteral("with"), env); // warms the file cache
    timeProbe(QStringLiteral("without"), env);
    std::vector<double> with, without;
    // Each round runs "with" then "without", so slow drift on the machine affects both series
    // alike.
    for (int round = 0; round < kStartRounds; ++round) {
        const double a = timeProbe(QStringLiteral("with"), env);
        const double b = timeProbe(QStringLiteral("without"), env);
        // One failed probe run abandons the whole start-up measurement rather than skewing a
        // median.
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a start-up run failed\n");
            return false;
        }
        with.push_back(a);
        without.push_back(b);
    }
    if (QFile::exists(home.filePath(QStringLiteral("dialogs.log"))))
        std::printf("note: a start-up showed a message, so it did not take the usual path\n");
    withMs = bench::median(with);
    withoutMs = bench::median(without);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The web engine runs without its sandbox and, unless the caller set its own flags, without
    // the GPU. The editor module path defaults to the build-time HTML_EDITOR_MODULE.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ORIVEX_HTML_EDITOR_MODULE"))
        qputenv("ORIVEX_HTML_EDITOR_MODULE", HTML_EDITOR_MODULE);
    QApplication app(argc, argv);
    int status = 0;
    double editorMs = 0, baselineMs = 0;
    // A failed opening measurement does not skip the start-up one; either failure makes the exit
    // status 1.
    if (measureOpening(editorMs, baselineMs)) {
        std::printf("open 1 MB stored document in the editor until editable: %.1f ms (median of %d)\n",
                    editorMs, kOpenRounds);
        std::printf("plain QWebEngineView::setHtml of the same HTML: %.1f ms\n", baselineMs);
        std::printf("ratio: %.2f (aim: at most 1.3)\n", editorMs / baselineMs);
        bench::result("Campaign Manager: open a 1 MB document in the editor", editorMs, baselineMs);
    } else {
        std::fprintf(stderr, "the opening measurement failed\n");
        status = 1;
    }
    double withMs = 0, withoutMs = 0;
    if (measureStartUp(withMs, withoutMs)) {
        std::printf("start-up to first painted window with the editor: %.1f ms (median of %d)\n", withMs,
                    kStartRounds);
        std::printf("the same start-up without the editor: %.1f ms\n", withoutMs);
        std::printf("ratio: %.2f (aim: at most 1.1)\n", withMs / withoutMs);
        bench::result("Campaign Manager: start-up with the editor", withMs, withoutMs);
    } else {
        std::fprintf(stderr, "the start-up measurement failed\n");
        status = 1;
    }
    return status;
}
