// store_writer FILE PREFIX COUNT: writes PREFIX0..PREFIX<COUNT-1> into key "Software\Orivex".
#include "platform/userstore.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 2;
    auto store = platform::makeJsonFileStore(args.at(1));
    const int count = args.at(3).toInt();
    for (int i = 0; i < count; ++i)
        store->writeString(QStringLiteral("Software\\Orivex"), args.at(2) + QString::number(i),
                           QString::number(i));
    return 0;
}
