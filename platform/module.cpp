#include "platform/module.h"

#include "platform/error.h"
#include "platform/requestpolicy.h"
#include "platform/tlstrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QWidget>

#include <memory>

namespace platform {

QWidget* createModuleWidget(const QString& moduleName, const char* pathVariable, const char* symbol,
                            const QString& what, QWidget* parent) {
    // Each module is loaded once and kept: the widgets it made need its code.
    static QHash<QString, std::shared_ptr<QLibrary>> loaded;
    std::shared_ptr<QLibrary>& library = loaded[moduleName];
    if (!library) {
        const QString configured = qEnvironmentVariable(pathVariable);
        library = std::make_shared<QLibrary>(
            configured.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(moduleName)
                                 : configured);
    }
    const QString cannot = QStringLiteral("Cannot load ") + what + QStringLiteral(": ");
    if (!library->isLoaded()) {
        if (!library->load())
            throw Error(cannot + library->errorString());
        // A module that shows pages decides on certificates by the suite's one policy.
        if (const auto setJudge =
                reinterpret_cast<SetCertificateJudgeFunction>(library->resolve(kSetCertificateJudgeSymbol)))
            setJudge(webCertificateJudge());
        // ... and fetches nothing but from the practice web server.
        if (const auto setPolicy =
                reinterpret_cast<SetRequestPolicyFunction>(library->resolve(kSetRequestPolicySymbol)))
            setPolicy(webRequestPolicy());
    }
    using Create = QWidget* (*)(QWidget*);
    const auto create = reinterpret_cast<Create>(library->resolve(symbol));
    QWidget* widget = create ? create(parent) : nullptr;
    if (!widget)
        throw Error(cannot + library->fileName() + QStringLiteral(" is not ") + what +
                    QStringLiteral(" module"));
    return widget;
}

} // namespace platform
