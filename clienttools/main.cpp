#include "ui/mainform.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Orivex Client Tools"));
    // The start-up runs before the window is built: a run that ends there never makes one.
    clienttools::TForm1 form(QApplication::arguments());
    form.show();
    return QApplication::exec();
}
