/*
 * Runs the link-window fixture as a child process on the given X display, with its record file
 * inside a private temporary directory. The constructor reads the window ids the child prints
 * before "ready". records() reads back the lines the child appends to that file. The destructor
 * kills the child and waits for it to end.
 */
#include "linkwindowprocess.h"

#include <QFile>
#include <QTest>

LinkWindowProcess::LinkWindowProcess(const QString& display, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(LINKWINDOW_EXE),
                   QStringList{dir_.filePath(QStringLiteral("record"))} + arguments);
    QByteArray output;
    // Stops at the "ready" line, or when ten seconds pass with no new output; if the child cannot
    // start, the wait fails at once and started_ stays false.
    while (!output.contains("ready\n") && process_.waitForReadyRead(10000))
        output += process_.readAllStandardOutput();
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Only "window I 0xID" lines count; their third field, parsed as base 16, is the X id,
        // kept in the order the child printed them.
        if (parts.size() == 3 && parts.at(0) == "window")
            windows_.append(parts.at(2).toULong(nullptr, 16));
    }
    started_ = output.contains("ready\n");
}

LinkWindowProcess::~LinkWindowProcess() {
    process_.kill();
    process_.waitForFinished(5000);
}

QStringList LinkWindowProcess::records() const {
    QFile file(dir_.filePath(QStringLiteral("record")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList LinkWindowProcess::waitForRecords(int count) const {
    // The caller checks the count it gets back, which tells more than a timed-out flag.
    (void)QTest::qWaitFor([&] { return records().size() >= count; }, 10000);
    return records();
}
