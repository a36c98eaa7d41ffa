#include "ui/mainform.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Orivex Client Tools"));
    clienttools::TForm1 form(QApplication::arguments());
    form.show();
    return QApplication::exec();
}
