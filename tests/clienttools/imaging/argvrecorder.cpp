// Stands in for an imaging program: appends the arguments it was started with, as one JSON
// line {"program": argv[0], "arguments": [...]}, to the file named by ORIVEX_RECORDER_LOG.
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

int main(int argc, char** argv) {
    const QByteArray logPath = qgetenv("ORIVEX_RECORDER_LOG");
    if (logPath.isEmpty())
        return 2;
    QJsonArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QJsonObject record{{QStringLiteral("program"), QString::fromLocal8Bit(argv[0])},
                             {QStringLiteral("arguments"), arguments}};
    QFile file(QString::fromLocal8Bit(logPath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    // One write per record, so that programs started at once never mix their lines.
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
    return 0;
}
