#include "printing/printview.h"

#include "platform/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

namespace clienttools {

namespace {

const QString kModuleName = QStringLiteral("ovprintview");

PrintViewFactory& factoryOverride() {
    static PrintViewFactory factory;
    return factory;
}

// ORIVEX_PRINT_VIEW_MODULE names the module where it is not beside the program (tests).
QString modulePath() {
    const QString configured = qEnvironmentVariable("ORIVEX_PRINT_VIEW_MODULE");
    if (!configured.isEmpty())
        return configured;
    return QDir(QCoreApplication::applicationDirPath()).filePath(kModuleName);
}

QWidget* loadFromModule(QWidget* parent) {
    // Loaded once and kept for the life of the process, as the view it makes needs it.
    static QLibrary library;
    if (!library.isLoaded()) {
        library.setFileName(modulePath());
        if (!library.load())
            throw platform::Error(
                QStringLiteral("Cannot load the print view: %1").arg(library.errorString()));
    }
    const auto create = reinterpret_cast<CreatePrintViewFunction>(library.resolve(kCreatePrintViewSymbol));
    QWidget* view = create ? create(parent) : nullptr;
    if (!view || !qobject_cast<PrintView*>(view))
        throw platform::Error(QStringLiteral("Cannot load the print view: %1 is not a print view module")
                                  .arg(library.fileName()));
    return view;
}

} // namespace

QWidget* createPrintView(QWidget* parent) {
    if (const PrintViewFactory& factory = factoryOverride())
        return factory(parent);
    return loadFromModule(parent);
}

void setPrintViewFactory(PrintViewFactory factory) {
    factoryOverride() = std::move(factory);
}

} // namespace clienttools
