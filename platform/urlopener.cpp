/*
 * Chooses how the process opens URLs. A single opener, shared by the whole process and created on
 * first use, either passes each URL to the desktop or, when ORIVEX_URL_LOG names a file, appends
 * the URL to that file as a UTF-8 line. setUrlOpener swaps the shared instance, and the two
 * factories build either kind.
 */
#include "platform/urlopener.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace platform {

namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    // TolerantMode keeps the text as written (no re-encoding of what the caller built).
    void open(const QString& url) override { QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode)); }
};

class LoggingUrlOpener final : public UrlOpener {
public:
    explicit LoggingUrlOpener(QString path) : path_(std::move(path)) {}
    void open(const QString& url) override {
        QFile file(path_);
        // A file that cannot be opened drops the URL without notice, since open reports nothing.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(url.toUtf8() + '\n');
    }

private:
    QString path_;
};

std::unique_ptr<UrlOpener>& current() {
    static std::unique_ptr<UrlOpener> instance;
    return instance;
}

} // namespace

UrlOpener& urlOpener() {
    auto& instance = current();
    // The variable is read only while no opener is set, so after setUrlOpener(nullptr) the next
    // call reads it again.
    if (!instance) {
        const QString logPath = qEnvironmentVariable("ORIVEX_URL_LOG");
        instance = logPath.isEmpty() ? makeDesktopUrlOpener() : makeLoggingUrlOpener(logPath);
    }
    return *instance;
}

void setUrlOpener(std::unique_ptr<UrlOpener> replacement) {
    current() = std::move(replacement);
}
std::unique_ptr<UrlOpener> makeDesktopUrlOpener() {
    return std::make_unique<DesktopUrlOpener>();
}
std::unique_ptr<UrlOpener> makeLoggingUrlOpener(const QString& logPath) {
    return std::make_unique<LoggingUrlOpener>(logPath);
}

} // namespace platform
