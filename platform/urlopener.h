#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// Hands a URL to the desktop's default handler (the user's browser for web addresses).
// The result is not reported: like the shell's "open", a failure is the handler's to show.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QString& url) = 0;
};

// Remembers the URLs instead of opening them; for tests.
class RecordingUrlOpener final : public UrlOpener {
public:
    void open(const QString& url) override { opened.append(url); }
    QStringList opened;
};

// The process-wide opener: when ORIVEX_URL_LOG names a file each URL is appended to it as
// one line instead of being opened (automation, like ORIVEX_DIALOG_LOG); otherwise the desktop's.
UrlOpener& urlOpener();
void setUrlOpener(std::unique_ptr<UrlOpener> replacement);
std::unique_ptr<UrlOpener> makeDesktopUrlOpener();
std::unique_ptr<UrlOpener> makeLoggingUrlOpener(const QString& logPath);

} // namespace platform
