#pragma once

#include <QString>

namespace campaigns {

// Opens a URL with the desktop's default handler (the user's browser); the result is not looked at.
class tUrlOpen {
public:
    static void Open(const QString& url);
};

} // namespace campaigns
