/*
 * Places text on the system clipboard and reports failures as user-facing messages rather than
 * exceptions. Under X11 or Wayland it starts a holder program from the executable's folder and
 * hands it the text through an environment variable; on any other platform it writes to QClipboard
 * directly. clipboard() creates the process-wide instance on first use, and setClipboard swaps it.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

namespace platform {

namespace {
using namespace Qt::StringLiterals;

// The holder answers within 10 s; this leaves room for its start on a busy machine.
constexpr int kHolderBoundMs = 20000;

const QString kNotPlaced = u"The text could not be placed on the clipboard: %1."_s;
const QString kNoXDisplay =
    u"there is no X display (DISPLAY is not set). The imaging programs read the X clipboard; under "
    u"Wayland the session provides one through XWayland (package xwayland)"_s;

class SystemClipboard final : public Clipboard {
public:
    std::optional<QString> setText(const QString& text) override {
        const QString platformName = QGuiApplication::platformName();
        // Any other platform plugin, such as offscreen, keeps the text in QClipboard, and this
        // branch always succeeds.
        if (platformName != "xcb"_L1 && !platformName.startsWith("wayland"_L1)) {
            QGuiApplication::clipboard()->setText(text);
            return std::nullopt;
        }
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return kNotPlaced.arg(kNoXDisplay);
        const QString holder =
            QCoreApplication::applicationDirPath() + u'/' + QLatin1String(kClipboardHolderName);
        if (!QFileInfo(holder).isExecutable())
            return kNotPlaced.arg(u"the clipboard holder %1 is missing; reinstall the package"_s.arg(holder));
        QProcess process;
        process.setProgram(holder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The holder inherits the whole environment, DISPLAY included, and reads the text from
        // this one added variable.
        environment.insert(QLatin1String(kClipboardTextVariable), text);
        process.setProcessEnvironment(environment);
        process.start();
        // A false result covers both a failed start and a timeout after 20 s. In either case the
        // holder is killed and given 1 s to end.
        if (!process.waitForFinished(kHolderBoundMs)) {
            const QString why =
                process.error() == QProcess::FailedToStart
                    ? u"the clipboard holder %1 cannot be started (%2)"_s.arg(holder, process.errorString())
                    : u"the clipboard holder did not answer in time"_s;
            process.kill();
            process.waitForFinished(1000);
            return kNotPlaced.arg(why);
        }
        // Only a normal exit with code 0 counts as success; a crash fails even when its code is 0.
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return std::nullopt;
        // The holder's own error output becomes the reason, with the exit status as a fallback
        // when that output is empty.
        QString why = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        if (why.isEmpty())
            why = u"the clipboard holder ended with status %1"_s.arg(process.exitCode());
        return kNotPlaced.arg(why);
    }
    QString text() override { return QGuiApplication::clipboard()->text(); }
};

// Starts empty and stays so until the first clipboard() call. Passing null to setClipboard makes
// the next call build a fresh system clipboard.
std::unique_ptr<Clipboard>& current() {
    static std::unique_ptr<Clipboard> instance;
    return instance;
}

} // namespace

Clipboard& clipboard() {
    auto& instance = current();
    if (!instance)
        instance = makeSystemClipboard();
    return *instance;
}

void setClipboard(std::unique_ptr<Clipboard> replacement) {
    current() = std::move(replacement);
}
std::unique_ptr<Clipboard> makeSystemClipboard() {
    return std::make_unique<SystemClipboard>();
}

} // namespace platform
