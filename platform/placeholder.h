#pragma once

#include <QString>

namespace platform {

// Runs a window that says plainly that this program is not built yet; returns the exit code.
int runNotBuiltYetWindow(int& argc, char** argv, const QString& caption);

} // namespace platform
