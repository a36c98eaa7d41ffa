#include "tform1.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ovScanner"));
    scanner::TForm1 form(QApplication::arguments());
    form.show();
    return QApplication::exec();
}
