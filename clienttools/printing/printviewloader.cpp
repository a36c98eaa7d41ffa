#include "printing/printview.h"

#include "platform/error.h"
#include "platform/module.h"

#include <QWidget>

namespace clienttools {

namespace {

PrintViewFactory& factoryOverride() {
    static PrintViewFactory factory;
    return factory;
}

} // namespace

// ORIVEX_PRINT_VIEW_MODULE names the module where it is not beside the program (tests).
QWidget* createPrintView(QWidget* parent) {
    if (const PrintViewFactory& factory = factoryOverride())
        return factory(parent);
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

void setPrintViewFactory(PrintViewFactory factory) {
    factoryOverride() = std::move(factory);
}

} // namespace clienttools
