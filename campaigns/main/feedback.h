#pragma once

#include <QString>

#include <exception>

namespace campaigns {

inline const QString kCheckFeedbackPath =
    QStringLiteral("/orivex_air/php/marketing/list_manager.php?action=check_feedback");

// Asks the web server to bring the mailing statuses up to date, with a client of its own
// made for this one request. The reply's body is not used. Throws the client's HttpError.
void requestFeedbackCheck(const QString& webBase);

// How a failed request is told: the error's type name, ": " and its text.
QString describeError(const std::exception& error);

} // namespace campaigns
