/*
 * Builds the main form and runs the Qt event loop. The application object is made first, then the
 * form's start-up runs inside platform::guard, and only a form whose FormCreate returned true is
 * shown and handed back. A failed start-up yields exit code 1.
 */
#include "udatracker/app/startup.h"

#include "platform/guard.h"
#include "platform/processend.h"
#include "platform/session.h"
#include "udatracker/app/mainform.h"

#include <QApplication>

namespace udatracker {

std::unique_ptr<TForm1> startUdaTracker() {
    auto form = std::make_unique<TForm1>();
    bool started = false;
    // A refused connection or an unreadable setting is shown by the guard; there is no retry.
    platform::guard([&] { started = form->FormCreate(); });
    // On failure an exit with code 1 is asked for only when processEnd() does not already report
    // an end, and the caller gets null.
    if (!started) {
        if (!platform::processEnd().ended())
            platform::processEnd().exit(1);
        return nullptr;
    }
    return form;
}

int runUdaTracker(int& argc, char** argv) {
    const auto app = platform::makeApplication(
        argc, argv, {QStringLiteral("ovUDATracker"), kApplicationTitle, QStringLiteral("orivex-udatracker")},
        platform::DisplayPreference::Wayland);
    if (!app)
        return 1;
    const auto form = startUdaTracker();
    if (!form)
        return 1;
    form->show();
    return QApplication::exec();
}

} // namespace udatracker
