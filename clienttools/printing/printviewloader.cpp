#include "printing/printview.h"

#include "platform/error.h"
#include "platform/module.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace clienttools {

namespace {

PrintViewFactory& factoryOverride() {
    static PrintViewFactory factory;
    return factory;
}

// The view preparePrintView made, until createPrintView hands it over.
QPointer<QWidget>& preparedView() {
    static QPointer<QWidget> view;
    return view;
}

// ORIVEX_PRINT_VIEW_MODULE names the module where it is not beside the program (tests).
QWidget* loadPrintView(QWidget* parent) {
    QWidget* view =
        platform::createModuleWidget(QStringLiteral("ovprintview"), "ORIVEX_PRINT_VIEW_MODULE",
                                     kCreatePrintViewSymbol, QStringLiteral("the print view"), parent);
    if (!qobject_cast<PrintView*>(view)) {
        delete view;
        throw platform::Error(
            QStringLiteral("Cannot load the print view: ovprintview is not a print view module"));
    }
    return view;
}

} // namespace

QWidget* createPrintView(QWidget* parent) {
    if (const PrintViewFactory& factory = factoryOverride())
        return factory(parent);
    if (QWidget* view = preparedView().data()) {
        preparedView().clear();
        view->setParent(parent);
        return view;
    }
    return loadPrintView(parent);
}

void preparePrintView() {
    if (factoryOverride() || preparedView())
        return;
    try {
        QWidget* view = loadPrintView(nullptr);
        preparedView() = view;
        // The window takes the view before the first event is handled; a run that shows no page
        // (its printer is not installed) lets it go then, while the engine is still up (a view
        // left to the application's end crashes the engine's shutdown).
        QTimer::singleShot(0, view, [] { delete preparedView().data(); });
        // An empty page starts the engine's page process, which the practice's page then uses.
        qobject_cast<PrintView*>(view)->navigate(QUrl(QStringLiteral("about:blank")));
    } catch (const platform::Error&) {
        // createPrintView tries again and says why.
    }
}

void setPrintViewFactory(PrintViewFactory factory) {
    factoryOverride() = std::move(factory);
}

} // namespace clienttools
