/*
 * Passes the URL straight to the platform's URL opener.
 */
#include "campaigns/data/urlopen.h"

#include "platform/urlopener.h"

namespace campaigns {

void tUrlOpen::Open(const QString& url) {
    platform::urlOpener().open(url);
}

} // namespace campaigns
