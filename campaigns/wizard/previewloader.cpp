/*
 * Builds the preview widget. A factory that tests install is used first; otherwise the ovpreview
 * module is loaded, and its widget is kept only if it implements PreviewView.
 */
#include "campaigns/wizard/previewview.h"

#include "platform/error.h"
#include "platform/module.h"

#include <QWidget>

namespace campaigns {

namespace {

// This is a function-local static, so it exists at first use. It starts empty, and an empty
// factory tests false.
PreviewViewFactory& factoryOverride() {
    static PreviewViewFactory factory;
    return factory;
}

} // namespace

QWidget* createPreviewView(QWidget* parent) {
    if (const PreviewViewFactory& factory = factoryOverride())
        return factory(parent);
    QWidget* view =
        platform::createModuleWidget(QStringLiteral("ovpreview"), "ORIVEX_PREVIEW_MODULE",
                                     kCreatePreviewViewSymbol, QStringLiteral("the preview"), parent);
    // A widget of the wrong kind is deleted before the throw, so the caller never owns it.
    if (!qobject_cast<PreviewView*>(view)) {
        delete view;
        throw platform::Error(QStringLiteral("Cannot load the preview: ovpreview is not a preview module"));
    }
    return view;
}

void setPreviewViewFactory(PreviewViewFactory factory) {
    factoryOverride() = std::move(factory);
}

} // namespace campaigns
