#include "tform1.h"

#include "platform/session.h"

#include <QApplication>

int main(int argc, char** argv) {
    const auto app = platform::makeApplication(
        argc, argv, {QStringLiteral("ovScanner"), QString(), QStringLiteral("orivex-scanner")},
        platform::DisplayPreference::Wayland);
    if (!app)
        return 1;
    scanner::TForm1 form(QApplication::arguments());
    form.show();
    form.warnWithoutPatient();
    return QApplication::exec();
}
