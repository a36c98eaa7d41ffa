// The preview module: the only code of the Campaign Manager's wizard that links the web engine.
#include "campaigns/wizard/previewview.h"

#include <QWebEngineProfile>
#include <QWebEngineView>

// The engine's own set-up of the OpenGL context it shares with Qt. Qt runs it by itself only
// when the engine is loaded before the application object exists; this module is loaded
// later, at the first preview, so it runs it before the first view (a second call does nothing).
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

namespace campaigns {

namespace {

class WebPreviewView final : public QWebEngineView, public PreviewView {
    Q_OBJECT
    Q_INTERFACES(campaigns::PreviewView)

public:
    explicit WebPreviewView(QWidget* parent) : QWebEngineView(parent) {
        setObjectName(QStringLiteral("WebBrowserPreview"));
        // Each preview is merged afresh from the current template and patient.
        page()->profile()->setHttpCacheType(QWebEngineProfile::NoCache);
        connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
            if (handler_)
                handler_();
        });
    }

    void navigate(const QUrl& url) override { load(url); }
    void setLoadFinishedHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    std::function<void()> handler_;
};

} // namespace

} // namespace campaigns

extern "C" Q_DECL_EXPORT QWidget* orivexCreatePreviewView(QWidget* parent) {
    QtWebEngineCore::initialize();
    return new campaigns::WebPreviewView(parent);
}

#include "previewmodule.moc"
