/*
 * Sends the feedback check and turns a caught exception into the text the user sees.
 * requestFeedbackCheck makes a single-use client with short time-outs and ignores the reply.
 * describeError names the exception's dynamic type, and feedbackFailureMessage appends the
 * warning.
 */
#include "campaigns/main/feedback.h"

#include "platform/http.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace campaigns {

void requestFeedbackCheck(const QString& webBase) {
    platform::HttpOptions options;
    options.connectTimeoutMs = kFeedbackConnectTimeoutMs;
    options.stallTimeoutMs = kFeedbackTimeoutMs;
    options.totalTimeoutMs = kFeedbackTimeoutMs;
    platform::makeHttpClient(options)->get(webBase + kCheckFeedbackPath);
}

QString describeError(const std::exception& error) {
    // typeid gives the dynamic type. If demangling fails, the raw name is used, and the unique_ptr
    // frees the buffer __cxa_demangle allocates.
    const char* mangled = typeid(error).name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
    // The class's own name, as the user would look it up: without its namespace.
    if (const qsizetype scope = name.lastIndexOf(QStringLiteral("::")); scope >= 0)
        name = name.mid(scope + 2);
    return name + QStringLiteral(": ") + QString::fromUtf8(error.what());
}

QString feedbackFailureMessage(const std::exception& error) {
    return describeError(error) + u'\n' + kResultsMayBeOutOfDate;
}

} // namespace campaigns
