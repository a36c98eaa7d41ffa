#pragma once

// Header only, for the web-engine modules: every request of every frame of a page goes to the
// policy the program handed over; without one, a page reaches nothing but local content.

#include "platform/requestpolicy.h"

#include <QStringList>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

namespace platform::webengine {

inline RequestPolicy& modulePolicy() {
    static RequestPolicy policy;
    return policy;
}

// Refuses what the policy does not allow and tells the policy the refused hosts once per
// page load, gathered for a moment so that a template naming many addresses is told once.
class RequestGuard final : public QWebEngineUrlRequestInterceptor {
public:
    explicit RequestGuard(QWebEnginePage* page) : QWebEngineUrlRequestInterceptor(page) {
        page->setUrlRequestInterceptor(this);
        connect(page, &QWebEnginePage::loadStarted, this, [this] { told_.clear(); });
    }

    // The engine calls this on the user interface thread (Qt 6).
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const RequestPolicy& policy = modulePolicy();
        if (isLocalContent(url) || (policy.allows && policy.allows(url)))
            return;
        info.block(true);
        const QString host = refusedHostOf(url);
        if (told_.contains(host) || pending_.contains(host))
            return;
        pending_.append(host);
        if (pending_.size() == 1)
            QTimer::singleShot(kGatherMs, this, [this] { tell(); });
    }

private:
    static constexpr int kGatherMs = 300;

    void tell() {
        const QStringList hosts = std::exchange(pending_, {});
        told_.append(hosts);
        if (const RequestPolicy& policy = modulePolicy(); policy.refused && !hosts.isEmpty())
            policy.refused(hosts.join(QStringLiteral(", ")));
    }

    QStringList pending_;
    QStringList told_;
};

// Puts a page under the policy; the guard lives as long as the page.
inline void guardRequests(QWebEnginePage* page) {
    new RequestGuard(page);
}

} // namespace platform::webengine

// The module's entry point that takes the program's policy.
#define ORIVEX_REQUEST_POLICY_ENTRY                                                                          \
    extern "C" Q_DECL_EXPORT void orivexSetRequestPolicy(const platform::RequestPolicy& policy) {            \
        platform::webengine::modulePolicy() = policy;                                                        \
    }
