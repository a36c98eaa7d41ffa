#pragma once

#include <QString>

class QWidget;

namespace platform {

// Makes a widget with a module of the program: a shared library loaded on first use and kept
// for the life of the process, so that what it links (the web engine) is loaded only by the
// runs that need it. The module is NAME beside the program, or the path the environment
// variable names (tests); its entry point `symbol` takes the parent and returns the widget.
// Throws Error "Cannot load WHAT: reason" when the module or its entry point is missing or
// makes no widget.
QWidget* createModuleWidget(const QString& moduleName, const char* pathVariable, const char* symbol,
                            const QString& what, QWidget* parent);

} // namespace platform
