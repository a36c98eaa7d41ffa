#pragma once

// The rule that keeps the programs' web views on the practice web server. The types, the
// module entry point's name, isLocalContent() and refusedHostOf() are header only, for the web-engine
// modules, which do not link the platform library; the rest is in requestpolicy.cpp.

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform {

// What a web view may fetch: allows() decides on every request of every frame of a page;
// refused() is told the outside hosts a page asked for (joined by ", "), once per page.
struct RequestPolicy {
    std::function<bool(const QUrl& url)> allows;
    std::function<void(const QString& hosts)> refused;
};

// A module that shows pages exports this entry point; the program hands it the policy when it
// loads the module.
inline constexpr char kSetRequestPolicySymbol[] = "orivexSetRequestPolicy";
using SetRequestPolicyFunction = void (*)(const RequestPolicy& policy);

// Content that never leaves the machine: inline data, the page's own blobs and the engine's
// empty page.
inline bool isLocalContent(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == u"data" || scheme == u"blob" || url.toString() == u"about:blank" ||
           url.toString() == u"about:srcdoc";
}

// Where a web view may load from: scheme, host and port (the scheme's own when the address
// names none).
struct WebOrigin {
    QString scheme;
    QString host;
    int port = -1;
    bool operator==(const WebOrigin&) const = default;
};

// The origin of an http or https address with a host; nullopt for any other.
std::optional<WebOrigin> webOriginOf(const QUrl& url);
// The decision: local content always; http and https only to one of the allowed origins,
// compared as scheme, host and port; every other address never.
bool isRequestAllowed(const QUrl& url, const QList<WebOrigin>& allowed);
// How the person is told of a refused address: its host, with the port when the address names one.
inline QString refusedHostOf(const QUrl& url) {
    if (url.host().isEmpty())
        return url.scheme() + u':';
    return url.port() >= 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
}

// The program's practice web server, as its settings give it: the one origin its web views
// reach. Until it is set (or when the address is not http or https) they reach none. The
// function form is asked at each request, so the rule follows the program's own field.
void setPracticeWebServer(const QUrl& base);
void setPracticeWebServer(std::function<QUrl()> base);
// Tells the person which hosts a page was refused, in the program's own words; called from
// the event loop, never while the engine waits.
void setRefusedRequestHandler(std::function<void(const QString& hosts)> handler);
// The policy handed to each web-engine module as it is loaded; it follows later changes of
// the two settings above.
RequestPolicy webRequestPolicy();

} // namespace platform
