#pragma once

// Header only: the web-engine modules include it without linking the platform library.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

// Decides on a certificate the web engine did not trust (leaf first, DER): an empty text
// accepts it, any other text refuses it and says why.
using CertificateJudge = std::function<QString(const QUrl& url, const QList<QByteArray>& chain)>;

// A module that shows pages exports this entry point; the program hands it the judge when it
// loads the module.
inline constexpr char kSetCertificateJudgeSymbol[] = "orivexSetCertificateJudge";
using SetCertificateJudgeFunction = void (*)(const CertificateJudge& judge);

} // namespace platform
