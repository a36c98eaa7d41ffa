// The print view module: the only code of Client Tools that links the web engine.
#include "printing/printview.h"

#include "platform/webcertificate.h"
#include "platform/webrequestguard.h"

#include <QHash>
#include <QWebEngineCertificateError>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

// The engine's own set-up of the OpenGL context it shares with Qt. Qt runs it by itself only
// when the engine is loaded before the application object exists; this module is loaded
// later, on the first print, so it runs it before the first view (a second call does nothing).
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

namespace clienttools {

namespace {

class WebPrintView final : public QWebEngineView, public PrintView {
    Q_OBJECT
    Q_INTERFACES(clienttools::PrintView)

public:
    explicit WebPrintView(QWidget* parent) : QWebEngineView(parent) {
        setObjectName(QStringLiteral("WebBrowser1"));
        // Nothing is kept in a cache: the card is fetched afresh each time. The module serves
        // this view only, so the process-wide profile may be set so.
        page()->profile()->setHttpCacheType(QWebEngineProfile::NoCache);
        // The page is all the practice server is asked for: no icon of the site.
        settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        settings()->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
        // The card comes from the practice server and so does everything it shows.
        platform::webengine::guardRequests(page());
        // The suite's trust policy decides; the refusal says why, for the print's message.
        connect(page(), &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
            const QString refusal = platform::webengine::answerCertificateError(error);
            if (!refusal.isEmpty())
                refusals_.insert(error.url().host() + u':' + QString::number(error.url().port(443)), refusal);
        });
        // Comes once per load of the main frame, never for frames inside it. A failed load
        // shows the engine's error page, and a server's error status its own page: neither is
        // the card, so the reason is kept for the print to refuse.
        connect(page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            // The empty page that starts the engine ahead of the print (preparePrintView) is
            // not the practice's page.
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || info.url().scheme() == u"about")
                return;
            QString reason;
            // The engine's text for a server's error status is its error page's markup.
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() >= 400)
                reason = QStringLiteral("HTTP status %1").arg(info.errorCode());
            else if (const QString refusal =
                         refusals_.value(info.url().host() + u':' + QString::number(info.url().port(443)));
                     info.status() != QWebEngineLoadingInfo::LoadSucceededStatus && !refusal.isEmpty())
                reason = refusal;
            else if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus)
                reason = info.errorString().isEmpty() ? QStringLiteral("error %1").arg(info.errorCode())
                                                      : info.errorString();
            loadError_ =
                reason.isEmpty() ? QString() : info.url().toString() + QStringLiteral(" (") + reason + u')';
            loaded_ = true;
            if (handler_)
                handler_();
        });
    }

    void navigate(const QUrl& url) override {
        loaded_ = false;
        QWebEngineHttpRequest request(url);
        request.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
        request.setHeader(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
        load(request);
    }

    void stop() override { QWebEngineView::stop(); }
    void setLoadFinishedHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
    bool hasPage() const override { return loaded_; }
    QString loadError() const override { return loadError_; }
    QString pageTitle() const override { return title(); }

    void printToPdf(const QPageLayout& layout, std::function<void(const QByteArray&)> done) override {
        page()->printToPdf([done = std::move(done)](const QByteArray& pdf) { done(pdf); }, layout);
    }

private:
    std::function<void()> handler_;
    QHash<QString, QString> refusals_; // by host:port
    bool loaded_ = false;
    QString loadError_;
};

} // namespace

} // namespace clienttools

ORIVEX_CERTIFICATE_JUDGE_ENTRY
ORIVEX_REQUEST_POLICY_ENTRY

extern "C" Q_DECL_EXPORT QWidget* orivexCreatePrintView(QWidget* parent) {
    QtWebEngineCore::initialize();
    return new clienttools::WebPrintView(parent);
}

#include "webprintview.moc"
