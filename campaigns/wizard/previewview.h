#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

class QWidget;

namespace campaigns {

// The web view that shows the wizard's merged previews. It lives in a module of its own,
// loaded at the first preview, so that the Campaign Manager starts without the web engine;
// the widget implements this interface and is reached with qobject_cast.
class PreviewView {
public:
    virtual ~PreviewView() = default;
    virtual void navigate(const QUrl& url) = 0;
    // Called when a page has finished loading, whatever the server answered.
    virtual void setLoadFinishedHandler(std::function<void()> handler) = 0;
};

// Makes the preview view as a child of parent; the default loads the module.
using PreviewViewFactory = std::function<QWidget*(QWidget* parent)>;
QWidget* createPreviewView(QWidget* parent);
// Tests put a view of their own in; an empty factory restores the module.
void setPreviewViewFactory(PreviewViewFactory factory);

inline constexpr char kCreatePreviewViewSymbol[] = "orivexCreatePreviewView";

} // namespace campaigns

#define OrivexPreviewView_iid "org.orivex.Campaigns.PreviewView/1"
Q_DECLARE_INTERFACE(campaigns::PreviewView, OrivexPreviewView_iid)
