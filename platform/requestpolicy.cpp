/*
 * Decides which addresses a web view may fetch, keeping the practice server and the refusal
 * handler in one process-wide state that the policy's functions read at each call.
 */
#include "platform/requestpolicy.h"

namespace platform {

namespace {

struct PolicyState {
    std::function<QUrl()> server;
    std::function<void(const QString&)> refused;
};

PolicyState& state() {
    static PolicyState s;
    return s;
}

} // namespace

std::optional<WebOrigin> webOriginOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == u"http" ? 80 : scheme == u"https" ? 443 : -1;
    if (!url.isValid() || defaultPort < 0 || url.host().isEmpty())
        return std::nullopt;
    return WebOrigin{scheme, url.host().toLower(), url.port(defaultPort)};
}

bool isRequestAllowed(const QUrl& url, const QList<WebOrigin>& allowed) {
    if (isLocalContent(url))
        return true;
    const std::optional<WebOrigin> origin = webOriginOf(url);
    return origin && allowed.contains(*origin);
}

void setPracticeWebServer(const QUrl& base) {
    setPracticeWebServer([base] { return base; });
}

void setPracticeWebServer(std::function<QUrl()> base) {
    state().server = std::move(base);
}

void setRefusedRequestHandler(std::function<void(const QString& hosts)> handler) {
    state().refused = std::move(handler);
}

RequestPolicy webRequestPolicy() {
    return {[](const QUrl& url) {
                QList<WebOrigin> allowed;
                // The server function is asked again at each request, so an unset server or a
                // non-web address leaves only local content allowed.
                if (state().server)
                    if (const std::optional<WebOrigin> origin = webOriginOf(state().server()))
                        allowed.append(*origin);
                return isRequestAllowed(url, allowed);
            },
            [](const QString& hosts) {
                if (state().refused)
                    state().refused(hosts);
            }};
}

} // namespace platform
