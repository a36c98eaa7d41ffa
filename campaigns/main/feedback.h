#pragma once

#include <QString>

#include <exception>

namespace campaigns {

inline const QString kCheckFeedbackPath =
    QStringLiteral("/orivex_air/php/marketing/list_manager.php?action=check_feedback");

// The check holds the window until the server answers, so it is given up after a few seconds
// rather than the minutes an upload may take.
inline constexpr int kFeedbackTimeoutMs = 10'000;
inline constexpr int kFeedbackConnectTimeoutMs = 5'000;

// Asks the web server to bring the mailing statuses up to date, with a client of its own
// made for this one request, bounded by the time-outs above. The reply's body is not used.
// Throws the client's HttpError.
void requestFeedbackCheck(const QString& webBase);

// How a failed request is told: the error's type name, ": " and its text.
QString describeError(const std::exception& error);

// What a failed check tells the user: the error as above, then that the results it opens on
// may be behind the server's.
inline const QString kResultsMayBeOutOfDate =
    QStringLiteral("The results may be out of date: the latest delivery feedback could not be fetched. "
                   "Open the results again in a moment to see it.");
QString feedbackFailureMessage(const std::exception& error);

} // namespace campaigns
