#pragma once

#include <QString>

namespace platform {

// The shared documents folder of all users: $ORIVEX_COMMON_DOCUMENTS, default
// /var/lib/orivex/documents; empty when it does not exist (the shell's failure).
QString commonDocumentsFolder();
// The user's Documents folder (honours HOME and the XDG user dirs), without a trailing separator;
// made when it does not exist yet.
QString userDocumentsFolder();
// The suite's folder in the user's state folder: $XDG_STATE_HOME/orivex, default
// ~/.local/state/orivex (not made here).
QString userStateFolder();
// The folder for temporary files (honours TMPDIR), without a trailing separator.
QString tempFolder();
// The computer's name.
QString computerName();

} // namespace platform
