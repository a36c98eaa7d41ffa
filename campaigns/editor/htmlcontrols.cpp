/*
 * Loads the HTML editor module on first need and asks its exported factory functions for editor
 * and viewer widgets. createHtmlEditor and createHtmlViewer go through createControl, which checks
 * that the widget implements the expected interface. createControl in turn calls createFromModule,
 * which loads the library and resolves the factory symbol. Every failure is thrown as
 * platform::Error.
 */
#include "campaigns/editor/htmlcontrols.h"

#include "platform/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

namespace campaigns {

namespace {

const QString kModuleName = QStringLiteral("ovhtmleditor");

// ORIVEX_HTML_EDITOR_MODULE names the module where it is not beside the program (tests).
QString modulePath() {
    // A non-empty variable wins over the program's directory.
    const QString configured = qEnvironmentVariable("ORIVEX_HTML_EDITOR_MODULE");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).filePath(kModuleName);
}

QWidget* createFromModule(const char* symbol, QWidget* parent) {
    // Loaded once and kept for the life of the process, as the controls it makes need it.
    static QLibrary library;
    // A failed load leaves the library unloaded, so a later call tries again with the path read
    // anew.
    if (!library.isLoaded()) {
        library.setFileName(modulePath());
        if (!library.load())
            throw platform::Error(QStringLiteral("Cannot load the HTML editor: %1. Reinstall the Campaign "
                                                 "Manager so that %2 lies beside the program.")
                                      .arg(library.errorString(), kModuleName));
    }
    const auto create = reinterpret_cast<CreateHtmlControlFunction>(library.resolve(symbol));
    // A missing symbol and a factory that returns nullptr end in the same error.
    QWidget* control = create ? create(parent) : nullptr;
    if (!control)
        throw platform::Error(QStringLiteral("Cannot load the HTML editor: %1 is not the HTML editor module")
                                  .arg(library.fileName()));
    return control;
}

} // namespace

namespace {

// A control from the module that must implement the interface I.
template <class I> QWidget* createControl(const char* symbol, QWidget* parent, const char* what) {
    QWidget* widget = createFromModule(symbol, parent);
    if (!qobject_cast<I*>(widget)) {
        // The caller never receives this widget, so it is freed before throwing.
        delete widget;
        throw platform::Error(QStringLiteral("Cannot load the HTML editor: the module made no %1")
                                  .arg(QString::fromLatin1(what)));
    }
    return widget;
}

} // namespace

QWidget* createHtmlEditor(QWidget* parent) {
    return createControl<HtmlEditorControl>(kCreateHtmlEditorSymbol, parent, "editor");
}

QWidget* createHtmlViewer(QWidget* parent) {
    return createControl<HtmlViewerControl>(kCreateHtmlViewerSymbol, parent, "viewer");
}

// Gives nullptr for a null widget or one that does not implement the editor interface.
HtmlEditorControl* htmlEditorOf(QWidget* widget) {
    return qobject_cast<HtmlEditorControl*>(widget);
}

HtmlViewerControl* htmlViewerOf(QWidget* widget) {
    return qobject_cast<HtmlViewerControl*>(widget);
}

} // namespace campaigns
