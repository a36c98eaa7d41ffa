/*
 * Prepares a temporary folder as the practice system would for an images action, launches the
 * built client tools executable against it, and afterwards reads back what the run left there.
 * start writes the settings store and the action file, points the program at them and at the log
 * files through environment variables, and waits for the process to start. recorderLog,
 * sidexisFolder and readFile all resolve paths inside the same temporary folder. TearDown kills a
 * process that is still running, so no child outlives the test.
 */
#include "programrun.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

void ClientToolsImagesRun::start(const QByteArray& settingsJson, const QProcessEnvironment& extra) {
    QFile store(dir.filePath(u"registry.json"_s));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    // The caller's JSON text is spliced in after the logging member, so it must be members with no
    // leading comma; for example "a": "1" gives {..., "logging_enabled": "True", "a": "1"}}.
    store.write(R"({"Software\\Orivex": {"logging_enabled": "True", )" + settingsJson + "}}");
    store.close();
    QFile action(dir.filePath(u"action.ini"_s));
    ASSERT_TRUE(action.open(QIODevice::WriteOnly));
    action.write("[settings]\r\naction=images\r\npatient_id=77\r\nforenames=John\r\nsurname=Smith\r\n"
                 "dob=19800617\r\ngender=M\r\n");
    action.close();
    QDir().mkpath(dir.filePath(u"common"_s));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ORIVEX_REGISTRY"_s, store.fileName());
    env.insert(u"ORIVEX_COMMON_DOCUMENTS"_s, dir.filePath(u"common"_s));
    env.insert(u"ORIVEX_DIALOG_LOG"_s, dir.filePath(u"dialogs.log"_s));
    env.insert(u"ORIVEX_RECORDER_LOG"_s, recorderLog());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // Inserted last, so the caller's variables replace any of the same name set above.
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(OVCLIENTTOOLS_EXE), {u"-x"_s, action.fileName()});
    ASSERT_TRUE(process.waitForStarted(10000));
}

QString ClientToolsImagesRun::recorderLog() const {
    return dir.filePath(u"recorder.log"_s);
}

QString ClientToolsImagesRun::sidexisFolder() {
    QDir().mkpath(dir.filePath(u"sidexis"_s));
    QFile::link(QStringLiteral(ARGVRECORDER_EXE), dir.filePath(u"sidexis/sidexis.exe"_s));
    return dir.filePath(u"sidexis/"_s);
}

QByteArray ClientToolsImagesRun::readFile(const QString& name) const {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ClientToolsImagesRun::TearDown() {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}
