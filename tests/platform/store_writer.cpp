// store_writer FILE PREFIX COUNT: writes PREFIX0..PREFIX<COUNT-1> into key "Software\Orivex", one
// value a write, and prints the longest single write in milliseconds.
#include "platform/userstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 2;
    auto store = platform::makeJsonFileStore(args.at(1));
    const int count = args.at(3).toInt();
    qint64 longest = 0;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        store->writeString(QStringLiteral("Software\\Orivex"), args.at(2) + QString::number(i),
                           QString::number(i));
        longest = std::max(longest, timer.elapsed());
    }
    std::printf("%lld\n", static_cast<long long>(longest));
    return 0;
}
