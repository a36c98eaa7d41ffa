// The preview module: the only code of the Campaign Manager's wizard that links the web engine.
#include "campaigns/wizard/previewview.h"

#include "platform/webcertificate.h"
#include "platform/webrequestguard.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

// The engine's own set-up of the OpenGL context it shares with Qt. Qt runs it by itself only
// when the engine is loaded before the application object exists; this module is loaded
// later, at the first preview, so it runs it before the first view (a second call does nothing).
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

namespace campaigns {

namespace {

// A merged template is data: the preview runs none of its script, fetches nothing from any
// host but the practice server (a merge code in an address would hand the patient's details to
// whoever the address names), and the page goes only where the wizard sends it (with the
// server's redirects on the way), never where a link, a form, a frame or a refresh in the
// document points.
class PreviewPage final : public QWebEnginePage {
    Q_OBJECT
public:
    explicit PreviewPage(QObject* parent) : QWebEnginePage(parent) {
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        platform::webengine::guardRequests(this);
        connect(this, &QWebEnginePage::loadFinished, this, [this] { loading_ = false; });
        // A certificate the engine does not trust goes to the suite's trust policy.
        connect(this, &QWebEnginePage::certificateError, this,
                [](QWebEngineCertificateError error) { platform::webengine::answerCertificateError(error); });
    }
    void expectLoad() { loading_ = true; }

protected:
    bool acceptNavigationRequest(const QUrl&, NavigationType type, bool isMainFrame) override {
        return isMainFrame && loading_ && (type == NavigationTypeTyped || type == NavigationTypeRedirect);
    }

private:
    bool loading_ = false;
};

class WebPreviewView final : public QWebEngineView, public PreviewView {
    Q_OBJECT
    Q_INTERFACES(campaigns::PreviewView)

public:
    explicit WebPreviewView(QWidget* parent) : QWebEngineView(parent), page_(new PreviewPage(this)) {
        setObjectName(QStringLiteral("WebBrowserPreview"));
        setPage(page_);
        // Each preview is merged afresh from the current template and patient.
        page()->profile()->setHttpCacheType(QWebEngineProfile::NoCache);
        connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
            if (handler_)
                handler_();
        });
    }

    void navigate(const QUrl& url) override {
        page_->expectLoad();
        load(url);
    }
    void setLoadFinishedHandler(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    PreviewPage* page_;
    std::function<void()> handler_;
};

} // namespace

} // namespace campaigns

ORIVEX_CERTIFICATE_JUDGE_ENTRY
ORIVEX_REQUEST_POLICY_ENTRY

extern "C" Q_DECL_EXPORT QWidget* orivexCreatePreviewView(QWidget* parent) {
    QtWebEngineCore::initialize();
    return new campaigns::WebPreviewView(parent);
}

#include "previewmodule.moc"
