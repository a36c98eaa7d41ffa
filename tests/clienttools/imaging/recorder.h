/*
 * Reads back the argument recorder's log, one JSON object per line with a program string and an
 * arguments array, as one RecordedStart per non-empty line in file order; a log that cannot be
 * opened gives no starts.
 */
#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

// What the argument recorder wrote: one record per start.
struct RecordedStart {
    QString program;
    QStringList arguments;
};

inline std::vector<RecordedStart> readRecorderLog(const QString& path) {
    std::vector<RecordedStart> starts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return starts;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A line that is not JSON still adds a start, with an empty program and no arguments.
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        QStringList arguments;
        for (const QJsonValue& value : record.value(QStringLiteral("arguments")).toArray())
            arguments.append(value.toString());
        starts.push_back({record.value(QStringLiteral("program")).toString(), arguments});
    }
    return starts;
}
