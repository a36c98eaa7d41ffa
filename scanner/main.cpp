#include "tform1.h"

#include "platform/session.h"
#include "platform/tlstrust.h"

#include <QApplication>

int main(int argc, char** argv) {
    const auto app = platform::makeApplication(
        argc, argv, {QStringLiteral("ovScanner"), QString(), QStringLiteral("orivex-scanner")},
        platform::DisplayPreference::Wayland);
    if (!app)
        return 1;
    // A person is at the window: an unknown server certificate may be asked about.
    platform::setTrustPromptsAllowed(true);
    scanner::TForm1 form(QApplication::arguments());
    form.show();
    form.warnWithoutPatient();
    return QApplication::exec();
}
