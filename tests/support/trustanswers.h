#pragma once

// Header only: tests that link the platform library include it.

#include "platform/dialogs.h"
#include "platform/tlstrust.h"

#include "testenv.h"

#include <QTemporaryDir>

namespace testenv {

// Scripted answers to the certificate question for one test; what was asked and shown lands
// in asked(). Questions are turned off again and the dialogs restored when it ends.
class TrustAnswers {
public:
    ~TrustAnswers() {
        platform::setTrustPromptsAllowed(false);
        platform::setDialogs(nullptr);
    }
    void answer(const QStringList& answers) {
        platform::setDialogs(platform::makeScriptedDialogs(log(), writeAnswers(dir_.path(), answers)));
    }
    QStringList asked() const { return fileLines(log(), LineEnd::Lf); }

private:
    QString log() const { return dir_.filePath(QStringLiteral("dialogs.log")); }
    QTemporaryDir dir_;
};

} // namespace testenv
