#include "app/toolmodes.h"
#include "ui/mainform.h"

#include "platform/processend.h"
#include "platform/session.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The check and the dry run need no window and change nothing.
    if (const std::optional<int> status = clienttools::runToolMode(argc, argv))
        return *status;
    // Every argument as the process got it: QApplication takes out the options it knows
    // ("-style", "-platform", ...), and start-up must see them all, each in its place.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // The window class on X11 is the program's name; the desktop entry's StartupWMClass names it.
    // X11 first, also under Wayland (XWayland): the imaging programs it hands patients to run
    // under Wine as X clients, and share its clipboard and windows there.
    const auto app =
        platform::makeApplication(argc, argv,
                                  {QStringLiteral("OVClientTools"), QStringLiteral("Orivex Client Tools"),
                                   QStringLiteral("orivex-clienttools")},
                                  platform::DisplayPreference::X11);
    if (!app)
        return 1;
    // Position 0 is the program's own full path, however it was started (argv[0] may be
    // relative or a bare name found on PATH).
    if (!arguments.isEmpty())
        arguments[0] = QApplication::applicationFilePath();
    // The start-up runs before the window is built: a run that ends there never makes one.
    clienttools::TForm1 form(arguments);
    platform::onEndRequest(&form, [&form] { form.endOnRequest(); });
    form.show();
    return QApplication::exec();
}
