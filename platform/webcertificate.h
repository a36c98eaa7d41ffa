#pragma once

// Header only, for the web-engine modules: their certificate errors go to the judge the
// program handed over (the suite's one trust policy); without a judge they are refused.

#include "platform/certificatejudge.h"

#include <QSslCertificate>
#include <QWebEngineCertificateError>

namespace platform::webengine {

inline CertificateJudge& moduleJudge() {
    static CertificateJudge judge;
    return judge;
}

// Answers the engine's certificate error; returns the refusal text, empty when accepted.
inline QString answerCertificateError(QWebEngineCertificateError& error) {
    if (!error.isOverridable() || !moduleJudge()) {
        error.rejectCertificate();
        return error.description();
    }
    // The judge may ask the user: the engine waits for the answer.
    error.defer();
    QList<QByteArray> chain;
    for (const QSslCertificate& certificate : error.certificateChain())
        chain.append(certificate.toDer());
    const QString refusal = moduleJudge()(error.url(), chain);
    if (refusal.isEmpty())
        error.acceptCertificate();
    else
        error.rejectCertificate();
    return refusal;
}

} // namespace platform::webengine

// The module's entry point that takes the program's judge.
#define ORIVEX_CERTIFICATE_JUDGE_ENTRY                                                                       \
    extern "C" Q_DECL_EXPORT void orivexSetCertificateJudge(const platform::CertificateJudge& judge) {       \
        platform::webengine::moduleJudge() = judge;                                                          \
    }
